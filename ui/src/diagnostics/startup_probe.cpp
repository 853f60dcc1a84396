/*
 * Times the first script text on screen, then tracks stalls and memory until it quits the
 * application with code 0. onSynchronized() looks for a visible block during scene
 * synchronisation, and the next frameSwapped queues onFirstText() on the GUI thread. That starts
 * the stall ticks, follows further layouts and sets up the settle timer, whose timeout ends the
 * probe. m_view is valid from onFirstText() on, because m_textInFrame becomes true only through
 * it.
 */
#include "diagnostics/startup_probe.h"

#include "prompter/script_block_item.h"
#include "prompter/script_view.h"
#include "shell/process_stats.h"
#include "core/ordered_json.h"
#include "storage/storage_backend.h"
#include "prompter/teleprompter_store.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vellumora::ui {
namespace {
constexpr int kSettleMs = 2000;

double megabytes(std::optional<std::int64_t> bytes)
{
    return bytes ? double(*bytes) / (1024.0 * 1024.0) : -1;
}
} // namespace

StartupProbe::StartupProbe(QQuickWindow &window, std::function<bool()> wholeScriptShown)
      : QObject(&window), m_window(window), m_wholeScriptShown(std::move(wholeScriptShown))
{
    // The GUI thread waits while the scene is synchronised: its items can be read then.
    connect(&window, &QQuickWindow::afterSynchronizing, this, &StartupProbe::onSynchronized, Qt::DirectConnection);
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            // The exchange lets only the first frame with text queue the call, however many frames
            // follow. It is queued because the timers it starts belong to the GUI thread.
            if (m_textInFrame && !m_textShown.exchange(true))
                QMetaObject::invokeMethod(this, &StartupProbe::onFirstText, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_stallTicks.setTimerType(Qt::PreciseTimer);
    m_stallTicks.setInterval(1);
    connect(&m_stallTicks, &QTimer::timeout, this, &StartupProbe::onStallTick);
}

void StartupProbe::onStallTick()
{
    // restart() returns the milliseconds since the previous tick and begins the next gap in one
    // step.
    m_longestStallMs = std::max(m_longestStallMs, m_sinceLastTick.restart());
}

bool StartupProbe::seedScript(const QString &dataDirectory, const QString &script)
{
    StorageBackend storage(dataDirectory, nullptr);
    storage.set(QString::fromLatin1(TeleprompterStore::kContentKey), JsonNode::string(script).toJson());
    // Reading back shows that a value is stored under the key, not that it equals the script.
    return storage.get(QString::fromLatin1(TeleprompterStore::kContentKey)).has_value();
}

void StartupProbe::onSynchronized()
{
    if (m_textInFrame)
        return;
    if (!m_view)
        m_view = m_window.findChild<ScriptView *>(QStringLiteral("scriptView"));
    if (!m_view)
        return;
    for (const QQuickItem *child : m_view->childItems()) {
        if (qobject_cast<const ScriptBlockItem *>(child) && child->isVisible()) {
            m_textInFrame = true;
            return;
        }
    }
}

void StartupProbe::onFirstText()
{
    disconnect(&m_window, &QQuickWindow::afterSynchronizing, this, &StartupProbe::onSynchronized);
    const std::optional<double> age = host::processAgeMs();
    std::printf("first text on screen: %.0f ms after the process started, resident %.1f MB\n", age.value_or(-1),
                megabytes(host::residentMemoryBytes()));
    std::fflush(stdout);
    // Started before the ticks, so that the first restart() has a valid start time.
    m_sinceLastTick.start();
    m_stallTicks.start();
    // A long script shows its beginning first: the whole arrives later as new markup.
    connect(m_view, &ScriptView::laidOut, this, &StartupProbe::onLaidOut);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        std::printf("%d s later: resident %.1f MB\n", kSettleMs / 1000, megabytes(host::residentMemoryBytes()));
        std::printf("from the first text on: longest GUI-thread stall %lld ms; peak resident %.1f MB\n",
                    static_cast<long long>(m_longestStallMs), megabytes(host::peakResidentMemoryBytes()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    // The layout may have finished before the connection above was made, with no further signal to
    // come, so the state is checked once by hand.
    onLaidOut();
}

void StartupProbe::onLaidOut()
{
    if (m_view->layoutPending())
        return;
    // The settle timer is not started for a partial script, so the probe keeps running until the
    // whole is laid out. Each complete layout after that restarts the wait.
    if (!m_wholeScriptShown()) {
        std::printf("the beginning laid out: %.0f ms after the process started\n", host::processAgeMs().value_or(-1));
        std::fflush(stdout);
        return;
    }
    const std::optional<double> age = host::processAgeMs();
    std::printf("all %d blocks laid out: %.0f ms after the process started, resident %.1f MB\n", m_view->blockCount(), age.value_or(-1),
                megabytes(host::residentMemoryBytes()));
    std::fflush(stdout);
    // Memory freed by reading and laying out goes back to the system shortly after.
    m_settle.start();
}

} // namespace vellumora::ui
