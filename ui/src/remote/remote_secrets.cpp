/*
 * Creates random tokens and digit codes, compares secrets and hashes tokens, keeping no state
 * between calls.
 */
#include "remote/remote_secrets.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vellumora::ui {

QByteArray randomToken(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomDigits(int count)
{
    QString digits;
    // Digits are drawn one by one into a string, so leading zeros survive.
    for (int i = 0; i < count; ++i)
        digits.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    return digits;
}

bool sameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR and the loop never leaves early; only a length mismatch
    // returns sooner.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray tokenDigest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

} // namespace vellumora::ui
