/*
 * Builds the answers for the phone page from the files under ":/remote-page/" in the Qt resources.
 * phonePageAsset returns the script and style as they are, and fills the placeholders of
 * index.html with the language, the title and the texts from pageTexts.
 */
#include "remote/phone_page.h"

#include "i18n/translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
// A resource that cannot be opened gives an empty body, not an error.
QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/remote-page/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page's texts by the names its script uses.
QJsonObject pageTexts(const Translator &translator)
{
    // The left name is what the page's script looks up, the right one the translator's key. A new
    // text needs its pair here.
    static const std::pair<const char *, const char *> kTexts[] = {
        {"pairPrompt", "phone.pairPrompt"},
        {"pairButton", "phone.pair"},
        {"timeLeftLabel", "phone.timeLeft"},
        {"slower", "hotkeys.speedDown"},
        {"faster", "hotkeys.speedUp"},
        {"stepBack", "hotkeys.rewindLine"},
        {"stepForward", "hotkeys.forwardLine"},
        {"previousSection", "hotkeys.previousSection"},
        {"nextSection", "hotkeys.nextSection"},
        {"play", "phone.play"},
        {"pause", "phone.pause"},
        {"connecting", "phone.connecting"},
        {"disconnected", "phone.disconnected"},
        {"wrongCode", "phone.wrongCode"},
        {"locked", "phone.locked"},
        {"forgotten", "phone.forgotten"},
        {"notShowing", "phone.notShowing"},
    };
    QJsonObject texts;
    for (const auto &[name, key] : kTexts)
        texts.insert(QLatin1String(name), translator.t(QLatin1String(key)));
    return texts;
}
} // namespace

std::optional<PhonePageAsset> phonePageAsset(const QByteArray &path, const Translator &translator)
{
    if (path == "/remote.js")
        return PhonePageAsset{"text/javascript; charset=utf-8", resource(QStringLiteral("remote.js"))};
    if (path == "/remote.css")
        return PhonePageAsset{"text/css; charset=utf-8", resource(QStringLiteral("remote.css"))};
    // The path is compared as a whole, so a query must be cut off beforehand. The caller answers
    // nullopt with a 404.
    if (path != "/" && path != "/index.html")
        return std::nullopt;
    // The texts sit in a data block: "<" is escaped so that no text can end the block early.
    QByteArray texts = QJsonDocument(pageTexts(translator)).toJson(QJsonDocument::Compact);
    texts.replace('<', "\\u003c");
    QByteArray page = resource(QStringLiteral("index.html"));
    page.replace("{{LANG}}", translator.currentLanguage().toHtmlEscaped().toUtf8());
    page.replace("{{TITLE}}", translator.t(QStringLiteral("phone.title")).toHtmlEscaped().toUtf8());
    // The texts go in last, so a placeholder name inside one of them is not replaced.
    page.replace("{{TEXTS}}", texts);
    return PhonePageAsset{"text/html; charset=utf-8", page};
}

} // namespace vellumora::ui
