#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace vellumora::ui {

// A random token of `bytes` bytes from the system's generator, base64url without padding.
QByteArray randomToken(int bytes = 32);
// `count` random decimal digits from the system's generator.
QString randomDigits(int count);
// Compares in a time that does not tell how much of a guess was right.
bool sameSecret(std::string_view a, std::string_view b);
// The SHA-256 of a token in hex: what is stored instead of the token.
QByteArray tokenDigest(const QByteArray &token);

} // namespace vellumora::ui
