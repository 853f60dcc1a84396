/*
 * Lets a test read the live state of QML objects over a local socket. Each line received is a path
 * of object names separated by slashes; answer() resolves it from the window, one findNamed() call
 * per part, and writes back one line of JSON with the simple properties. The server exists only
 * when the environment variable names a socket and there is a window.
 */
#include "diagnostics/view_state_server.h"
#include "core/log_categories.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGlobal>

namespace vellumora::ui {

namespace {

// Popups and their contents are QObject children of the item that declares them, while
// items placed into a layout or a popup are only visual children: search both trees.
QObject *findNamed(QObject *root, const QString &name)
{
    // The queue makes the search breadth-first, so the match nearest to the root wins. The root
    // itself never matches, which lets a path repeat a name for a nested object.
    QList<QObject *> pending{root};
    while (!pending.isEmpty()) {
        QObject *next = pending.takeFirst();
        if (next != root && next->objectName() == name)
            return next;
        pending.append(next->children());
        if (auto *item = qobject_cast<QQuickItem *>(next)) {
            for (QQuickItem *child : item->childItems())
                if (child->parent() != next)
                    pending.append(child);
        }
    }
    return nullptr;
}

QJsonObject plainProperties(const QObject *object)
{
    QJsonObject state;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        // Lists, objects and other types are left out. Numbers are sent as doubles, so a 64-bit
        // integer beyond 2^53 can lose its last digits.
        switch (value.typeId()) {
        case QMetaType::Bool:
            state.insert(QLatin1String(property.name()), value.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::LongLong:
            state.insert(QLatin1String(property.name()), value.toDouble());
            break;
        case QMetaType::QString:
            state.insert(QLatin1String(property.name()), value.toString());
            break;
        default:
            break;
        }
    }
    return state;
}

} // namespace

std::unique_ptr<ViewStateServer> ViewStateServer::startIfAsked(QQuickWindow *window)
{
    const QString name = qEnvironmentVariable("VELLUMORA_TEST_VIEW_STATE");
    if (name.isEmpty() || !window)
        return nullptr;
    std::unique_ptr<ViewStateServer> server(new ViewStateServer(window));
    // On Unix a socket file left by a crashed run would make listen() fail.
    QLocalServer::removeServer(name);
    if (!server->m_server->listen(name)) {
        qCWarning(lcDiagnostics).noquote() << "View state socket could not listen:" << server->m_server->errorString();
        return nullptr;
    }
    return server;
}

ViewStateServer::ViewStateServer(QQuickWindow *window) : m_window(window), m_server(new QLocalServer(this))
{
    // Access is limited to the user running the program; the option takes effect at listen(), so
    // it is set before.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ViewStateServer::~ViewStateServer() = default;

void ViewStateServer::answer(QLocalSocket *socket)
{
    // One signal may bring several lines or part of one; an incomplete line stays buffered until
    // more arrives.
    while (socket->canReadLine()) {
        const QString path = QString::fromUtf8(socket->readLine()).trimmed();
        QObject *found = m_window;
        for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // Once a part is not found, the remaining parts keep the result null.
            found = found ? findNamed(found, name) : nullptr;
        }
        // An empty path and an unknown name both answer with {}, so a client cannot tell them
        // apart.
        QJsonObject state = found && found != m_window ? plainProperties(found) : QJsonObject();
        // Where an item is in its window, for a test that clicks it.
        if (const auto *item = qobject_cast<const QQuickItem *>(found)) {
            const QPointF inWindow = item->mapToScene(QPointF(0, 0));
            state.insert(QStringLiteral("windowX"), inWindow.x());
            state.insert(QStringLiteral("windowY"), inWindow.y());
        }
        // Compact JSON contains no line breaks, so the newline marks the end of an answer.
        socket->write(QJsonDocument(state).toJson(QJsonDocument::Compact) + '\n');
    }
}

} // namespace vellumora::ui
