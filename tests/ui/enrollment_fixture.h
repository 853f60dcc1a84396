#pragma once

#include "core/outcome.h"
#include "fakes/fake_host_api.h"

#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// Runs an asynchronous operation to its end: start gets the callback to pass on.
template<typename Value>
std::optional<Value> awaitValue(const std::function<void(std::function<void(const Value &)>)> &start)
{
    std::optional<Value> got;
    // The callback may run inside start itself; the wait below then ends at once. Otherwise it
    // runs the event loop, for five seconds by default, so that queued answers can arrive.
    start([&got](const Value &value) { got = value; });
    // Left empty when no answer comes: the caller's checks then fail.
    if (!QTest::qWaitFor([&got] { return got.has_value(); }))
        qWarning("no answer in time");
    return got;
}

// Folds a timeout into a failed outcome with the text "no answer", so a caller checks one result
// instead of an optional around an outcome.
template<typename T>
vellumora::ui::Outcome<T> awaitOutcome(const std::function<void(vellumora::ui::Callback<T>)> &start)
{
    const auto got = awaitValue<vellumora::ui::Outcome<T>>(start);
    return got ? *got : vellumora::ui::Outcome<T>::failure(QStringLiteral("no answer"));
}
