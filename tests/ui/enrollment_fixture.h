#pragma once

#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "core/outcome.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// The host's enrollment commands as scripted fakes on a real bridge: each records that it was
// called, with what, and answers what the test set (success by default).
struct FakeEnrollmentHost
{
    using CommandOutcome = vellumora::host::CommandOutcome;

    static QJsonObject status(bool enrolled, const QJsonValue &expiresAt = QJsonValue::Null)
    {
        return {{"success", true}, {"enrolled", enrolled}, {"device_id", kDeviceId}, {"already_enrolled", false},
                {"certificate_expires_at", expiresAt}, {"error", QJsonValue::Null}};
    }

    static constexpr auto kDeviceId = "3f6d2c1e-8b7a-4d5e-9f01-23456789abcd";

    vellumora::host::CommandBridge bridge{std::make_unique<vellumora::host::AsyncRuntime>(1)};
    QStringList calls;
    QHash<QString, QJsonObject> arguments;
    QHash<QString, CommandOutcome> answers{
        {"get_desktop_device_info",
         CommandOutcome::success(QJsonObject{{"device_id", kDeviceId}, {"platform", "desktop"}, {"device_model", "Desktop"},
                                             {"os_version", "unknown"}, {"has_certificate", false}})},
        {"check_enrollment_status", CommandOutcome::success(status(false))},
        {"enroll_desktop_device", CommandOutcome::success(status(true, "2031-01-01T00:00:00Z"))},
        {"unenroll_desktop_device", CommandOutcome::success()},
        {"check_backend_connection",
         CommandOutcome::success(QJsonObject{{"reachable", true}, {"status", 200}, {"pinMatched", true}, {"error", QJsonValue::Null}})},
    };

    FakeEnrollmentHost()
    {
        using vellumora::host::ArgumentSpec;
        const std::vector<ArgumentSpec> toBackend{{"backendUrl", QJsonValue::String}, {"certificatePins", QJsonValue::Array}};
        for (const QString name : {"get_desktop_device_info", "check_enrollment_status", "unenroll_desktop_device"})
            add(name, {});
        add("enroll_desktop_device", toBackend);
        add("check_backend_connection", toBackend);
    }

    QStringList pinsSentTo(const QString &command) const
    {
        QStringList pins;
        for (const QJsonValue &pin : arguments.value(command).value("certificatePins").toArray())
            pins.append(pin.toString());
        return pins;
    }

private:
    void add(const QString &name, std::vector<vellumora::host::ArgumentSpec> expectedArguments)
    {
        bridge.registerCommand(name, std::move(expectedArguments), vellumora::host::CommandThread::Main, [this, name](const QJsonObject &args) {
            calls.append(name);
            arguments.insert(name, args);
            return answers.value(name);
        });
    }
};

// Runs an asynchronous operation to its end: start gets the callback to pass on.
template<typename Value>
std::optional<Value> awaitValue(const std::function<void(std::function<void(const Value &)>)> &start)
{
    std::optional<Value> got;
    start([&got](const Value &value) { got = value; });
    // Left empty when no answer comes: the caller's checks then fail.
    if (!QTest::qWaitFor([&got] { return got.has_value(); }))
        qWarning("no answer in time");
    return got;
}

template<typename T>
vellumora::ui::Outcome<T> awaitOutcome(const std::function<void(vellumora::ui::Callback<T>)> &start)
{
    const auto got = awaitValue<vellumora::ui::Outcome<T>>(start);
    return got ? *got : vellumora::ui::Outcome<T>::failure(QStringLiteral("no answer"));
}
