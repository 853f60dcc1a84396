/*
 * Builds and owns the application's stores and services, connects them, and loads the QML
 * interface on top. The constructor creates the objects in dependency order and passes them
 * references or callbacks to one another; load() then attaches the root to a QML engine, and
 * start() reads the preferences and initialises the cloud store. Preference changes flow through
 * small apply functions that start or stop the remote listeners. Messages about repaired storage,
 * a held-back script or an unreadable file end at the shared notification object. On destruction
 * the engine goes before the stores that its bindings use.
 */
#include "app/ui_root.h"
#include "core/log_categories.h"

#include "core/quit_guard.h"
#include "core/router.h"
#include "editor/editor_draft.h"
#include "config/provider_endpoints.h"
#include "config/remote_ports.h"
#include "cloud/backend/sign_in_service_settings.h"
#include "cloud/base_oauth_service.h"
#include "cloud/cloud_provider_config.h"
#include "cloud/deep_links.h"
#include "cloud/dropbox/dropbox_service.h"
#include "cloud/drive/google_drive_service.h"
#include "cloud/oauth_addresses.h"
#include "cloud/sign_in_pages.h"
#include "cloud/oauth_callback_controller.h"
#include "cloud/provider_network.h"
#include "remote/local_control_server.h"
#include "remote/local_control_socket.h"
#include "remote/osc_listener.h"
#include "remote/phone_remote_server.h"
#include "remote/qr_image_provider.h"
#include "remote/remote_commands.h"
#include "cloud/cloud_store.h"
#include "talent/talent_display.h"
#include "files/file_system.h"
#include "gamepad/gamepad_manager.h"
#include "gamepad/sdl_gamepad_source.h"
#include "input/control_keys.h"
#include "input/hotkey_manager.h"
#include "i18n/translator.h"
#include "markdown/markdown_sanitizer.h"
#include "midi/midi_input.h"
#include "midi/midi_manager.h"
#include "midi/rtmidi_source.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "prompter/display_guard.h"
#include "prompter/animation_frame_clock.h"
#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "secrets/secret_box.h"
#include "cloud/backend/backend_network.h"
#include "cloud/backend/certificate_validator.h"
#include "app/data_management.h"
#include "cloud/backend/desktop_enrollment_service.h"
#include "host_api/host_api.h"
#include "host_api/host_bridge_service.h"
#include "core/icons.h"
#include "cloud/backend/mtls_http_adapter.h"
#include "core/notification.h"
#include "core/scheduler.h"
#include "app/storage_repair_notice.h"
#include "cloud/backend/unified_mtls_service.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "settings/preference_record.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "settings/style_variables.h"
#include "prompter/teleprompter_store.h"
#include "voice/microphone_input.h"
#include "voice/voice_follow.h"
#include "voice/voice_settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace vellumora::ui {
namespace {
// A missing resource is logged and read as empty text, so the program goes on without it rather
// than stopping.
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp).noquote() << "Missing packaged file" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// No stored value, an empty one and "auto" all mean automatic detection; a stored tag such as "de"
// does not.
bool storedChoiceIsAuto(const LocalStore &store)
{
    const std::optional<QString> stored = store.getItem(QString::fromLatin1(Translator::kStorageKey));
    return !stored || stored->isEmpty() || *stored == QLatin1String("auto");
}
} // namespace

