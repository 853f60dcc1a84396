/*
 * Ties the teleprompter page to the stores behind it. The stores arrive through the constructor
 * or, for an object built by QML, in componentComplete; both ways end in bindStores, which
 * connects their signals and sets the toolbar's first state. start() then loads script and
 * preferences and, once both have answered, applies the start fragment and listens for keys and
 * gamepad buttons. Both kinds of input meet in handleAction, which calls the stores, changes the
 * dialog state or emits a request for the view. Playback, dialogs, taps and pointer moves decide
 * the toolbar through showToolbar and hideToolbar, which share one timer.
 */
#include "prompter/teleprompter_page_state.h"

#include "core/ui_services.h"
#include "core/router.h"
#include "talent/talent_display.h"
#include "gamepad/gamepad_manager.h"
#include "input/gamepad_defaults.h"
#include "input/hotkey_defaults.h"
#include "input/hotkey_manager.h"
#include "i18n/translator.h"
#include "core/scheduler.h"
#include "files/file_store.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "prompter/teleprompter_store.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace vellumora::ui {

TeleprompterPageState::TeleprompterPageState(QObject *parent) : QObject(parent) {}

// With the stores passed in, componentComplete finds m_teleprompter set and returns early, so the
// signals are not connected twice. The presenter and talent pointers stay null on this path, which
// is why their uses are guarded.
TeleprompterPageState::TeleprompterPageState(TeleprompterStore &teleprompter, PrefsStore &prefs, Router &router, Scheduler &scheduler,
                                             Translator &translator, HotkeyManager &hotkeys, GamepadManager &gamepads, FileStore &files,
                                             QObject *parent)
      : QObject(parent), m_teleprompter(&teleprompter), m_prefs(&prefs), m_router(&router), m_scheduler(&scheduler),
        m_translator(&translator), m_hotkeys(&hotkeys), m_gamepads(&gamepads), m_files(&files)
{
    bindStores();
}

// The store pointers are still null when the object goes away before componentComplete, hence the
// checks. Pausing also ends a countdown that has not yet started playback.
TeleprompterPageState::~TeleprompterPageState()
{
    // Nothing scrolls unseen while another page is shown; the position is saved as it stands.
    if (m_teleprompter)
        m_teleprompter->pause();
    // Hotkeys act only while this page is shown.
    if (m_hotkeys)
        m_hotkeys->stopListening(this);
    if (m_gamepads)
        m_gamepads->stopListening(this);
    // The scheduled callback holds a plain this, so it must not stay pending past this point. A
    // scheduler owned by the page still exists here, because members are destroyed after this
    // body.
    if (m_hideTimer && m_scheduler)
        m_scheduler->cancel(m_hideTimer);
}

void TeleprompterPageState::componentComplete()
{
    if (m_teleprompter)
        return;
    UiServices *root = UiServices::of(this);
    m_teleprompter = root->teleprompterStore();
    m_prefs = root->prefsStore();
    m_presenter = root->presenterPrefs();
    m_talent = root->talentDisplay();
    m_router = root->router();
    // The raw pointer is taken before the move empties the local one. m_scheduler is what the code
    // uses, whoever owns the scheduler.
    auto scheduler = std::make_unique<QtScheduler>();
    m_scheduler = scheduler.get();
    m_ownScheduler = std::move(scheduler);
    m_translator = root->translator();
    m_hotkeys = root->hotkeyManager();
    m_gamepads = root->gamepadManager();
    m_files = root->fileStore();
    bindStores();
}

void TeleprompterPageState::bindStores()
{
    connect(m_teleprompter, &TeleprompterStore::isPlayingChanged, this, &TeleprompterPageState::onPlayingChanged);
    // The three signals have the same signature, so one loop can connect them to the same
    // reaction.
    for (auto signal : {&PrefsStore::fontSizePxChanged, &PrefsStore::lineHeightChanged, &PrefsStore::fontFamilyChanged})
        connect(m_prefs, signal, this, [this] { m_prefs->applyCSSVariables(); });
    connect(m_prefs, &PrefsStore::customHotkeysChanged, this, [this] { m_hotkeys->updateMapping(keyBindings()); });
    if (m_presenter) {
        connect(m_presenter, &PresenterPrefs::sectionHotkeysChanged, this, [this] { m_hotkeys->updateMapping(keyBindings()); });
        connect(m_presenter, &PresenterPrefs::sectionGamepadMappingsChanged, this, [this] { m_gamepads->updateMapping(buttonBindings()); });
    }
    connect(m_prefs, &PrefsStore::customGamepadMappingsChanged, this, [this] { m_gamepads->updateMapping(buttonBindings()); });
    connect(m_translator, &Translator::languageChanged, this, &TeleprompterPageState::relabelBindings);
    // The signals report changes only, so both handlers run once by hand to bring the toolbar in
    // line with the present state.
    onPlayingChanged();
    onDialogsChanged();
}

