/*
 * Holds the script, its rendered HTML and the scroll position, and runs playback. Text comes in
 * through loadContent, setContent or the sample, is rendered by compileMarkdownContent and reaches
 * the display through adoptRendering; the display answers with confirmShown, which clears the
 * guard's mark. Heights reported by the view set the scroll range and release a stored position
 * that did not fit at first. play() runs the countdown and then the scroller, whose steps go
 * through updateScrollOffset like the line steps. Script and position are stored separately, so
 * the order of saving and loading matters wherever one script replaces another.
 */
#include "prompter/teleprompter_store.h"
#include "core/log_categories.h"

#include "frames/frame_clock.h"
#include "core/ordered_json.h"
#include "markdown/markdown_renderer.h"
#include "storage/storage.h"
#include "prompter/display_guard.h"
#include "prompter/auto_scroller.h"
#include "core/background_pool.h"

#include <QDebug>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace vellumora::ui {

TeleprompterStore::TeleprompterStore(Storage &storage, DisplayGuard &guard, FrameClock &frames, SpeedSource preferredSpeed, QObject *parent)
      : QObject(parent), m_storage(storage), m_guard(guard), m_frames(frames), m_preferredSpeed(std::move(preferredSpeed))
{
    m_playingPositionSaver.setInterval(kPlayingPositionSaveMs);
    connect(&m_playingPositionSaver, &QTimer::timeout, this, [this] { saveScrollPosition(); });
    // The first value is shown by play() itself, so a countdown of 3 takes three intervals: the
    // ticks show 2, then 1, and the third starts playback.
    connect(&m_countdownStep, &QTimer::timeout, this, [this] {
        if (m_countdown > 1) {
            setCountdownValue(m_countdown - 1);
            return;
        }
        cancelCountdown();
        startPlaying();
    });
}

TeleprompterStore::~TeleprompterStore() = default;

// Content of 3000 px in a viewport of 800 px can scroll by 2200 px. Content shorter than the
// viewport gives 0, not a negative range.
double TeleprompterStore::maxOffset() const
{
    return std::max(0.0, m_contentHeightPx - m_viewportHeightPx);
}

double TeleprompterStore::scrollProgress() const
{
    const double max = maxOffset();
    // Without a range there is nothing to divide by. With a range of 2200, an offset of 550 is 25
    // percent.
    return max == 0 ? 0 : m_scrollOffset / max * 100;
}

void TeleprompterStore::setContent(const QString &raw, std::function<void()> saved)
{
    m_guard.forgive(raw);
    m_heldBack.clear();
    show(raw);
    saveContent(std::move(saved));
}

void TeleprompterStore::showHeldBack()
{
    if (m_heldBack.isEmpty())
        return;
    // The copy is needed: setContent takes a reference and clears m_heldBack before it uses the
    // text.
    setContent(QString(m_heldBack));
    // initialize() skipped the stored position while the script was held back, so it is fetched
    // now.
    loadScrollPosition();
}

void TeleprompterStore::show(const QString &raw)
{
    m_pendingRestore.reset();
    if (m_contentRaw != raw) {
        m_contentRaw = raw;
        // The new text's height is not known yet. The flag leaves it to setContentHeight to pull
        // in an offset that lies past the new end.
        m_clampAtNextHeight = true;
        emit contentRawChanged();
    }
    compileMarkdownContent();
}

// Playback stops without a save because the old offset means nothing in the new script. Offset 0
// is set before the content, so a long script is also rendered with its beginning first.
void TeleprompterStore::importContent(const QString &raw, std::function<void()> saved)
{
    stopWithoutSaving();
    setScrollOffset(0);
    saveScrollPosition();
    setContent(raw, std::move(saved));
    emit scriptReplaced();
}