// The order below is a dependency order: constructors take dereferenced pointers to members made
// earlier, so moving a line above one it uses would dereference a null pointer.
UiRoot::UiRoot(HostApi &hostApi, Options options, QObject *parent) : QObject(parent), m_host(hostApi), m_options(std::move(options))
{
    registerFonts();
    m_scheduler = std::make_unique<QtScheduler>();
    m_localStore = std::make_unique<LocalStore>(QDir(m_options.dataDirectory).filePath(QStringLiteral("local-storage.db")));
    m_displayGuard = std::make_unique<DisplayGuard>(*m_localStore, QDir(m_options.dataDirectory).filePath(QStringLiteral("crash-record")));
    m_translator = std::make_unique<Translator>(*m_localStore, m_options.preferredLanguageTag);
    m_i18nStore = std::make_unique<I18nStore>(*m_translator, storedChoiceIsAuto(*m_localStore));
    m_notification = std::make_unique<Notification>(*m_scheduler);
    m_router = std::make_unique<Router>(Router::routeTable());
    m_icons = std::make_unique<Icons>(readResource(QStringLiteral(":/vellumora/fonts/mdi-codepoints.scss")),
                                      QStringLiteral("Material Design Icons"));
    // A secret box passed in the options takes the place of the one opened in the data directory.
    m_secrets = m_options.secrets ? m_options.secrets : SecretBox::open(m_options.dataDirectory);
    m_storage = std::make_unique<Storage>(m_options.dataDirectory, m_secrets, &PreferenceRecord::loadsFromStorage);
    // Connected before any other object receives the storage, so that a reconciliation set off by
    // one of them is heard.
    connect(m_storage.get(), &Storage::reconciled, this, &UiRoot::tellAboutStorageRepairs);
    m_styleVariables = std::make_unique<StyleVariables>(nullptr);
    m_prefsStore = std::make_unique<PrefsStore>(*m_storage, *m_translator, *m_styleVariables);
    m_presenterPrefs = std::make_unique<PresenterPrefs>(*m_localStore, *m_translator);
    m_talentDisplay = std::make_unique<TalentDisplay>(*m_presenterPrefs);
    m_frameClock = std::make_unique<AnimationFrameClock>();
    // The store and the reading pace need each other. The callback looks m_readingPace up when it
    // is called, not now, because the pace is created on the next statement; the store must not
    // ask for the speed before that.
    m_teleprompterStore = std::make_unique<TeleprompterStore>(*m_storage, *m_displayGuard, *m_frameClock,
                                                              [this] { return m_readingPace->pixelsPerSecond(); });
    m_readingPace = std::make_unique<ReadingPace>(*m_teleprompterStore, *m_prefsStore);
    m_readingTime = std::make_unique<ReadingTime>();
    m_readingTime->follow(*m_teleprompterStore, *m_readingPace);
    // Passed as a function so that a countdown changed in the preferences is picked up without
    // setting it again.
    m_teleprompterStore->setCountdown([prefs = m_presenterPrefs.get()] { return prefs->countdownSeconds(); });
    connect(m_teleprompterStore.get(), &TeleprompterStore::scriptHeldBack, this, &UiRoot::tellAboutHeldBackScript);
    m_voiceSettings = std::make_unique<VoiceSettings>(*m_localStore);
    // The input is made on demand from the settings handed in, so the microphone is not opened by
    // wiring things up here. The last argument reads the current voice settings when asked.
    m_voiceFollow = std::make_unique<VoiceFollow>(
        *m_teleprompterStore,
        [](const VoiceFollow::Settings &settings) -> std::unique_ptr<AudioInput> {
            return std::make_unique<MicrophoneInput>(settings.device.toUtf8());
        },
        [settings = m_voiceSettings.get()] { return settings->current(); });
    m_hotkeyManager = std::make_unique<HotkeyManager>(nullptr);
    // Before any page listens for hotkeys: a bound Return stays the binding's.
    m_controlKeys = std::make_unique<ControlKeys>();
    m_fileStore = std::make_unique<FileStore>(nullptr);
    m_editorDraft = std::make_unique<EditorDraft>(*m_storage, *m_scheduler);
    m_quitGuard = std::make_unique<QuitGuard>();
    // Shared, because every poller that newGamepadPoller makes holds on to the same source.
    m_gamepadSource = std::make_shared<SdlGamepadSource>();
    m_gamepadManager = std::make_unique<GamepadManager>([this] { return newGamepadPoller(); });
    m_hostBridgeService = std::make_unique<HostBridgeService>(m_host, *m_notification, *m_scheduler);
    // Read into a value here, which the network, the adapter, the enrolment service and the
    // provider configuration below all use, so they agree on one address.
    m_backendSettings = SignInServiceSettings::effective(m_options.dataDirectory, m_secrets.get());
    // The object exposed to QML, separate from the value above: assigning to it does not rewrite
    // m_backendSettings.
    m_signInServiceSettings = std::make_unique<SignInServiceSettings>(m_options.dataDirectory, m_secrets);
    m_backendNetwork = std::make_unique<BackendNetwork>(m_backendSettings);
    m_mtlsHttpAdapter = std::make_unique<MTLSHttpAdapter>(*m_backendNetwork, m_backendSettings.baseUrl);
    m_desktopEnrollmentService = std::make_unique<DesktopEnrollmentService>(m_host, *m_backendNetwork, m_backendSettings);
    m_unifiedMTLSService = std::make_unique<UnifiedMTLSService>(m_desktopEnrollmentService.get());
    m_cloudProviderConfig = std::make_unique<CloudProviderConfigService>(*m_backendNetwork, *m_localStore, m_backendSettings.baseUrl,
                                                                         m_backendSettings.apiKey);
    // The validator obtains the provider configuration through a callback, which must find
    // m_cloudProviderConfig already built.
    m_certificateValidator = std::make_unique<CertificateValidator>(
        *m_unifiedMTLSService, [this](Callback<QJsonObject> done) { m_cloudProviderConfig->getConfig(std::move(done)); });
    m_providerNetwork = std::make_unique<ProviderNetwork>(ProviderEndpoints::fromEnvironment());
    // Both provider services get a context of references to the bridge, router, translator and
    // notification, so all of those must exist by now.
    m_dropboxService = std::make_unique<DropboxService>(oauthServiceContext(), *m_storage, *m_providerNetwork, *m_scheduler);
    m_googleDriveService = std::make_unique<GoogleDriveService>(oauthServiceContext(), *m_storage, *m_providerNetwork, *m_scheduler);
    // The callbacks below capture this plain pointer. It does not own the bridge, which therefore
    // has to outlive the cloud store's use of them.
    HostBridgeService *hostService = m_hostBridgeService.get();
    // Services given in the options replace both built-in ones rather than adding to them. The
    // store receives plain pointers in either case, so whoever supplied the services keeps them
    // alive.
    m_cloudStore = std::make_unique<CloudStore>(
        m_options.cloudServices.empty() ? std::vector<CloudService *>{m_dropboxService.get(), m_googleDriveService.get()}
                                        : m_options.cloudServices,
        *m_localStore,
        CloudStore::Dependencies{
            [this](Callback<QJsonObject> done) { m_cloudProviderConfig->getConfig(std::move(done)); },
            [this](Callback<CertificateAndConfig> done) { m_certificateValidator->ensureValidCertificateAndConfig(std::move(done)); },
            [hostService](std::function<void(bool)> done) { hostService->isAvailable(std::move(done)); },
            [this](bool anyPort, Callback<quint16> done) {
                // The outcome goes on to the caller whether the server started or not; success
                // additionally logs the port that was really opened, which matters when any free
                // port was allowed.
                m_host.startOAuthCallbackServer(
                    callbackServerRequest(*m_translator, anyPort), [done = std::move(done)](const Outcome<quint16> &started) {
                        if (started.ok())
                            qCInfo(lcApp).noquote() << "✅ OAuth callback server started on 127.0.0.1:" << started.value();
                        done(started);
                    });
            },
            [this](SignInEnd end, const QString &reason) { m_host.finishOAuthCallback(end, reason, [](const Outcome<void> &) {}); },
            [hostService](Callback<OAuthCallbackPayload> done) { hostService->listenForOAuthCallback(std::move(done)); },
            [hostService] { hostService->cancelOAuthWait(); },
            [this] {
                return m_translator->t(QStringLiteral("cloud.serviceUnreachable"),
                                       {{QStringLiteral("address"), m_backendSettings.baseUrl}});
            },
            [this](const QString &provider, quint16 port) { return callbackPortTakenMessage(*m_translator, provider, port); }});
    // The values follow the member order of Stores. The seven types differ, so a swapped pair does
    // not compile.
    m_dataManagement = std::make_unique<DataManagement>(
        DataManagement::Stores{*m_storage, *m_cloudStore, *m_prefsStore, *m_i18nStore, *m_teleprompterStore, *m_fileStore, *m_router});
    // Receives the code and state of a returning sign-in and passes them to the cloud store, which
    // completes it.
    m_oauthCallbackController = std::make_unique<OAuthCallbackController>(
        *m_localStore, *m_router, *m_scheduler, *m_translator,
        [this](const QString &code, const QString &state, const QString &provider, Callback<void> done) {
            m_cloudStore->handleOAuthCallback(code, state, provider, std::move(done));
        });
    m_deepLinks = std::make_unique<DeepLinks>();
    // Every remote control below, from the local server to MIDI, sends its commands through this
    // one object, so they act on the same stores in the same way.
    m_remoteCommands = std::make_unique<RemoteCommands>(*m_hotkeyManager, *m_teleprompterStore, *m_readingPace, *m_fileStore);
    m_localControl
        = std::make_unique<LocalControlServer>(*m_remoteCommands, QDir(m_options.dataDirectory).filePath(QStringLiteral("control-token")));
    // Makes the server match the preference. The ports are read from the environment each time it
    // starts, not once at construction.
    const auto applyLocalControl = [this] {
        if (m_presenterPrefs->localControl()) {
            const RemotePorts ports = RemotePorts::fromEnvironment();
            m_localControl->start(ports.control, ports.controlSocket);
        } else {
            m_localControl->stop();
        }
    };
    connect(m_presenterPrefs.get(), &PresenterPrefs::localControlChanged, this, applyLocalControl);
    // The signal reports changes only, so this first call puts the stored preference into effect
    // at start-up. The other apply functions below are called once for the same reason.
    applyLocalControl();
    m_oscListener = std::make_unique<OscListener>(*m_remoteCommands);
    // The same pattern for OSC, with the listening address taken from the preferences at the
    // moment of starting.
    const auto applyOsc = [this] {
        if (m_presenterPrefs->osc())
            m_oscListener->start(QHostAddress(m_presenterPrefs->oscAddress()), RemotePorts::fromEnvironment().osc);
        else
            m_oscListener->stop();
    };
    connect(m_presenterPrefs.get(), &PresenterPrefs::oscChanged, this, applyOsc);
    applyOsc();
    m_phoneRemote = std::make_unique<PhoneRemoteServer>(*m_remoteCommands, *m_translator,
                                                        QDir(m_options.dataDirectory).filePath(QStringLiteral("remote-devices.json")));
    // Switching the phone remote off ends here, before an address is looked up.
    const auto applyPhoneRemote = [this] {
        if (!m_presenterPrefs->phoneRemote()) {
            m_phoneRemote->stop();
            return;
        }
        QString address = m_presenterPrefs->phoneRemoteAddress();
        // Without a chosen address the second interface in the list is used. A list with fewer
        // than two entries falls back to the loopback address, which other devices cannot reach.
        if (address.isEmpty())
            address = PhoneRemoteServer::interfaces().value(1, QStringLiteral("127.0.0.1"));
        m_phoneRemote->start(QHostAddress(address), RemotePorts::fromEnvironment().phone);
    };
    connect(m_presenterPrefs.get(), &PresenterPrefs::phoneRemoteChanged, this, applyPhoneRemote);
    applyPhoneRemote();
    // Kept apart from applyPhoneRemote so that showing or hiding the script does not go through
    // starting the server again.
    const auto applyPhoneShowsScript = [this] { m_phoneRemote->setShowsScript(m_presenterPrefs->phoneShowsScript()); };
    connect(m_presenterPrefs.get(), &PresenterPrefs::phoneShowsScriptChanged, this, applyPhoneShowsScript);
    applyPhoneShowsScript();
    // Comes last because it uses the remote commands and both preference stores.
    setUpMidi();
}