void TeleprompterPageState::start()
{
    // Both loads must finish before anything is applied. The page may be left before the
    // storage answers.
    auto pending = std::make_shared<int>(2);
    // The callbacks use this only after self has proved non-null; the page may be destroyed while
    // storage is still working.
    QPointer<TeleprompterPageState> self(this);
    // Both loads get a copy of this callback, and the copies share one counter: the first answer
    // takes it from 2 to 1 and returns, the second takes it to 0 and goes on, in whichever order
    // they come.
    auto finish = [this, self, pending] {
        if (--*pending > 0 || !self)
            return;
        m_prefs->applyCSSVariables();
        applyStartFragment();
        listenToKeys();
        // This comes after initialize() has answered, since it looks at the loaded script to
        // decide whether a sample is needed. The page counts as started once that is settled, and
        // with a script present the callback runs at once.
        m_teleprompter->showSampleWhenEmpty(m_translator->currentLanguage(), m_translator->t(QStringLiteral("messages.welcomeContent")),
                                            [this, self] {
                                                if (!self)
                                                    return;
                                                m_started = true;
                                                emit startedChanged();
                                                if (UiServices *services = UiServices::of(this))
                                                    services->notifyPageStarted();
                                            });
    };
    m_teleprompter->initialize(finish);
    m_prefs->load(finish);
}

void TeleprompterPageState::applyStartFragment()
{
    QString fragment = m_router->currentFragment();
    if (fragment.isEmpty() || fragment == QLatin1String("#") || fragment == QLatin1String("#/"))
        return;
    // Both spellings end up the same: "#options/voice" loses one character and "#/options/voice"
    // two, leaving "options/voice". Further parts are ignored, and a missing or empty tab leaves
    // the fragment alone.
    fragment.remove(0, fragment.startsWith(QLatin1String("#/")) ? 2 : 1);
    const QStringList parts = fragment.split(QLatin1Char('/'));
    if (parts.size() < 2 || parts.first() != QLatin1String("options") || parts.at(1).isEmpty())
        return;
    m_settingsInitialTab = parts.at(1);
    m_router->clearFragment();
    // The dialog opens after the page has rendered once.
    QMetaObject::invokeMethod(
        this, [this] { setSettingsOpen(true); }, Qt::QueuedConnection);
    // The initial tab has no signal of its own and shares this one. Bindings hear of the new tab
    // here, before the queued call opens the dialog.
    emit dialogsChanged();
}

// The presenter's bindings come after the user's own. Changes on either side rebuild the whole
// list, because updateMapping is handed one complete mapping.
CustomHotkeyMapping TeleprompterPageState::keyBindings() const
{
    CustomHotkeyMapping bindings = m_prefs->hotkeys();
    if (m_presenter) {
        const CustomHotkeyMapping presenter = m_presenter->hotkeys();
        bindings.insert(bindings.end(), presenter.begin(), presenter.end());
    }
    return bindings;
}

CustomGamepadMapping TeleprompterPageState::buttonBindings() const
{
    CustomGamepadMapping bindings = m_prefs->gamepadMappings();
    if (m_presenter) {
        const CustomGamepadMapping presenter = m_presenter->gamepadMappings();
        bindings.insert(bindings.end(), presenter.begin(), presenter.end());
    }
    return bindings;
}

void TeleprompterPageState::listenToKeys()
{
    for (const HotkeyActionInfo &info : ALL_ACTIONS()) {
        // The name is copied because the registered callback is called long after the loop has
        // ended.
        const QString action = info.action;
        m_hotkeys->registerAction(action, [this, action] { handleAction(action); });
    }
    // The actions are registered and the mapping is in place before listening begins, so the first
    // key press already finds its handler.
    m_hotkeys->updateMapping(keyBindings());
    m_hotkeys->startListening(this);
    for (const HotkeyActionInfo &info : ALL_ACTIONS()) {
        const QString action = info.action;
        m_gamepads->registerAction(action, [this, action] { handleAction(action); });
    }
    m_gamepads->updateMapping(buttonBindings());
    m_gamepads->startListening(this);
}

