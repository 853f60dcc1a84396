#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vellumora::ui {

class Notification;
class Translator;

struct ServiceErrorOptions
{
    enum class Severity { Silent, User };
    Severity severity = Severity::Silent;
    std::optional<QString> messageKey;
    QVariantMap context;
    bool logToConsole = true;
};

// Turns a service's failure into a log line and, when the user must know, a translated
// error notification. Failures arrive as text, whatever their origin.
class ServiceErrorHandler
{
public:
    ServiceErrorHandler(const Translator &translator, Notification &notification);

    void handle(const QString &error, const ServiceErrorOptions &options) const;
    void handleOAuthError(const QString &error, const QVariantMap &context = {}) const;
    // operation: connect, disconnect, list, download, upload or delete
    void handleCloudError(const QString &error, const QString &operation, const QVariantMap &context = {}) const;
    // A failure whose text already says what happened and what to do: logged and shown as it is.
    void handleExplained(const QString &text, const QVariantMap &context) const;
    // operation: read or write
    void handleFileError(const QString &error, const QString &operation, const QVariantMap &context = {}) const;

    static QString oauthErrorKey(const QString &error, QVariantMap *addedContext = nullptr);
    static QString cloudErrorKey(const QString &error, const QString &operation);
    static QString fileErrorKey(const QString &error, const QString &operation);

private:
    const Translator &m_translator;
    Notification &m_notification;
};

class ServiceSuccessHandler
{
public:
    ServiceSuccessHandler(const Translator &translator, Notification &notification);

    void show(const QString &messageKey, std::optional<int> timeout = std::nullopt) const;
    // operation: connect, disconnect, upload, download or delete
    void showCloudSuccess(const QString &operation) const;
    // operation: load or save
    void showFileSuccess(const QString &operation) const;

private:
    const Translator &m_translator;
    Notification &m_notification;
};

} // namespace vellumora::ui
