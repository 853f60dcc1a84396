#pragma once

// What the end-to-end tests share: running the X tools and comparing shots.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

namespace e2e {
inline QString run(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Pixels that differ between two shots inside a region.
inline int differingPixels(const QImage &a, const QImage &b, const QRect &region)
{
    if (a.size() != b.size())
        return region.width() * region.height();
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Starts the program in a real X window over a data folder, with settings that do not
// depend on the machine's session; returns its main window's id, or empty. `settings`
// adds to the environment, `arguments` go on the command line.
inline QString startProgram(QProcess &program, const QString &executable, const QString &dataDir,
                            const QProcessEnvironment &settings = {}, const QStringList &arguments = {},
                            QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(settings);
    env.insert("VELLUMORA_DATA_DIR", dataDir);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LANG", "en_US.UTF-8");
    env.remove("QT_QPA_PLATFORMTHEME");
    env.remove("XDG_CURRENT_DESKTOP");
    // No session bus here: the platform's dialogs keep their settings in memory.
    env.insert("GSETTINGS_BACKEND", "memory");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(channels);
    program.start(executable, arguments);
    if (!program.waitForStarted())
        return {};
    return run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Vellumora - Teleprompter"}).section('\n', 0, 0);
}

inline void pressKey(const QString &window, const QString &name)
{
    run("xdotool", {"windowfocus", "--sync", window});
    run("xdotool", {"key", "--clearmodifiers", name});
}

inline QImage grabWindow(const QString &window, const QString &file)
{
    run("import", {"-window", window, file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}
} // namespace e2e
