/*
 * Measures real playback or real key handling in the window, prints the figures and ends the
 * application with an exit code. begin() sets the script, waits until ScriptView has no layout
 * pending and, after a settling delay, starts either play(), which ends in finish(), or
 * pressKeys(), which ends in reportKeys(). Frame times are taken directly in frameSwapped, under
 * one file-wide mutex, and the GUI thread copies them out under the same lock. Their vectors are
 * reserved beforehand and filled only up to capacity, so that recording does not reallocate.
 * Options such as soak() have to be set before measuring starts.
 */
#include "diagnostics/scroll_probe.h"

#include "app/ui_root.h"
#include "prompter/script_view.h"
#include "talent/talent_display.h"
#include "shell/process_stats.h"
#include "prompter/animation_frame_clock.h"
#include "settings/prefs_store.h"
#include "prompter/teleprompter_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace vellumora::ui {
namespace {
// User plus system time of the whole process, so the render thread's work counts too. Only the
// difference between two readings is meaningful for a run.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes the values by copy because it sorts them. The index is size times fraction, rounded down
// and capped at the last element: of 10 values, 0.5 picks index 5 and 0.99 picks index 9. An empty
// list gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

// Guards m_recording, m_frameTimesMs and m_swapTimesMs, which the render thread and the GUI thread
// share.
std::mutex g_frameMutex;

// The scrolling container around the script: the first ancestor with a scroll position.
QQuickItem *scrollerOf(QQuickItem *item)
{
    // The walk starts at the item itself, and reaching the top without a contentY property gives
    // null.
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->metaObject()->indexOfProperty("contentY") >= 0)
            return up;
    }
    return nullptr;
}
} // namespace

ScrollProbe::ScrollProbe(UiRoot &root, QQuickWindow &window, double seconds, double speed, QString script)
      : m_root(root), m_window(window), m_seconds(seconds), m_speed(speed), m_script(std::move(script))
{}

QString ScrollProbe::generateScript(qsizetype bytes)
{
    QString script;
    // Only whole sections are appended, so the script ends at or a little past the requested size.
    // The extra 1024 leave room for the section that crosses the limit. A size of zero or less
    // gives an empty script.
    script.reserve(bytes + 1024);
    for (int section = 1; script.size() < bytes; ++section) {
        script += QStringLiteral("## Section %1\n\n").arg(section);
        script += QStringLiteral("This is paragraph one of section %1. Read it **slowly** and *clearly*, with a pause at the "
                                 "end of every sentence. The audience follows the rhythm of your voice, not the words alone.\n\n")
                      .arg(section);
        script += QStringLiteral("- First point to make, with `a detail`\n- Second point, a little longer than the first one\n"
                                 "- Third point closes the list\n\n");
        script += QStringLiteral("> A quotation worth repeating, in section %1.\n\n").arg(section);
        script += QStringLiteral("1. Breathe in\n2. Look at the camera\n3. Smile and go on\n\n");
        script += QStringLiteral("A closing paragraph with a footnote-free aside -- and an ellipsis... to end the section.\n\n");
    }
    return script;
}

void ScrollProbe::begin()
{
    TeleprompterStore *store = m_root.teleprompterStore();
    m_root.prefsStore()->setSpeedPxPerSec(m_speed);
    auto *view = m_window.findChild<ScriptView *>(QStringLiteral("scriptView"));
    m_scroller = view ? scrollerOf(view) : nullptr;
    if (!m_scroller) {
        std::fprintf(stderr, "the teleprompter view is missing\n");
        QCoreApplication::exit(1);
        return;
    }
    auto sinceSet = std::make_shared<QElapsedTimer>();
    // Playback starts once the new script is laid out and measured.
    auto firstText = std::make_shared<qint64>(-1);
    // The handler disconnects itself, yet its connection exists only after connect() has returned,
    // so the lambda reaches it through a shared pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(view, &ScriptView::laidOut, this, [this, view, store, sinceSet, firstText, connection] {
        // laidOut can arrive more than once: the first arrival gives the time of the first text,
        // and the rest of the handler waits until nothing is pending.
        if (*firstText < 0)
            *firstText = sinceSet->elapsed();
        if (view->layoutPending())
            return;
        // Without this a later layout would start a second run.
        disconnect(*connection);
        std::printf("script laid out: %d blocks, %.0f px; first text after %lld ms, all after %lld ms\n", view->blockCount(),
                    store->contentHeightPx(), static_cast<long long>(*firstText), static_cast<long long>(sinceSet->elapsed()));
        std::fflush(stdout);
        if (m_talent)
            m_root.talentDisplay()->setOpen(true);
        // The talent display lays the script out anew: give it time before measuring.
        QTimer::singleShot(m_talent ? 2000 : 500, this, [this] { m_keyPresses > 0 ? pressKeys() : play(); });
    });
    // The handler is already connected here, so a layout that finishes during setContent() is not
    // missed, and the time spent in setContent() is included.
    sinceSet->start();
    store->setContent(m_script);
}

