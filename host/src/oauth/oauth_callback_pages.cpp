#include "oauth/oauth_callback_pages.h"

#include <QString>

namespace vellumora::host {
namespace {
struct PageLook
{
    QString language;
    QString title;
    const char *background; // the page's gradient colours
    const char *circle; // the result circle's gradient colours
    const char *glyph; // the circle's line glyph (SVG path data, 24-unit box)
    QString heading;
    QString paragraph; // HTML
    QString instruction;
};

constexpr auto kShield = "M12 2 4 5v6c0 5.25 3.4 10.15 8 11.5 4.6-1.35 8-6.25 8-11.5V5l-8-3z";
constexpr auto kCheck = "M5 12.5l4.5 4.5L19 7.5";
constexpr auto kCross = "M6.5 6.5l11 11M17.5 6.5l-11 11";
constexpr auto kFailedBackground = "#f093fb 0%, #f5576c 100%";

QByteArray page(const PageLook &look)
{
    const QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="%9">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>%1</title>
<style>
* { box-sizing: border-box; margin: 0; padding: 0; }
body {
  min-height: 100vh; display: flex; align-items: center; justify-content: center; padding: 20px;
  background: linear-gradient(135deg, %2);
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Ubuntu, Cantarell, "Helvetica Neue", sans-serif;
}
.card {
  background: #ffffff; width: 100%; max-width: 500px; padding: 48px 40px; border-radius: 20px;
  box-shadow: 0 20px 60px rgba(0, 0, 0, 0.3); text-align: center; animation: rise 0.5s ease-out;
}
.tile {
  width: 96px; height: 96px; margin: 0 auto 24px; border-radius: 20px;
  background: linear-gradient(135deg, #667eea 0%, #764ba2 100%);
  display: flex; align-items: center; justify-content: center;
}
.circle {
  width: 80px; height: 80px; margin: 0 auto 24px; border-radius: 50%;
  background: linear-gradient(135deg, %3);
  display: flex; align-items: center; justify-content: center;
  transform: scale(0.5); animation: pop 0.5s ease-out 0.2s forwards;
}
h1 { font-size: 28px; font-weight: 700; color: #1a202c; margin-bottom: 16px; }
p { font-size: 16px; line-height: 1.6; color: #718096; margin-bottom: 28px; }
.product { color: #667eea; font-weight: 600; }
.instruction {
  display: inline-block; padding: 14px 28px; background: #f7fafc; border: 2px solid #e2e8f0;
  border-radius: 12px; font-size: 15px; font-weight: 500; color: #2d3748;
}
@keyframes rise { from { opacity: 0; transform: translateY(30px); } to { opacity: 1; transform: translateY(0); } }
@keyframes pop { from { transform: scale(0.5); } to { transform: scale(1); } }
</style>
</head>
<body>
<main class="card">
<div class="tile"><svg width="56" height="56" viewBox="0 0 24 24" aria-hidden="true"><path d="%4" fill="#ffffff"/></svg></div>
<div class="circle"><svg width="48" height="48" viewBox="0 0 24 24" aria-hidden="true"><path d="%5" fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg></div>
<h1>%6</h1>
<p>%7</p>
<div class="instruction">%8</div>
</main>
</body>
</html>
)");
    return html
        .arg(look.title, QLatin1String(look.background), QLatin1String(look.circle), QLatin1String(kShield), QLatin1String(look.glyph),
             look.heading, look.paragraph, look.instruction, look.language)
        .toUtf8();
}

QString product(const char *before)
{
    return QLatin1String(before) + QStringLiteral("<span class=\"product\">Vellumora</span>.");
}

// A tag of letters, digits and hyphens only, so that it cannot leave its attribute.
QString languageTag(const QString &tag)
{
    for (const QChar c : tag) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            return QStringLiteral("en");
    }
    return tag.isEmpty() ? QStringLiteral("en") : tag;
}
} // namespace

QByteArray oauthSuccessPage()
{
    static const QByteArray success
        = page({QStringLiteral("en"), QStringLiteral("OAuth Success - Vellumora"), "#667eea 0%, #764ba2 100%", "#11998e 0%, #38ef7d 100%",
                kCheck, QStringLiteral("Authorization Successful!"), product("Your Dropbox account has been connected to "),
                QStringLiteral("You can now close this window and return to the application")});
    return success;
}

QByteArray oauthErrorPage()
{
    static const QByteArray error
        = page({QStringLiteral("en"), QStringLiteral("OAuth Error - Vellumora"), kFailedBackground, kFailedBackground, kCross,
                QStringLiteral("Authorization Failed"), product("There was an error connecting your Dropbox account to "),
                QStringLiteral("Please close this window and try again from the application")});
    return error;
}

QByteArray oauthOutcomePage(const CallbackPageTexts &texts)
{
    if (texts.heading.isEmpty())
        return oauthErrorPage();
    return page({languageTag(texts.language), texts.title.toHtmlEscaped(), kFailedBackground, kFailedBackground, kCross,
                 texts.heading.toHtmlEscaped(), texts.message.toHtmlEscaped(), texts.instruction.toHtmlEscaped()});
}

} // namespace vellumora::host
