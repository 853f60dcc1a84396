#pragma once

#include "endpoints/backend_settings.h"
#include "core/ui_services.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QQmlApplicationEngine;
class QQuickWindow;

namespace vellumora::ui {

class AnimationFrameClock;
class BackendNetwork;
class CertificateValidator;
class ControlKeys;
class CloudProviderConfigService;
class CloudService;
class CloudStore;
class DropboxService;
class GoogleDriveService;
class ProviderNetwork;
class DataManagement;
class DeepLinks;
class DesktopEnrollmentService;
class SignInServiceSettings;
class DisplayGuard;
class EditorDraft;
class FileStore;
class GamepadManager;
class GamepadPoller;
class GamepadSource;
class HostBridgeService;
class HotkeyManager;
class I18nStore;
class Icons;
class LocalControlServer;
class LocalStore;
class MidiInput;
class MidiManager;
class MidiSource;
class MTLSHttpAdapter;
class Notification;
class OAuthCallbackController;
struct OAuthServiceContext;
class PrefsStore;
class PresenterPrefs;
class OscListener;
class PhoneRemoteServer;
class QtScheduler;
class QuitGuard;
class ReadingPace;
class ReadingTime;
class RemoteCommands;
class Router;
class SecretBox;
class Storage;
struct StorageRepairs;
class StyleVariables;
class TalentDisplay;
class TeleprompterStore;
class Translator;
class UnifiedMTLSService;
class VoiceFollow;
class VoiceSettings;

// The UI layer: its stores, services and QML engine. Destroying it and building it again
// reloads the whole UI layer; the host and its API live on.
class UiRoot : public QObject, public UiServices
{
    Q_OBJECT
public:
    struct Options
    {
        QString dataDirectory;
        QString preferredLanguageTag;
        // The host's own box, so both layers seal under one key; opened here when absent.
        std::shared_ptr<const SecretBox> secrets = {};
        // Providers for the cloud store in place of Dropbox and Google Drive, for tests
        // that stand in for them; not owned.
        std::vector<CloudService *> cloudServices = {};
        // Where MIDI comes from in place of the system's sequencer, for tests.
        std::shared_ptr<MidiSource> midiSource = {};
    };

    UiRoot(HostApi &host, Options options, QObject *parent = nullptr);
    ~UiRoot() override;

    // Builds the views; the window is returned hidden so the host can place it first.
    QQuickWindow *load();
    // Mounting: the preferences start loading; the page finishes the start-up.
    void start();
    // Imports a script file named on the command line once the first page has started, as
    // the file dialog would; a file that cannot be read is reported in a notification.
    void importAtStart(const QString &path);
    // Imports a script file now, as the file dialog would; a file that cannot be read is
    // reported in a notification.
    void importFile(const QString &path);
    // The program is about to end at once: the place in a playing script is stored and
    // every write still queued lands before this returns.
    void storeBeforeExit();

signals:
    // The first page has loaded what it shows.
    void pageStarted();

public:
    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    Translator *translator() const override { return m_translator.get(); }
    I18nStore *i18nStore() const { return m_i18nStore.get(); }
    Notification *notification() const override { return m_notification.get(); }
    Router *router() const override { return m_router.get(); }
    Icons *icons() const { return m_icons.get(); }
    Storage *storage() const { return m_storage.get(); }
    StyleVariables *styleVariables() const { return m_styleVariables.get(); }
    PrefsStore *prefsStore() const override { return m_prefsStore.get(); }
    PresenterPrefs *presenterPrefs() const override { return m_presenterPrefs.get(); }
    TalentDisplay *talentDisplay() const override { return m_talentDisplay.get(); }
    RemoteCommands *remoteCommands() const { return m_remoteCommands.get(); }
    LocalControlServer *localControl() const { return m_localControl.get(); }
    OscListener *oscListener() const { return m_oscListener.get(); }
    PhoneRemoteServer *phoneRemote() const { return m_phoneRemote.get(); }
    MidiInput *midiInput() const override { return m_midiInput.get(); }
    TeleprompterStore *teleprompterStore() const override { return m_teleprompterStore.get(); }
    VoiceFollow *voiceFollow() const { return m_voiceFollow.get(); }
    ReadingPace *readingPace() const { return m_readingPace.get(); }
    ReadingTime *readingTime() const { return m_readingTime.get(); }
    VoiceSettings *voiceSettings() const { return m_voiceSettings.get(); }
    AnimationFrameClock *frameClock() const { return m_frameClock.get(); }
    HotkeyManager *hotkeyManager() const override { return m_hotkeyManager.get(); }
    FileStore *fileStore() const override { return m_fileStore.get(); }
    GamepadManager *gamepadManager() const override { return m_gamepadManager.get(); }
    HostBridgeService *hostBridgeService() const { return m_hostBridgeService.get(); }
    CloudStore *cloudStore() const override { return m_cloudStore.get(); }
    EditorDraft *editorDraft() const override { return m_editorDraft.get(); }
    QuitGuard *quitGuard() const override { return m_quitGuard.get(); }
    DataManagement *dataManagement() const { return m_dataManagement.get(); }
    MTLSHttpAdapter *mtlsHttpAdapter() const { return m_mtlsHttpAdapter.get(); }
    DesktopEnrollmentService *desktopEnrollmentService() const { return m_desktopEnrollmentService.get(); }
    SignInServiceSettings *signInServiceSettings() const { return m_signInServiceSettings.get(); }
    UnifiedMTLSService *unifiedMTLSService() const { return m_unifiedMTLSService.get(); }
    CertificateValidator *certificateValidator() const { return m_certificateValidator.get(); }
    OAuthCallbackController *oauthCallbackController() const { return m_oauthCallbackController.get(); }
    // What a provider service needs to sign in through the service backend.
    OAuthServiceContext oauthServiceContext() const;
    std::unique_ptr<GamepadPoller> newGamepadPoller() const override;
    HostApi &hostApi() const override { return m_host; }
    void notifyPageStarted() override { emit pageStarted(); }

