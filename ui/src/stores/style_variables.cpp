/*
 * Copies the styling part of a preference record into members exposed to QML and announces them
 * with one signal.
 */
#include "style_variables.h"

#include "app/ui_root.h"
#include "preference_record.h"

namespace vellumora::ui {

StyleVariables::StyleVariables(QObject *parent) : QObject(parent)
{
    // Starts from a default record, so the values are filled before any preferences are published.
    publish(PreferenceRecord());
}

StyleVariables *StyleVariables::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::styleVariables);
}

void StyleVariables::publish(const PreferenceRecord &record)
{
    m_fontFamily = record.fontFamily;
    m_fontSizePx = record.fontSizePx;
    m_lineHeight = record.lineHeight;
    m_fg = QColor(record.fgColor);
    m_bg = QColor(record.bgColor);
    m_dimming = record.dimmingIntensity;
    m_alignment = record.textAlignment;
    // Emitted after the last assignment, so listeners read one consistent style.
    emit changed();
}

} // namespace vellumora::ui
