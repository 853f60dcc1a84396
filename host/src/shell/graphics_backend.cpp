/*
 * Switches Qt Quick to software drawing when the system shows no GPU render node and the
 * environment names no backend.
 */
#include "shell/graphics_backend.h"

#include "bridge/host_log.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vellumora::host {

void chooseSceneGraphBackend()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    // Render nodes are device files, which QDir lists only with the System filter; without it
    // every machine would seem to have no GPU.
    const bool hasRenderNode = !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    if (hasRenderNode)
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    logLine("ℹ️ No GPU found: drawing with Qt Quick's software renderer");
}

} // namespace vellumora::host
