#include "oauth/oauth_callback_handler.h"

#include "oauth/oauth_callback_pages.h"

#include <QUrl>
#include <QUrlQuery>

#include <map>

namespace vellumora::host {
namespace {
constexpr auto kCallbackPath = "/oauth/callback";
constexpr qsizetype kLongestPrintedError = 64;

// A form query: pairs split on "&", "+" read as a space, percent-escapes decoded; a name
// given twice keeps its last value, and a name without "=" has the empty value.
std::map<QString, QString> formQuery(const QString &query)
{
    std::map<QString, QString> values;
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const auto decoded
            = [](QString text) { return QUrl::fromPercentEncoding(text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()); };
        values[decoded(pair.left(equals < 0 ? pair.size() : equals))] = equals < 0 ? QString() : decoded(pair.mid(equals + 1));
    }
    return values;
}
} // namespace

bool isCallbackTarget(const std::string &target)
{
    return target.substr(0, target.find('?')) == kCallbackPath;
}

CallbackReply handleOAuthCallback(const std::string &target, const CallbackDeliver &deliver,
                                  const std::function<void(const QString &line)> &print, const CallbackOutcome &outcome)
{
    const std::string::size_type question = target.find('?');
    if (!isCallbackTarget(target))
        return {404, {}, QByteArrayLiteral("Not Found")};
    // The target carries the code: only its path and the query's length are printed.
    print(QStringLiteral("📥 Received OAuth callback request: %1 (query of %2 characters)")
              .arg(QString::fromLatin1(kCallbackPath))
              .arg(question == std::string::npos ? 0 : qsizetype(target.size() - question - 1)));
    const CallbackReply failed{400, QByteArrayLiteral("text/html"), oauthErrorPage()};
    if (question == std::string::npos)
        return failed;
    const QUrl url(QStringLiteral("http://localhost:8080") + QString::fromUtf8(target.data(), qsizetype(target.size())));
    if (!url.isValid())
        return failed;
    const std::map<QString, QString> values = formQuery(QString::fromUtf8(target.substr(question + 1)));
    const auto code = values.find(QStringLiteral("code"));
    const auto state = values.find(QStringLiteral("state"));
    if (code == values.end() || state == values.end()) {
        // The user declined, or the provider refused: the waiting sign-in can end now.
        if (const auto error = values.find(QStringLiteral("error")); error != values.end()) {
            const QString stateText = state == values.end() ? QString() : state->second;
            print(QStringLiteral("⚠️  The provider sent an error instead of a code: %1").arg(error->second.left(kLongestPrintedError)));
            if (const std::optional<QString> problem
                = deliver(QStringLiteral("oauth-callback-error"), {{"error", error->second}, {"state", stateText}}))
                print(QStringLiteral("❌ Error emitting event: ") + *problem);
        }
        return failed;
    }
    print(QStringLiteral("✅ Valid OAuth callback - emitting event to frontend"));
    print(QStringLiteral("📡 Code: %1 characters, State: %2 characters").arg(code->second.size()).arg(state->second.size()));
    if (const std::optional<QString> problem
        = deliver(QStringLiteral("oauth-callback"), {{"code", code->second}, {"state", state->second}}))
        print(QStringLiteral("❌ Error emitting event: ") + *problem);
    else
        print(QStringLiteral("✅ oauth-callback event emitted successfully"));
    return outcome ? outcome() : CallbackReply{200, QByteArrayLiteral("text/html"), oauthSuccessPage()};
}

} // namespace vellumora::host
