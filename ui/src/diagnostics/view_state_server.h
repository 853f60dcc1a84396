#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QQuickWindow;

namespace vellumora::ui {

// For end-to-end tests only, which drive the program from another process: with
// VELLUMORA_TEST_VIEW_STATE=<name> in the environment, a local socket of that name answers
// one line per request. A request is an objectName path ("providerCard_dropbox/connectionState",
// each name looked for inside the one before it); the answer is one JSON line with the
// object's plain properties (texts, flags, numbers; for an item also windowX and windowY, where
// it stands in the window), or {} when nothing has that name.
class ViewStateServer : public QObject
{
    Q_OBJECT
public:
    // Null unless the environment asks for it or the socket could not be opened.
    static std::unique_ptr<ViewStateServer> startIfAsked(QQuickWindow *window);
    ~ViewStateServer() override;

private:
    explicit ViewStateServer(QQuickWindow *window);
    void answer(QLocalSocket *socket);

    QPointer<QQuickWindow> m_window;
    QLocalServer *m_server;
};

} // namespace vellumora::ui
