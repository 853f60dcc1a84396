/*
 * Turns an address into the page to show and keeps its path, query and fragment as the current
 * state. navigate() looks the path up in the table given at construction and signals just the
 * parts that changed. Navigating to the same address therefore signals nothing, and reload() has a
 * signal of its own.
 */
#include "core/router.h"

#include <QUrlQuery>

namespace vellumora::ui {

Router::Router(QList<Route> routes, QObject *parent) : QObject(parent), m_routes(std::move(routes))
{
    // "/" is both the starting page and the fallback, so the table must contain it.
    Q_ASSERT(find(QStringLiteral("/")));
    m_current = *find(QStringLiteral("/"));
}

QList<Route> Router::routeTable()
{
    return {{QStringLiteral("/"), QStringLiteral("teleprompter"), QUrl(QStringLiteral("qrc:/Vellumora/qml/prompter/TeleprompterPage.qml"))},
            {QStringLiteral("/edit"), QStringLiteral("editor"), QUrl(QStringLiteral("qrc:/Vellumora/qml/editor/EditorPage.qml"))},
            {QStringLiteral("/oauth-callback"), QStringLiteral("oauth-callback"),
             QUrl(QStringLiteral("qrc:/Vellumora/qml/cloud/OAuthCallbackPage.qml"))},
            {QStringLiteral("/desktop-mtls-test"), QStringLiteral("desktop-mtls-test"),
             QUrl(QStringLiteral("qrc:/Vellumora/qml/cloud/DesktopMtlsTestPage.qml"))}};
}

const Route *Router::find(const QString &path) const
{
    for (const Route &route : m_routes) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

QString Router::navigate(const QString &address)
{
    // The fragment is cut off first, so a "?" inside it does not start a query.
    // "/edit?id=7&x=#top" gives the path "/edit", the query id=7 and the fragment "#top".
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    const QString fragment = hash >= 0 ? address.mid(hash) : QString();
    const QString withoutFragment = address.left(hash >= 0 ? hash : address.size());
    const QString bare = withoutFragment.section(QLatin1Char('?'), 0, 0);
    QVariantMap query;
    for (const auto &[name, value] : QUrlQuery(withoutFragment.section(QLatin1Char('?'), 1)).queryItems(QUrl::FullyDecoded)) {
        if (!value.isEmpty())
            query.insert(name, value);
    }
    // An unknown path shows "/" but keeps its query and fragment.
    const Route *target = find(bare);
    if (!target)
        target = find(QStringLiteral("/"));
    const bool routeChanged = target->path != m_current.path;
    m_current = *target;
    const bool fragmentChanged = fragment != m_fragment;
    m_fragment = fragment;
    const bool queryChanged = query != m_query;
    m_query = query;
    // All state is set before the first signal, so a listener to any of them sees the whole new
    // address.
    if (queryChanged)
        emit currentQueryChanged();
    if (routeChanged)
        emit currentRouteChanged();
    if (fragmentChanged)
        emit currentFragmentChanged();
    return m_current.path;
}

void Router::clearFragment()
{
    if (m_fragment.isEmpty())
        return;
    m_fragment.clear();
    emit currentFragmentChanged();
}

void Router::reload()
{
    emit reloadRequested();
}

} // namespace vellumora::ui
