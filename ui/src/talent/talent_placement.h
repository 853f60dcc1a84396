#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::ui {

struct TalentPlacement
{
    QString screen;
    bool fullScreen = false;

    bool operator==(const TalentPlacement &) const = default;
};

// Where the talent display goes among the screens connected now: full screen on the chosen
// one; with none chosen, full screen on the first screen the operator's window is not on;
// otherwise (the chosen screen is gone, or there is only one) a window on the primary screen.
TalentPlacement placeTalentDisplay(const QStringList &screens, const QString &chosen, const QString &operatorScreen,
                                   const QString &primary);

} // namespace vellumora::ui
