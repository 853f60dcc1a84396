#pragma once

#include <QObject>

#include <functional>

class QWindow;

namespace vellumora::host {

// Closing the main window by any means ends the process with status 0 through the exit
// function, which finishes the UI layer's writes and ends the process at once, unless the
// UI layer holds the close to ask about unsaved work first (it then ends the process itself).
class WindowLifecycle : public QObject
{
    Q_OBJECT
public:
    using ExitProcess = std::function<void(int status)>;
    using MayClose = std::function<bool()>;

    WindowLifecycle(QWindow &window, ExitProcess exitProcess, MayClose mayClose = {}, QObject *parent = nullptr);

    static void exitImmediately(int status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow &m_window;
    ExitProcess m_exitProcess;
    MayClose m_mayClose;
};

} // namespace vellumora::host