void TeleprompterStore::compileMarkdownContent()
{
    // Marked before rendering, so that a script stopping the renderer is caught as well as
    // one stopping the display.
    m_guard.markShowing(m_contentRaw);
    // Each rendering takes a new number. A background result whose number is no longer the latest
    // is dropped, so a slow old script cannot overwrite a newer one.
    const quint64 generation = ++m_renderGeneration;
    if (m_contentRaw.size() < kBackgroundRenderChars) {
        adoptRendering(compileMarkdown(m_contentRaw));
        return;
    }
    // Rendering megabytes takes seconds: the window keeps answering meanwhile. When the
    // reader is at the top, the script's beginning, rendered on its own, shows first; further
    // down, what is on show stays until the whole is ready, so the place is kept.
    auto *watcher = new QFutureWatcher<MarkdownOutput>(this);
    connect(watcher, &QFutureWatcher<MarkdownOutput>::finished, this, [this, watcher, generation] {
        if (generation == m_renderGeneration)
            adoptRendering(watcher->future().takeResult());
        watcher->deleteLater();
    });
    QPointer<TeleprompterStore> self(this);
    // Called on the worker thread, so it only queues the result; adoptRendering changes members
    // and emits signals and has to run on the store's thread.
    auto showBeginning = [self, generation](MarkdownOutput beginning) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, beginning = std::move(beginning)] {
                if (self && generation == self->m_renderGeneration)
                    self->adoptRendering(beginning, true);
            },
            Qt::QueuedConnection);
    };
    // Read before the work is handed over, so the worker does not touch the store's offset. The
    // raw text is captured by value for the same reason.
    const bool beginningFirst = m_scrollOffset == 0;
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [raw = m_contentRaw, showBeginning, beginningFirst] {
        if (beginningFirst)
            showBeginning(compileMarkdown(beginningOf(raw)));
        return compileMarkdown(raw);
    }));
}

QString TeleprompterStore::beginningOf(const QString &raw)
{
    // Cut where a paragraph ends, so the beginning renders as it will in the whole.
    const QStringView head = QStringView(raw).first(std::min(raw.size(), kBeginningChars));
    // "One\n\nTwo\nThr" is cut at index 3 and gives "One". Without a blank line the last line
    // break serves, and without that, or with the cut at 0, the whole head is used, so the
    // beginning does not come out empty.
    qsizetype end = head.lastIndexOf(QLatin1String("\n\n"));
    if (end < 0)
        end = head.lastIndexOf(QLatin1Char('\n'));
    return end > 0 ? head.first(end).toString() : head.toString();
}

