/*
 * Leaves the fingerprint of the script being shown in a file when a fatal signal arrives. arm()
 * and setShowing() do the encoding and copying beforehand, so the handler only has to write fixed
 * buffers and pass the signal on; take() reads such a record and deletes it.
 */
#include "prompter/crash_record.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vellumora::ui::crash_record {
namespace {
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kFingerprintLength = 64;

// Read by the handler, which may use nothing but these fixed buffers and plain system calls.
std::array<char, 4096> g_path{};
std::array<char, kFingerprintLength> g_showing{};
std::atomic<bool> g_isShowing{false};
std::array<struct sigaction, std::size(kFatalSignals)> g_previous{};
bool g_armed = false;

void onFatalSignal(int signal)
{
    if (g_isShowing.load() && g_path[0] != '\0') {
        const int file = ::open(g_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(file, g_showing.data(), g_showing.size());
            ::close(file);
        }
    }
    // Puts back the action found by arm(), so that the raised signal reaches it instead of this
    // handler. The signal stays blocked while the handler runs and is delivered on return.
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}
} // namespace

void arm(const QString &path)
{
    if (path.isEmpty())
        return;
    const QByteArray encoded = QFile::encodeName(path);
    // At most 4095 bytes fit, which leaves a zero to end the path.
    if (encoded.size() >= qsizetype(g_path.size()))
        return;
    g_path.fill('\0');
    std::memcpy(g_path.data(), encoded.constData(), std::size_t(encoded.size()));
    if (g_armed)
        return;
    g_armed = true;
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
}

void setShowing(const QString &fingerprint)
{
    const QByteArray latin = fingerprint.toLatin1();
    // Any length other than 64, the empty text included, means nothing is showing.
    if (latin.size() != qsizetype(kFingerprintLength)) {
        g_isShowing = false;
        return;
    }
    // Lowered during the copy, so a signal halfway through records nothing rather than a mixed
    // fingerprint.
    g_isShowing = false;
    std::memcpy(g_showing.data(), latin.constData(), kFingerprintLength);
    g_isShowing = true;
}

std::optional<QString> take(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray fingerprint = file.read(qint64(kFingerprintLength));
    file.close();
    QFile::remove(path);
    return QString::fromLatin1(fingerprint);
}

} // namespace vellumora::ui::crash_record
