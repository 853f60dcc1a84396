#include "enrollment/enrollment_commands.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"
#include "enrollment/certificate_expiry.h"
#include "enrollment/certificate_store.h"
#include "enrollment/device_identity.h"
#include "https/https_text.h"
#include "https/pinned_https_client.h"
#include "https/trust_anchors.h"
#include "pki/device_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/crypto.h>

namespace vellumora::host {
namespace {
const QString kPlatform = QStringLiteral("desktop");
const QString kDeviceModel = QStringLiteral("Desktop");
const QString kOsVersion = QStringLiteral("unknown");

QJsonObject enrollmentResult(bool enrolled, const QString &deviceId, bool alreadyEnrolled, const QJsonValue &expiresAt)
{
    return {{"success", true},
            {"enrolled", enrolled},
            {"device_id", deviceId},
            {"already_enrolled", alreadyEnrolled},
            {"certificate_expires_at", expiresAt},
            {"error", QJsonValue::Null}};
}

QJsonObject statusCheck(const EnrollmentDependencies &dependencies)
{
    logLine("🔍 Checking enrollment status...");
    const std::variant<EnrollmentRecord, QString> loaded = dependencies.store.load();
    if (const auto *record = std::get_if<EnrollmentRecord>(&loaded)) {
        logLine("✅ Device is enrolled");
        logDetail("Expires", record->expiresAt.toStdString());
        return enrollmentResult(true, record->deviceId, false, record->expiresAt);
    }
    logLine("ℹ️  Device is not enrolled");
    return enrollmentResult(false, dependencies.identity.deviceId(), false, QJsonValue::Null);
}

// The members in the order the backend documents them; QJsonObject would sort them.
QByteArray orderedJsonObject(const std::vector<std::pair<QString, QString>> &members)
{
    QByteArray object = "{";
    for (const auto &[name, value] : members) {
        if (object.size() > 1)
            object += ',';
        object += jsonString(name) + ':' + jsonString(value);
    }
    return object + '}';
}

struct Enrollment
{
    QString certificate;
    QString serial;
    QString issuedAt;
    QString expiresAt;
};

std::variant<Enrollment, QString> parseEnrollmentResponse(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
    if (!document.isObject())
        return QStringLiteral("expected a JSON object");
    Enrollment enrollment;
    const QJsonObject object = document.object();
    for (const auto &[name, into] : {std::pair{"certificate", &enrollment.certificate}, std::pair{"serial", &enrollment.serial},
                                     std::pair{"issued_at", &enrollment.issuedAt}, std::pair{"expires_at", &enrollment.expiresAt}}) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined())
            return QStringLiteral("missing member `%1`").arg(QLatin1String(name));
        if (!value.isString())
            return QStringLiteral("member `%1` is not a string").arg(QLatin1String(name));
        *into = value.toString();
    }
    return enrollment;
}

std::variant<std::unique_ptr<PinnedHttpsClient>, QString> pinnedClient(const endpoints::BackendSettings &settings, const QStringList &pins)
{
    logLine("🔐 Creating HTTP client with certificate pinning...");
    logDetail("Pins", quotedList(pins));
    std::variant<std::string, QString> anchors = trustAnchorsPem(settings.extraCaFile);
    if (auto *error = std::get_if<QString>(&anchors))
        return *error;
    auto client = PinnedHttpsClient::create(pins, std::move(std::get<std::string>(anchors)));
    if (std::holds_alternative<std::unique_ptr<PinnedHttpsClient>>(client))
        logLine("✅ HTTP client created with pinning");
    return client;
}

std::optional<QStringList> stringList(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &item : array) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

