#include "shell/screenshot.h"

#include "bridge/host_log.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace vellumora::host {
namespace {
// Time for fonts, images and enter transitions to settle after the first frame.
constexpr int kSettleMs = 700;
} // namespace

void saveScreenshotWhenShown(QQuickWindow &window, const QString &path)
{
    QPointer<QQuickWindow> target(&window);
    // frameSwapped arrives queued from the render thread: several may be pending at once.
    auto started = std::make_shared<bool>(false);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [target, path, started] {
        if (*started)
            return;
        *started = true;
        QTimer::singleShot(kSettleMs, target, [target, path] {
            const QImage image = target->grabWindow();
            if (image.isNull() || !image.save(path, "PNG")) {
                logErrorLine("❌ Screenshot could not be saved to " + path.toStdString());
                QCoreApplication::exit(1);
                return;
            }
            logLine("📤 Screenshot saved: " + path.toStdString());
            QCoreApplication::exit(0);
        });
    });
}

} // namespace vellumora::host
