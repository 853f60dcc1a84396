/*
 * Starts the teleprompter, or runs one of its command-line jobs and exits. Options are parsed
 * first, and help, version, usage errors and the markup printer return before a QGuiApplication
 * exists. main then builds the context, claims the data folder for a normal launch, registers the
 * native commands on the bridge, loads the window through UiRoot and connects the probes, all
 * before uiRoot.start() and the event loop. The long-lived objects are locals of main and later
 * ones refer to earlier ones, so the order of declarations also decides what is still alive during
 * teardown.
 */
#include "core/quit_guard.h"
#include "core/router.h"
#include "diagnostics/scroll_probe.h"
#include "diagnostics/startup_probe.h"
#include "diagnostics/display_crash_hook.h"
#include "diagnostics/view_state_server.h"
#include "diagnostics/voice_probe.h"
#include "app/ui_root.h"
#include "host_api/bridge_host_api.h"
#include "shell/app_context.h"
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "shell/dialog_theme.h"
#include "oauth/dropbox_commands.h"
#include "shell/graphics_backend.h"
#include "bridge/host_log.h"
#include "oauth/oauth_callback_server.h"
#include "oauth/oauth_state.h"
#include "shell/screenshot.h"
#include "shell/single_instance.h"
#include "shell/system_commands.h"
#include "shell/window_commands.h"
#include "shell/quit_signals.h"
#include "shell/window_lifecycle.h"
#include "oauth/backend_oauth_proxy.h"
#include "enrollment/certificate_store.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_commands.h"
#include "secrets/secret_box.h"
#include "cloud/backend/sign_in_service_settings.h"
#include "files/file_store.h"
#include "files/file_system.h"
#include "i18n/translator.h"
#include "markdown/markdown_renderer.h"
#include "markdown/markdown_sanitizer.h"
#include "prompter/teleprompter_store.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>
#include <optional>

// Statically linked QML plugins have to be referenced by name, or the linker may drop them and the
// QML imports fail at run time. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;