CommandOutcome enroll(const EnrollmentDependencies &dependencies, const QString &backendUrl, const QStringList &pins)
{
    logLine("🚀 Starting device enrollment...");
    logDetail("Backend URL", backendUrl.toStdString());

    const QJsonObject status = statusCheck(dependencies);
    if (status.value(QLatin1String("enrolled")).toBool()) {
        const std::variant<bool, QString> expired
            = hasExpired(status.value(QLatin1String("certificate_expires_at")).toString(), dependencies.now());
        if (const auto *error = std::get_if<QString>(&expired))
            return CommandOutcome::failure(*error);
        if (!std::get<bool>(expired)) {
            logLine("✅ Device already enrolled and certificate is valid");
            return CommandOutcome::success(status);
        }
    }

    const QString deviceId = dependencies.identity.deviceId();
    logLine("📱 Device Information:");
    logDetail("Device ID", deviceId.toStdString());
    logDetail("Platform", kPlatform.toStdString());
    logDetail("Model", kDeviceModel.toStdString());
    logDetail("OS Version", kOsVersion.toStdString());

    logLine("🔑 Generating CSR for device: " + deviceId.toStdString());
    auto generated
        = pki::buildDeviceRequest(deviceId.toStdString(), kPlatform.toStdString(), dependencies.settings.serviceDomain.toStdString());
    if (const auto *error = std::get_if<std::string>(&generated))
        return CommandOutcome::failure(QStringLiteral("Failed to generate CSR: ") + QString::fromStdString(*error));
    pki::DeviceRequest &request = std::get<pki::DeviceRequest>(generated);
    logLine("✅ CSR generated successfully");
    logDetail("Device ID", deviceId.toStdString());
    logDetail("Platform", kPlatform.toStdString());
    logDetail("CSR length", std::to_string(request.csrPem.size()) + " bytes");
    logDetail("Key length", std::to_string(request.privateKeyPem.size()) + " bytes");
    struct Wipe
    {
        std::string &key;
        ~Wipe() { OPENSSL_cleanse(key.data(), key.size()); }
    } wipe{request.privateKeyPem};

    const QByteArray body = orderedJsonObject({{"csr", QString::fromStdString(request.csrPem)},
                                               {"device_id", deviceId},
                                               {"platform", kPlatform},
                                               {"device_model", kDeviceModel},
                                               {"os_version", kOsVersion}});
    logLine("📤 Sending enrollment request to backend...");

    auto created = pinnedClient(dependencies.settings, pins);
    if (const auto *error = std::get_if<QString>(&created))
        return CommandOutcome::failure(QStringLiteral("Failed to create HTTP client: ") + *error);
    auto sent = std::get<std::unique_ptr<PinnedHttpsClient>>(created)->post(backendUrl + QStringLiteral("/device/enroll"), body,
                                                                            dependencies.settings.apiKey.toUtf8());
    if (const auto *failure = std::get_if<HttpsFailure>(&sent))
        return CommandOutcome::failure(QStringLiteral("Failed to send enrollment request: ") + failure->message);
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📥 Response status: " + answer.statusText().toStdString());
    if (answer.status < 200 || answer.status > 299) {
        return CommandOutcome::failure(QStringLiteral("Enrollment failed with status %1: %2")
                                           .arg(answer.statusText(), bodyTextOr(answer.body, QStringLiteral("Unknown error"))));
    }
    const std::variant<Enrollment, QString> parsed = parseEnrollmentResponse(answer.body);
    if (const auto *error = std::get_if<QString>(&parsed))
        return CommandOutcome::failure(QStringLiteral("Failed to parse enrollment response: ") + *error);
    const Enrollment &enrollment = std::get<Enrollment>(parsed);
    logLine("✅ Enrollment successful!");
    logDetail("Serial", enrollment.serial.toStdString());
    logDetail("Issued", enrollment.issuedAt.toStdString());
    logDetail("Expires", enrollment.expiresAt.toStdString());

    EnrollmentRecord record{
        deviceId, kPlatform, enrollment.certificate, QString::fromStdString(request.privateKeyPem), enrollment.serial, enrollment.expiresAt,
        pins};
    const std::optional<QString> refused = dependencies.store.store(record);
    record.privateKeyPem.fill(QLatin1Char('\0'));
    if (refused)
        return CommandOutcome::failure(QStringLiteral("Failed to store certificate: ") + *refused);
    logLine("✅ Certificate stored securely");
    return CommandOutcome::success(enrollmentResult(true, deviceId, false, enrollment.expiresAt));
}

