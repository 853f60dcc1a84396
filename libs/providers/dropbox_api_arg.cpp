#include "providers/dropbox_api_arg.h"

#include <QString>

namespace vellumora::providers {

QByteArray dropboxApiArg(const QByteArray &compactJson)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QString text = QString::fromUtf8(compactJson);
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        if (code < 0x7f) {
            ascii.append(char(code));
            continue;
        }
        // Outside a JSON string no such character can stand, so the escape is always read as text.
        ascii.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            ascii.append(kHex[(code >> shift) & 0xf]);
    }
    return ascii;
}

} // namespace vellumora::providers
