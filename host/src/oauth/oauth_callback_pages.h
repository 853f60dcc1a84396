#pragma once

#include <QByteArray>
#include <QString>

namespace vellumora::host {

// The pages the browser shows at the end of a sign-in: documents with inline styles and
// vector glyphs, no script, nothing taken from the request.
QByteArray oauthSuccessPage();
QByteArray oauthErrorPage();

// The texts of a page that says a sign-in did not succeed, in the user's language, as the
// UI layer's catalogues give them. An empty heading stands for the fixed error page.
struct CallbackPageTexts
{
    QString language; // the page's lang, a BCP 47 tag
    QString title;
    QString heading;
    QString message;
    QString instruction;
};

// The error page's look with these texts, each written as HTML text.
QByteArray oauthOutcomePage(const CallbackPageTexts &texts);

} // namespace vellumora::host