    static UiRoot *fromEngine(const QQmlEngine *engine);

    // QML singleton factories hand out the root's own objects, which C++ keeps owning.
    template<typename T>
    static T *exposeToQml(QQmlEngine *engine, T *(UiRoot::*getter)() const)
    {
        T *object = (fromEngine(engine)->*getter)();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

private:
    static void registerFonts();
    // Listens while switched on, on the port chosen, and runs what the assignments give.
    void setUpMidi();
    void tellAboutHeldBackScript(qsizetype length);
    void tellAboutStorageRepairs(StorageRepairs repairs);

    HostApi &m_host;
    Options m_options;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<LocalStore> m_localStore;
    std::unique_ptr<DisplayGuard> m_displayGuard;
    std::unique_ptr<Translator> m_translator;
    std::unique_ptr<I18nStore> m_i18nStore;
    std::unique_ptr<Notification> m_notification;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<Icons> m_icons;
    std::shared_ptr<const SecretBox> m_secrets;
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<AnimationFrameClock> m_frameClock;
    std::unique_ptr<StyleVariables> m_styleVariables;
    std::unique_ptr<PrefsStore> m_prefsStore;
    std::unique_ptr<PresenterPrefs> m_presenterPrefs;
    std::unique_ptr<TalentDisplay> m_talentDisplay;
    std::unique_ptr<TeleprompterStore> m_teleprompterStore;
    std::unique_ptr<VoiceSettings> m_voiceSettings;
    std::unique_ptr<VoiceFollow> m_voiceFollow;
    std::unique_ptr<ReadingPace> m_readingPace;
    std::unique_ptr<ReadingTime> m_readingTime;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<ControlKeys> m_controlKeys;
    std::unique_ptr<FileStore> m_fileStore;
    std::unique_ptr<EditorDraft> m_editorDraft;
    std::unique_ptr<QuitGuard> m_quitGuard;
    std::shared_ptr<GamepadSource> m_gamepadSource;
    std::unique_ptr<GamepadManager> m_gamepadManager;
    std::unique_ptr<HostBridgeService> m_hostBridgeService;
    std::unique_ptr<DataManagement> m_dataManagement;
    endpoints::BackendSettings m_backendSettings;
    std::unique_ptr<BackendNetwork> m_backendNetwork;
    std::unique_ptr<MTLSHttpAdapter> m_mtlsHttpAdapter;
    std::unique_ptr<DesktopEnrollmentService> m_desktopEnrollmentService;
    std::unique_ptr<SignInServiceSettings> m_signInServiceSettings;
    std::unique_ptr<UnifiedMTLSService> m_unifiedMTLSService;
    std::unique_ptr<CloudProviderConfigService> m_cloudProviderConfig;
    std::unique_ptr<CertificateValidator> m_certificateValidator;
    std::unique_ptr<ProviderNetwork> m_providerNetwork;
    std::unique_ptr<DropboxService> m_dropboxService;
    std::unique_ptr<GoogleDriveService> m_googleDriveService;
    std::unique_ptr<CloudStore> m_cloudStore;
    std::unique_ptr<OAuthCallbackController> m_oauthCallbackController;
    std::unique_ptr<DeepLinks> m_deepLinks;
    std::unique_ptr<RemoteCommands> m_remoteCommands;
    std::unique_ptr<LocalControlServer> m_localControl;
    std::unique_ptr<OscListener> m_oscListener;
    std::unique_ptr<PhoneRemoteServer> m_phoneRemote;
    std::unique_ptr<MidiInput> m_midiInput;
    std::unique_ptr<MidiManager> m_midiManager;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

} // namespace vellumora::ui
