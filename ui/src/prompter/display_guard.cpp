#include "prompter/display_guard.h"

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

DisplayGuard::DisplayGuard(LocalStore &store) : m_store(store)
{
    m_stopped = m_store.getItem(key(kStoppedKey)).value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<QString> mark = m_store.getItem(key(kShowingKey));
    if (!mark)
        return;
    if (!mark->isEmpty() && !m_stopped.contains(*mark)) {
        m_stopped.append(*mark);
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
    m_marked = m_store.setItem(key(kShowingKey), fingerprint(script));
}

void DisplayGuard::clearMark()
{
    if (m_marked && m_store.removeItem(key(kShowingKey)))
        m_marked = false;
}

bool DisplayGuard::stoppedTheProgram(const QString &script) const
{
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