void TeleprompterPageState::relabelBindings()
{
    // Shown in the new language at once; written with the next save of any kind.
    m_prefs->setHotkeys(updateDescriptionsInMapping(m_prefs->hotkeys(), *m_translator));
    m_prefs->setGamepadMappings(updateDescriptionsInGamepadMapping(m_prefs->gamepadMappings(), *m_translator));
}

bool TeleprompterPageState::handleAction(const QString &action)
{
    // Built on the first call and shared by later page objects. The handlers therefore capture
    // nothing and get the page and stores as arguments; a captured this would go stale with the
    // first page.
    static const QHash<QString, std::function<void(TeleprompterPageState &, TeleprompterStore &, PrefsStore &)>> handlers = {
        {"toggle-play", [](auto &, auto &t, auto &) { t.toggle(); }},
        {"step-up", [](auto &, auto &t, auto &) { t.stepLines(-1); }},
        {"step-down", [](auto &, auto &t, auto &) { t.stepLines(1); }},
        {"step-up-5", [](auto &, auto &t, auto &) { t.stepLines(-5); }},
        {"step-down-5", [](auto &, auto &t, auto &) { t.stepLines(5); }},
        {"go-home", [](auto &, auto &t, auto &) { t.toHome(); }},
        {"go-end", [](auto &, auto &t, auto &) { t.toEnd(); }},
        {"speed-down", [](auto &, auto &, auto &p) { p.decreaseSpeed(); }},
        {"speed-up", [](auto &, auto &, auto &p) { p.increaseSpeed(); }},
        {"font-down", [](auto &, auto &, auto &p) { p.decreaseFontSize(); }},
        {"font-up", [](auto &, auto &, auto &p) { p.increaseFontSize(); }},
        {"mirror-h", [](auto &, auto &, auto &p) { p.toggleMirrorH(); }},
        {"mirror-v", [](auto &, auto &, auto &p) { p.toggleMirrorV(); }},
        {"open-editor", [](auto &page, auto &, auto &) { page.m_router->navigate(QStringLiteral("/edit")); }},
        {"open-settings", [](auto &page, auto &, auto &) { page.setSettingsOpen(true); }},
        {"open-file", [](auto &page, auto &, auto &) { page.setFileLoaderOpen(true); }},
        {"align-left", [](auto &, auto &, auto &p) { p.setTextAlignment(QStringLiteral("left")); }},
        {"align-center", [](auto &, auto &, auto &p) { p.setTextAlignment(QStringLiteral("center")); }},
        {"align-right", [](auto &, auto &, auto &p) { p.setTextAlignment(QStringLiteral("right")); }},
        {"section-next", [](auto &page, auto &, auto &) { emit page.sectionJumpRequested(1); }},
        {"section-previous", [](auto &page, auto &, auto &) { emit page.sectionJumpRequested(-1); }},
        {"talent-display",
         [](auto &page, auto &, auto &) {
             if (page.m_talent)
                 page.m_talent->toggle();
         }},
        {"toggle-fullscreen", [](auto &page, auto &, auto &) { emit page.theaterToggleRequested(); }},
        {"open-actions", [](auto &page, auto &, auto &) { emit page.actionsMenuToggleRequested(); }},
        {"voice-follow", [](auto &page, auto &, auto &) { emit page.voiceFollowToggleRequested(); }},
        {"close-modal",
         [](auto &page, auto &, auto &) {
             // The dialogs open above the sheet: they close first.
             if (page.m_settingsOpen || page.m_fileLoaderOpen) {
                 // One press closes both dialogs and leaves the sheet alone; it takes another
                 // press, with no dialog open, to reach the sheet.
                 page.setSettingsOpen(false);
                 page.setFileLoaderOpen(false);
             } else {
                 emit page.sheetCloseRequested();
             }
         }},
    };
    const auto found = handlers.constFind(action);
    if (found == handlers.constEnd())
        return false;
    (*found)(*this, *m_teleprompter, *m_prefs);
    return true;
}

// The early return makes it harmless to close a dialog that is not open, as close-modal and
// importFile do. The flag changes before the signal, so listeners read the new value.
void TeleprompterPageState::setSettingsOpen(bool open)
{
    if (open == m_settingsOpen)
        return;
    m_settingsOpen = open;
    emit dialogsChanged();
    onDialogsChanged();
}

