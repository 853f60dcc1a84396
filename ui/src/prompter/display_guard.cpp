/*
 * Tells which script was being shown when the program crashed, by comparing a mark in the local
 * store with the crash record when the guard is constructed. A match joins a stored list of
 * fingerprints, which stoppedTheProgram() consults and forgive() and forgetAll() shorten.
 * markShowing() and clearMark() bracket a display and keep the store and the crash recorder in
 * step.
 */
#include "prompter/display_guard.h"

#include "prompter/crash_record.h"
#include "storage/local_store.h"

#include <QCryptographicHash>

#include <optional>

namespace vellumora::ui {
namespace {
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

DisplayGuard::DisplayGuard(LocalStore &store, QString crashRecordPath) : m_store(store), m_crashRecordPath(std::move(crashRecordPath))
{
    m_stopped = m_store.getItem(key(kStoppedKey)).value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The last run's record is taken before arm() prepares the same path for this run.
    const std::optional<QString> crashed = crash_record::take(m_crashRecordPath);
    crash_record::arm(m_crashRecordPath);
    const std::optional<QString> mark = m_store.getItem(key(kShowingKey));
    if (!mark)
        return;
    // A fingerprint already listed is not added again, so it keeps its place in the order of age.
    if (!mark->isEmpty() && mark == crashed && !m_stopped.contains(*mark)) {
        m_stopped.append(*mark);
        // With eight remembered, a ninth pushes out the oldest.
        while (m_stopped.size() > kRememberedScripts)
            m_stopped.removeFirst();
        storeStopped();
    }
    m_store.removeItem(key(kShowingKey));
}

DisplayGuard::~DisplayGuard()
{
    clearMark();
}

QString DisplayGuard::fingerprint(const QString &script)
{
    return QString::fromLatin1(QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void DisplayGuard::markShowing(const QString &script)
{
    const QString showing = fingerprint(script);
    crash_record::setShowing(showing);
    m_marked = m_store.setItem(key(kShowingKey), showing);
}

void DisplayGuard::clearMark()
{
    crash_record::setShowing(QString());
    // If the removal fails, m_marked stays true and a later call, at the latest the destructor's,
    // tries again.
    if (m_marked && m_store.removeItem(key(kShowingKey)))
        m_marked = false;
}

bool DisplayGuard::stoppedTheProgram(const QString &script) const
{
    // The empty check comes first because a fingerprint means hashing the whole script.
    return !m_stopped.isEmpty() && m_stopped.contains(fingerprint(script));
}

void DisplayGuard::forgive(const QString &script)
{
    if (m_stopped.removeAll(fingerprint(script)) > 0)
        storeStopped();
}

void DisplayGuard::forgetAll()
{
    clearMark();
    m_stopped.clear();
    m_store.removeItem(key(kStoppedKey));
}

void DisplayGuard::storeStopped()
{
    if (m_stopped.isEmpty())
        m_store.removeItem(key(kStoppedKey));
    else
        m_store.setItem(key(kStoppedKey), m_stopped.join(QLatin1Char(' ')));
}

} // namespace vellumora::ui
