/*
 * Builds the texts a sign-in needs from the translator: three browser pages for the callback
 * server and the message for a port already in use. Nothing is cached, so each call uses the
 * translator's language at that moment.
 */
#include "cloud/sign_in_pages.h"

#include "i18n/translator.h"

namespace vellumora::ui {
namespace {
// The heading serves twice, as the page's heading and, with a suffix, as its title. A null message
// gives an empty string instead of a catalogue lookup.
CallbackPageTexts page(const Translator &translator, const char *heading, const char *message, const char *instruction)
{
    const QString headingText = translator.t(QStringLiteral("cloud.oauth.browserPage.") + QLatin1String(heading));
    return {translator.currentLanguage(), headingText + QStringLiteral(" - Vellumora"), headingText,
            message ? translator.t(QStringLiteral("cloud.oauth.browserPage.") + QLatin1String(message)) : QString(),
            translator.t(QStringLiteral("cloud.oauth.browserPage.") + QLatin1String(instruction))};
}
} // namespace

CallbackServerRequest callbackServerRequest(const Translator &translator, bool anyPort)
{
    // The values are positional: port choice, then the failed, cancelled and unfinished pages.
    return {anyPort, page(translator, "failedHeading", nullptr, "failedInstruction"),
            page(translator, "cancelledHeading", "cancelledMessage", "closeWindow"),
            page(translator, "unfinishedHeading", "unfinishedMessage", "closeWindow")};
}

QString callbackPortTakenMessage(const Translator &translator, const QString &provider, quint16 port)
{
    return translator.t(QStringLiteral("cloud.callbackPortTaken"),
                        {{QStringLiteral("provider"), provider}, {QStringLiteral("port"), port}});
}

} // namespace vellumora::ui
