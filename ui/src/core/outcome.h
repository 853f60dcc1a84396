#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vellumora::ui {

// What a caller may act on beyond a failure's text. Unreachable: no server answered at all
// (refused, no such host, no answer in time), so what to say is where it was looked for.
// Explained: the text already says what happened and what to do. Exists: a save found a
// file of that name in its place. Changed: the file was changed elsewhere since it was read.
enum class FailureKind { Other, Unreachable, Explained, Exists, Changed };

// The end of an asynchronous operation: a value, or one error text meant for the user.
template<typename T>
class Outcome
{
public:
    static Outcome success(T value) { return Outcome(std::move(value), {}, FailureKind::Other); }
    static Outcome failure(QString error, FailureKind kind = FailureKind::Other) { return Outcome(std::nullopt, std::move(error), kind); }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const QString &error() const { return m_error; }
    FailureKind kind() const { return m_kind; }

private:
    Outcome(std::optional<T> value, QString error, FailureKind kind) : m_value(std::move(value)), m_error(std::move(error)), m_kind(kind) {}

    std::optional<T> m_value;
    QString m_error;
    FailureKind m_kind;
};

template<>
class Outcome<void>
{
public:
    static Outcome success() { return Outcome(true, {}, FailureKind::Other); }
    static Outcome failure(QString error, FailureKind kind = FailureKind::Other) { return Outcome(false, std::move(error), kind); }

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }
    FailureKind kind() const { return m_kind; }

private:
    Outcome(bool ok, QString error, FailureKind kind) : m_ok(ok), m_error(std::move(error)), m_kind(kind) {}

    bool m_ok;
    QString m_error;
    FailureKind m_kind;
};

// Asynchronous operations of the UI services call this once, on the GUI thread, never
// inside the call that started them.
template<typename T>
using Callback = std::function<void(const Outcome<T> &)>;

// Runs a result known at once on the next turn of the event loop, as a real answer would be;
// dropped if the context goes first.
template<typename F>
void deliverLater(QObject *context, F &&deliver)
{
    QMetaObject::invokeMethod(context, std::forward<F>(deliver), Qt::QueuedConnection);
}

} // namespace vellumora::ui
