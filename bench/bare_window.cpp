// The yardstick for start-up: a bare Qt Quick window showing one line of text, measured as
// `vellumora --bench-startup` measures the teleprompter.
#include "shell/graphics_backend.h"
#include "shell/process_stats.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    vellumora::host::chooseSceneGraphBackend();
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 1280; height: 800; visible: true; color: \"black\"\n"
                    "  Text { anchors.centerIn: parent; color: \"white\"; font.pixelSize: 48; text: \"One line of text\" } }");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            const std::optional<double> age = vellumora::host::processAgeMs();
            const std::optional<std::int64_t> resident = vellumora::host::residentMemoryBytes();
            std::printf("bare window, first frame: %.0f ms after the process started, resident %.1f MB\n", age.value_or(-1),
                        resident ? double(*resident) / (1024.0 * 1024.0) : -1.0);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
