#pragma once

#include <QString>

#include <functional>

class QObject;

namespace vellumora::ui {

class CloudStore;
class FileStore;
class Notification;
class TeleprompterStore;
class Translator;
struct CloudFile;

// Where a script read from the cloud goes, and who hears how it went.
struct CloudScriptTargets
{
    CloudStore &cloud;
    TeleprompterStore &teleprompter;
    FileStore &files;
    Notification &notification;
    const Translator &translator;
};

// Downloads a cloud file and makes it the teleprompter's script, named after the file, with
// a notification either way. Nothing happens on an answer that comes after `context` is gone;
// `loaded` then hears the text.
void loadCloudScript(const CloudScriptTargets &targets, const CloudFile &file, QObject *context,
                     std::function<void(const QString &text)> loaded = {});

} // namespace vellumora::ui
