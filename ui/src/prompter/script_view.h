#pragma once

#include "prompter/script_layout.h"

#include <QColor>
#include <QFutureWatcher>
#include <QHash>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

namespace vellumora::ui {

class FirstFrameWatch;
class ScriptBlockItem;

// The script as a column of rich-text blocks. Every block is laid out once per change of
// text, width or style (off the GUI thread for long scripts), so the exact height is known
// up front; only the blocks near the visible part exist as items.
class ScriptView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged FINAL)
    Q_PROPERTY(double fontSizePx READ fontSizePx WRITE setFontSizePx NOTIFY styleChanged FINAL)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged FINAL)
    Q_PROPERTY(QString textAlignment READ textAlignment WRITE setTextAlignment NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(double viewportTop READ viewportTop WRITE setViewportTop NOTIFY viewportChanged FINAL)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged FINAL)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY laidOut FINAL)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY laidOut FINAL)
    // True from a change of text or style until the whole script is laid out again.
    Q_PROPERTY(bool layoutPending READ layoutPending NOTIFY layoutPendingChanged FINAL)
    Q_PROPERTY(double readingLine READ readingLine WRITE setReadingLine NOTIFY readingLineChanged FINAL)
    Q_PROPERTY(double anchorShift READ anchorShift NOTIFY laidOut FINAL)
public:
    // Scripts longer than this are laid out on a worker thread; shorter ones too when they
    // take longer than kForegroundLayoutMs.
    static constexpr qsizetype kBackgroundLayoutChars = 64 * 1024;
    static constexpr qint64 kForegroundLayoutMs = 20;

    // Called with the markup each time a layout starts; diagnostics install it before any
    // view exists, the product never does.
    using LayoutStartHook = void (*)(const QString &html);
    static void setLayoutStartHook(LayoutStartHook hook);

    explicit ScriptView(QQuickItem *parent = nullptr);
    ~ScriptView() override;

    QString html() const { return m_html; }
    void setHtml(const QString &html);
    QString fontFamily() const { return m_style.fontFamily; }
    void setFontFamily(const QString &family);
    double fontSizePx() const { return m_style.fontSizePx; }
    void setFontSizePx(double size);
    double lineHeight() const { return m_style.lineHeight; }
    void setLineHeight(double factor);
    QString textAlignment() const { return m_style.alignment; }
    void setTextAlignment(const QString &alignment);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    double viewportTop() const { return m_viewportTop; }
    void setViewportTop(double top);
    double viewportHeight() const { return m_viewportHeight; }
    void setViewportHeight(double height);
    double contentHeight() const { return m_layout.height; }
    int blockCount() const { return int(m_layout.blocks.size()); }
    bool layoutPending() const { return m_layoutPending; }
    // Where the reader reads, from the top of the viewport. After a change of style, the
    // text that was there is found again: anchorShift tells how far the viewport must move
    // with the layout just adopted to keep it there.
    double readingLine() const { return m_readingLine; }
    void setReadingLine(double y);
    double anchorShift() const { return m_anchorShift; }
    // The index of the block at this height of the script, or -1.
    Q_INVOKABLE int blockAt(double y) const;
    // How far the script must move for the middle of the first line of the next (direction
    // 1) or previous (-1) heading to come onto the reading line; NaN when there is none.
    Q_INVOKABLE double sectionShift(int direction) const;
    // Where a block lies in the script (top and height; the whole width), or an empty rect.
    Q_INVOKABLE QRectF blockRect(int index) const;
    const ScriptLayout &layout() const { return m_layout; }

signals:
    void htmlChanged();
    void styleChanged();
    void textColorChanged();
    void viewportChanged();
    void laidOut();
    // A new script, laid out in full, has reached the screen.
    void scriptDrawn(const QString &html);
    void layoutPendingChanged();
    void readingLineChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    static LayoutStartHook s_layoutStartHook;
    void scheduleLayout();
    // A new style keeps the text under the reading line: remember where it is now.
    void restyle();
    void setLayoutPending(bool pending);
    void startLayout();
    void adopt(ScriptLayout layout);
    void awaitFirstFrame();
    // The first and last tile to build, as tile keys (see tileKey).
    std::pair<quint64, quint64> wantedRange() const;
    void refreshVisibleBlocks();
    // From the block's top to the middle of its first line.
    double firstLineMiddle(const LaidOutBlock &block) const;

    QString m_html;
    ScriptTextStyle m_style;
    QColor m_textColor = Qt::white;
    double m_viewportTop = 0;
    double m_viewportHeight = 0;
    ScriptLayout m_layout;
    // Builds the documents of the blocks that come near the view, in the layout's style.
    std::optional<BlockDocumentFactory> m_documents;
    QHash<quint64, ScriptBlockItem *> m_items; // by tile key
    std::pair<quint64, quint64> m_liveRange{1, 0};
    bool m_layoutScheduled = false;
    bool m_layoutPending = false;
    quint64 m_generation = 0;
    // The generation wanted now, as the layout threads see it.
    std::shared_ptr<std::atomic<quint64>> m_latestGeneration = std::make_shared<std::atomic<quint64>>(0);
    double m_readingLine = 0;
    bool m_newScriptPending = false;
    double m_anchorShift = 0;
    // The block under the reading line when the style changed, and how far down into it.
    struct Anchor
    {
        int block = 0;
        double fraction = 0;
    };
    std::optional<Anchor> m_anchor;
    QFutureWatcher<ScriptLayout> *m_watcher = nullptr;
    FirstFrameWatch *m_frameWatch = nullptr;
    // The markup the frame being awaited shows.
    QString m_htmlOnItsWay;
};

} // namespace vellumora::ui
