/*
 * Runs the command named by the first argument: setting up a deployment, serving requests or
 * managing devices. Serving loads the configuration, opens the registry, hands it to the service
 * and puts an HTTP server in front, whose callback passes requests to that service. The main
 * thread then only waits for a stop signal. Each step that fails returns an exit status, which
 * main passes on after cleaning up curl.
 */
#include "backend_config.h"
#include "backend_service.h"
#include "deployment_init.h"
#include "device_commands.h"
#include "registry_from_config.h"
#include "http/http_server.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {
using namespace vellumora::backend;
using namespace vellumora::http;

constexpr auto kUsage = "usage: vellumora-backend init --dir DIR --hostname NAME [--hostname NAME...]\n"
                        "       vellumora-backend serve --config FILE\n"
                        "       vellumora-backend devices list --config FILE\n"
                        "       vellumora-backend devices revoke SERIAL --config FILE\n";

// Writes one JSON object per line to stderr, with the current UTC time added. A field named "time"
// in the argument would replace that time, since insert overwrites.
void logLine(const QJsonObject &fields)
{
    static std::mutex serialised;
    QJsonObject line{{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        line.insert(it.key(), it.value());
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    // The text is built before the lock is taken, so threads wait for each other only while
    // writing, and their lines do not mix.
    const std::lock_guard lock(serialised);
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

// Returns the code it is given, so a caller can report and leave in one statement. The codes 64,
// 69 and 78 are those of sysexits.h for usage, unavailable service and configuration.
int fail(const QString &message, int code)
{
    std::fprintf(stderr, "vellumora-backend: %s\n", qPrintable(message));
    return code;
}

int runInit(const QStringList &arguments)
{
    QString directory;
    QStringList hostnames;
    // Reads option and value in pairs, and only where a value follows. With "--dir d --hostname"
    // the loop handles the first pair and stops at i = 2; the odd count is refused below. A
    // repeated --dir replaces the earlier one, while host names add up.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--dir"))
            directory = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--hostname"))
            hostnames.append(arguments[i + 1]);
        else
            return fail(QStringLiteral("unknown option %1\n%2").arg(arguments[i], QLatin1String(kUsage)), 64);
    }
    if (directory.isEmpty() || arguments.size() % 2 != 0)
        return fail(QString::fromLatin1(kUsage), 64);
    QString summary;
    if (const QString problem = initDeployment(directory, hostnames, &summary); !problem.isEmpty())
        return fail(problem, 1);
    std::printf("%s", qPrintable(summary));
    return 0;
}

int runServe(const QStringList &arguments)
{
    if (arguments.size() != 2 || arguments[0] != QLatin1String("--config"))
        return fail(QString::fromLatin1(kUsage), 64);
    QString error;
    const std::optional<BackendConfig> config = BackendConfig::load(arguments[1], &error);
    if (!config)
        return fail(QStringLiteral("bad configuration: ") + error, 78);
    std::unique_ptr<DeviceRegistry> registry = openConfiguredRegistry(*config, &error);
    if (!registry)
        return fail(error, 69);
    const std::unique_ptr<BackendService> service = BackendService::load(*config, std::move(registry), &error);
    if (!service)
        return fail(QStringLiteral("bad configuration: ") + error, 78);
    // Set before the server starts, so the callback is in place for the first request.
    service->registryUnreachable = [](const std::string &reason) {
        logLine({{"event", "registry unreachable"}, {"reason", QString::fromStdString(reason)}});
    };
    // The files are read once, here, and the server is given their contents rather than their
    // paths, so a renewed certificate is used from the next start.
    QFile chain(config->resolve(config->serverCertificateFile));
    QFile key(config->resolve(config->serverKeyFile));
    QFile authority(config->resolve(config->caCertificateFile));
    if (!chain.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) || !authority.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("bad configuration: the server certificate, its key or the authority cannot be read"), 78);
    const TlsIdentity identity{chain.readAll().toStdString(), key.readAll().toStdString(), authority.readAll().toStdString()};

    // Block the stop signals before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of its creator, so this must stay ahead of server.start.
    // sigwait also requires that the signals it waits for are blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServerLimits limits;
    // The settings must not be negative by now: cast to std::size_t, -1 would become the largest
    // value and lift the limit.
    limits.maxConnections = std::size_t(config->maxConnections);
    limits.maxConnectionsPerAddress = std::size_t(config->maxConnectionsPerAddress);
    limits.maxHeaderBytes = std::uint32_t(config->maxHeaderBytes);
    limits.maxBodyBytes = std::uint64_t(config->maxBodyBytes);
    limits.readTimeout = std::chrono::seconds(config->readTimeoutSeconds);
    limits.workerThreads = config->workerThreads;
    // The first callback holds service by reference. That works because service is declared before
    // server, and is therefore destroyed after it.
    HttpServer server([&service](const HttpRequest &request, const PeerCertificate &peer) { return service->handle(request, peer); },
                      limits, identity,
                      [](const HttpRequest &request, const HttpResponse &response, double milliseconds) {
                          // The path only: queries carry codes and states.
                          const std::string route = request.target.substr(0, request.target.find('?'));
                          // A target without a question mark is logged whole, as find then gives
                          // npos. Times are rounded to hundredths: 12.3456 becomes 1234.56, then
                          // 1235, then 12.35.
                          logLine({{"method", QString::fromStdString(request.method)},
                                   {"route", QString::fromStdString(route)},
                                   {"status", response.status},
                                   {"ms", qRound(milliseconds * 100) / 100.0}});
                      });
    // An empty string from start means success; the listening line below is logged only then.
    if (const std::string problem = server.start(config->listenAddress.toStdString(), std::uint16_t(config->port)); !problem.empty())
        return fail(QString::fromStdString(problem), 69);
    logLine({{"event", "listening"},
             {"address", config->listenAddress},
             {"port", server.port()},
             {"registry", config->database.isEmpty() ? "sqlite" : "postgresql"}});
    int signal = 0;
    // Blocks this thread until SIGINT or SIGTERM arrives. The signal is taken here as a return
    // value, not in a handler, so ordinary code may follow it.
    sigwait(&stopSignals, &signal);
    logLine({{"event", "stopping"}, {"signal", signal}});
    // Stopped while the service and its registry still exist.
    server.stop();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // takeFirst below needs a list that is not empty.
    if (arguments.isEmpty())
        return fail(QString::fromLatin1(kUsage), 64);
    // curl wants its global setup done before other threads run, so it comes ahead of any command.
    // The cleanup waits until the command has returned and its service and server are gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString command = arguments.takeFirst();
    // The command name has been taken off the list, so the functions see only what follows it:
    // "devices list --config f" reaches runDevicesCommand as three arguments.
    const int code = command == QLatin1String("init")      ? runInit(arguments)
                     : command == QLatin1String("serve")   ? runServe(arguments)
                     : command == QLatin1String("devices") ? runDevicesCommand(arguments, kUsage)
                                                           : fail(QString::fromLatin1(kUsage), 64);
    curl_global_cleanup();
    return code;
}