// Connects MIDI in three stages: the input delivers messages, the manager maps them to actions or
// speeds, and the remote commands carry them out. A source given in the options replaces the
// RtMidi one.
void UiRoot::setUpMidi()
{
    m_midiInput = std::make_unique<MidiInput>(m_options.midiSource ? m_options.midiSource : std::make_shared<RtMidiSource>());
    // Copied into the manager's callbacks, so it stays valid after this function returns. A
    // refused command is only logged, since a MIDI controller has no reply to show.
    const auto run = [this](const QString &command, const QJsonValue &value) {
        const RemoteCommands::Result result = m_remoteCommands->run(command, value);
        if (!result.ok)
            qCWarning(lcApp).noquote() << "MIDI:" << result.error;
    };
    // An action is sent without a value, a speed as "set-speed" with a number. The speed limits
    // come from a function, so the manager can ask for the present ones instead of keeping a copy.
    m_midiManager = std::make_unique<MidiManager>(
        *m_midiInput, [run](const QString &action) { run(action, QJsonValue()); },
        [run](double speed) { run(QStringLiteral("set-speed"), speed); },
        [this] { return std::pair(m_prefsStore->speedMin(), m_prefsStore->speedMax()); });
    const auto applyMidi = [this] {
        if (m_presenterPrefs->midi())
            m_midiInput->start(m_presenterPrefs->midiPort());
        else
            m_midiInput->stop();
    };
    connect(m_presenterPrefs.get(), &PresenterPrefs::midiChanged, this, applyMidi);
    applyMidi();
    // Mappings are updated separately from the port, so editing one does not restart the input.
    const auto applyMidiMappings = [this] { m_midiManager->updateMapping(m_presenterPrefs->midiMappings()); };
    connect(m_presenterPrefs.get(), &PresenterPrefs::midiMappingsChanged, this, applyMidiMappings);
    applyMidiMappings();
}

