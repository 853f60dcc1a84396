#include "shell/dialog_theme.h"

#include <QtGlobal>

namespace vellumora::host {

std::optional<QString> dialogThemeFor(const DialogThemeContext &context)
{
    if (!context.chosenTheme.isEmpty() || !context.hasDisplay)
        return std::nullopt;
    if (!context.platform.isEmpty() && !context.platform.startsWith(QLatin1String("xcb"))
        && !context.platform.startsWith(QLatin1String("wayland")))
        return std::nullopt;
    const QString upper = context.desktop.toUpper();
    if (upper.contains(QLatin1String("KDE")) || upper.contains(QLatin1String("LXQT")))
        return std::nullopt;
    return QStringLiteral("gtk3");
}

void chooseDialogTheme()
{
    const DialogThemeContext context{qEnvironmentVariable("QT_QPA_PLATFORMTHEME"), qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                     qEnvironmentVariable("QT_QPA_PLATFORM"),
                                     !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")};
    const std::optional<QString> theme = dialogThemeFor(context);
    if (!theme)
        return;
    qputenv("QT_QPA_PLATFORMTHEME", theme->toUtf8());
    // GTK opens an OpenGL context at start-up that its dialogs never use; without a GPU
    // that loads the whole software rasteriser: 150 ms and 50 MB before the first frame.
    if (qEnvironmentVariableIsEmpty("GDK_GL"))
        qputenv("GDK_GL", "disable");
}

} // namespace vellumora::host
