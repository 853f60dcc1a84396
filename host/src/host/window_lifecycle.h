#pragma once

#include <QObject>

#include <functional>

class QWindow;

namespace vellumora::host {

// Closing the main window by any means ends the process at once with status 0: nothing is
// saved at that moment, the UI layer writes its data when it changes.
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
