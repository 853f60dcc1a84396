/*
 * Reads and writes script files and decides what may count as one. A read goes through
 * readRegularFile(), which refuses on file kind and size, then checkScriptBytes(), which refuses
 * on content, and last decodeScriptText(); the first refusal ends it. The two async functions run
 * the blocking ones on backgroundPool() and deliver through a QFutureWatcher owned by the context
 * object.
 */
#include "files/file_system.h"

#include "markdown/markdown_renderer.h"
#include "core/background_pool.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumora::ui {

QString getFileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count: "a.tar.gz" gives ".gz", while ".notes" and "README" give an
    // empty string.
    return dot > 0 ? name.mid(dot) : QString();
}

QString ensureMarkdownExtension(const QString &name)
{
    const QString extension = getFileExtension(name).toLower();
    if (extension == QLatin1String(".md") || extension == QLatin1String(".markdown") || extension == QLatin1String(".txt"))
        return name;
    // An unknown ending is kept and added to: "talk.v2" becomes "talk.v2.md".
    return name + QStringLiteral(".md");
}

bool isAcceptedScriptFile(const QString &name, const QString &mimeType)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".txt")) || lower.endsWith(QLatin1String(".markdown")))
        return true;
    return mimeType.isEmpty() || mimeType == QLatin1String("text/markdown") || mimeType == QLatin1String("text/plain")
           || mimeType == QLatin1String("text/x-markdown");
}

QString decodeScriptText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
qsizetype validUtf8Length(QByteArrayView bytes)
{
    const auto lead = static_cast<unsigned char>(bytes.front());
    const qsizetype length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would go past U+10FFFF.
    // The size test must come before the loop, which would otherwise read beyond a sequence cut
    // off at the end.
    if (length == 0 || length > bytes.size() || lead == 0xC0 || lead == 0xC1 || lead > 0xF4)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

QString tooLarge()
{
    return QStringLiteral("it is larger than %1 MiB, the largest script that can be shown").arg(kMaxScriptBytes / (1024 * 1024));
}

} // namespace

ScriptRefusal checkScriptBytes(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (bytes.contains('\0'))
        return ScriptRefusal::NotText;
    qsizetype invalid = 0;
    bool blank = true;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = validUtf8Length(bytes.sliced(i));
        if (length == 0) {
            ++invalid;
            // Skips one byte only, so a valid character right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        if (length > 1 || !QChar::isSpace(uchar(bytes[i])))
            blank = false;
        i += length;
    }
    // Two bad bytes in 8 refuse the file (8 >= 8), two in 9 do not (8 < 9); a byte-order mark is
    // not counted. The invalid > 0 test keeps empty input, where 0 >= 0 holds, out of this branch
    // so that it is reported as Empty.
    if (invalid > 0 && invalid * 4 >= bytes.size())
        return ScriptRefusal::NotText;
    // Bad bytes never clear blank, so four spaces and one 0xFF pass the test above (4 < 5) and end
    // as Empty.
    return blank ? ScriptRefusal::Empty : ScriptRefusal::None;
}

QString scriptRefusalMessageKey(ScriptRefusal refusal)
{
    switch (refusal) {
    case ScriptRefusal::None:
        break;
    case ScriptRefusal::Empty:
        return QStringLiteral("errors.services.file.empty");
    case ScriptRefusal::NotText:
        return QStringLiteral("errors.services.file.notText");
    }
    return {};
}

FileReadResult readRegularFile(const QString &path)
{
    // Without O_NONBLOCK, opening a pipe waits for a writer; what is not a regular file is
    // refused before any read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {{}, QString::fromLocal8Bit(std::strerror(errno))};
    struct stat status
    {};
    // fstat() asks the open descriptor, not the path, so the file checked is the one read below
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {{},
                S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                        : QStringLiteral("it is not a regular file (a device, a pipe or a socket)")};
    }
    if (status.st_size > kMaxScriptBytes) {
        ::close(fd);
        return {{}, tooLarge()};
    }
    QFile file;
    // Once this open succeeds, QFile closes the descriptor, so the later returns need no
    // ::close().
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, file.errorString()};
    }
    // A file that grows while it is read is still cut at the limit.
    QByteArray bytes = file.read(kMaxScriptBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString()};
    if (bytes.size() > kMaxScriptBytes)
        return {{}, tooLarge()};
    return {std::move(bytes), {}};
}

TextReadResult readTextFile(const QString &path)
{
    FileReadResult read = readRegularFile(path);
    if (!read.error.isEmpty())
        return {QString(), read.error};
    if (const ScriptRefusal refusal = checkScriptBytes(read.bytes); refusal != ScriptRefusal::None)
        return {QString(), QString(), refusal};
    return {decodeScriptText(read.bytes), QString()};
}

void readTextFileAsync(const QString &path, QObject *context, std::function<void(TextReadResult)> done)
{
    auto *watcher = new QFutureWatcher<TextReadResult>(context);
    // Connected before setFuture() so that a fast read cannot finish unnoticed. If context is
    // deleted first, the watcher goes with it and done never runs.
    QObject::connect(watcher, &QFutureWatcher<TextReadResult>::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [path] { return readTextFile(path); }));
}

std::optional<QString> writeTextFileAtomically(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Copied first, as cancelWriting() puts its own message in place of the cause.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // QSaveFile has written to a temporary file so far; only commit() puts it in the target's
    // place.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void writeTextFileAsync(const QString &path, const QString &text, QObject *context, std::function<void(std::optional<QString> error)> done)
{
    using Outcome = std::optional<QString>;
    auto *watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // path and text are captured by value, as the lambda runs on a pool thread and may outlast
    // this call. Deleting context drops the callback, not a write under way.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [path, text] { return writeTextFileAtomically(path, text); }));
}

} // namespace vellumora::ui
