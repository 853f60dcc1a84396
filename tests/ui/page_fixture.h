/*
 * Builds the page's object graph in dependency order over a temporary directory, with hand-driven
 * frame clocks and scheduler. The constructor seeds the language and script, creates the stores,
 * navigates the router and builds the page state last; start() then sets it running. The stores
 * share one data directory, which stored() reads back after a flush.
 */
#pragma once

#include "core/router.h"
#include "prompter/teleprompter_page_state.h"
#include "fakes/fake_gamepad_source.h"
#include "fakes/manual_frame_clock.h"
#include "fakes/manual_scheduler.h"
#include "gamepad/gamepad_manager.h"
#include "input/hotkey_manager.h"
#include "i18n/translator.h"
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "storage/storage_backend.h"
#include "prompter/display_guard.h"
#include "prompter/reading_pace.h"
#include "files/file_store.h"
#include "settings/prefs_store.h"
#include "settings/style_variables.h"
#include "prompter/teleprompter_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

// The teleprompter page with its stores over a temporary data directory; its keys and
// gamepads are listened to once it has started.
struct PageFixture
{
    explicit PageFixture(const QString &address = QStringLiteral("/"), const QByteArray &savedScript = {})
          : local(dir.filePath(QStringLiteral("lang.db"))), router(Router::routeTable())
    {
        local.setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        // Written through a backend of its own before Storage exists, so the page finds the script
        // as left by an earlier run.
        if (!savedScript.isEmpty())
            StorageBackend(dir.path(), nullptr).set(QStringLiteral("vellumora:content"), savedScript);
        translator = std::make_unique<Translator>(local, QString());
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        prefs = std::make_unique<PrefsStore>(*storage, *translator, style);
        // The lambda looks pace up when called, not now, which lets the store be built before the
        // ReadingPace that itself needs the store.
        teleprompter = std::make_unique<TeleprompterStore>(*storage, guard, frames, [this] { return pace->pixelsPerSecond(); });
        pace = std::make_unique<ReadingPace>(*teleprompter, *prefs);
        teleprompter->setViewportHeight(600);
        teleprompter->setContentHeight(5000);
        router.navigate(address);
        state = std::make_unique<TeleprompterPageState>(*teleprompter, *prefs, router, scheduler, *translator, hotkeys, gamepads, files);
    }

    // False when the page has not started within five seconds, so callers should check it.
    bool start()
    {
        state->start();
        return QTest::qWaitFor([this] { return state->started(); }, 5000);
    }

    std::optional<QByteArray> stored(const QString &key)
    {
        storage->flush();
        return StorageBackend(dir.path(), nullptr).get(key);
    }

    // Members die in reverse order: the page state first, the directory last, after everything
    // that works in it.
    QTemporaryDir dir;
    LocalStore local;
    DisplayGuard guard{local, dir.filePath(QStringLiteral("crash-record"))};
    Router router;
    std::unique_ptr<Translator> translator;
    StyleVariables style{nullptr};
    ManualFrameClock frames;
    ManualScheduler scheduler;
    HotkeyManager hotkeys{nullptr};
    FakeSource pads;
    ManualFrameClock padFrames;
    GamepadManager gamepads{[this] { return std::make_unique<GamepadPoller>(pads, padFrames); }};
    FileStore files{nullptr};
    std::unique_ptr<Storage> storage;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<TeleprompterStore> teleprompter;
    std::unique_ptr<ReadingPace> pace;
    std::unique_ptr<TeleprompterPageState> state;
};
