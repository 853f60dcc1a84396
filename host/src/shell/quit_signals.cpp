/*
 * Turns termination signals into an ordinary callback on the Qt event loop. The signal handler
 * writes one byte into a socket pair; a notifier on the other end reads it, logs the signal and
 * calls the quit function, where code that is not async-signal-safe may run.
 */
#include "shell/quit_signals.h"

#include "bridge/host_log.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace vellumora::host {
namespace {
// Written by the signal handler, read by the notifier: a handler may do nothing more.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    // The byte carries the signal number, which is small enough for a char: SIGTERM is 15.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject *parent) : QObject(parent), m_quit(std::move(quit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        logErrorLine("⚠️ Quit signals are not handled: no socket pair");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(g_pipe[1], &byte, 1) != 1)
            return;
        logLine(std::string("🔴 Quit requested by signal ") + ::strsignal(byte));
        m_quit();
    });
    // Handlers go in last, so a signal caught by them already finds the pair and its notifier in
    // place.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Without a notifier the pair was never created and no handler was installed, so there is
    // nothing to undo.
    if (!m_notifier)
        return;
    // Default handling returns before the descriptors close; otherwise a late signal would write
    // to a closed or reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace vellumora::host
