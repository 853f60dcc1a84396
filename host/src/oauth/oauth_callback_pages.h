#pragma once

#include <QByteArray>

namespace vellumora::host {

// The two pages the browser shows at the end of a sign-in: fixed documents with inline
// styles and vector glyphs, no script, nothing taken from the request.
QByteArray oauthSuccessPage();
QByteArray oauthErrorPage();

} // namespace vellumora::host
