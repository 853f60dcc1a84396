/*
 * Lists or revokes issued devices from the command line, working directly on the registry
 * database. A command goes through argument checks, the configuration and the registry in that
 * order, and each stage that fails ends it with its own exit status. Results go to stdout and
 * errors to stderr, so a listing can be piped on.
 */
#include "device_commands.h"

#include "registry_from_config.h"

#include <QDateTime>

#include <cstdio>

namespace vellumora::backend {
namespace {
int fail(const QString &message, int code)
{
    std::fprintf(stderr, "vellumora-backend: %s\n", qPrintable(message));
    return code;
}

int failed(const RegistryOutcome &outcome)
{
    // Only a refusal is the caller's to correct and gives 1; a database that did not answer gives
    // 69, which a script may take as a reason to retry.
    return fail(QString::fromStdString(outcome.reason), outcome.kind == RegistryOutcome::Kind::Refused ? 1 : 69);
}

// As pki prints serials: upper-case hex without separators ("openssl x509 -serial" prints
// them so too, after "serial=").
std::string normalisedSerial(QString serial)
{
    // The registry is searched for this exact text, so other spellings are folded into it:
    // "serial=0a:1b" loses its first 7 characters, then the colon, and becomes "0A1B".
    if (serial.startsWith(QLatin1String("serial="), Qt::CaseInsensitive))
        serial = serial.mid(7);
    return serial.remove(QLatin1Char(':')).toUpper().toStdString();
}

void printDevices(const std::vector<DeviceRecord> &devices)
{
    // The heading is printed even when no device is recorded. A dash fills the last column of
    // devices not revoked, so that it is never blank.
    std::printf("serial\tdevice_id\tplatform\tdevice_model\tos_version\tissued_at\texpires_at\trevoked_at\n");
    for (const DeviceRecord &device : devices)
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", device.serialHex.c_str(), device.deviceId.c_str(), device.platform.c_str(),
                    device.deviceModel.c_str(), device.osVersion.c_str(), device.issuedAt.c_str(), device.expiresAt.c_str(),
                    device.revokedAt.empty() ? "-" : device.revokedAt.c_str());
}
} // namespace

int runDevicesCommand(const QStringList &arguments, const char *usage)
{
    const bool list = arguments.size() == 3 && arguments[0] == QLatin1String("list");
    const bool revoke = arguments.size() == 4 && arguments[0] == QLatin1String("revoke");
    // The sizes are tested first: when either form matches there are at least 3 arguments, so the
    // index size() - 2 is valid.
    if ((!list && !revoke) || arguments[arguments.size() - 2] != QLatin1String("--config"))
        return fail(QString::fromLatin1(usage), 64);
    QString error;
    const std::optional<BackendConfig> config = BackendConfig::load(arguments.last(), &error);
    if (!config)
        return fail(QStringLiteral("bad configuration: ") + error, 78);
    const std::unique_ptr<DeviceRegistry> registry = openConfiguredRegistry(*config, &error);
    if (!registry)
        return fail(error, 69);
    if (list) {
        std::vector<DeviceRecord> devices;
        if (const RegistryOutcome outcome = registry->list(&devices); !outcome.done())
            return failed(outcome);
        printDevices(devices);
        return 0;
    }
    const std::string serial = normalisedSerial(arguments[1]);
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    DeviceRecord device;
    if (const RegistryOutcome outcome = registry->revoke(serial, now, &device); !outcome.done())
        return failed(outcome);
    // The registry keeps the first revocation time. If a device was revoked at 10:00:00 and this
    // run's now is 10:05:00, the record still says 10:00:00, and the second message is printed.
    if (device.revokedAt == now)
        std::printf("revoked %s (device %s): every instance refuses it from its next request\n", serial.c_str(), device.deviceId.c_str());
    else
        std::printf("%s (device %s) was already revoked at %s\n", serial.c_str(), device.deviceId.c_str(), device.revokedAt.c_str());
    return 0;
}

} // namespace vellumora::backend