namespace {
// Exit statuses: 2 for a bad command line and 101 for a context that could not be built. Other
// failures in this file return 1.
constexpr int kUsageError = 2;
constexpr int kContextBuildFailed = 101;

// The parsed command line. The defaults stand for a normal launch, and the bench details are
// filled in only when their main option is given.
struct Options
{
    QString screenshotPath;
    QString route = QStringLiteral("/");
    // Holds a value only in a scroll benchmark, so the rest of the program also uses it as the
    // flag for that mode.
    std::optional<double> benchScrollSeconds;
    bool benchStartup = false;
    bool benchSoak = false;
    bool benchFullScreen = false;
    bool benchTalent = false;
    // 0 means that the benchmark plays the script; a higher number makes it measure that many key
    // presses instead.
    int benchKeys = 0;
    QString benchKey = QStringLiteral("Down");
    double benchSpeed = 50;
    QString benchScript;
    // Optional rather than a plain text, so that an empty file name still counts as a request and
    // ends in a read error instead of opening the window.
    std::optional<QString> renderMarkdownPath;
    QString voiceInput;
    bool voiceExit = false;
    // Named on the command line, even as an empty text: that is told, not ignored.
    std::optional<QString> scriptFile;
};

// Prints the display markup of a script, as the teleprompter shows it ("-": standard input).
int renderMarkdownFile(const QString &path)
{
    QByteArray script;
    // Only the exact text "-" selects standard input; a file of that name can still be reached as
    // "./-".
    if (path == QLatin1String("-")) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vellumora: cannot read standard input: %s\n", qPrintable(input.errorString()));
            return 1;
        }
        script = input.readAll();
    } else {
        ui::FileReadResult read = ui::readRegularFile(path);
        if (!read.error.isEmpty()) {
            std::fprintf(stderr, "vellumora: cannot read %s: %s\n", qPrintable(path), qPrintable(read.error));
            return 1;
        }
        script = std::move(read.bytes);
    }
    // Cleaned as an imported script is, so the output is what the teleprompter shows.
    const QByteArray shown = ui::sanitizeMarkdown(ui::decodeScriptText(script)).toUtf8();
    QString error;
    const QByteArray html = ui::compileMarkdownUtf8(shown, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vellumora: cannot render %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    // Written by length, so a zero byte in the markup would not cut the output short.
    std::fwrite(html.constData(), 1, size_t(html.size()), stdout);
    // Short output may sit in the stdio buffer until this point, so a full disk or closed pipe can
    // first show up here. The flush result therefore decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Parses before the GUI exists so --version and bad options never open a window.
std::optional<Options> parseOptions(const QStringList &arguments, int &exitStatus)
{
    // An empty result means that main must return at once with exitStatus, which each such path
    // sets first: 0 after help or version, kUsageError after a mistake.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vellumora - a teleprompter for scripts read to a camera or an audience"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version and exit."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Start, save the window as a PNG once the first page is shown, and exit."),
                                        QStringLiteral("FILE.png"));
    const QCommandLineOption renderMarkdown(QStringLiteral("render-markdown"),
                                            QStringLiteral("Print the display markup (HTML) of a script and exit; - reads standard input."),
                                            QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);
    parser.addOption(renderMarkdown);
    const QCommandLineOption route(QStringLiteral("route"),
                                   QStringLiteral("Start at this address of the UI, e.g. \"/#options/appearance\"."),
                                   QStringLiteral("ADDRESS"));
    parser.addOption(route);
    const QCommandLineOption benchScroll(QStringLiteral("bench-scroll"),
                                         QStringLiteral("Play a script (FILE, or a generated 500 KB one) for SECONDS in the real window "
                                                        "and print frame-pacing figures. Uses a temporary data directory."),
                                         QStringLiteral("SECONDS"));
    const QCommandLineOption benchSpeed(QStringLiteral("bench-speed"),
                                        QStringLiteral("Scroll speed for --bench-scroll, in pixels per second (default 50)."),
                                        QStringLiteral("PX"));
    const QCommandLineOption benchKeys(QStringLiteral("bench-keys"),
                                       QStringLiteral("Instead of playing, press ArrowDown COUNT times and print how long each "
                                                      "press took to reach the screen (with --bench-scroll)."),
                                       QStringLiteral("COUNT"));
    const QCommandLineOption benchStartup(
        QStringLiteral("bench-startup"),
        QStringLiteral("Start with FILE (or the sample) as the stored script, print when its text first "
                       "reached the screen and the memory used, and exit. Uses a temporary data directory."));
    parser.addOption(benchScroll);
    parser.addOption(benchStartup);
    parser.addOption(benchSpeed);
    const QCommandLineOption benchKey(
        QStringLiteral("bench-key"), QStringLiteral("The key --bench-keys presses, e.g. Down or + (default Down)."), QStringLiteral("KEY"));
    const QCommandLineOption benchSoak(QStringLiteral("bench-soak"),
                                       QStringLiteral("With --bench-scroll: start again from the top at the end and print the "
                                                      "resident memory every minute."));
    const QCommandLineOption benchFullScreen(QStringLiteral("bench-full-screen"),
                                             QStringLiteral("With --bench-scroll: play with the window full screen."));
    parser.addOption(benchKeys);
    parser.addOption(benchKey);
    parser.addOption(benchSoak);
    parser.addOption(benchFullScreen);
    const QCommandLineOption benchTalent(QStringLiteral("bench-talent"),
                                         QStringLiteral("With --bench-scroll: play with the talent display open as well "
                                                        "(full screen on another screen when there is one)."));
    parser.addOption(benchTalent);
    const QCommandLineOption voiceInput(QStringLiteral("voice-input"),
                                        QStringLiteral("Switch follow mode on at start and follow this recording instead of the "
                                                       "microphone, at its real pace; print what was heard once a second."),
                                        QStringLiteral("FILE.wav"));
    const QCommandLineOption voiceExit(QStringLiteral("voice-exit"),
                                       QStringLiteral("With --voice-input: exit 2 s after the recording ends."));
    parser.addOption(voiceInput);
    parser.addOption(voiceExit);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A script (.md, .markdown or .txt) to import at start; with --bench-scroll, the script to play."));

    // parse() only reports errors. process() would need an application object and would end the
    // program itself.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "vellumora: %s\nTry 'vellumora --help'.\n", qPrintable(parser.errorText()));
        exitStatus = kUsageError;
        return std::nullopt;
    }
    // Help and version are answered before the option values are checked, so "--help --screenshot
    // x.txt" still prints the help. An unknown option has already failed above.
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program itself.
        const QString name = QFileInfo(arguments.value(0, QStringLiteral("vellumora"))).fileName();
        std::fputs(qPrintable(parser.helpText().replace(QLatin1String("<executable_name>"), name)), stdout);
        exitStatus = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("Vellumora %s\n", VELLUMORA_VERSION);
        exitStatus = 0;
        return std::nullopt;
    }
    Options options;
    // The other scroll options are read only inside this block; without --bench-scroll they are
    // accepted but have no effect.
    if (parser.isSet(benchScroll)) {
        // A finite number above 0; NaN and infinity read as numbers, but no probe runs on them.
        const auto positive = [](const QString &text) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            return ok && std::isfinite(value) && value > 0 ? std::optional(value) : std::nullopt;
        };
        options.benchScrollSeconds = positive(parser.value(benchScroll));
        // A missing speed becomes 50, while one that is given but unusable becomes empty and fails
        // the test below. "--bench-speed 0" is thus an error and does not fall back to the
        // default.
        const std::optional<double> speed = parser.isSet(benchSpeed) ? positive(parser.value(benchSpeed)) : std::optional(50.0);
        if (!options.benchScrollSeconds || !speed) {
            std::fprintf(stderr, "vellumora: --bench-scroll needs a number of seconds and --bench-speed a speed above 0\n");
            exitStatus = kUsageError;
            return std::nullopt;
        }
        options.benchSpeed = *speed;
        if (parser.isSet(benchKeys)) {
            bool ok = false;
            options.benchKeys = parser.value(benchKeys).toInt(&ok);
            // toInt() fails on "3.5" and on numbers too large for an int, and the second test
            // catches "0" and negative counts.
            if (!ok || options.benchKeys < 1) {
                std::fprintf(stderr, "vellumora: --bench-keys needs a whole number of presses above 0\n");
                exitStatus = kUsageError;
                return std::nullopt;
            }
        }
        if (parser.isSet(benchKey))
            options.benchKey = parser.value(benchKey);
        options.benchSoak = parser.isSet(benchSoak);
        options.benchFullScreen = parser.isSet(benchFullScreen);
        options.benchTalent = parser.isSet(benchTalent);
        // With a benchmark, FILE is the script to play and not one to import. When there is none,
        // benchScript stays empty and main generates a text.
        if (parser.positionalArguments().size() == 1)
            options.benchScript = parser.positionalArguments().first();
    }
    if (parser.isSet(benchStartup)) {
        // Both modes use FILE and the temporary data folder in their own way, so the pair is
        // refused instead of one silently winning.
        if (parser.isSet(benchScroll)) {
            std::fprintf(stderr, "vellumora: --bench-startup and --bench-scroll cannot be combined\n");
            exitStatus = kUsageError;
            return std::nullopt;
        }
        options.benchStartup = true;
        if (parser.positionalArguments().size() == 1)
            options.benchScript = parser.positionalArguments().first();
    }
    // FILE becomes an import only when no benchmark has taken it. An empty argument is still
    // stored, as the field distinguishes "empty" from "not given".
    if (!options.benchScrollSeconds && !options.benchStartup && parser.positionalArguments().size() == 1)
        options.scriptFile = parser.positionalArguments().first();
    // Applies to every mode. The tests for exactly one argument above simply leave their fields
    // unset when there are more, and the run ends here.
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "vellumora: unexpected argument '%s'\nTry 'vellumora --help'.\n",
                     qPrintable(parser.positionalArguments().first()));
        exitStatus = kUsageError;
        return std::nullopt;
    }
    if (parser.isSet(voiceExit) && !parser.isSet(voiceInput)) {
        std::fprintf(stderr, "vellumora: --voice-exit needs --voice-input\n");
        exitStatus = kUsageError;
        return std::nullopt;
    }
    // value() gives an empty text for an option that was not set, and main reads that as no
    // recording.
    options.voiceInput = parser.value(voiceInput);
    options.voiceExit = parser.isSet(voiceExit);
    if (parser.isSet(renderMarkdown))
        options.renderMarkdownPath = parser.value(renderMarkdown);
    options.screenshotPath = parser.value(screenshot);
    // Asked first because value() would replace the default "/" with an empty text.
    if (parser.isSet(route))
        options.route = parser.value(route);
    // Compared without case, so "Shot.PNG" passes. An empty name fails as well, which is why main
    // can take an empty screenshotPath to mean that no screenshot was asked for.
    if (parser.isSet(screenshot) && !options.screenshotPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        std::fprintf(stderr, "vellumora: --screenshot needs a file name ending in .png\n");
        exitStatus = kUsageError;
        return std::nullopt;
    }
    return options;
}
} // namespace

