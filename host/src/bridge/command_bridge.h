#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumora::host {

class AsyncRuntime;

// What a command hands back: a JSON value, or one error text meant for the user.
class CommandOutcome
{
public:
    static CommandOutcome success(QJsonValue value = QJsonValue::Null);
    static CommandOutcome failure(QString error);

    bool ok() const { return m_ok; }
    const QJsonValue &value() const { return m_value; }
    const QString &error() const { return m_error; }

private:
    bool m_ok = true;
    QJsonValue m_value;
    QString m_error;
};

struct ArgumentSpec
{
    QString key;
    QJsonValue::Type type;
};

// Where a command's code runs: the GUI thread (one at a time, in arrival order) or the
// host runtime (several at once, answers in completion order).
enum class CommandThread { Main, Runtime };

using CommandHandler = std::function<CommandOutcome(const QJsonObject &arguments)>;
using ResultCallback = std::function<void(const CommandOutcome &outcome)>;
using EventListener = std::function<void(const QJsonValue &payload)>;

// The one boundary between the UI layer and the host: named commands with one JSON object
// of arguments, named events from host to UI. Lives on the GUI thread; every result and
// event is delivered there, never synchronously inside invoke().
class CommandBridge : public QObject
{
    Q_OBJECT
public:
    explicit CommandBridge(std::unique_ptr<AsyncRuntime> runtime, QObject *parent = nullptr);
    ~CommandBridge() override;
    Q_DISABLE_COPY_MOVE(CommandBridge)

    void registerCommand(const QString &name, std::vector<ArgumentSpec> arguments, CommandThread where, CommandHandler handler);
    bool hasCommand(const QString &name) const;

    // Callable from any thread; onResult runs on the bridge's thread.
    void invoke(const QString &name, const QJsonObject &arguments, ResultCallback onResult);

    // Callable from any thread; listeners run on the bridge's thread. Returns the reason
    // when the event cannot be delivered.
    std::optional<QString> emitEvent(const QString &name, const QJsonValue &payload);

    using SubscriptionId = quint64;
    SubscriptionId subscribe(const QString &eventName, EventListener listener);
    void unsubscribe(SubscriptionId id);

private:
    struct Command
    {
        std::vector<ArgumentSpec> arguments;
        CommandThread thread;
        CommandHandler handler;
    };
    struct Subscription
    {
        QString eventName;
        std::shared_ptr<EventListener> listener;
    };

    std::optional<QString> validate(const QString &name, const Command &command, const QJsonObject &arguments) const;
    void deliver(ResultCallback onResult, CommandOutcome outcome);
    void dispatchEvent(const QString &name, const QJsonValue &payload);

    std::unique_ptr<AsyncRuntime> m_runtime;
    QHash<QString, std::shared_ptr<const Command>> m_commands;
    QHash<SubscriptionId, Subscription> m_subscriptions;
    SubscriptionId m_nextSubscription = 0;
    std::atomic_bool m_closing{false};
};

} // namespace vellumora::host
