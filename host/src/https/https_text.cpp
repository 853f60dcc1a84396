#include "https/https_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace vellumora::host {

QString bodyTextOr(const QByteArray &body, const QString &fallback)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    return decoder.hasError() ? fallback : text;
}

std::variant<QJsonValue, QString> parseJson(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString describeJsonBody(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QString length = QStringLiteral("%1 characters").arg(body.size());
    if (!document.isObject())
        return length + QStringLiteral(", not a JSON object");
    return length + QStringLiteral(", members: ") + document.object().keys().join(QStringLiteral(", "));
}

} // namespace vellumora::host
