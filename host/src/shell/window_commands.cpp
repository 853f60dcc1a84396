/*
 * Registers the commands through which the UI controls its window. Each handler looks the window
 * up again when called and reports a failure if there is none, so no pointer is kept between
 * calls. All are registered for the main thread, where Qt windows must be used. The full-screen
 * toggle also remembers the earlier state in an object its handler owns.
 */
#include "shell/window_commands.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"

#include <QPointer>
#include <QWindow>

namespace vellumora::host {
namespace {
const QString kNoWindow = QStringLiteral("the window is not available");

std::string label(const QWindow &window)
{
    return window.objectName().toStdString();
}

// Leaving full screen returns the window to what it was before (maximized or normal).
struct TheaterRestore
{
    Qt::WindowStates before = Qt::WindowNoState;
};
} // namespace

void registerWindowCommands(CommandBridge &bridge, WindowLookup window)
{
    // Shared ownership keeps the remembered state alive after this function returns, for as long
    // as the registered handler exists.
    auto restore = std::make_shared<TheaterRestore>();

    bridge.registerCommand(QStringLiteral("toggle_theater_mode"), {}, CommandThread::Main, [window, restore](const QJsonObject &) {
        logLine("🎭 [toggle_theater_mode] Non-macOS platform");
        QWindow *target = window();
        if (!target)
            return CommandOutcome::failure(kNoWindow);
        const Qt::WindowStates states = target->windowStates();
        // The direction comes from the window's actual state, not from a stored flag, so full
        // screen entered or left by other means does not put the toggle out of step.
        const bool enter = !states.testFlag(Qt::WindowFullScreen);
        if (enter) {
            // From a maximized window, the first call stores that state, goes full screen and
            // returns true; the second finds full screen, maximizes again and returns false. If
            // full screen was not entered here, the state from the last entry applies, or normal
            // when there was none.
            restore->before = states & ~Qt::WindowMinimized;
            target->showFullScreen();
        } else if (restore->before.testFlag(Qt::WindowMaximized)) {
            target->showMaximized();
        } else {
            target->showNormal();
        }
        // The result is the state asked for; the window system may apply it later, so
        // is_theater_mode is the way to read the window's current state.
        return CommandOutcome::success(enter);
    });

    bridge.registerCommand(QStringLiteral("is_theater_mode"), {}, CommandThread::Main, [window](const QJsonObject &) {
        QWindow *target = window();
        if (!target)
            return CommandOutcome::failure(kNoWindow);
        return CommandOutcome::success(target->windowStates().testFlag(Qt::WindowFullScreen));
    });

    bridge.registerCommand(QStringLiteral("close_window"), {}, CommandThread::Main, [window](const QJsonObject &) {
        QWindow *target = window();
        if (!target)
            return CommandOutcome::failure(QStringLiteral("Failed to close window: ") + kNoWindow);
        logLine("🔴 Closing window via command: " + label(*target));
        // The close handler ends the process; reaching the next line means it was refused.
        if (!target->close())
            return CommandOutcome::failure(QStringLiteral("Failed to close window: the window refused to close"));
        return CommandOutcome::success();
    });

    bridge.registerCommand(QStringLiteral("minimize_window"), {}, CommandThread::Main, [window](const QJsonObject &) {
        QWindow *target = window();
        if (!target)
            return CommandOutcome::failure(QStringLiteral("Failed to minimize window: ") + kNoWindow);
        logLine("🔽 Minimizing window: " + label(*target));
        target->showMinimized();
        return CommandOutcome::success();
    });

    bridge.registerCommand(QStringLiteral("maximize_window"), {}, CommandThread::Main, [window](const QJsonObject &) {
        QWindow *target = window();
        if (!target)
            return CommandOutcome::failure(kNoWindow);
        logLine("🔼 Toggling maximize window: " + label(*target));
        // Only the maximized flag is tested: a window without it, including a normal or minimized
        // one, is maximized.
        if (target->windowStates().testFlag(Qt::WindowMaximized))
            target->showNormal();
        else
            target->showMaximized();
        return CommandOutcome::success();
    });
}

} // namespace vellumora::host
