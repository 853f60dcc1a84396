/*
 * Picks a Qt platform theme from two environment variables and exports the choice, leaving the
 * variable alone when nothing is to change.
 */
#include "dialog_theme.h"

#include <QtGlobal>

namespace vellumora::host {

std::optional<QString> dialogThemeFor(const QString &chosenTheme, const QString &desktop)
{
    if (!chosenTheme.isEmpty())
        return std::nullopt;
    // Compared in upper case and by substring, so LXQt and a list such as ubuntu:KDE both match.
    const QString upper = desktop.toUpper();
    if (upper.contains(QLatin1String("KDE")) || upper.contains(QLatin1String("LXQT")))
        return std::nullopt;
    return QStringLiteral("gtk3");
}

void chooseDialogTheme()
{
    if (const std::optional<QString> theme =
            dialogThemeFor(qEnvironmentVariable("QT_QPA_PLATFORMTHEME"), qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        qputenv("QT_QPA_PLATFORMTHEME", theme->toUtf8());
}

} // namespace vellumora::host
