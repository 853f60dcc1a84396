#include "files/file_system.h"

#include "services/background_pool.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace vellumora::ui {

QString getFileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

QString ensureMarkdownExtension(const QString &name)
{
    const QString extension = getFileExtension(name).toLower();
    if (extension == QLatin1String(".md") || extension == QLatin1String(".markdown") || extension == QLatin1String(".txt"))
        return name;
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

TextReadResult readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {QString(), file.errorString()};
    return {decodeScriptText(bytes), QString()};
}

void readTextFileAsync(const QString &path, QObject *context, std::function<void(TextReadResult)> done)
{
    auto *watcher = new QFutureWatcher<TextReadResult>(context);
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
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void writeTextFileAsync(const QString &path, const QString &text, QObject *context,
                        std::function<void(std::optional<QString> error)> done)
{
    using Outcome = std::optional<QString>;
    auto *watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [path, text] { return writeTextFileAtomically(path, text); }));
}

} // namespace vellumora::ui