void TeleprompterStore::adoptRendering(const MarkdownOutput &output, bool beginningOnly)
{
    QString html = output.html;
    if (!output.error.isEmpty()) {
        qCWarning(lcPrompter).noquote() << "Error compiling markdown:" << output.error;
        // The error takes the script's place on the page. It is escaped so that markup characters
        // in the message appear as text.
        html = QStringLiteral("<p>Error compiling markdown: ") + output.error.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // With unchanged HTML no signal goes out, so no new confirmation can be expected and the mark
    // is cleared here. While an earlier draw is unconfirmed the mark stays for confirmShown.
    if (html == m_contentHtml) {
        // Nothing new reaches the display.
        if (!m_drawPending)
            m_guard.clearMark();
        return;
    }
    m_contentHtml = html;
    // Both flags are set before the signal, because a listener may confirm the drawing while the
    // signal is still being delivered.
    m_drawPending = true;
    m_showingBeginning = beginningOnly;
    emit contentHtmlChanged();
}

// Comparing the HTML filters out a late confirmation of an earlier rendering, which says nothing
// about the text now on its way to the screen.
void TeleprompterStore::confirmShown(const QString &html)
{
    // The beginning alone on the screen does not prove the whole script can be shown.
    if (html != m_contentHtml || m_showingBeginning)
        return;
    m_drawPending = false;
    m_guard.clearMark();
}

void TeleprompterStore::saveContent(std::function<void()> done)
{
    m_storage.set(QString::fromLatin1(kContentKey), JsonNode::string(m_contentRaw).toJson(), std::move(done));
}

void TeleprompterStore::loadContent(std::function<void()> done)
{
    // A missing, non-text or empty entry leaves the present script in place, and done runs in each
    // of these cases, so start-up does not hang on bad data. A script the guard refuses goes to
    // m_heldBack and is announced once, not again for the same text.
    m_storage.get(QString::fromLatin1(kContentKey), [this, done = std::move(done)](std::optional<QByteArray> json) {
        if (json) {
            const std::optional<JsonNode> stored = JsonNode::parse(*json);
            if (!stored || !stored->isString())
                qCWarning(lcPrompter).noquote() << "Failed to load content: the stored script is not text";
            else if (const QString script = stored->toString(); !script.isEmpty()) {
                if (!m_guard.stoppedTheProgram(script)) {
                    m_contentRaw = script;
                    emit contentRawChanged();
                    compileMarkdownContent();
                } else if (m_heldBack != script) {
                    m_heldBack = script;
                    emit scriptHeldBack(script.size());
                }
            }
        }
        if (done)
            done();
    });
}

void TeleprompterStore::initialize(std::function<void()> done)
{
    // The position is loaded after the script, since the choice depends on whether the script was
    // held back.
    loadContent([this, done = std::move(done)]() mutable {
        // The stored place belongs to the held-back script, not to what stands in for it.
        if (m_heldBack.isEmpty())
            loadScrollPosition(std::move(done));
        else if (done)
            done();
    });
}

void TeleprompterStore::saveScrollPosition(std::function<void()> done)
{
    m_storage.set(QString::fromLatin1(kScrollPositionKey), JsonNode::number(m_scrollOffset).toJson(), std::move(done));
}

void TeleprompterStore::loadScrollPosition(std::function<void()> done)
{
    m_storage.get(QString::fromLatin1(kScrollPositionKey), [this, done = std::move(done)](std::optional<QByteArray> json) {
        if (json) {
            const std::optional<JsonNode> stored = JsonNode::parse(*json);
            if (stored && stored->isNumber()) {
                // The content may not be laid out yet, and the clamp then cuts the stored value.
                // If 1200 is stored and the clamp stops at 900, 1200 waits in m_pendingRestore
                // until setContentHeight reports enough content.
                updateScrollOffset(stored->toNumber());
                if (stored->toNumber() > m_scrollOffset)
                    m_pendingRestore = stored->toNumber();
            } else
                qCWarning(lcPrompter).noquote() << "Failed to load scroll position: the stored value is not a number";
        }
        if (done)
            done();
    });
}

void TeleprompterStore::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    // The periodic save runs during playback only; at rest, the methods that move the text save
    // for themselves.
    playing ? m_playingPositionSaver.start() : m_playingPositionSaver.stop();
    emit isPlayingChanged();
}

void TeleprompterStore::setCountdown(CountdownSource seconds, int stepMs)
{
    m_countdownSeconds = std::move(seconds);
    m_countdownStep.setInterval(stepMs);
}

void TeleprompterStore::cancelCountdown()
{
    m_countdownStep.stop();
    setCountdownValue(0);
}

void TeleprompterStore::setCountdownValue(int value)
{
    if (value == m_countdown)
        return;
    m_countdown = value;
    emit countdownChanged();
}

void TeleprompterStore::play()
{
    // Pressing play accepts the place on show. A restore still waiting would otherwise make the
    // text jump once its height grew.
    m_pendingRestore.reset();
    if (m_isPlaying || m_countdown > 0)
        return;
    // The length is asked for at each start, so a changed preference counts the next time. No
    // source, or 0, starts playback at once.
    if (const int seconds = m_countdownSeconds ? m_countdownSeconds() : 0; seconds > 0) {
        setCountdownValue(seconds);
        m_countdownStep.start();
        return;
    }
    startPlaying();
}

