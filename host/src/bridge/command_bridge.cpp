/*
 * Routes named commands from callers to handlers and events from the host to subscribers. invoke()
 * moves to the bridge's thread, checks the name and arguments, then queues the handler there or
 * posts it to the runtime; outcomes come back through the bridge's event queue. Events take the
 * same queue to dispatchEvent(). The command and subscription tables have no lock, so they must be
 * used on the bridge's thread only, while m_closing is atomic because workers read it.
 */
#include "bridge/command_bridge.h"

#include "bridge/async_runtime.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace vellumora::host {

CommandOutcome CommandOutcome::success(QJsonValue value)
{
    CommandOutcome outcome;
    outcome.m_value = std::move(value);
    return outcome;
}

CommandOutcome CommandOutcome::failure(QString error)
{
    CommandOutcome outcome;
    outcome.m_ok = false;
    outcome.m_value = QJsonValue::Null;
    outcome.m_error = std::move(error);
    return outcome;
}

namespace {
QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}
} // namespace

CommandBridge::CommandBridge(std::unique_ptr<AsyncRuntime> runtime, QObject *parent) : QObject(parent), m_runtime(std::move(runtime)) {}

// Once m_closing is set, emitEvent() refuses events and a worker that finishes its handler drops
// the outcome.
CommandBridge::~CommandBridge()
{
    // Workers may still post results to this object: join them before it goes away.
    m_closing = true;
    m_runtime->stop();
}

void CommandBridge::registerCommand(const QString &name, std::vector<ArgumentSpec> arguments, CommandThread where, CommandHandler handler)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A second registration under the same name replaces the first; calls already under way keep
    // the old command through their shared pointer.
    m_commands.insert(name, std::make_shared<const Command>(Command{std::move(arguments), where, std::move(handler)}));
}

bool CommandBridge::hasCommand(const QString &name) const
{
    return m_commands.contains(name);
}

// Reports the first failing key in the order of the specs and ignores keys that no spec names. A
// null counts as missing. A number sent for a string key 'title' gives "key 'title' must be a
// string, not a number".
std::optional<QString> CommandBridge::validate(const QString &name, const Command &command, const QJsonObject &arguments) const
{
    for (const ArgumentSpec &spec : command.arguments) {
        const auto found = arguments.constFind(spec.key);
        if (found == arguments.constEnd() || found->isNull() || found->isUndefined())
            return QStringLiteral("invalid args for command %1: missing required key '%2'").arg(name, spec.key);
        if (found->type() != spec.type)
            return QStringLiteral("invalid args for command %1: key '%2' must be %3, not %4")
                .arg(name, spec.key, typeName(spec.type), typeName(found->type()));
    }
    return std::nullopt;
}

void CommandBridge::invoke(const QString &name, const QJsonObject &arguments, ResultCallback onResult)
{
    // A call from another thread is queued and starts over here, so m_commands is read on one
    // thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, name, arguments, onResult = std::move(onResult)]() mutable { invoke(name, arguments, std::move(onResult)); },
            Qt::QueuedConnection);
        return;
    }

    const auto found = m_commands.constFind(name);
    if (found == m_commands.constEnd()) {
        deliver(std::move(onResult), CommandOutcome::failure(QStringLiteral("Command %1 not found").arg(name)));
        return;
    }
    std::shared_ptr<const Command> command = *found;
    if (auto error = validate(name, *command, arguments)) {
        deliver(std::move(onResult), CommandOutcome::failure(*error));
        return;
    }

    // Queued even though this is already the right thread, so invoke() returns before the handler
    // starts.
    if (command->thread == CommandThread::Main) {
        QMetaObject::invokeMethod(
            this,
            [this, command, arguments, onResult = std::move(onResult)]() mutable {
                CommandOutcome outcome = command->handler(arguments);
                if (onResult)
                    onResult(outcome);
            },
            Qt::QueuedConnection);
        return;
    }

    // The destructor joins the workers, so this object outlives a running handler. A task the
    // runtime drops after stop() never calls onResult.
    m_runtime->post([this, command, arguments, onResult = std::move(onResult)]() mutable {
        CommandOutcome outcome = command->handler(arguments);
        if (!m_closing)
            deliver(std::move(onResult), std::move(outcome));
    });
}

void CommandBridge::deliver(ResultCallback onResult, CommandOutcome outcome)
{
    if (!onResult)
        return;
    // Queued from the bridge's own thread too, so even an unknown command is reported after
    // invoke() has returned.
    QMetaObject::invokeMethod(
        this, [onResult = std::move(onResult), outcome = std::move(outcome)]() { onResult(outcome); }, Qt::QueuedConnection);
}

std::optional<QString> CommandBridge::emitEvent(const QString &name, const QJsonValue &payload)
{
    if (m_closing)
        return QStringLiteral("the event channel is closed");
    const bool queued = QMetaObject::invokeMethod(
        this, [this, name, payload]() { dispatchEvent(name, payload); }, Qt::QueuedConnection);
    if (!queued)
        return QStringLiteral("the event could not be queued");
    return std::nullopt;
}

CommandBridge::SubscriptionId CommandBridge::subscribe(const QString &eventName, EventListener listener)
{
    // Ids start at 1 and rise, which dispatchEvent() relies on for its order.
    const SubscriptionId id = ++m_nextSubscription;
    m_subscriptions.insert(id, Subscription{eventName, std::make_shared<EventListener>(std::move(listener))});
    return id;
}

void CommandBridge::unsubscribe(SubscriptionId id)
{
    m_subscriptions.remove(id);
}

void CommandBridge::dispatchEvent(const QString &name, const QJsonValue &payload)
{
    // A listener may unsubscribe itself or others while the event is delivered.
    std::vector<std::pair<SubscriptionId, std::shared_ptr<EventListener>>> targets;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        if (it->eventName == name)
            targets.emplace_back(it.key(), it->listener);
    }
    // QHash has no fixed order; sorting by id calls listeners in the order they subscribed.
    std::sort(targets.begin(), targets.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[id, listener] : targets) {
        // Skips a listener that an earlier one has just unsubscribed. The shared pointer in
        // targets keeps a listener alive while it removes itself, and one added during delivery
        // waits for the next event.
        if (m_subscriptions.contains(id))
            (*listener)(payload);
    }
}

} // namespace vellumora::host
