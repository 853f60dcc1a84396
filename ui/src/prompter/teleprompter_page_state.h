#pragma once

#include "gamepad/gamepad_mapping.h"
#include "input/hotkey_defaults.h"

#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vellumora::ui {

class FileStore;
class GamepadManager;
class HotkeyManager;
class PrefsStore;
class PresenterPrefs;
class TalentDisplay;
class Router;
class Scheduler;
class TeleprompterStore;
class Translator;

// What the teleprompter page decides: its start-up, the actions, which dialogs are
// open and when the toolbar shows. The page view binds to it.
class TeleprompterPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool settingsOpen READ settingsOpen WRITE setSettingsOpen NOTIFY dialogsChanged FINAL)
    Q_PROPERTY(QString settingsInitialTab READ settingsInitialTab NOTIFY dialogsChanged FINAL)
    Q_PROPERTY(bool fileLoaderOpen READ fileLoaderOpen WRITE setFileLoaderOpen NOTIFY dialogsChanged FINAL)
    Q_PROPERTY(bool toolbarVisible READ toolbarVisible NOTIFY toolbarVisibleChanged FINAL)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged FINAL)
public:
    static constexpr int kToolbarHideMs = 10000;

    // Built by QML: the stores come from the UI layer that owns the engine.
    explicit TeleprompterPageState(QObject *parent = nullptr);
    TeleprompterPageState(TeleprompterStore &teleprompter, PrefsStore &prefs, Router &router, Scheduler &scheduler, Translator &translator,
                          HotkeyManager &hotkeys, GamepadManager &gamepads, FileStore &files, QObject *parent = nullptr);
    ~TeleprompterPageState() override;

    bool settingsOpen() const { return m_settingsOpen; }
    void setSettingsOpen(bool open);
    QString settingsInitialTab() const { return m_settingsInitialTab; }
    bool fileLoaderOpen() const { return m_fileLoaderOpen; }
    void setFileLoaderOpen(bool open);
    bool toolbarVisible() const { return m_toolbarVisible; }
    bool started() const { return m_started; }

    // Loads script, position and preferences, applies them, honours "#options/<tab>" and
    // shows the sample when there is no script.
    Q_INVOKABLE void start();
    // One of the actions keys, buttons and remotes run; false for an unknown name.
    Q_INVOKABLE bool handleAction(const QString &action);
    Q_INVOKABLE void screenTap();
    Q_INVOKABLE void teleprompterTapReceived();
    // The mouse moved over the page: while playing, the toolbar shows as after a tap.
    Q_INVOKABLE void pointerMoved(double x, double y);
    // A script from a file dialog; an empty name means a new, unnamed script.
    Q_INVOKABLE void importFile(const QString &text, const QString &name = {}, const QString &handle = {});
    // The band follows a drag at once and is stored where the drag ends.
    Q_INVOKABLE void setBandPosition(double percent);
    Q_INVOKABLE void bandDragEnded();

signals:
    void dialogsChanged();
    void toolbarVisibleChanged();
    void startedChanged();
    void teleprompterTap();
    // Escape with no dialog opened through this state: the top-most of what is open closes;
    // with nothing open, full screen is left.
    void sheetCloseRequested();
    // Full screen on or off; the theater state belongs to the toolbar the page shows.
    void theaterToggleRequested();
    // The actions menu's own key: it opens the menu, or closes it when it is open.
    void actionsMenuToggleRequested();
    // Follow mode on or off; it lives above the page state.
    void voiceFollowToggleRequested();
    // The next (1) or previous (-1) heading is wanted on the reading line.
    void sectionJumpRequested(int direction);

public:
    void classBegin() override {}
    void componentComplete() override;

private:
    void bindStores();
    void showToolbar(bool temporary);
    void hideToolbar();
    void setToolbarVisible(bool visible);
    void onPlayingChanged();
    void onDialogsChanged();
    void applyStartFragment();
    void listenToKeys();
    void relabelBindings();
    // The teleprompter's key bindings and the presenter's, as one mapping.
    CustomHotkeyMapping keyBindings() const;
    CustomGamepadMapping buttonBindings() const;

    TeleprompterStore *m_teleprompter = nullptr;
    PrefsStore *m_prefs = nullptr;
    PresenterPrefs *m_presenter = nullptr;
    TalentDisplay *m_talent = nullptr;
    Router *m_router = nullptr;
    Scheduler *m_scheduler = nullptr;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Translator *m_translator = nullptr;
    HotkeyManager *m_hotkeys = nullptr;
    GamepadManager *m_gamepads = nullptr;
    FileStore *m_files = nullptr;
    bool m_settingsOpen = false;
    QString m_settingsInitialTab = QStringLiteral("appearance");
    bool m_fileLoaderOpen = false;
    bool m_toolbarVisible = true;
    bool m_started = false;
    quint64 m_hideTimer = 0;
    QPointF m_pointer{-1, -1};
};

} // namespace vellumora::ui
