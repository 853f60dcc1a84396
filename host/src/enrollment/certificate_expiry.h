#pragma once

#include <QDateTime>
#include <QString>

#include <variant>

namespace vellumora::host {

// An RFC 3339 date-time; one without a zone is read as UTC. The parser's error otherwise.
std::variant<QDateTime, QString> parseRfc3339(const QString &text);

// Whether a certificate with that expiry has expired at `now`; "Invalid date format: " and
// the parser's error when the text is no date-time.
std::variant<bool, QString> hasExpired(const QString &expiresAt, const QDateTime &now);

} // namespace vellumora::host
