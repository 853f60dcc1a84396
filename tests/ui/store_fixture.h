#pragma once

#include "fakes/manual_frame_clock.h"
#include "i18n/translator.h"
#include "json/ordered_json.h"
#include "persistence/local_store.h"
#include "persistence/storage.h"
#include "persistence/storage_backend.h"
#include "stores/prefs_store.h"
#include "stores/style_variables.h"
#include "stores/teleprompter_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Records written with single quotes read better in tables.
inline QByteArray json(const char *singleQuoted)
{
    return QByteArray(singleQuoted).replace('\'', '"');
}

// A UI layer's worth of stores over a temporary data directory.
struct Fixture
{
    explicit Fixture(const QString &language = QStringLiteral("en-US"))
        : local(dir.filePath(QStringLiteral("lang.db")))
    {
        local.setItem(QStringLiteral("vellumora-language"), language);
        translator = std::make_unique<Translator>(local, QString());
        open();
    }

    void open()
    {
        prefs.reset();
        teleprompter.reset();
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        prefs = std::make_unique<PrefsStore>(*storage, *translator, style);
        teleprompter = std::make_unique<TeleprompterStore>(*storage, frames, [this] { return prefs->speedPxPerSec(); });
    }

    void store(const QString &key, const QByteArray &jsonText)
    {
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
        bool done = false;
        prefs->load([&done] { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 5000);
    }

    QTemporaryDir dir;
    LocalStore local;
    std::unique_ptr<Translator> translator;
    StyleVariables style{nullptr};
    ManualFrameClock frames;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<TeleprompterStore> teleprompter;
};
} // namespace