// Dereferences members, so it may be called only after they are built; the constructor does so
// just before creating the two provider services.
OAuthServiceContext UiRoot::oauthServiceContext() const
{
    return {m_host,   *m_hostBridgeService, *m_localStore, *m_router, *m_translator, *m_notification, getBackendUrl(m_backendSettings),
            m_secrets};
}

// Holds the import back until the page has started. The connection fires once, so a page started
// again later, for instance after all data was cleared, does not bring the file back. It must be
// called before that first signal.
void UiRoot::importAtStart(const QString &path)
{
    connect(
        this, &UiRoot::pageStarted, this, [this, path] { importFile(path); }, Qt::SingleShotConnection);
}

// Reads without blocking and ends in one of three ways: a read error, a refused script, or
// imported text. In the first two the current script and file name stay as they were.
void UiRoot::importFile(const QString &path)
{
    if (path.isEmpty()) {
        m_notification->showError(QStringLiteral("Error reading file: no file name was given"));
        return;
    }
    readTextFileAsync(path, this, [this, path](TextReadResult result) {
        if (!result.error.isEmpty()) {
            qCWarning(lcApp).noquote() << "Cannot read" << path + QLatin1Char(':') << result.error;
            m_notification->showError(QStringLiteral("Error reading file: %1: %2").arg(path, result.error));
            return;
        }
        if (result.refusal != ScriptRefusal::None) {
            m_notification->showError(m_translator->t(scriptRefusalMessageKey(result.refusal)));
            return;
        }
        const QString name = QFileInfo(path).fileName();
        // The text is sanitised before the store sees it, and the file name is set only once the
        // content is in place. The count logged below is that of the text as read.
        m_teleprompterStore->importContent(sanitizeMarkdown(result.text));
        m_fileStore->setFileHandle(QString(), name);
        qCInfo(lcApp).noquote() << "📄 Opened" << name << QStringLiteral("(%1 characters)").arg(result.text.size());
    });
}

