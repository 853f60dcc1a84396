#pragma once

#include <QObject>

#include <functional>

class QWindow;

namespace vellumora::host {

// Closing the main window by any means ends the process with status 0 through the exit
// function, which finishes the UI layer's writes and ends the process at once.
class WindowLifecycle : public QObject
{
    Q_OBJECT
public:
    using ExitProcess = std::function<void(int status)>;

    WindowLifecycle(QWindow &window, ExitProcess exitProcess, QObject *parent = nullptr);

    static void exitImmediately(int status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow &m_window;
    ExitProcess m_exitProcess;
};

} // namespace vellumora::host
