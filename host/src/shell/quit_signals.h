#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vellumora::host {

// SIGTERM, SIGINT and SIGHUP (a logout, `systemctl --user stop`, Ctrl+C in the terminal, a
// closed terminal) ask the program to quit: the request is taken on the GUI thread and goes
// the way closing the window goes. One instance per process.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

private:
    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vellumora::host
