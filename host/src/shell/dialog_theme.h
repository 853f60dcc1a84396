#pragma once

#include <QString>

#include <optional>

namespace vellumora::host {

// The platform theme that gives the file and colour pickers native dialogs, for sessions
// that name none: Qt's own fallback dialogs draw their frames with an effect the software
// renderer cannot show. Desktops with a Qt theme of their own (KDE, LXQt) keep it, a
// theme the user chose always wins, and without a display (offscreen runs) GTK is kept
// out, since it ends a process that has no display to open.
struct DialogThemeContext
{
    QString chosenTheme; // QT_QPA_PLATFORMTHEME
    QString desktop; // XDG_CURRENT_DESKTOP
    QString platform; // QT_QPA_PLATFORM
    bool hasDisplay = false; // DISPLAY or WAYLAND_DISPLAY
};
std::optional<QString> dialogThemeFor(const DialogThemeContext &context);

// Applies it to this process; call before the application object exists.
void chooseDialogTheme();

} // namespace vellumora::host
