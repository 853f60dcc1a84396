/*
 * Turns a remote's command into a change of the pace, of the scroll offset or into a key action,
 * and reads the same objects back as one snapshot of the state. The two commands that take a value
 * are handled first, and other names must be known actions before the hotkey manager runs them.
 * Nothing is announced from the command itself: the signals of the changed objects are passed on,
 * so changes made by other means reach a listener the same way.
 */
#include "remote/remote_commands.h"

#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "input/hotkey_defaults.h"
#include "input/hotkey_manager.h"
#include "files/file_store.h"
#include "prompter/teleprompter_store.h"
#include "markdown/reader_blocks.h"

#include <algorithm>
#include <cmath>

namespace vellumora::ui {
RemoteCommands::RemoteCommands(HotkeyManager &keys, TeleprompterStore &teleprompter, ReadingPace &pace, FileStore &files, QObject *parent)
      : QObject(parent), m_keys(keys), m_teleprompter(teleprompter), m_pace(pace), m_files(files)
{
    connect(&teleprompter, &TeleprompterStore::isPlayingChanged, this, &RemoteCommands::stateChanged);
    connect(&teleprompter, &TeleprompterStore::scrollOffsetChanged, this, &RemoteCommands::stateChanged);
    connect(&pace, &ReadingPace::pixelsPerSecondChanged, this, &RemoteCommands::stateChanged);
    connect(&files, &FileStore::currentFileChanged, this, &RemoteCommands::stateChanged);
    connect(&teleprompter, &TeleprompterStore::contentRawChanged, this, &RemoteCommands::scriptChanged);
}

RemoteCommands::Result RemoteCommands::run(const QString &command, const QJsonValue &value)
{
    if (command == QLatin1String("set-speed")) {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return {false, QStringLiteral("set-speed needs a number of pixels per second")};
        m_pace.setPixelsPerSecond(value.toDouble());
        return {};
    }
    if (command == QLatin1String("go-to-position")) {
        // A missing value or a number sent as text is refused here. NaN must be stopped too, since
        // it would pass through the clamp below unchanged.
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return {false, QStringLiteral("go-to-position needs a percentage")};
        // With a maxOffset of 2000, 25 goes to 500, and 130 is clamped to 100 and goes to 2000.
        m_teleprompter.updateScrollOffset(m_teleprompter.maxOffset() * std::clamp(value.toDouble(), 0.0, 100.0) / 100.0);
        return {};
    }
    // Asked before running, so that an unknown name and an action that cannot run now give
    // different errors.
    if (!findActionInfo(command))
        return {false, QStringLiteral("Unknown command: %1").arg(command.left(64))};
    if (!m_keys.runAction(command))
        return {false, QStringLiteral("The teleprompter is not showing: %1 cannot run now").arg(command)};
    return {};
}

QJsonObject RemoteCommands::state() const
{
    const double speed = m_pace.pixelsPerSecond();
    const double maxOffset = m_teleprompter.maxOffset();
    const double offset = m_teleprompter.scrollOffset();
    const double position = ReadingTime::progressAt(offset, maxOffset) * 100.0;
    const int secondsLeft = m_pace.secondsLeftAt(offset);
    // The position keeps one decimal: 33.333 becomes 333.33, rounds to 333 and goes out as 33.3.
    return {{QStringLiteral("playing"), m_teleprompter.isPlaying()},
            {QStringLiteral("speed"), speed},
            {QStringLiteral("position"), std::round(position * 10) / 10},
            {QStringLiteral("secondsLeft"), secondsLeft},
            {QStringLiteral("title"), m_files.currentFileName()}};
}

QJsonArray RemoteCommands::scriptForReader() const
{
    return readerBlocks(m_teleprompter.contentRaw());
}

} // namespace vellumora::ui