CommandOutcome checkBackendConnection(const EnrollmentDependencies &dependencies, const QString &backendUrl, const QStringList &pins)
{
    QJsonObject result{{"reachable", false}, {"status", 0}, {"pinMatched", false}, {"error", QJsonValue::Null}};
    auto created = pinnedClient(dependencies.settings, pins);
    if (const auto *error = std::get_if<QString>(&created)) {
        result[QStringLiteral("error")] = QStringLiteral("Failed to create HTTP client: ") + *error;
        return CommandOutcome::success(result);
    }
    auto sent = std::get<std::unique_ptr<PinnedHttpsClient>>(created)->get(backendUrl + QStringLiteral("/healthz"));
    if (const auto *failure = std::get_if<HttpsFailure>(&sent)) {
        logLine("❌ Backend not reached: " + failure->message.toStdString());
        // A refused pin means the server answered the handshake: it is there, but not trusted.
        result[QStringLiteral("reachable")] = failure->pinRefused;
        result[QStringLiteral("error")] = failure->message;
        return CommandOutcome::success(result);
    }
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📥 Response status: " + answer.statusText().toStdString());
    result[QStringLiteral("reachable")] = true;
    result[QStringLiteral("status")] = int(answer.status);
    result[QStringLiteral("pinMatched")] = true;
    return CommandOutcome::success(result);
}
} // namespace

void registerEnrollmentCommands(CommandBridge &bridge, EnrollmentDependencies dependencies)
{
    const auto shared = std::make_shared<const EnrollmentDependencies>(std::move(dependencies));
    bridge.registerCommand(QStringLiteral("get_desktop_device_info"), {}, CommandThread::Main, [shared](const QJsonObject &) {
        logLine("📱 [Host Command] get_desktop_device_info called");
        std::variant<EnrollmentRecord, QString> loaded = shared->store.load();
        const bool hasCertificate = std::holds_alternative<EnrollmentRecord>(loaded);
        // Only whether it opens matters here: the key's copy is wiped like every other.
        if (auto *record = std::get_if<EnrollmentRecord>(&loaded))
            record->privateKeyPem.fill(QLatin1Char('\0'));
        return CommandOutcome::success(QJsonObject{{"device_id", shared->identity.deviceId()},
                                                   {"platform", kPlatform},
                                                   {"device_model", kDeviceModel},
                                                   {"os_version", kOsVersion},
                                                   {"has_certificate", hasCertificate}});
    });
    bridge.registerCommand(QStringLiteral("check_enrollment_status"), {}, CommandThread::Runtime, [shared](const QJsonObject &) {
        logLine("🔍 [Host Command] check_enrollment_status called");
        return CommandOutcome::success(statusCheck(*shared));
    });
    bridge.registerCommand(
        QStringLiteral("enroll_desktop_device"),
        {{QStringLiteral("backendUrl"), QJsonValue::String}, {QStringLiteral("certificatePins"), QJsonValue::Array}},
        CommandThread::Runtime, [shared](const QJsonObject &arguments) {
            const QString backendUrl = arguments.value(QLatin1String("backendUrl")).toString();
            const std::optional<QStringList> pins = stringList(arguments.value(QLatin1String("certificatePins")).toArray());
            logLine("🚀 [Host Command] enroll_desktop_device called");
            logDetail("Backend URL", backendUrl.toStdString());
            if (!pins)
                return CommandOutcome::failure(QStringLiteral("enroll_desktop_device: certificatePins must hold only strings"));
            logDetail("Certificate Pins", quotedList(*pins));
            return enroll(*shared, backendUrl, *pins);
        });
    bridge.registerCommand(QStringLiteral("unenroll_desktop_device"), {}, CommandThread::Runtime, [shared](const QJsonObject &) {
        logLine("🗑️  [Host Command] unenroll_desktop_device called");
        logLine("🗑️  Unenrolling device...");
        if (const std::optional<QString> error = shared->store.remove())
            return CommandOutcome::failure(*error);
        return CommandOutcome::success();
    });
    bridge.registerCommand(
        QStringLiteral("check_backend_connection"),
        {{QStringLiteral("backendUrl"), QJsonValue::String}, {QStringLiteral("certificatePins"), QJsonValue::Array}},
        CommandThread::Runtime, [shared](const QJsonObject &arguments) {
            const QString backendUrl = arguments.value(QLatin1String("backendUrl")).toString();
            logLine("🩺 [Host Command] check_backend_connection called");
            logDetail("Backend URL", backendUrl.toStdString());
            const std::optional<QStringList> pins = stringList(arguments.value(QLatin1String("certificatePins")).toArray());
            if (!pins)
                return CommandOutcome::failure(QStringLiteral("check_backend_connection: certificatePins must hold only strings"));
            return checkBackendConnection(*shared, backendUrl, *pins);
        });
}

} // namespace vellumora::host
