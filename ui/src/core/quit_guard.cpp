/*
 * Keeps one hold callback tied to its owner; a late release by a replaced owner leaves the newer
 * hold in place.
 */
#include "core/quit_guard.h"

namespace vellumora::ui {

QuitGuard::QuitGuard(QObject *parent) : QObject(parent) {}

void QuitGuard::setHold(QObject *owner, Hold hold)
{
    m_owner = owner;
    m_hold = std::move(hold);
}

void QuitGuard::releaseHold(const QObject *owner)
{
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    m_hold = {};
}

bool QuitGuard::mayQuit()
{
    return !m_owner || !m_hold || !m_hold();
}

void QuitGuard::quit()
{
    emit quitConfirmed();
}

} // namespace vellumora::ui
