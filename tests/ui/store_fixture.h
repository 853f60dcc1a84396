#pragma once

#include "fakes/manual_frame_clock.h"
#include "i18n/translator.h"
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "storage/storage_backend.h"
#include "prompter/display_guard.h"
#include "ui/crash_record_fixture.h"
#include "settings/prefs_store.h"
#include "settings/style_variables.h"
#include "prompter/teleprompter_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Records written with single quotes read better in tables.
inline QByteArray json(const char *singleQuoted)
{
    // Turns {'a':1} into {"a":1}; each single quote is replaced, so a record holding an apostrophe
    // can't be written this way.
    return QByteArray(singleQuoted).replace('\'', '"');
}

// A UI layer's worth of stores over a temporary data directory.
struct Fixture
{
    explicit Fixture(const QString &language = QStringLiteral("en-US")) : local(dir.filePath(QStringLiteral("lang.db")))
    {
        local.setItem(QStringLiteral("vellumora-language"), language);
        translator = std::make_unique<Translator>(local, QString());
        open();
    }

    // A new run over the same data directory.
    void open()
    {
        prefs.reset();
        teleprompter.reset();
        guard.reset();
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        guard = std::make_unique<DisplayGuard>(local, crashRecordPath());
        prefs = std::make_unique<PrefsStore>(*storage, *translator, style);
        teleprompter = std::make_unique<TeleprompterStore>(*storage, *guard, frames, [this] { return prefs->speedPxPerSec(); });
    }

    // The run ends in a crash while showing its script: no clean end takes the display mark
    // away before the next run, and the crash is recorded.
    void crashAndRestart()
    {
        const QString markKey = QString::fromLatin1(DisplayGuard::kShowingKey);
        const std::optional<QString> mark = local.getItem(markKey);
        teleprompter.reset();
        guard.reset();
        if (mark) {
            local.setItem(markKey, *mark);
            QVERIFY(leaveCrashRecord(crashRecordPath(), *mark));
        }
        open();
    }

    QString crashRecordPath() const { return dir.filePath(QStringLiteral("crash-record")); }

    std::optional<QString> displayMark() const { return local.getItem(QString::fromLatin1(DisplayGuard::kShowingKey)); }

    void store(const QString &key, const QByteArray &jsonText)
    {
        // Flushed first, so that a write still pending can't land on top of the record put in
        // here.
        storage->flush();
        StorageBackend(dir.path(), nullptr).set(key, jsonText);
    }

    std::optional<QByteArray> stored(const QString &key)
    {
        storage->flush();
        return StorageBackend(dir.path(), nullptr).get(key);
    }

    bool loadPrefs()
    {
        // Runs the event loop until load() reports back, and returns false if five seconds pass
        // without that.
        bool done = false;
        prefs->load([&done] { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 5000);
    }

    // Declaration order matters: the path of local comes from dir, and destruction in reverse
    // removes the stores before what they refer to.
    QTemporaryDir dir;
    LocalStore local;
    std::unique_ptr<Translator> translator;
    StyleVariables style{nullptr};
    ManualFrameClock frames;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<DisplayGuard> guard;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<TeleprompterStore> teleprompter;
};
} // namespace
