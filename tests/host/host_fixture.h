#pragma once

#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"

#include <QJsonObject>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace vellumora::testing {

// Sends what the process prints to standard output into a file while it lives, so a test
// can read the host's log lines.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file.open();
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }

    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromUtf8(m_file.readAll());
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

struct CallResult
{
    host::CommandOutcome outcome = host::CommandOutcome::failure(QStringLiteral("no answer within the wait"));
    QString log;

    QString error() const { return outcome.ok() ? QString() : outcome.error(); }
    QJsonObject object() const { return outcome.value().toObject(); }
};

// Invokes a command as the UI layer does and waits for its answer, with what it printed.
inline CallResult callCommand(host::CommandBridge &bridge, const QString &name, const QJsonObject &arguments = {}, int timeoutMs = 60000)
{
    CallResult result;
    StdoutCapture capture;
    std::optional<host::CommandOutcome> outcome;
    bridge.invoke(name, arguments, [&outcome](const host::CommandOutcome &answer) { outcome = answer; });
    (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, timeoutMs);
    result.log = capture.finish();
    if (outcome)
        result.outcome = *outcome;
    return result;
}

} // namespace vellumora::testing
