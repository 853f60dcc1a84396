#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class AutoScroller;
class DisplayGuard;
class FrameClock;
struct MarkdownOutput;
class Storage;

// The script on show and the state of its playback.
class TeleprompterStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString contentRaw READ contentRaw NOTIFY contentRawChanged FINAL)
    Q_PROPERTY(QString contentHtml READ contentHtml NOTIFY contentHtmlChanged FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged FINAL)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged FINAL)
    Q_PROPERTY(double scrollOffset READ scrollOffset NOTIFY scrollOffsetChanged FINAL)
    Q_PROPERTY(double lineHeightPx READ lineHeightPx NOTIFY lineHeightPxChanged FINAL)
    Q_PROPERTY(double viewportHeightPx READ viewportHeightPx WRITE setViewportHeight NOTIFY sizesChanged FINAL)
    Q_PROPERTY(double contentHeightPx READ contentHeightPx WRITE setContentHeight NOTIFY sizesChanged FINAL)
    Q_PROPERTY(double maxOffset READ maxOffset NOTIFY sizesChanged FINAL)
    Q_PROPERTY(double readingSpanStart READ readingSpanStart NOTIFY sizesChanged FINAL)
    Q_PROPERTY(double readingSpan READ readingSpan NOTIFY sizesChanged FINAL)
    Q_PROPERTY(double scrollProgress READ scrollProgress NOTIFY scrollStateChanged FINAL)
    Q_PROPERTY(bool canScrollUp READ canScrollUp NOTIFY scrollStateChanged FINAL)
    Q_PROPERTY(bool canScrollDown READ canScrollDown NOTIFY scrollStateChanged FINAL)
public:
    static constexpr int kPlayingPositionSaveMs = 5000;
    // Scripts this long are rendered on a worker thread; shorter ones at once.
    static constexpr qsizetype kBackgroundRenderChars = 256 * 1024;
    // How much of such a script is rendered first, to show while the whole is rendered.
    static constexpr qsizetype kBeginningChars = 64 * 1024;
    // The script's first kBeginningChars, less the paragraph they cut through.
    static QString beginningOf(const QString &raw);
    static constexpr auto kContentKey = "vellumora:content";
    static constexpr auto kScrollPositionKey = "vellumora:scrollPosition";

    using SpeedSource = std::function<double()>;

    // preferredSpeed: the preference speed, read when playback starts.
    TeleprompterStore(Storage &storage, DisplayGuard &guard, FrameClock &frames, SpeedSource preferredSpeed, QObject *parent = nullptr);
    ~TeleprompterStore() override;

    const QString &contentRaw() const { return m_contentRaw; }
    const QString &contentHtml() const { return m_contentHtml; }
    // The markup on show is only the beginning of a long script, ahead of the whole.
    bool showingBeginning() const { return m_showingBeginning; }
    bool isPlaying() const { return m_isPlaying; }

    using CountdownSource = std::function<int()>;
    // Seconds to count down before playback starts (0: none), read at each start.
    void setCountdown(CountdownSource seconds, int stepMs = 1000);
    // The number on show while counting down, 0 otherwise.
    int countdown() const { return m_countdown; }
    Q_INVOKABLE void cancelCountdown();
    double scrollOffset() const { return m_scrollOffset; }
    double lineHeightPx() const { return m_lineHeightPx; }
    double viewportHeightPx() const { return m_viewportHeightPx; }
    double contentHeightPx() const { return m_contentHeightPx; }
    double maxOffset() const;
    // The offsets over which the script's text passes the reading line: from the first line's
    // arrival, the text's height. Without a measured text, the whole scroll range.
    double readingSpanStart() const;
    double readingSpan() const;
    double scrollProgress() const;
    bool canScrollUp() const { return m_scrollOffset > 0; }
    bool canScrollDown() const { return m_scrollOffset < maxOffset(); }

    // A new version of the script: the reading position stays, within the new length. The
    // user chose it, so a script held back is replaced and this one gets another chance.
    void setContent(const QString &raw, std::function<void()> saved);
    Q_INVOKABLE void setContent(const QString &raw) { setContent(raw, nullptr); }
    // Another script: it starts paused at its beginning, where it also reopens.
    void importContent(const QString &raw, std::function<void()> saved = nullptr);
    Q_INVOKABLE void compileMarkdownContent();
    void saveContent(std::function<void()> done = nullptr);
    void loadContent(std::function<void()> done = nullptr);
    // A stored script that stopped the program while being shown is held back instead.
    void initialize(std::function<void()> done = nullptr);
    void saveScrollPosition(std::function<void()> done = nullptr);
    void loadScrollPosition(std::function<void()> done = nullptr);

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void updateScrollOffset(double offset);
    Q_INVOKABLE void stepLines(double lines);
    Q_INVOKABLE void toHome();
    Q_INVOKABLE void toEnd();
    Q_INVOKABLE void syncScrollFromDOM(double scrollTop);
    Q_INVOKABLE void updateSpeed(double pixelsPerSecond);
    const AutoScroller *scroller() const { return m_scroller.get(); }

    // lineHeight as a computed style gives it: "normal", "NNpx" or a plain factor.
    Q_INVOKABLE void measureLineHeight(const QString &lineHeight, double fontSizePx);
    Q_INVOKABLE void setViewportHeight(double height);
    Q_INVOKABLE void setContentHeight(double height);
    Q_INVOKABLE void setTextSpan(double start, double height);

    // The stored script that stopped the program while being shown; empty when none is held
    // back. It stays stored, unshown, until the user opens a script.
    const QString &heldBackScript() const { return m_heldBack; }
    // The user asked for the held-back script anyway: it is shown at its stored place and
    // gets another chance, as a script opened on purpose does.
    Q_INVOKABLE void showHeldBack();
    // What the editor starts from: the held-back script, so the user can get it back.
    const QString &scriptForEditing() const { return m_heldBack.isEmpty() ? m_contentRaw : m_heldBack; }
    // The display drew its first frame of this markup.
    Q_INVOKABLE void confirmShown(const QString &html);

    // All data was cleared: forgets the script, its position and what the display guard
    // held against scripts, without touching the script storage, as a fresh start would.
    void discard();
    // When no script is shown: the packaged sample of the language, or the welcome text,
    // passing over one that stopped the program. Not stored while a script is held back.
    void showSampleWhenEmpty(const QString &language, const QString &welcomeText, std::function<void()> done = nullptr);

