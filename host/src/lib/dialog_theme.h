#pragma once

#include <QString>

#include <optional>

namespace vellumora::host {

// The platform theme that gives the file and colour pickers native dialogs, for sessions
// that name none: Qt's own fallback dialogs draw their frames with an effect the software
// renderer cannot show. Desktops with a Qt theme of their own (KDE, LXQt) keep it, and a
// theme the user chose always wins.
std::optional<QString> dialogThemeFor(const QString &chosenTheme, const QString &desktop);

// Applies it to this process; call before the application object exists.
void chooseDialogTheme();

} // namespace vellumora::host
