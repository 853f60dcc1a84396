#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace vellumora::ui {

struct Route
{
    QString path;
    QString name;
    QUrl page; // empty: the bare page area
};

// Path-based navigation between pages; any path outside the table shows "/".
class Router : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentRouteChanged FINAL)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentRouteChanged FINAL)
    Q_PROPERTY(QUrl currentPage READ currentPage NOTIFY currentRouteChanged FINAL)
    Q_PROPERTY(QString currentFragment READ currentFragment NOTIFY currentFragmentChanged FINAL)
    Q_PROPERTY(QVariantMap currentQuery READ currentQuery NOTIFY currentQueryChanged FINAL)
public:
    explicit Router(QList<Route> routes, QObject *parent = nullptr);

    static QList<Route> routeTable();

    QString currentPath() const { return m_current.path; }
    QString currentName() const { return m_current.name; }
    QUrl currentPage() const { return m_current.page; }
    // The address fragment with its "#", or empty.
    QString currentFragment() const { return m_fragment; }
    // The address's query parameters, percent-decoded; empty ones are dropped.
    QVariantMap currentQuery() const { return m_query; }

    // Accepts an address with an optional "?query" and "#fragment"; returns the path shown.
    Q_INVOKABLE QString navigate(const QString &address);
    // Replaces the current history entry by the address without its fragment.
    Q_INVOKABLE void clearFragment();
    // Asks for the current page to be built afresh at the same address.
    void reload();

signals:
    void currentRouteChanged();
    void currentFragmentChanged();
    void currentQueryChanged();
    void reloadRequested();

private:
    const Route *find(const QString &path) const;

    QList<Route> m_routes;
    Route m_current;
    QString m_fragment;
    QVariantMap m_query;
};

} // namespace vellumora::ui