void ScrollProbe::play()
{
    // Room for 250 frames a second plus 64 to spare: a run of 10 s reserves 2564 entries. Whatever
    // comes after the vectors are full is not recorded.
    const size_t expectedFrames = size_t(m_seconds * 250) + 64;
    m_frameTimesMs.reserve(expectedFrames);
    m_stepMicros.reserve(expectedFrames);
    m_shownOffsets.reserve(expectedFrames);
    // The software renderer places items on whole pixels, fractional positions or not.
    const QSGRendererInterface *renderer = m_window.rendererInterface();
    const bool wholePixels = renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
    m_root.frameClock()->setHandlerTimer([this, wholePixels](double micros) {
        // One capacity check covers both vectors, which grow together so that an index means the
        // same step in each.
        if (m_stepMicros.size() < m_stepMicros.capacity()) {
            m_stepMicros.push_back(micros);
            const double position = m_scroller->property("contentY").toDouble();
            // Rounding mirrors what is seen: positions 10.3 and 10.4 both show as 10, which
            // reportMovement() then counts as a tick without movement.
            m_shownOffsets.push_back(wholePixels ? std::round(position) : position);
        }
    });
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // frameSwapped comes from the render thread: record there, read after the run.
    connect(
        &m_window, &QQuickWindow::frameSwapped, this,
        [this, clock] {
            // The direct connection runs this in the emitting thread, so the timestamp does not
            // include a wait for a busy GUI thread.
            std::lock_guard lock(g_frameMutex);
            if (m_recording && m_frameTimesMs.size() < m_frameTimesMs.capacity())
                m_frameTimesMs.push_back(double(clock->nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);
    // The talent window is known only by its object name. If none is found the pointer stays null,
    // and finish() reports failure when the talent display was requested.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("talentWindow"))
            m_talentWindow = qobject_cast<QQuickWindow *>(window);
    }
    if (m_talentWindow) {
        connect(
            m_talentWindow, &QQuickWindow::frameSwapped, this,
            [this] {
                std::lock_guard lock(g_frameMutex);
                if (m_recording)
                    ++m_talentFrames;
            },
            Qt::DirectConnection);
    }
    // Read after the setup above, so that only the playback is charged to the run.
    m_cpuAtStart = cpuSeconds();
    {
        // Frames swapped before this point are ignored, although the handlers are already
        // connected.
        std::lock_guard lock(g_frameMutex);
        m_recording = true;
    }
    TeleprompterStore *store = m_root.teleprompterStore();
    if (m_soak) {
        // The scroller stops at the end of the text: start again from the top.
        connect(store, &TeleprompterStore::isPlayingChanged, this, [store] {
            // This reacts to every stop of playback, including a deliberate pause, which is why
            // finish() disconnects before it pauses.
            if (!store->isPlaying()) {
                store->toHome();
                store->play();
            }
        });
        auto *report = new QTimer(this);
        report->setInterval(60'000);
        auto minutes = std::make_shared<int>(0);
        connect(report, &QTimer::timeout, this, [minutes] {
            // When no reading is available the line shows -1.0 MB.
            const std::optional<std::int64_t> resident = host::residentMemoryBytes();
            std::printf("soak: after %d min resident %.1f MB\n", ++*minutes, resident ? double(*resident) / (1024.0 * 1024.0) : -1.0);
            std::fflush(stdout);
        });
        report->start();
    }
    store->play();
    QTimer::singleShot(int(m_seconds * 1000), this, [this] { finish(); });
}

namespace {
// Key arrivals, frame swaps and stall ticks are all read from this one clock, so their times can
// be subtracted from each other. It starts at the first reading.
QElapsedTimer &probeClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}
double probeNowMs()
{
    return double(probeClock().nsecsElapsed()) / 1e6;
}
} // namespace

bool ScrollProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Only notes the time and passes the event on, so the window handles the key as usual. Any key
    // press delivered to the window is counted, not just the posted ones.
    if (watched == &m_window && event->type() == QEvent::KeyPress)
        m_keyArrivalMs.push_back(probeNowMs());
    return QObject::eventFilter(watched, event);
}

void ScrollProbe::pressKeys()
{
    m_keyArrivalMs.reserve(size_t(m_keyPresses));
    m_swapTimesMs.reserve(size_t(m_keyPresses) * 8 + 64);
    connect(
        &m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            std::lock_guard lock(g_frameMutex);
            if (m_swapTimesMs.size() < m_swapTimesMs.capacity())
                m_swapTimesMs.push_back(probeNowMs());
        },
        Qt::DirectConnection);
    m_window.installEventFilter(this);
    m_root.teleprompterStore()->toHome();
    // The key is parsed as a shortcut, so modifiers can be part of it, as in Ctrl+Home. Only the
    // first chord of a sequence is sent.
    const QKeySequence sequence(m_key);
    if (sequence.isEmpty()) {
        std::fprintf(stderr, "unknown key %s\n", qPrintable(m_key));
        QCoreApplication::exit(2);
        return;
    }
    const auto key = Qt::Key(sequence[0].key());
    const auto modifiers = sequence[0].keyboardModifiers();
    // Only a one-character key carries text; a named key such as Space is sent with empty text.
    const QString text = m_key.size() == 1 ? m_key : QString();
    // A timer that should fire every few milliseconds shows how long the GUI thread was busy.
    auto *watch = new QTimer(this);
    watch->setInterval(2);
    auto lastTick = std::make_shared<double>(probeNowMs());
    connect(watch, &QTimer::timeout, this, [this, lastTick] {
        const double now = probeNowMs();
        // The gap includes the normal wait between ticks, so the figure is not zero even when the
        // thread is idle.
        m_longestStallMs = std::max(m_longestStallMs, now - *lastTick);
        *lastTick = now;
    });
    watch->start();
    auto sent = std::make_shared<int>(0);
    auto *timer = new QTimer(this);
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, [this, timer, sent, key, modifiers, text] {
        // The tick after the last press only stops the timer. With 3 presses the keys go out at
        // about 250, 500 and 750 ms, the timer stops at 1000 ms and the report follows at 1300 ms,
        // which leaves the last press some 550 ms to show.
        if (*sent == m_keyPresses) {
            timer->stop();
            QTimer::singleShot(300, this, [this] { reportKeys(); });
            return;
        }
        ++*sent;
        // The event queue takes ownership of posted events. Arrival is stamped on delivery, so
        // time a press spends queued behind a busy GUI thread shows in the stall figure and not in
        // the latency.
        QCoreApplication::postEvent(&m_window, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(&m_window, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    });
    timer->start();
}

void ScrollProbe::reportKeys()
{
    m_window.removeEventFilter(this);
    std::vector<double> swaps;
    {
        // The swap handler stays connected and may still be adding entries, so the report works on
        // a copy.
        std::lock_guard lock(g_frameMutex);
        swaps = m_swapTimesMs;
    }
    // Each press shows in the first frame presented after it arrived.
    std::vector<double> latencies;
    for (const double arrival : m_keyArrivalMs) {
        // Swaps are stored in time order, which the binary search needs. With swaps at 10, 26 and
        // 42 ms, a press at 20 ms gives a latency of 6 ms, while a press at 50 ms has no later
        // frame and is left out.
        const auto shown = std::upper_bound(swaps.begin(), swaps.end(), arrival);
        if (shown != swaps.end())
            latencies.push_back(*shown - arrival);
    }
    // At 60 Hz a frame lasts 16.67 ms, so a median of 25 ms prints as 1.50 frames. The lower bound
    // of 1 prevents a division by zero if the screen reports no rate.
    const double frameMs = 1000.0 / std::max(1.0, double(m_window.screen() ? m_window.screen()->refreshRate() : 60.0));
    const double median = percentile(latencies, 0.5);
    std::printf("keys %zu, shown %zu, latency median %.2f ms (%.2f frames) p99 %.2f ms, longest GUI-thread stall %.1f ms\n",
                m_keyArrivalMs.size(), latencies.size(), median, median / frameMs, percentile(latencies, 0.99), m_longestStallMs);
    std::fflush(stdout);
    // Success needs at least one press, and a later frame for each of them.
    QCoreApplication::exit(latencies.size() == m_keyArrivalMs.size() && !latencies.empty() ? 0 : 1);
}

void ScrollProbe::finish()
{
    m_soak = false;
    // Has to come before pause(): the soak handler would otherwise answer the stop by playing
    // again from the top.
    m_root.teleprompterStore()->disconnect(this);
    m_root.teleprompterStore()->pause();
    std::vector<double> frames;
    {
        std::lock_guard lock(g_frameMutex);
        // Recording ends and the copy is made under the same lock, so no frame slips in between.
        m_recording = false;
        frames = m_frameTimesMs;
    }
    // The handler captures this and appends to the vectors read below, so it is removed first.
    m_root.frameClock()->setHandlerTimer(nullptr);
    const double cpu = cpuSeconds() - m_cpuAtStart;
    std::vector<double> intervals;
    // Starting at 1 leaves the list empty for zero or one frame, and the figures below then fall
    // back to 0.
    for (size_t i = 1; i < frames.size(); ++i)
        intervals.push_back(frames[i] - frames[i - 1]);
    const double median = percentile(intervals, 0.5);
    const double p99 = percentile(intervals, 0.99);
    const auto longest = std::max_element(intervals.begin(), intervals.end());
    const double max = intervals.empty() ? 0 : *longest;
    // When into the run the longest frame ended, so a hitch can be matched with what ran then.
    const double longestAtSeconds = intervals.empty() ? 0 : frames[size_t(longest - intervals.begin()) + 1] / 1000.0;
    // Late is relative to this run's own median: with a median of 16 ms, a frame counts once it
    // takes more than 24 ms.
    const auto late = std::count_if(intervals.begin(), intervals.end(), [median](double v) { return v > 1.5 * median; });
    std::printf("window %dx%d, ", m_window.width(), m_window.height());
    std::printf("frames %zu, interval median %.2f ms p99 %.2f ms max %.2f ms at %.2f s, late %lld, step median %.1f us p99 %.1f us, "
                "cpu %.2f s\n",
                frames.size(), median, p99, max, longestAtSeconds, static_cast<long long>(late), percentile(m_stepMicros, 0.5),
                percentile(m_stepMicros, 0.99), cpu);
    if (m_talentWindow)
        std::printf("talent window %dx%d on %s, frames %d\n", m_talentWindow->width(), m_talentWindow->height(),
                    qPrintable(m_root.talentDisplay()->placedOn()), m_talentFrames.load());
    else if (m_talent)
        std::printf("talent window: none opened\n");
    reportMovement();
    std::fflush(stdout);
    QCoreApplication::exit(frames.size() > 1 && (!m_talent || m_talentWindow) ? 0 : 1);
}

void ScrollProbe::reportMovement() const
{
    // The first step only starts the clock; the last may hit the end of the script.
    std::vector<double> moves;
    // Five offsets give two moves, for i = 2 and i = 3. Adding 1 on the left, instead of
    // subtracting from the unsigned size, keeps an empty list from wrapping around.
    for (size_t i = 2; i + 1 < m_shownOffsets.size(); ++i)
        moves.push_back(m_shownOffsets[i] - m_shownOffsets[i - 1]);
    if (moves.empty())
        return;
    // Whole-pixel placement makes still ticks normal at low speed: at 30 px per second and 60
    // ticks per second, about half of them show no movement.
    const auto still = std::count_if(moves.begin(), moves.end(), [](double move) { return std::abs(move) < 1e-6; });
    double mean = 0;
    for (const double move : moves)
        mean += move / double(moves.size());
    // Divides by the number of moves: moves of 1 and 3 px have mean 2, variance 1 and deviation 1.
    double variance = 0;
    for (const double move : moves)
        variance += (move - mean) * (move - mean) / double(moves.size());
    std::printf("movement: ticks %zu, without movement %lld, px per tick median %.3f min %.3f max %.3f sd %.3f\n", moves.size(),
                static_cast<long long>(still), percentile(moves, 0.5), *std::min_element(moves.begin(), moves.end()),
                *std::max_element(moves.begin(), moves.end()), std::sqrt(variance));
}

} // namespace vellumora::ui
