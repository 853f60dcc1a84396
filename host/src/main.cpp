#include "app/ui_root.h"
#include "app_context.h"
#include "async_runtime.h"
#include "command_bridge.h"
#include "host_log.h"
#include "screenshot.h"
#include "system_commands.h"
#include "window_commands.h"
#include "window_lifecycle.h"
#include "utils/i18n/translator.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;

namespace {
constexpr int kUsageError = 2;
constexpr int kContextBuildFailed = 101;

struct Options
{
    QString screenshotPath;
};

// Parses before the GUI exists so --version and bad options never open a window.
std::optional<Options> parseOptions(const QStringList &arguments, int &exitStatus)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vellumora - a teleprompter for scripts read to a camera or an audience"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version and exit."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Start, save the window as a PNG once the first page is shown, and exit."),
                                        QStringLiteral("FILE.png"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "vellumora: %s\nTry 'vellumora --help'.\n", qPrintable(parser.errorText()));
        exitStatus = kUsageError;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        exitStatus = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("Vellumora %s\n", VELLUMORA_VERSION);
        exitStatus = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "vellumora: unexpected argument '%s'\nTry 'vellumora --help'.\n",
                     qPrintable(parser.positionalArguments().first()));
        exitStatus = kUsageError;
        return std::nullopt;
    }
    Options options;
    options.screenshotPath = parser.value(screenshot);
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
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int exitStatus = 0;
    const std::optional<Options> options = parseOptions(arguments, exitStatus);
    if (!options)
        return exitStatus;

    QCoreApplication::setApplicationName(QStringLiteral("Vellumora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMORA_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vellumora.com"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vellumora.teleprompter"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const host::AppContextResult built = host::buildAppContext({QStringLiteral(":/Vellumora/qml/Main.qml"),
                                                                QStringLiteral(":/vellumora/locales/es-ES.json"),
                                                                QStringLiteral(":/vellumora/fonts/mdi-codepoints.scss")});
    if (!built.context) {
        host::logErrorLine("❌ Failed to build the application context: " + built.error.toStdString());
        return kContextBuildFailed;
    }
    const host::AppContext &context = *built.context;
    host::logLine("🚀 Starting " + context.identity.productName.toStdString() + " " + context.identity.version.toStdString());
    host::logDetail("Data directory", context.dataDirectory.toStdString());

    host::CommandBridge bridge(std::make_unique<host::AsyncRuntime>());
    QPointer<QQuickWindow> mainWindow;
    host::registerWindowCommands(bridge, [&mainWindow]() -> QWindow * { return mainWindow.data(); });
    host::registerSystemCommands(bridge, host::openWithDesktopHandler);

    ui::UiRoot uiRoot(bridge, {context.dataDirectory, ui::Translator::systemPreferredTag()});
    mainWindow = uiRoot.load();
    if (!mainWindow) {
        host::logErrorLine("❌ The main window could not be created");
        return 1;
    }
    host::applyWindowConfig(*mainWindow, context.window);
    host::WindowLifecycle lifecycle(*mainWindow, host::WindowLifecycle::exitImmediately);
    mainWindow->show();
    mainWindow->requestActivate();

    if (!options->screenshotPath.isEmpty())
        host::saveScreenshotWhenShown(*mainWindow, options->screenshotPath);

    return QGuiApplication::exec();
}
