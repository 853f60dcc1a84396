#pragma once

#include <QByteArray>
#include <QJsonObject>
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

// Sends one event to the UI layer; the reason when it cannot.
using CallbackDeliver = std::function<std::optional<QString>(const QString &event, const QJsonObject &payload)>;
// The answer to a delivered redirect, once the sign-in it completes has ended.
using CallbackOutcome = std::function<CallbackReply()>;

// Answers one request to the callback server, whatever its method. A request to exactly
// "/oauth/callback" whose query holds both code and state (decoded as a form query, the
// last of repeated names winning, empty values present) is delivered as "oauth-callback"
// {code, state} and gets the success page; another query there gets the error page, and
// when it carries an error (the user declined) that is delivered as "oauth-callback-error"
// {error, state} so the waiting sign-in ends at once. Any other path gets "Not Found".
// A delivered redirect is answered by outcome (the success page when there is none).
// print receives the progress lines; they name the code's length, never the code.
CallbackReply handleOAuthCallback(const std::string &target, const CallbackDeliver &deliver,
                                  const std::function<void(const QString &line)> &print, const CallbackOutcome &outcome = {});
// Whether the target is the callback address, whatever its query.
bool isCallbackTarget(const std::string &target);

} // namespace vellumora::host
