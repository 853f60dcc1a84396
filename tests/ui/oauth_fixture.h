#pragma once

#include "core/router.h"
#include "config/backend_settings.h"
#include "fakes/manual_scheduler.h"
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "cloud/backend/backend_network.h"
#include "host_api/host_bridge_service.h"
#include "cloud/backend/mtls_http_adapter.h"
#include "core/notification.h"
#include "ui/enrollment_fixture.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The host's sign-in commands as scripted fakes on a real bridge: each records its calls
// and arguments and answers what the test set (success with a plausible value by default).
struct FakeOAuthHost
{
    using CommandOutcome = vellumora::host::CommandOutcome;

    static constexpr auto kAuthorizationUrl = "https://www.dropbox.com/oauth2/authorize?client_id=app&state=signed-state";
    static constexpr auto kState = "signed-state";

    vellumora::host::CommandBridge bridge{std::make_unique<vellumora::host::AsyncRuntime>(1)};
    QStringList calls;
    QHash<QString, QJsonObject> arguments;
    QHash<QString, CommandOutcome> answers{
        {"is_theater_mode", CommandOutcome::success(false)},
        {"open_url", CommandOutcome::success()},
        {"start_oauth_callback_server", CommandOutcome::success()},
        {"backend_oauth_authorize",
         CommandOutcome::success(QJsonObject{{"authorization_url", kAuthorizationUrl}, {"state", kState}})},
        {"backend_oauth_token_exchange",
         CommandOutcome::success(QJsonObject{{"access_token", "access-1"}, {"refresh_token", "refresh-1"},
                                             {"expires_in", 14400}, {"token_type", "bearer"}})},
        {"backend_oauth_refresh",
         CommandOutcome::success(QJsonObject{{"access_token", "access-2"}, {"expires_in", 14400}, {"token_type", "bearer"}})},
    };

    FakeOAuthHost()
    {
        using vellumora::host::ArgumentSpec;
        constexpr auto text = QJsonValue::String;
        add("is_theater_mode", {});
        add("open_url", {{"url", text}});
        add("start_oauth_callback_server", {});
        add("backend_oauth_authorize", {{"provider", text}, {"codeVerifier", text}, {"redirectUri", text}});
        add("backend_oauth_token_exchange", {{"provider", text}, {"code", text}, {"codeVerifier", text}, {"state", text}});
        add("backend_oauth_refresh", {{"provider", text}, {"refreshToken", text}});
    }

    void add(const QString &name, std::vector<vellumora::host::ArgumentSpec> spec)
    {
        bridge.registerCommand(name, std::move(spec), vellumora::host::CommandThread::Main, [this, name](const QJsonObject &args) {
            calls.append(name);
            arguments.insert(name, args);
            return answers.value(name, CommandOutcome::success());
        });
    }
};

// What the sign-in services need, over a temporary data directory, in English.
struct OAuthRig
{
    QTemporaryDir dir;
    FakeOAuthHost host;
    ManualScheduler scheduler;
    vellumora::ui::LocalStore local{dir.filePath(QStringLiteral("local.db"))};
    vellumora::ui::Translator translator{local, QStringLiteral("en-US")};
    vellumora::ui::Notification notification{scheduler};
    vellumora::ui::Router router{vellumora::ui::Router::routeTable()};
    vellumora::ui::BackendSettings settings;
    vellumora::ui::BackendNetwork network{settings};
    vellumora::ui::MTLSHttpAdapter http{network, QStringLiteral("https://backend.invalid")};
    vellumora::ui::HostBridgeService hostBridge{host.bridge, notification, scheduler};

    QString stored(const char *key) const { return local.getItem(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>")); }
    QString shownNotification() const { return notification.current() ? notification.current()->message : QString(); }
};
