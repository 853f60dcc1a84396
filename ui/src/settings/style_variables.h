/*
 * Holds a snapshot of the display settings for views to bind to. publish() replaces the whole
 * snapshot and then emits the one changed() signal the properties share, so bindings read again
 * after the new values are all in place.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace vellumora::ui {

struct PreferenceRecord;

// The display values the views style themselves from. They change only when the
// preferences are applied, not on every edit of a field.
class StyleVariables : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed FINAL)
    Q_PROPERTY(QString fontSize READ fontSize NOTIFY changed FINAL)
    Q_PROPERTY(double fontSizePx READ fontSizePx NOTIFY changed FINAL)
    Q_PROPERTY(double lineHeight READ lineHeight NOTIFY changed FINAL)
    Q_PROPERTY(QColor teleprompterFg READ teleprompterFg NOTIFY changed FINAL)
    Q_PROPERTY(QColor teleprompterBg READ teleprompterBg NOTIFY changed FINAL)
    Q_PROPERTY(double dimmingIntensity READ dimmingIntensity NOTIFY changed FINAL)
    Q_PROPERTY(QString textAlignment READ textAlignment NOTIFY changed FINAL)
public:
    explicit StyleVariables(QObject *parent);

    // Emits changed() even when the record equals the last one.
    void publish(const PreferenceRecord &record);

    QString fontFamily() const { return m_fontFamily; }
    // QString::number drops trailing zeros: 48.0 gives "48px", 37.5 gives "37.5px".
    QString fontSize() const { return QString::number(m_fontSizePx) + QStringLiteral("px"); }
    double fontSizePx() const { return m_fontSizePx; }
    double lineHeight() const { return m_lineHeight; }
    QColor teleprompterFg() const { return m_fg; }
    QColor teleprompterBg() const { return m_bg; }
    double dimmingIntensity() const { return m_dimming; }
    QString textAlignment() const { return m_alignment; }

signals:
    void changed();

private:
    QString m_fontFamily;
    // The numbers have no initialiser here; they rely on the constructor publishing a record.
    double m_fontSizePx;
    double m_lineHeight;
    QColor m_fg;
    QColor m_bg;
    double m_dimming;
    QString m_alignment;
};

} // namespace vellumora::ui
