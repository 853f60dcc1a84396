#pragma once

// What the end-to-end tests share: running the X tools, reading the state of the running
// program's views, keeping pictures to look at.
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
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

// The socket on which a program this test started answers the state of its views.
inline QString viewStateSocket()
{
    return QStringLiteral("vellumora-view-state-%1").arg(QCoreApplication::applicationPid());
}

// The plain properties of the view object at an objectName path ("card/label"), read from
// the running program; empty when nothing has that name or it does not answer.
inline QJsonObject viewState(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(viewStateSocket());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(path.toUtf8() + '\n');
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(5000))
            return {};
    return QJsonDocument::fromJson(socket.readLine()).object();
}

// A text property of the object at the path, or a null string.
inline QString viewText(const QString &path, const QString &property = QStringLiteral("text"))
{
    const QJsonValue value = viewState(path).value(property);
    return value.isString() ? value.toString() : QString();
}

// Starts the program in a real X window over a data folder, with settings that do not
// depend on the machine's session; returns its main window's id, or empty. `settings`
// adds to the environment, `arguments` go on the command line.
// How long a program may take to show its window on a loaded machine (two busy cores and a
// sanitiser); waited out only when something is wrong.
inline constexpr int kStartTimeoutMs = 60000;

inline QString startProgram(QProcess &program, const QString &executable, const QString &dataDir, const QProcessEnvironment &settings = {},
                            const QStringList &arguments = {}, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(settings);
    env.insert("VELLUMORA_DATA_DIR", dataDir);
    env.insert("VELLUMORA_TEST_VIEW_STATE", viewStateSocket());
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
    return run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Vellumora - Teleprompter"}, kStartTimeoutMs).section('\n', 0, 0);
}

inline void pressKey(const QString &window, const QString &name)
{
    run("xdotool", {"windowfocus", "--sync", window});
    run("xdotool", {"key", "--clearmodifiers", name});
}

// Kept in VELLUMORA_VIEW_SHOTS when it names a folder, to be looked at; never compared.
inline void keepShot(const QString &window, const QString &name)
{
    if (const QString folder = qEnvironmentVariable("VELLUMORA_VIEW_SHOTS"); !folder.isEmpty())
        run("import", {"-window", window, QDir(folder).filePath(name + QStringLiteral(".png"))});
}
} // namespace e2e
