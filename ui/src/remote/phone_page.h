#pragma once

#include <QByteArray>

#include <optional>

namespace vellumora::ui {

class Translator;

struct PhonePageAsset
{
    QByteArray contentType;
    QByteArray body;
};

// The phone remote's page and its script and style, the page in the user's language; nothing
// for any other path.
std::optional<PhonePageAsset> phonePageAsset(const QByteArray &path, const Translator &translator);

} // namespace vellumora::ui