signals:
    void contentRawChanged();
    void contentHtmlChanged();
    void isPlayingChanged();
    void scrollOffsetChanged();
    void lineHeightPxChanged();
    void sizesChanged();
    void scrollStateChanged();
    void countdownChanged();
    void scriptHeldBack(qsizetype length);
    // Another script than the one on show, not a new version of it.
    void scriptReplaced();

private:
    // Puts the script on show without storing it.
    void show(const QString &raw);
    void setScrollOffset(double offset);
    void setPlaying(bool playing);
    void startPlaying();
    void setCountdownValue(int value);
    void adoptRendering(const MarkdownOutput &output, bool beginningOnly = false);
    // Playback ends where it is, without storing the place: the caller sets a new one.
    void stopWithoutSaving();

    Storage &m_storage;
    DisplayGuard &m_guard;
    FrameClock &m_frames;
    SpeedSource m_preferredSpeed;
    std::unique_ptr<AutoScroller> m_scroller;
    // While playing the position is stored now and then, so that little is lost if the
    // program ends without a pause.
    QTimer m_playingPositionSaver;
    // A restored position beyond the content measured so far: the script may still be
    // laid out. It is applied once the content is tall enough, unless the user moves first.
    std::optional<double> m_pendingRestore;
    // The content changed: its next measured height may leave the offset past the end.
    bool m_clampAtNextHeight = false;
    QString m_contentRaw;
    QString m_contentHtml;
    // The rendering wanted now: an earlier one still running is not shown when it ends.
    quint64 m_renderGeneration = 0;
    // The markup on show has not been drawn yet.
    bool m_drawPending = false;
    // The markup on show is the beginning of a long script, rendered ahead of the whole.
    bool m_showingBeginning = false;
    QString m_heldBack;
    bool m_isPlaying = false;
    CountdownSource m_countdownSeconds;
    QTimer m_countdownStep;
    int m_countdown = 0;
    double m_scrollOffset = 0;
    double m_lineHeightPx = 24;
    double m_viewportHeightPx = 600;
    double m_contentHeightPx = 0;
    double m_textStartPx = 0;
    double m_textHeightPx = 0;
};

} // namespace vellumora::ui
