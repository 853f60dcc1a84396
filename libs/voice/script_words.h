#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vellumora::voice {

// A text cut into the words a recogniser can hear: lower case, apostrophes kept inside a word
// ("don't"), everything else (hyphens, dashes, punctuation) parts words.
QStringList spokenTokens(QStringView text);

// The words a reader speaks from a Markdown script, in order: the text of headings,
// paragraphs, list items, quotations and table cells. Code (blocks and spans), raw HTML,
// footnote markers and footnote definitions are not read aloud and give no words. Empty,
// with `error` set, when the script cannot be parsed.
QStringList scriptWords(QByteArrayView markdownUtf8, QString *error = nullptr);

} // namespace vellumora::voice
