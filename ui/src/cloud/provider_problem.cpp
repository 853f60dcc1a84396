/*
 * Sorts a ProviderReply into one ProviderProblem, with separate rules for Dropbox and Drive, and
 * maps the problem to a message key. Both sorters first ask answerOrSignIn(), which settles
 * success, silence and a 401. What it leaves open is judged by status code, and the JSON body is
 * read only when the status alone does not decide. A body without the expected fields ends as
 * Other.
 */
#include "cloud/provider_problem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace vellumora::ui {
namespace {
// Meant for status 0 only: with neither flag set, any reply would come out as Unreachable,
// whatever its status.
ProviderProblem withoutAnswer(const ProviderReply &reply)
{
    if (reply.cancelled)
        return ProviderProblem::Cancelled;
    return reply.timedOut ? ProviderProblem::TimedOut : ProviderProblem::Unreachable;
}

// What both providers mean alike: an answer, none at all, or a token they refuse.
std::optional<ProviderProblem> answerOrSignIn(const ProviderReply &reply)
{
    if (reply.ok())
        return ProviderProblem::None;
    if (reply.status == 0)
        return withoutAnswer(reply);
    if (reply.status == 401)
        return ProviderProblem::SignInAgain;
    // An empty result hands the reply on to the provider's own rules, whereas None above ends the
    // sorting as a success.
    return std::nullopt;
}

// 507 means that the storage is full, which waiting does not cure, so it is kept out of the 5xx
// range: 503 gives true, 507 false.
bool serverTrouble(int status)
{
    return status == 429 || (status >= 500 && status != 507);
}
} // namespace

ProviderProblem dropboxProblem(const ProviderReply &reply)
{
    if (const std::optional<ProviderProblem> problem = answerOrSignIn(reply))
        return *problem;
    if (reply.status == 507)
        return ProviderProblem::NoSpace;
    if (serverTrouble(reply.status))
        return ProviderProblem::TryLater;
    if (reply.status != 409)
        return ProviderProblem::Other;
    // A route error names its cause in the summary: "path/conflict/file/..".
    const QString summary = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("error_summary")).toString();
    // The first matching test wins. "path/conflict/file/.." passes the two tests for space and
    // name and ends as Conflict; an empty summary matches nothing and ends as Other.
    if (summary.contains(QLatin1String("insufficient_space")))
        return ProviderProblem::NoSpace;
    if (summary.contains(QLatin1String("disallowed_name")) || summary.contains(QLatin1String("malformed_path")))
        return ProviderProblem::NameNotAllowed;
    if (summary.contains(QLatin1String("conflict")))
        return ProviderProblem::Conflict;
    if (summary.contains(QLatin1String("not_found")))
        return ProviderProblem::NotFound;
    return ProviderProblem::Other;
}

ProviderProblem driveProblem(const ProviderReply &reply)
{
    if (const std::optional<ProviderProblem> problem = answerOrSignIn(reply))
        return *problem;
    if (reply.status == 404)
        return ProviderProblem::NotFound;
    // 412 reports a failed precondition, so it counts as a conflict just as 409 does.
    if (reply.status == 409 || reply.status == 412)
        return ProviderProblem::Conflict;
    if (reply.status == 507)
        return ProviderProblem::NoSpace;
    if (serverTrouble(reply.status))
        return ProviderProblem::TryLater;
    // Drive says why in the first error's reason.
    const QString reason = QJsonDocument::fromJson(reply.body)
                               .object()
                               .value(QLatin1String("error"))
                               .toObject()
                               .value(QLatin1String("errors"))
                               .toArray()
                               .first()
                               .toObject()
                               .value(QLatin1String("reason"))
                               .toString();
    // Each step of the chain yields an empty value when its key is missing, and so does first() on
    // an empty array, so a body of another shape gives an empty reason.
    if (reason == QLatin1String("storageQuotaExceeded") || reason == QLatin1String("quotaExceeded"))
        return ProviderProblem::NoSpace;
    // The search is case-sensitive: contains() catches "userRateLimitExceeded" but not
    // "rateLimitExceeded", whose small r needs the startsWith() test.
    if (reason.contains(QLatin1String("RateLimitExceeded")) || reason.startsWith(QLatin1String("rateLimit")))
        return ProviderProblem::TryLater;
    return ProviderProblem::Other;
}

QString problemMessageKey(ProviderProblem problem)
{
    // There is no default, so a compiler that warns about unhandled enumerators points out a new
    // problem that has no case yet.
    switch (problem) {
    case ProviderProblem::SignInAgain:
        return QStringLiteral("errors.services.cloud.signInAgain");
    case ProviderProblem::TryLater:
        return QStringLiteral("errors.services.cloud.tryLater");
    case ProviderProblem::Unreachable:
        return QStringLiteral("errors.services.cloud.unreachable");
    case ProviderProblem::TimedOut:
        return QStringLiteral("errors.services.cloud.timedOut");
    case ProviderProblem::Cancelled:
        return QStringLiteral("errors.services.cloud.uploadCancelled");
    case ProviderProblem::Conflict:
        return QStringLiteral("errors.services.cloud.changedElsewhere");
    case ProviderProblem::NoSpace:
        return QStringLiteral("errors.services.cloud.noSpace");
    case ProviderProblem::NameNotAllowed:
        return QStringLiteral("errors.services.cloud.nameNotAllowed");
    case ProviderProblem::NotFound:
        return QStringLiteral("errors.services.cloud.notFound");
    case ProviderProblem::None:
    case ProviderProblem::Other:
        break;
    }
    return {};
}

} // namespace vellumora::ui
