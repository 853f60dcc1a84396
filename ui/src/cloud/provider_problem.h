#pragma once

#include "cloud/provider_network.h"

#include <QString>

namespace vellumora::ui {

// What went wrong with a provider request, as far as the user can act on it.
enum class ProviderProblem {
    None,
    SignInAgain, // the token was refused, and renewing it did not help
    TryLater, // the provider had trouble, or asked us to slow down
    Unreachable, // no answer at all
    TimedOut, // no data moved within the time limit
    Cancelled, // the user ended the upload
    Conflict, // something is in the way, or the file changed since it was read
    NoSpace,
    NameNotAllowed,
    NotFound,
    Other,
};

ProviderProblem dropboxProblem(const ProviderReply &reply);
ProviderProblem driveProblem(const ProviderReply &reply);
// The catalogue key of the short text that says what happened and what to do; empty for
// None and Other, where the operation's own text is shown.
QString problemMessageKey(ProviderProblem problem);

} // namespace vellumora::ui
