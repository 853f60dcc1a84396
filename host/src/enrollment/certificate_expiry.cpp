/*
 * Parses RFC 3339 texts and compares them with a given time. hasExpired() goes through
 * parseRfc3339(), which tries the strict form first and then the same text with a Z added.
 */
#include "enrollment/certificate_expiry.h"

#include <QRegularExpression>

namespace vellumora::host {
namespace {
std::variant<QDateTime, QString> parseStrict(const QString &text)
{
    // Qt alone would take a text without a zone as local time, and accept looser forms.
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d{1,9})?([Zz]|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return QStringLiteral("input is not an RFC 3339 date-time");
    QString normalised = text;
    // The pattern fixes the date at ten characters, so the separator, perhaps a space or 't', is
    // at index 10.
    normalised[10] = QLatin1Char('T');
    if (match.captured(8) == QLatin1String("z"))
        normalised.back() = QLatin1Char('Z');
    // The capture includes the dot: ".123456" loses its last three digits and becomes ".123", cut
    // rather than rounded.
    if (const QString fraction = match.captured(7); fraction.size() > 4) // Qt reads milliseconds only
        normalised.remove(match.capturedStart(7) + 4, fraction.size() - 4);
    const QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    // The pattern checks digits only, so a month 13 gets this far and is refused here.
    if (!parsed.isValid())
        return QStringLiteral("input is out of range");
    return parsed;
}
} // namespace

std::variant<QDateTime, QString> parseRfc3339(const QString &text)
{
    std::variant<QDateTime, QString> parsed = parseStrict(text);
    if (std::holds_alternative<QString>(parsed) && !text.endsWith(QLatin1Char('Z'))) {
        std::variant<QDateTime, QString> asUtc = parseStrict(text + QLatin1Char('Z'));
        if (std::holds_alternative<QDateTime>(asUtc))
            return asUtc;
    }
    // If the retry fails too, the error is the one for the original text.
    return parsed;
}

std::variant<bool, QString> hasExpired(const QString &expiresAt, const QDateTime &now)
{
    const std::variant<QDateTime, QString> parsed = parseRfc3339(expiresAt);
    if (const QString *error = std::get_if<QString>(&parsed))
        return QStringLiteral("Invalid date format: ") + *error;
    // An expiry equal to now has not expired yet.
    return std::get<QDateTime>(parsed) < now;
}

} // namespace vellumora::host