// Called on the way out. The order matters: whatever still has to be written goes to the storage
// first, and the flush follows.
void UiRoot::storeBeforeExit()
{
    if (m_teleprompterStore->isPlaying())
        m_teleprompterStore->saveScrollPosition();
    // Quitting without a question (a signal from the session) leaves the last words typed in
    // the draft.
    m_editorDraft->writeNow();
    // The scroll position and the draft are both written through this storage, so flushing any
    // earlier could leave them behind.
    m_storage->flush();
    // Ending here is not a crash, even with a script still on its way to the screen.
    m_displayGuard->clearMark();
}

// Only the length of the script is logged, not its text. The action on the warning is the user's
// way to show the held-back script after all.
void UiRoot::tellAboutHeldBackScript(qsizetype length)
{
    const QString message = m_translator->t(QStringLiteral("messages.scriptHeldBack"));
    qCWarning(lcApp).noquote() << "Display guard: the stored script (" + QString::number(length)
                                      + " characters) stopped the program while being shown; it is kept and held back. Told the user:"
                               << message;
    // Stays until dismissed: the user must learn why their script is not on the screen.
    m_notification->showWarningWithAction(message, m_translator->t(QStringLiteral("messages.showHeldBackScript")),
                                          [this] { m_teleprompterStore->showHeldBack(); });
}