void TeleprompterPageState::setFileLoaderOpen(bool open)
{
    if (open == m_fileLoaderOpen)
        return;
    m_fileLoaderOpen = open;
    emit dialogsChanged();
    onDialogsChanged();
}

void TeleprompterPageState::setToolbarVisible(bool visible)
{
    if (visible == m_toolbarVisible)
        return;
    m_toolbarVisible = visible;
    emit toolbarVisibleChanged();
}

// Cancelling the old timer restarts the ten seconds: taps at 0 s and 6 s hide the toolbar at 16 s.
// While paused, a temporary request sets no timer and the toolbar stays.
void TeleprompterPageState::showToolbar(bool temporary)
{
    setToolbarVisible(true);
    if (m_hideTimer) {
        m_scheduler->cancel(m_hideTimer);
        m_hideTimer = 0;
    }
    if (temporary && m_teleprompter->isPlaying()) {
        m_hideTimer = m_scheduler->schedule(kToolbarHideMs, [this] {
            // The timer has fired, so its id is dropped first; otherwise a later call would cancel
            // an id that is no longer pending.
            m_hideTimer = 0;
            if (m_teleprompter->isPlaying())
                setToolbarVisible(false);
        });
    }
}

// The pending timer goes too, or it could hide a toolbar that was shown again in the meantime.
void TeleprompterPageState::hideToolbar()
{
    setToolbarVisible(false);
    if (m_hideTimer) {
        m_scheduler->cancel(m_hideTimer);
        m_hideTimer = 0;
    }
}

void TeleprompterPageState::onPlayingChanged()
{
    if (m_settingsOpen || m_fileLoaderOpen)
        hideToolbar();
    else if (m_teleprompter->isPlaying())
        hideToolbar();
    else
        showToolbar(false);
}

// Unlike onPlayingChanged, this leaves the toolbar as it is when the last dialog closes during
// playback, so it does not pop up over moving text.
void TeleprompterPageState::onDialogsChanged()
{
    if (m_settingsOpen || m_fileLoaderOpen)
        hideToolbar();
    else if (!m_teleprompter->isPlaying())
        showToolbar(false);
}

// A tap hides the toolbar only while paused; during playback it shows it and renews the timer. The
// last call looks at the playing state again, because a listener to the signal may have started
// playback, which hides the toolbar.
void TeleprompterPageState::screenTap()
{
    if (m_teleprompter->isPlaying())
        showToolbar(true);
    else if (m_toolbarVisible)
        hideToolbar();
    else
        showToolbar(false);
    emit teleprompterTap();
    teleprompterTapReceived();
}

void TeleprompterPageState::teleprompterTapReceived()
{
    if (m_teleprompter->isPlaying())
        showToolbar(true);
}

void TeleprompterPageState::pointerMoved(double x, double y)
{
    // The scene sends hover events of its own as the text moves under a resting pointer:
    // only a pointer that went somewhere counts.
    const QPointF at(x, y);
    // The exchange records the new position and compares it with the old in one step, also while
    // paused or under a dialog. The first event is compared with (-1, -1).
    if (at == std::exchange(m_pointer, at))
        return;
    if (m_teleprompter->isPlaying() && !m_settingsOpen && !m_fileLoaderOpen)
        showToolbar(true);
}

void TeleprompterPageState::importFile(const QString &text, const QString &name, const QString &handle)
{
    // The file store outlives the page, which may be left before the script is stored.
    FileStore *files = m_files;
    QPointer<TeleprompterPageState> self(this);
    // The file's name and handle are recorded in the callback of the script's save. That step uses
    // the captured file store and happens even if the page is gone; closing the dialogs needs the
    // page.
    m_teleprompter->importContent(text, [files, self, name, handle] {
        if (name.isEmpty())
            files->createNew();
        else
            files->setFileHandle(handle, name);
        if (self) {
            self->setSettingsOpen(false);
            self->setFileLoaderOpen(false);
        }
    });
}

void TeleprompterPageState::setBandPosition(double percent)
{
    m_prefs->setHighlightBandPosPct(percent);
}

void TeleprompterPageState::bandDragEnded()
{
    // One save covers the whole drag, since setBandPosition asks for none at its steps.
    m_prefs->save();
}

} // namespace vellumora::ui
