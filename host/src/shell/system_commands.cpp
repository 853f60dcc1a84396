/*
 * Provides the bridge command that opens an address outside the program and a second one that
 * tests event delivery. The opener is passed in, so open_url depends only on its contract: an
 * empty optional means success, a text is the error. Both commands turn such errors into failed
 * outcomes with a prefix.
 */
#include "shell/system_commands.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"

#include <QDateTime>
#include <QJsonObject>
#include <QProcess>

namespace vellumora::host {

std::optional<QString> openWithDesktopHandler(const QString &url)
{
    // xdg-open hands the address to the desktop's default handler and may stay attached
    // to a browser it starts, so it runs detached.
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    // The address is passed as a single argument with no shell between, so spaces or characters
    // such as & in it are not interpreted by one.
    process.setArguments({url});
    // The detached child can outlive this process; the null device keeps its messages out of the
    // host's output.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means only that xdg-open was started. Its exit status is not awaited, so an address
    // that no application can open still counts as opened here.
    if (!process.startDetached())
        return process.errorString();
    return std::nullopt;
}

void registerSystemCommands(CommandBridge &bridge, UrlOpener opener)
{
    bridge.registerCommand(QStringLiteral("open_url"), {{QStringLiteral("url"), QJsonValue::String}}, CommandThread::Runtime,
                           [opener = std::move(opener)](const QJsonObject &arguments) {
                               const QString url = arguments.value(QStringLiteral("url")).toString();
                               logLine("🌐 Opening URL in system browser: " + url.toStdString());
                               if (auto error = opener(url))
                                   return CommandOutcome::failure(QStringLiteral("Failed to open URL: ") + *error);
                               logLine("✅ Browser opened successfully");
                               return CommandOutcome::success();
                           });

    // The handler keeps a reference to the bridge, so the bridge must outlive its registered
    // commands. An error from emitEvent becomes the command's failure; the payload's timestamp is
    // in whole seconds.
    bridge.registerCommand(QStringLiteral("test_event_emit"), {}, CommandThread::Main, [&bridge](const QJsonObject &) {
        logLine("🧪 Test: Emitting test event...");
        const QJsonObject payload{{QStringLiteral("message"), QStringLiteral("test successful")},
                                  {QStringLiteral("timestamp"), QDateTime::currentSecsSinceEpoch()}};
        if (auto error = bridge.emitEvent(QStringLiteral("test-event"), payload)) {
            logLine("❌ Test: Error emitiendo evento: " + error->toStdString());
            return CommandOutcome::failure(QStringLiteral("Failed to emit event: ") + *error);
        }
        logLine("✅ Test: Event emitted correctly");
        return CommandOutcome::success(QStringLiteral("Event emitted successfully"));
    });
}

} // namespace vellumora::host