int main(int argc, char *argv[])
{
    // Converted by hand because QCoreApplication::arguments() needs an application object, and the
    // options are parsed before there is one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int exitStatus = 0;
    const std::optional<Options> options = parseOptions(arguments, exitStatus);
    if (!options)
        return exitStatus;
    // Returns before any GUI object is created, so the markup can be printed on a machine without
    // a display.
    if (options->renderMarkdownPath)
        return renderMarkdownFile(*options->renderMarkdownPath);

    // The probe must not touch the user's own script and settings, wherever they are kept.
    std::optional<QTemporaryDir> probeData;
    // The optional keeps a normal launch from creating a folder. The variable has to be set before
    // the context is built further down, since the data directory is taken from that context. The
    // folder object lives as long as main does.
    if (options->benchScrollSeconds || options->benchStartup) {
        probeData.emplace();
        qputenv("VELLUMORA_DATA_DIR", probeData->path().toLocal8Bit());
    }
    QString probeScript;
    if (options->benchScrollSeconds) {
        if (options->benchScript.isEmpty()) {
            // 500 * 1024 is 512,000, the "500 KB" of the help text.
            probeScript = ui::ScrollProbe::generateScript(500 * 1024);
        } else {
            QFile file(options->benchScript);
            // The script is read this early so that a wrong file name fails before a window
            // appears.
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "vellumora: cannot read %s: %s\n", qPrintable(options->benchScript), qPrintable(file.errorString()));
                return 1;
            }
            probeScript = QString::fromUtf8(file.readAll());
        }
    }

    QCoreApplication::setApplicationName(QStringLiteral("Vellumora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMORA_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vellumora.com"));
    // Both choices precede the QGuiApplication, whose constructor loads the platform theme; made
    // later, the theme choice would have no effect on this process.
    host::chooseSceneGraphBackend();
    host::chooseDialogTheme();
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellumora.teleprompter"));
    // The style has to be set before any QML that imports Qt Quick Controls is loaded, which
    // happens in uiRoot.load().
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const host::AppContextResult built
        = host::buildAppContext({QStringLiteral(":/Vellumora/qml/Main.qml"), QStringLiteral(":/vellumora/locales/es-ES.json"),
                                 QStringLiteral(":/vellumora/fonts/mdi-codepoints.scss")});
    if (!built.context) {
        host::logErrorLine("❌ Failed to build the application context: " + built.error.toStdString());
        return kContextBuildFailed;
    }
    // Only a reference: built owns the context and has to stay in scope to the end of main.
    const host::AppContext &context = *built.context;
    // Seeding needs the data directory from the context and has to finish before UiRoot is created
    // on that directory. Without a FILE nothing is seeded.
    if (options->benchStartup && !options->benchScript.isEmpty()) {
        QFile file(options->benchScript);
        if (!file.open(QIODevice::ReadOnly) || !ui::StartupProbe::seedScript(context.dataDirectory, QString::fromUtf8(file.readAll()))) {
            std::fprintf(stderr, "vellumora: cannot use %s as the stored script\n", qPrintable(options->benchScript));
            return 1;
        }
    }
    host::logLine("🚀 Starting " + context.identity.productName.toStdString() + " " + context.identity.version.toStdString());
    host::logDetail("Data directory", context.dataDirectory.toStdString());

    // Probes and screenshots run beside the user's program; a real launch joins it.
    std::optional<host::SingleInstance> instance;
    // For the excluded runs the optional stays empty, and the later code that listens for other
    // launches or stops listening is skipped.
    if (!options->benchScrollSeconds && !options->benchStartup && options->screenshotPath.isEmpty()) {
        instance.emplace(context.dataDirectory);
        // Made absolute because the running program may have another working directory:
        // "notes/talk.md" typed in /work is handed over as "/work/notes/talk.md". With no name, or
        // an empty one, no file is handed over.
        const QString file
            = options->scriptFile.value_or(QString()).isEmpty() ? QString() : QFileInfo(*options->scriptFile).absoluteFilePath();
        // HandedOver means that another process took the request, so this one ends with success.
        // InUse means that the folder is held but its holder did not answer. With any other result
        // this process goes on as the program's own instance.
        const host::SingleInstance::Claim claim = instance->claim(file);
        if (claim == host::SingleInstance::Claim::HandedOver) {
            host::logLine("🪟 Vellumora already runs with this data folder: its window comes to the front");
            return 0;
        }
        if (claim == host::SingleInstance::Claim::InUse) {
            host::logErrorLine("❌ Another Vellumora (process " + std::to_string(instance->holder())
                               + ") uses this data folder and cannot be reached: close it, or start this one with another "
                                 "VELLUMORA_DATA_DIR");
            return 1;
        }
    }

    // Declared before the bridge: its commands use them until it stops.
    const std::shared_ptr<const ui::SecretBox> secrets = ui::SecretBox::open(context.dataDirectory);
    const host::DeviceIdentity deviceIdentity(context.dataDirectory);
    host::CertificateStore certificateStore(QDir(context.dataDirectory).filePath(QLatin1String(host::CertificateStore::kFileName)),
                                            secrets);
    // What the user saved on the connection details page, where no environment variable wins.
    const endpoints::BackendSettings backendSettings = ui::SignInServiceSettings::effective(context.dataDirectory, secrets.get());

    // Outlives the bridge, whose runtime may still be running a command that uses it.
    host::OAuthState oauthState;
    host::CommandBridge bridge(std::make_unique<host::AsyncRuntime>());
    // Still null while the commands are registered. The window command captures the variable by
    // reference and reads it at each call, so it sees the window once it is loaded and null again
    // after it is destroyed.
    QPointer<QQuickWindow> mainWindow;
    host::registerWindowCommands(bridge, [&mainWindow]() -> QWindow * { return mainWindow.data(); });
    host::registerSystemCommands(bridge, host::openWithDesktopHandler);
    // Declared after the bridge: it stops before the bridge it sends events through.
    host::OAuthCallbackServer callbackServer(bridge);
    host::registerOAuthCallbackCommands(bridge, callbackServer);
    host::registerDropboxCommands(bridge, oauthState, callbackServer, host::DropboxSettings::fromEnvironment(backendSettings),
                                  host::openWithDesktopHandler);
    host::registerEnrollmentCommands(bridge, {deviceIdentity, certificateStore, backendSettings});
    host::registerBackendOAuthCommands(bridge, certificateStore, backendSettings);

    ui::installDisplayCrashHookIfAsked();
    ui::BridgeHostApi hostApi(bridge);
    // Declared after the bridge and hostApi, so it is destroyed before them and can use both until
    // its end.
    ui::UiRoot uiRoot(hostApi, {context.dataDirectory, ui::Translator::systemPreferredTag(), secrets});
    // The route is set before the QML loads, so that the window opens on the requested page and
    // does not show the default one first.
    uiRoot.router()->navigate(options->route);
    mainWindow = uiRoot.load();
    if (!mainWindow) {
        host::logErrorLine("❌ The main window could not be created");
        return 1;
    }
    const std::unique_ptr<ui::ViewStateServer> viewState = ui::ViewStateServer::startIfAsked(mainWindow);
    // The callback reports true once the teleprompter store shows more than the beginning of the
    // script. The probe is created before the window is shown further down.
    if (options->benchStartup)
        new ui::StartupProbe(*mainWindow, [&uiRoot] { return !uiRoot.teleprompterStore()->showingBeginning(); });
    host::applyWindowConfig(*mainWindow, context.window);
    ui::FileStore *files = uiRoot.fileStore();
    // The window is the context object of this connection, so the title is no longer updated once
    // it is gone. Without a current file the title is built from an empty name.
    QObject::connect(files, &ui::FileStore::currentFileChanged, mainWindow, [&mainWindow, &context, files] {
        mainWindow->setTitle(host::mainWindowTitle(context.window, files->hasCurrentFile() ? files->currentFileName() : QString()));
    });
    // The common way out for closing the window, a confirmed quit, a signal and the end of a voice
    // recording. Data is stored first and the instance stops listening next, with the exit itself
    // last. It captures locals of main by reference, so it must not be called after main returns.
    const auto exitProcess = [&uiRoot, &instance](int status) {
        uiRoot.storeBeforeExit();
        if (instance)
            instance->stopListening();
        host::WindowLifecycle::exitImmediately(status);
    };
    // The last callback lets the quit guard hold back a close. When the guard later emits
    // quitConfirmed, the connection below ends the program with status 0.
    host::WindowLifecycle lifecycle(*mainWindow, exitProcess, [&uiRoot] { return uiRoot.quitGuard()->mayQuit(); });
    QObject::connect(uiRoot.quitGuard(), &ui::QuitGuard::quitConfirmed, mainWindow, [exitProcess] { exitProcess(0); });
    // Asked by the session or the terminal, there is no one to answer a question: quit as
    // closing the window does, writes finished (the editor's unsaved text is in its draft).
    host::QuitSignals quitSignals([&exitProcess] { exitProcess(0); });
    if (options->benchFullScreen) {
        // Without a window manager (a bare virtual display) only the geometry makes it so.
        mainWindow->setGeometry(mainWindow->screen()->geometry());
        mainWindow->showFullScreen();
    } else {
        mainWindow->show();
    }
    mainWindow->requestActivate();

    if (!options->screenshotPath.isEmpty()) {
        // Connected before uiRoot.start() and for a single shot, so later page changes do not save
        // again. update() requests another frame, because an idle window renders none and there
        // would be nothing to capture.
        QObject::connect(
            &uiRoot, &ui::UiRoot::pageStarted, mainWindow,
            [&mainWindow, path = options->screenshotPath] {
                host::saveScreenshotWhenShown(*mainWindow, path);
                mainWindow->update();
            },
            Qt::SingleShotConnection);
    }
    // Created after uiRoot and the window it refers to, and therefore destroyed before uiRoot.
    std::unique_ptr<ui::ScrollProbe> probe;
    if (options->benchScrollSeconds) {
        probe = std::make_unique<ui::ScrollProbe>(uiRoot, *mainWindow, *options->benchScrollSeconds, options->benchSpeed, probeScript);
        if (options->benchKeys > 0)
            probe->measureKeysInstead(options->benchKeys, options->benchKey);
        if (options->benchSoak)
            probe->soak();
        if (options->benchTalent)
            probe->withTalentDisplay();
        // The probe has to be configured by now, since begin() runs on the first pageStarted and
        // only once.
        QObject::connect(&uiRoot, &ui::UiRoot::pageStarted, probe.get(), &ui::ScrollProbe::begin, Qt::SingleShotConnection);
    }
    std::unique_ptr<ui::VoiceProbe> voiceProbe;
    if (!options->voiceInput.isEmpty()) {
        // Without --voice-exit the callback is an empty function, so the probe has no means of
        // ending the program and the window stays open.
        voiceProbe = std::make_unique<ui::VoiceProbe>(*uiRoot.voiceFollow(), options->voiceInput,
                                                      options->voiceExit ? std::function<void(int)>(exitProcess) : nullptr);
        QObject::connect(&uiRoot, &ui::UiRoot::pageStarted, voiceProbe.get(), &ui::VoiceProbe::begin, Qt::SingleShotConnection);
    }
    // Serves later launches that were handed over to this process; their file, if any, arrives as
    // the signal's argument.
    if (instance) {
        QObject::connect(&*instance, &host::SingleInstance::activationRequested, mainWindow, [&uiRoot, &mainWindow](const QString &file) {
            // Clears only the minimized bit, so a window that was minimized while maximized comes
            // back maximized.
            mainWindow->setWindowStates(mainWindow->windowStates() & ~Qt::WindowMinimized);
            mainWindow->show();
            mainWindow->raise();
            mainWindow->requestActivate();
            // A launch without a file only brings the window to the front and leaves the current
            // script alone.
            if (!file.isEmpty())
                uiRoot.importFile(file);
        });
    }
    // Tests whether a file was named and not whether the name has text, so an empty argument also
    // reaches importAtStart.
    if (options->scriptFile)
        uiRoot.importAtStart(*options->scriptFile);
    // Comes last, when the pageStarted connections and the import at start are in place; a signal
    // sent before its connection exists would be lost.
    uiRoot.start();

    return QGuiApplication::exec();
}
