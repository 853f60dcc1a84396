/*
 * Maps a requested path to one of a fixed list of routes and signals when the current one changes.
 * The list must contain "/", which is both the starting route and the fallback for unknown paths.
 */
#include "router.h"

#include "ui_root.h"

namespace vellumora::ui {

Router::Router(QList<Route> routes, QObject *parent) : QObject(parent), m_routes(std::move(routes))
{
    Q_ASSERT(find(QStringLiteral("/")));
    m_current = *find(QStringLiteral("/"));
}

Router *Router::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::router);
}

QList<Route> Router::routeTable()
{
    // The teleprompter page fills "/" once it exists; until then the page area stays bare.
    return {{QStringLiteral("/"), QStringLiteral("teleprompter"), QUrl()}};
}

const Route *Router::find(const QString &path) const
{
    for (const Route &route : m_routes) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

QString Router::navigate(const QString &path)
{
    // Fragment and query are dropped before matching: "/?code=1#top" is looked up as "/".
    const QString bare = path.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    const Route *target = find(bare);
    if (!target)
        target = find(QStringLiteral("/"));
    // Navigating to the route already shown emits nothing, so bindings are not disturbed.
    if (target->path != m_current.path) {
        m_current = *target;
        emit currentRouteChanged();
    }
    return m_current.path;
}

} // namespace vellumora::ui
