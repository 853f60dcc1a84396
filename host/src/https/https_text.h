#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <variant>

namespace vellumora::host {

// The body as UTF-8 text, or the fallback when it is not valid UTF-8.
QString bodyTextOr(const QByteArray &body, const QString &fallback);

// The body as a JSON object or array, or the parser's reason and where it stopped.
std::variant<QJsonValue, QString> parseJson(const QByteArray &body);

// One JSON string literal, quotes included, escaped by the JSON library.
QByteArray jsonString(const QString &text);

// "<n> characters, members: a, b" (or "not a JSON object"): what the log may say about an
// answer that can hold secrets, instead of the answer itself.
QString describeJsonBody(const QString &body);

} // namespace vellumora::host