void TeleprompterStore::startPlaying()
{
    setPlaying(true);
    const double speed = m_preferredSpeed ? m_preferredSpeed() : 50;
    // The scroller is made at the first start and reused. It reads the offset through a callback,
    // so it goes on from wherever steps or the user's scrolling left the text.
    if (!m_scroller)
        m_scroller = std::make_unique<AutoScroller>(
            m_frames, [this](double offset) { updateScrollOffset(offset); }, [this] { return m_scrollOffset; }, speed);
    else
        m_scroller->setSpeed(speed);
    m_scroller->start();
}

void TeleprompterStore::stopWithoutSaving()
{
    if (!m_isPlaying)
        return;
    setPlaying(false);
    m_scroller->stop();
}

// Ending a countdown saves nothing, since the text has not moved; ending playback stores the place
// reached.
void TeleprompterStore::pause()
{
    if (m_countdown > 0)
        cancelCountdown();
    if (!m_isPlaying)
        return;
    setPlaying(false);
    m_scroller->stop();
    saveScrollPosition();
}

void TeleprompterStore::toggle()
{
    // A running countdown counts as playing, so a second press calls it off.
    m_isPlaying || m_countdown > 0 ? pause() : play();
}

void TeleprompterStore::updateScrollOffset(double offset)
{
    const double previous = m_scrollOffset;
    const double clamped = clampScrollOffset(offset, m_contentHeightPx, m_viewportHeightPx);
    setScrollOffset(clamped);
    // With a range of 2200, a jump from 2100 to the end stops playback, while a frame from 2199 to
    // 2201 does not. A range of 0 is left out, so text that fits the viewport does not stop
    // playback this way.
    const double max = maxOffset();
    // A jump of more than a few pixels onto the end stops playback; ordinary frames never do.
    if (m_isPlaying && clamped >= max && offset > previous && std::abs(offset - previous) > 5 && max > 0)
        pause();
}

// Five lines of 60 px move the text by 300 px; negative counts move it back. The user's own move
// overrides a restore still waiting, as in toHome and toEnd.
void TeleprompterStore::stepLines(double lines)
{
    m_pendingRestore.reset();
    updateScrollOffset(m_scrollOffset + lines * m_lineHeightPx);
    saveScrollPosition();
}

void TeleprompterStore::toHome()
{
    m_pendingRestore.reset();
    updateScrollOffset(0);
    saveScrollPosition();
}

void TeleprompterStore::toEnd()
{
    m_pendingRestore.reset();
    updateScrollOffset(maxOffset());
    saveScrollPosition();
}

void TeleprompterStore::syncScrollFromDOM(double scrollTop)
{
    // During playback the scroller decides the offset, and a position reported by the view must
    // not pull it back.
    if (m_isPlaying)
        return;
    m_pendingRestore.reset();
    setScrollOffset(clampScrollOffset(scrollTop, m_contentHeightPx, m_viewportHeightPx));
    saveScrollPosition();
}

void TeleprompterStore::updateSpeed(double pixelsPerSecond)
{
    if (m_scroller)
        m_scroller->setSpeed(pixelsPerSecond);
}

void TeleprompterStore::setScrollOffset(double offset)
{
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    emit scrollOffsetChanged();
    emit scrollStateChanged();
}

// With a 40 px font, "normal" gives 48, "1.5" gives 60 and "52px" gives 52. A value that cannot be
// read keeps the last height, so line steps go on working.
void TeleprompterStore::measureLineHeight(const QString &lineHeight, double fontSizePx)
{
    double measured = m_lineHeightPx;
    const QString value = lineHeight.trimmed();
    bool ok = false;
    if (value == QLatin1String("normal")) {
        measured = fontSizePx * 1.2;
    } else if (value.endsWith(QLatin1String("px"))) {
        const double pixels = value.chopped(2).toDouble(&ok);
        if (ok)
            measured = pixels;
    } else {
        const double factor = value.toDouble(&ok);
        if (ok)
            measured = factor * fontSizePx;
    }
    if (measured != m_lineHeightPx) {
        m_lineHeightPx = measured;
        emit lineHeightPxChanged();
    }
}

