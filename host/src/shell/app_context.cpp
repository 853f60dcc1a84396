#include "shell/app_context.h"
#include "shell/frame_fit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <cstdlib>

namespace vellumora::host {

QString dataDirectoryLocation()
{
    const QByteArray overridden = qgetenv("VELLUMORA_DATA_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

namespace {
AppContextResult buildOnThisThread(const QStringList &requiredResources)
{
    AppContextResult result;
    AppContext context;
    context.dataDirectory = dataDirectoryLocation();
    if (context.dataDirectory.isEmpty()) {
        result.error = QStringLiteral("no application data location is known");
        return result;
    }
    // A new data folder is the user's alone; one that exists may be one the user chose, and
    // keeps its rights.
    const bool created = !QFileInfo::exists(context.dataDirectory);
    if (!QDir().mkpath(context.dataDirectory) || !QFileInfo(context.dataDirectory).isDir()
        || (created && !QFile::setPermissions(context.dataDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) {
        result.error = QStringLiteral("cannot create the data directory %1").arg(context.dataDirectory);
        return result;
    }
    if (!QFileInfo(context.dataDirectory).isWritable()) {
        result.error = QStringLiteral("the data directory %1 is not writable").arg(context.dataDirectory);
        return result;
    }
    for (const QString &resource : requiredResources) {
        if (!QFile::exists(resource)) {
            result.error = QStringLiteral("packaged UI file missing: %1").arg(resource);
            return result;
        }
    }
    result.context = std::move(context);
    return result;
}
} // namespace

AppContextResult buildAppContext(const QStringList &requiredResources)
{
    AppContextResult result;
    QThread *builder = QThread::create([&] { result = buildOnThisThread(requiredResources); });
    builder->setStackSize(8u * 1024u * 1024u);
    builder->start();
    if (!builder->isRunning() && !builder->isFinished()) {
        delete builder;
        qFatal("unable to create thread with 8MiB stack");
    }
    builder->wait();
    delete builder;
    return result;
}

void applyWindowConfig(QWindow &window, const MainWindowConfig &config)
{
    window.setObjectName(config.label);
    window.setTitle(config.title);
    QSize size(config.width, config.height);
    QSize minimum(config.minimumWidth, config.minimumHeight);
    const QScreen *screen = window.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!available.isEmpty()) {
        size = size.boundedTo(available.size());
        minimum = minimum.boundedTo(available.size());
    }
    window.setMinimumSize(minimum);
    window.resize(size);
    if (!available.isEmpty())
        window.setPosition(available.x() + (available.width() - size.width()) / 2,
                           available.y() + (available.height() - size.height()) / 2);
    // The frame is known only once the window shows.
    new FrameFit(window);
}

QString mainWindowTitle(const MainWindowConfig &config, const QString &scriptName)
{
    const QString name = scriptName.trimmed();
    return name.isEmpty() ? config.title : name + QStringLiteral(" - ") + config.title;
}

} // namespace vellumora::host
