#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vellumora::backend {

struct ProviderAnswer
{
    int status = 0; // 0: no answer
    std::string body;
    std::string error; // why there was no answer
};

// One POST to a provider's OAuth endpoint (token, refresh, revoke), with a bounded wait: the
// form as its body, or, with an empty form, no body and no content type. bearer, when not
// empty, is sent as the Authorization header.
ProviderAnswer postToProvider(const std::string &url, const std::vector<std::pair<std::string, std::string>> &form,
                              const std::string &bearer, int timeoutSeconds);

} // namespace vellumora::backend
