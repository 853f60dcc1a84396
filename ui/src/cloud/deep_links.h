#pragma once

namespace vellumora::ui {

// App links carry a sign-in redirect into the app on phones. The desktop receives its
// redirects through the host's callback server, so here both steps only say they skip.
class DeepLinks
{
public:
    void setupDeepLinks();
    void cleanupDeepLinks();
};

} // namespace vellumora::ui
