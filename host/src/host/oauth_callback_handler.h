#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace vellumora::host {

struct CallbackReply
{
    int status = 404;
    QByteArray contentType; // empty: no content-type header
    QByteArray body;
};

// Answers one request to the callback server, whatever its method. A request to exactly
// "/oauth/callback" whose query holds both code and state (decoded as a form query, the
// last of repeated names winning, empty values present) is handed to deliver and gets the
// success page; another query there gets the error page; any other path "Not Found".
// print receives the progress lines; they name the code's length, never the code.
CallbackReply handleOAuthCallback(const std::string &target, const std::function<std::optional<QString>(const QString &code, const QString &state)> &deliver,
                                  const std::function<void(const QString &line)> &print);

} // namespace vellumora::host