// Takes the repairs by value because it adds to them: a damaged local store that was set aside is
// put at the front of the list, so one notice covers both.
void UiRoot::tellAboutStorageRepairs(StorageRepairs repairs)
{
    // The mirror is opened here first, so a damaged one was set aside here.
    if (const QString aside = m_localStore->setAsidePath(); !aside.isEmpty())
        repairs.setAsideFiles.prepend(aside);
    const QString notice = storageRepairNotice(repairs, *m_translator);
    // No repairs give an empty notice, and then nothing is logged or shown.
    if (notice.isEmpty())
        return;
    qCWarning(lcApp).noquote() << "Storage mended at start; told the user:" << notice;
    // Stays until dismissed: it says where the damaged file went.
    m_notification->showWarning(notice, 0);
}

// Kept out of the constructor so that the caller decides when loading begins. The result of
// initialising the cloud store is ignored here.
void UiRoot::start()
{
    m_prefsStore->load(nullptr);
    m_cloudStore->initialize([](const Outcome<void> &) {});
}

// The gamepad source is shared, but each poller gets a frame clock of its own.
std::unique_ptr<GamepadPoller> UiRoot::newGamepadPoller() const
{
    return std::make_unique<GamepadPoller>(m_gamepadSource, std::make_unique<AnimationFrameClock>());
}

UiRoot::~UiRoot()
{
    // The engine's bindings refer to the stores: it goes first.
    if (m_engine) {
        // Undoes what load() set up, and so runs only if an engine was made. The application keeps
        // a plain pointer to the translator, which must be withdrawn before the translator is
        // destroyed.
        QCoreApplication::removeTranslator(m_translator.get());
        m_deepLinks->cleanupDeepLinks();
    }
    m_engine.reset();
}

void UiRoot::registerFonts()
{
    // Application fonts belong to the whole process, so a second UiRoot does not register them
    // again. The flag is set before the loop, so a font that fails is logged once and not retried.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const QDir fonts(QStringLiteral(":/vellumora/fonts"));
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0)
            qCWarning(lcApp).noquote() << "Font could not be loaded:" << name;
    }
}

// Returns null when Main.qml could not be loaded or its root is not a window, so the caller must
// check. The engine belongs to this object, and with it the window.
QQuickWindow *UiRoot::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Must come before any QML is loaded: the singleton factories and TheaterMode find the root
    // through the engine.
    UiServices::attach(*m_engine, *this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of the image provider, hence the bare new. QML reaches it under
    // the "qr" name.
    m_engine->addImageProvider(QStringLiteral("qr"), new QrImageProvider);
    // Installed before loading so that the first evaluation of translated texts already uses the
    // chosen language.
    QCoreApplication::installTranslator(m_translator.get());
    // Bindings with translated texts are evaluated again when the language changes, without
    // reloading the page.
    connect(m_translator.get(), &Translator::languageChanged, m_engine.get(), &QQmlEngine::retranslate);

    m_engine->load(QUrl(QStringLiteral("qrc:/Vellumora/qml/Main.qml")));
    // Set up once the QML is loaded, and undone in the destructor.
    m_deepLinks->setupDeepLinks();
    const QList<QObject *> roots = m_engine->rootObjects();
    // A failed load leaves no root objects, and first() must not be called on an empty list.
    QQuickWindow *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    m_talentDisplay->setOperatorWindow(window);
    return window;
}

// The engine stores the root as UiServices, so the cast leads back to the full type. An engine set
// up by something else stops a debug build at the assertion; without assertions the result is
// null.
UiRoot *UiRoot::fromEngine(const QQmlEngine *engine)
{
    auto *root = dynamic_cast<UiRoot *>(UiServices::ofEngine(engine));
    Q_ASSERT_X(root, "UiRoot::fromEngine", "the engine was not built by a UiRoot");
    return root;
}

} // namespace vellumora::ui
