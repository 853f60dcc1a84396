#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vellumora::ui {

// The part of a file name from its last "." on, unless that "." starts the name.
QString getFileExtension(const QString &name);
// Adds ".md" unless the name already ends in .md, .markdown or .txt (any case).
QString ensureMarkdownExtension(const QString &name);
// Whether a chosen file can be a script: by extension, or by a text MIME type (or none).
bool isAcceptedScriptFile(const QString &name, const QString &mimeType);
// UTF-8 with a leading byte-order mark dropped and invalid sequences as U+FFFD.
QString decodeScriptText(const QByteArray &bytes);

// Why a file's content cannot be a script; importing it would replace the user's script
// with nothing or with garbage.
enum class ScriptRefusal {
    None,
    Empty, // nothing but white space
    NotText, // a NUL byte, or a quarter of its bytes or more outside valid UTF-8
};
ScriptRefusal checkScriptBytes(QByteArrayView bytes);
// The message key that tells the user, or an empty string for None.
QString scriptRefusalMessageKey(ScriptRefusal refusal);

struct FileReadResult
{
    QByteArray bytes;
    QString error; // empty on success
};
// Reads a regular file of at most the largest script's size. Anything else (a folder, a
// device, a pipe, a link that leads nowhere) is refused at once, never read: a device can
// be endless and a pipe can wait forever.
FileReadResult readRegularFile(const QString &path);

struct TextReadResult
{
    QString text;
    QString error; // empty on success
    ScriptRefusal refusal = ScriptRefusal::None; // text is empty when refused
};

// Reads a whole script off the GUI thread, refusing what cannot be one; done runs on
// context's thread. Reads finish in their own order: a later, shorter file may arrive first.
void readTextFileAsync(const QString &path, QObject *context, std::function<void(TextReadResult)> done);
TextReadResult readTextFile(const QString &path);

// Writes UTF-8 without a byte-order mark, atomically: a failed write leaves any existing
// file as it was and no partial file. Returns the error, or nothing.
std::optional<QString> writeTextFileAtomically(const QString &path, const QString &text);
// The same off the GUI thread; done runs on context's thread with the error, or nothing.
void writeTextFileAsync(const QString &path, const QString &text, QObject *context, std::function<void(std::optional<QString> error)> done);

} // namespace vellumora::ui
