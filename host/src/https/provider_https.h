#pragma once

#include "https/pinned_https_client.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace vellumora::host {

// One POST to a storage provider's API (libcurl), verified against the system's
// certificate authorities. Only the scheme the address names is spoken (plain http only
// where a setting points at one, as tests do), redirects are not followed, and curl adds
// no headers of its own beyond Host, Accept and Content-Length. Blocks until the answer
// is read or the request failed.
std::variant<HttpsAnswer, HttpsFailure> postToProvider(const QString &url, const QList<QByteArray> &headers, const QByteArray &body);

inline constexpr long kProviderConnectTimeoutSeconds = 10;
inline constexpr long kProviderTimeoutSeconds = 120;
inline constexpr qsizetype kLargestProviderAnswer = 32 * 1024 * 1024;

} // namespace vellumora::host
