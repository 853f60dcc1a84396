#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace vellumora::ui {

class FileStore;
class HotkeyManager;
class ReadingPace;
class TeleprompterStore;

// The one way in for every remote: the actions the keys run, with the same effects, plus
// setting the speed and going to a place in the script; and the state a remote shows.
class RemoteCommands : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool ok = true;
        QString error;
    };

    RemoteCommands(HotkeyManager &keys, TeleprompterStore &teleprompter, ReadingPace &pace, FileStore &files, QObject *parent = nullptr);

    // An action's name ("toggle-play", "section-next", …) runs it as its key would, while the
    // teleprompter shows; "set-speed" takes pixels per second (kept in the unit the speed is
    // set in, within its limits), "go-to-position" a percentage of the script.
    Result run(const QString &command, const QJsonValue &value = {});
    // {playing, speed (pixels a second), position (0–100), secondsLeft (until the text has
    // passed the reading line; -1 when unknown), title}.
    QJsonObject state() const;
    // The script as its reader sees it (headings, emphasis, lists; no markup characters), for a
    // remote the user lets show it: the blocks of readerBlocks().
    QJsonArray scriptForReader() const;

signals:
    void stateChanged();
    void scriptChanged();

private:
    HotkeyManager &m_keys;
    TeleprompterStore &m_teleprompter;
    ReadingPace &m_pace;
    FileStore &m_files;
};

} // namespace vellumora::ui
