/*
 * Chooses a screen by comparing names alone, keeping no state between calls.
 */
#include "talent/talent_placement.h"

namespace vellumora::ui {

TalentPlacement placeTalentDisplay(const QStringList &screens, const QString &chosen, const QString &operatorScreen, const QString &primary)
{
    // A chosen screen that is gone gives a window, not another free screen.
    if (!chosen.isEmpty())
        return screens.contains(chosen) ? TalentPlacement{chosen, true} : TalentPlacement{primary, false};
    for (const QString &screen : screens) {
        if (screen != operatorScreen)
            return {screen, true};
    }
    return {primary, false};
}

} // namespace vellumora::ui