void TeleprompterStore::setViewportHeight(double height)
{
    if (height == m_viewportHeightPx)
        return;
    m_viewportHeightPx = height;
    emit sizesChanged();
    emit scrollStateChanged();
}

double TeleprompterStore::readingSpanStart() const
{
    return m_textHeightPx > 0 ? m_textStartPx : 0;
}

// Until the text has been measured, the whole scroll range stands in for it, starting at 0.
double TeleprompterStore::readingSpan() const
{
    return m_textHeightPx > 0 ? m_textHeightPx : maxOffset();
}

void TeleprompterStore::setTextSpan(double start, double height)
{
    if (start == m_textStartPx && height == m_textHeightPx)
        return;
    m_textStartPx = start;
    m_textHeightPx = height;
    emit sizesChanged();
}

void TeleprompterStore::setContentHeight(double height)
{
    if (height == m_contentHeightPx)
        return;
    m_contentHeightPx = height;
    emit sizesChanged();
    emit scrollStateChanged();
    // The exchange uses the flag up with the first changed height after a new script, so later
    // layout changes do not clamp here. An offset of 5000 in a script with a range of 1200 becomes
    // 1200; a waiting restore takes precedence.
    if (std::exchange(m_clampAtNextHeight, false) && !m_pendingRestore && m_scrollOffset > maxOffset())
        setScrollOffset(maxOffset());
    // The value keeps waiting while the content is too short, for instance while only the
    // beginning of a long script is laid out. It is cleared before the offset moves, so a height
    // reported in reaction does not restore it again.
    if (m_pendingRestore && *m_pendingRestore <= maxOffset()) {
        const double restored = *m_pendingRestore;
        m_pendingRestore.reset();
        updateScrollOffset(restored);
    }
}

// Empties the store in memory and writes nothing to storage. Stopping without a save matters here,
// as pause() would store a position for a script that is being dropped.
void TeleprompterStore::discard()
{
    m_heldBack.clear();
    m_drawPending = false;
    m_guard.forgetAll();
    stopWithoutSaving();
    m_pendingRestore.reset();
    setScrollOffset(0);
    if (!m_contentRaw.isEmpty()) {
        m_contentRaw.clear();
        emit contentRawChanged();
    }
    if (!m_contentHtml.isEmpty()) {
        m_contentHtml.clear();
        emit contentHtmlChanged();
    }
    emit scriptReplaced();
}

void TeleprompterStore::showSampleWhenEmpty(const QString &language, const QString &welcomeText, std::function<void()> done)
{
    if (!m_contentRaw.isEmpty()) {
        if (done)
            done();
        return;
    }
    QFile sample(language == QLatin1String("es-ES") ? QStringLiteral(":/vellumora/static/sample-es.md")
                                                    : QStringLiteral(":/vellumora/static/sample.md"));
    // The welcome text stands in if the sample cannot be opened.
    QString standIn = welcomeText;
    if (sample.open(QIODevice::ReadOnly))
        standIn = QString::fromUtf8(sample.readAll());
    else
        qCWarning(lcPrompter).noquote() << "Failed to load sample content:" << sample.fileName() << sample.errorString();
    // Each text that stopped the program gives way to the next; the last is an empty page.
    if (m_guard.stoppedTheProgram(standIn))
        standIn = m_guard.stoppedTheProgram(welcomeText) ? QString() : welcomeText;
    // show() is used instead of setContent, which would clear m_heldBack before the check below
    // and lose the held-back script.
    show(standIn);
    // Stored, it would replace the held-back script.
    if (m_heldBack.isEmpty())
        saveContent(std::move(done));
    else if (done)
        done();
}

} // namespace vellumora::ui
