#pragma once

#include "host_api/oauth_records.h"

#include <QString>

namespace vellumora::ui {

class Translator;

// What the callback server is asked for at the start of a sign-in: the port, and the pages
// the browser shows when the sign-in fails, is cancelled or does not end in time, from the
// catalogues in the user's language.
CallbackServerRequest callbackServerRequest(const Translator &translator, bool anyPort);
// Another program holds the port of the return address registered with the provider.
QString callbackPortTakenMessage(const Translator &translator, const QString &provider, quint16 port);

} // namespace vellumora::ui
