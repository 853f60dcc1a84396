/*
 * Turns service errors and finished operations into catalogue keys, translates them and shows them
 * as notifications, with log lines for the errors. The key functions look for known phrases in the
 * error text first and fall back on the operation or a general key. The OAuth, cloud and file
 * errors then all pass through handle(), and successes through show(). The phrases are matched
 * case-sensitively, so rewording an error where it is raised can change the message the user sees.
 */
#include "cloud/service_reporters.h"
#include "core/log_categories.h"

#include "i18n/translator.h"
#include "core/notification.h"

#include <QDebug>

namespace vellumora::ui {
namespace {
// An operation missing from the table gives an empty string, which handleCloudError() and
// showCloudSuccess() take to mean that there is nothing to show.
QString lookupByOperation(const QList<std::pair<QString, QString>> &table, const QString &operation)
{
    for (const auto &[name, key] : table) {
        if (name == operation)
            return key;
    }
    return {};
}
} // namespace

ServiceErrorHandler::ServiceErrorHandler(const Translator &translator, Notification &notification)
      : m_translator(translator), m_notification(notification)
{}

void ServiceErrorHandler::handle(const QString &error, const ServiceErrorOptions &options) const
{
    if (options.logToConsole) {
        if (options.context.isEmpty())
            qCCritical(lcCloud).noquote() << "Service error:" << error;
        else
            qCCritical(lcCloud).noquote() << "Service error:" << error << options.context;
    }
    // Showing does not depend on logging. It needs both User severity and a key; without a key the
    // user sees nothing from here, and the raw error text is never put in the notification.
    if (options.severity == ServiceErrorOptions::Severity::User && options.messageKey)
        m_notification.showError(m_translator.t(*options.messageKey));
}

// Returns the key of the first phrase found: "No access token received" gives noAccessToken and
// adds the type "no_token". addedContext may be null when only the key is wanted. Text that
// matches nothing falls back to invalidState and adds no type.
QString ServiceErrorHandler::oauthErrorKey(const QString &error, QVariantMap *addedContext)
{
    auto note = [addedContext](const char *type) {
        if (addedContext)
            addedContext->insert(QStringLiteral("type"), QString::fromLatin1(type));
    };
    if (error.contains(QLatin1String("Invalid OAuth state")) || error.contains(QLatin1String("CSRF"))) {
        note("csrf");
        return QStringLiteral("errors.services.oauth.csrfDetected");
    }
    if (error.contains(QLatin1String("No access token"))) {
        note("no_token");
        return QStringLiteral("errors.services.oauth.noAccessToken");
    }
    if (error.contains(QLatin1String("Code verifier"))) {
        note("code_verifier");
        return QStringLiteral("errors.services.oauth.codeVerifierMissing");
    }
    return QStringLiteral("errors.services.oauth.invalidState");
}

// The phrases come before the operation, as they name the cause: "Not connected" during an
// "upload" gives notConnected, not uploadFailed. An operation outside the table gives an empty
// key.
QString ServiceErrorHandler::cloudErrorKey(const QString &error, const QString &operation)
{
    if (error.contains(QLatin1String("Not connected")))
        return QStringLiteral("errors.services.cloud.notConnected");
    if (error.contains(QLatin1String("No file content")))
        return QStringLiteral("errors.services.cloud.noContent");
    static const QList<std::pair<QString, QString>> byOperation = {
        {QStringLiteral("connect"), QStringLiteral("errors.services.cloud.connectionFailed")},
        {QStringLiteral("disconnect"), QStringLiteral("errors.services.cloud.disconnectionFailed")},
        {QStringLiteral("list"), QStringLiteral("errors.services.cloud.listFilesFailed")},
        {QStringLiteral("download"), QStringLiteral("errors.services.cloud.downloadFailed")},
        {QStringLiteral("upload"), QStringLiteral("errors.services.cloud.uploadFailed")},
        {QStringLiteral("delete"), QStringLiteral("errors.services.cloud.deleteFailed")},
    };
    return lookupByOperation(byOperation, operation);
}

// Has no empty result, unlike cloudErrorKey(): whatever matches no phrase and is not "write"
// counts as a failed read.
QString ServiceErrorHandler::fileErrorKey(const QString &error, const QString &operation)
{
    if (error.contains(QLatin1String("Invalid file type")) || error.contains(QLatin1String("only .md")))
        return QStringLiteral("errors.services.file.invalidType");
    if (error.contains(QLatin1String("No file handle")))
        return QStringLiteral("errors.services.file.noFileHandle");
    if (error.contains(QLatin1String("access denied")) || error.contains(QLatin1String("Permission")))
        return QStringLiteral("errors.services.file.accessDenied");
    return operation == QLatin1String("write") ? QStringLiteral("errors.services.file.writeFailed")
                                               : QStringLiteral("errors.services.file.readFailed");
}

void ServiceErrorHandler::handleOAuthError(const QString &error, const QVariantMap &context) const
{
    ServiceErrorOptions options;
    options.severity = ServiceErrorOptions::Severity::User;
    options.context = context;
    // The type is added to the copy in options, so handle() logs it while the caller's context
    // stays unchanged.
    options.messageKey = oauthErrorKey(error, &options.context);
    handle(error, options);
}

void ServiceErrorHandler::handleCloudError(const QString &error, const QString &operation, const QVariantMap &context) const
{
    ServiceErrorOptions options;
    options.severity = ServiceErrorOptions::Severity::User;
    options.context = context;
    // Replaces an "operation" entry the caller's context may already hold.
    options.context.insert(QStringLiteral("operation"), operation);
    const QString key = cloudErrorKey(error, operation);
    // An empty key must leave messageKey unset, so that handle() only logs. Set to an empty
    // string, it would still be looked up and shown.
    if (!key.isEmpty())
        options.messageKey = key;
    handle(error, options);
}

// The text is already translated, so handle() gets no key and only does the logging; the text is
// then shown as it stands. Passed as a key, it would go through the translator a second time.
void ServiceErrorHandler::handleExplained(const QString &text, const QVariantMap &context) const
{
    handle(text, {ServiceErrorOptions::Severity::User, std::nullopt, context});
    m_notification.showError(text);
}

void ServiceErrorHandler::handleFileError(const QString &error, const QString &operation, const QVariantMap &context) const
{
    ServiceErrorOptions options;
    options.severity = ServiceErrorOptions::Severity::User;
    options.context = context;
    options.context.insert(QStringLiteral("operation"), operation);
    // Needs no test for an empty key, because fileErrorKey() falls back on a read or write
    // failure.
    options.messageKey = fileErrorKey(error, operation);
    handle(error, options);
}

ServiceSuccessHandler::ServiceSuccessHandler(const Translator &translator, Notification &notification)
      : m_translator(translator), m_notification(notification)
{}

void ServiceSuccessHandler::show(const QString &messageKey, std::optional<int> timeout) const
{
    // Only an absent timeout becomes 4000; an explicit 0 is passed on as 0.
    m_notification.showSuccess(m_translator.t(messageKey), timeout.value_or(4000));
}

// Operations without an entry, such as "list", show nothing.
void ServiceSuccessHandler::showCloudSuccess(const QString &operation) const
{
    static const QList<std::pair<QString, QString>> byOperation = {
        {QStringLiteral("connect"), QStringLiteral("messages.services.cloud.connected")},
        {QStringLiteral("disconnect"), QStringLiteral("messages.services.cloud.disconnected")},
        {QStringLiteral("upload"), QStringLiteral("messages.services.cloud.fileUploaded")},
        {QStringLiteral("download"), QStringLiteral("messages.services.cloud.fileDownloaded")},
        {QStringLiteral("delete"), QStringLiteral("messages.services.cloud.fileDeleted")},
    };
    const QString key = lookupByOperation(byOperation, operation);
    if (!key.isEmpty())
        show(key);
}

// Anything other than "save" is announced as loaded, so a further kind of file operation needs a
// case of its own here.
void ServiceSuccessHandler::showFileSuccess(const QString &operation) const
{
    show(operation == QLatin1String("save") ? QStringLiteral("messages.services.file.saved")
                                            : QStringLiteral("messages.services.file.loaded"));
}

} // namespace vellumora::ui
