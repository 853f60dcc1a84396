/*
 * Copies the display fields of a preference record into the values the views read; the constructor
 * publishes a default record first, so the getters have values from the start.
 */
#include "settings/style_variables.h"

#include "settings/preference_record.h"

namespace vellumora::ui {

StyleVariables::StyleVariables(QObject *parent) : QObject(parent)
{
    publish(PreferenceRecord());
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
    emit changed();
}

} // namespace vellumora::ui
