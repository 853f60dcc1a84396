#pragma once

#include <QByteArray>

namespace vellumora::providers {

// Dropbox takes the arguments of its content calls as JSON in the Dropbox-API-Arg header,
// which must be plain ASCII: every UTF-16 code unit from U+007F up becomes "\uXXXX" in
// lower-case hex. compactJson is UTF-8 JSON text; the result says the same thing in ASCII.
QByteArray dropboxApiArg(const QByteArray &compactJson);

} // namespace vellumora::providers
