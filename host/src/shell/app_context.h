#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWindow;

namespace vellumora::host {

struct AppIdentity
{
    QString productName = QStringLiteral("Vellumora");
    QString version = QStringLiteral(VELLUMORA_VERSION);
    QString identifier = QStringLiteral("com.vellumora.teleprompter");
};

struct MainWindowConfig
{
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Vellumora - Teleprompter");
    int width = 1200;
    int height = 800;
    int minimumWidth = 800;
    int minimumHeight = 600;
};

struct AppContext
{
    AppIdentity identity;
    MainWindowConfig window;
    QString dataDirectory;
};

struct AppContextResult
{
    std::optional<AppContext> context;
    QString error;
};

// The data directory: VELLUMORA_DATA_DIR when set, otherwise the platform's
// application-data location.
QString dataDirectoryLocation();

// Builds the context on a dedicated thread with an 8 MiB stack and waits for it: the data
// directory must be usable and every packaged UI file in requiredResources present.
AppContextResult buildAppContext(const QStringList &requiredResources);

// Size, minimum size, title and label from the configuration, centred on its screen; on a
// screen with less room free than that, the window takes the room there is.
void applyWindowConfig(QWindow &window, const MainWindowConfig &config);

// The configured title, after the name of the script shown when it has one.
QString mainWindowTitle(const MainWindowConfig &config, const QString &scriptName);

} // namespace vellumora::host
