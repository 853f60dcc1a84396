#pragma once

#include <memory>

class QObject;
class QQmlEngine;

namespace vellumora::ui {

class CloudStore;
class EditorDraft;
class FileStore;
class GamepadManager;
class GamepadPoller;
class HostApi;
class HotkeyManager;
class MidiInput;
class Notification;
class PrefsStore;
class PresenterPrefs;
class QuitGuard;
class TalentDisplay;
class Router;
class TeleprompterStore;
class Translator;

// What the UI layer offers to the objects that QML creates itself (pages, loaders,
// watchers). They find it through the engine that created them; C++ keeps owning every
// object handed out.
class UiServices
{
public:
    virtual ~UiServices() = default;

    virtual TeleprompterStore *teleprompterStore() const = 0;
    virtual PrefsStore *prefsStore() const = 0;
    virtual PresenterPrefs *presenterPrefs() const = 0;
    virtual TalentDisplay *talentDisplay() const = 0;
    virtual FileStore *fileStore() const = 0;
    virtual Router *router() const = 0;
    virtual Translator *translator() const = 0;
    virtual Notification *notification() const = 0;
    virtual HotkeyManager *hotkeyManager() const = 0;
    virtual GamepadManager *gamepadManager() const = 0;
    virtual MidiInput *midiInput() const = 0;
    virtual CloudStore *cloudStore() const = 0;
    // The editor's text not yet saved, kept across the editor's visits and crashes.
    virtual EditorDraft *editorDraft() const = 0;
    // Lets a page hold the program's end while it asks about unsaved work.
    virtual QuitGuard *quitGuard() const = 0;
    // A poller of its own for a view, on the devices every other poller sees.
    virtual std::unique_ptr<GamepadPoller> newGamepadPoller() const = 0;
    virtual HostApi &hostApi() const = 0;
    // A page has loaded what it shows.
    virtual void notifyPageStarted() = 0;

    // The services of the engine that created the object; only null for an object that no
    // engine created.
    static UiServices *of(const QObject *qmlCreated);
    static UiServices *ofEngine(const QQmlEngine *engine);
    // The provider must be a QObject so the engine can hold it as a property.
    static void attach(QQmlEngine &engine, QObject &provider);
};

} // namespace vellumora::ui
