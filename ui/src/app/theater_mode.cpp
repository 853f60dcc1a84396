#include "app/theater_mode.h"

#include "core/ui_services.h"
#include "bridge/command_bridge.h"
#include "core/scheduler.h"

#include <QDebug>

namespace vellumora::ui {

TheaterMode::TheaterMode(QObject *parent) : QObject(parent) {}

TheaterMode::TheaterMode(host::CommandBridge &bridge, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_bridge(&bridge), m_scheduler(&scheduler)
{
    begin();
}

TheaterMode::~TheaterMode()
{
    *m_alive = false;
    if (m_pollTask && m_scheduler)
        m_scheduler->cancel(m_pollTask);
}

void TheaterMode::componentComplete()
{
    if (m_bridge)
        return;
    UiServices *root = UiServices::of(this);
    m_bridge = &root->bridge();
    auto scheduler = std::make_unique<QtScheduler>();
    m_scheduler = scheduler.get();
    m_ownScheduler = std::move(scheduler);
    begin();
}

void TheaterMode::begin()
{
    updateTheaterStatus();
    schedulePoll();
}

void TheaterMode::schedulePoll()
{
    m_pollTask = m_scheduler->schedule(kPollMs, [this] {
        m_pollTask = 0;
        updateTheaterStatus();
        schedulePoll();
    });
}

void TheaterMode::updateTheaterStatus()
{
    m_bridge->invoke(QStringLiteral("is_theater_mode"), {}, [this, alive = m_alive](const host::CommandOutcome &outcome) {
        if (!*alive)
            return;
        if (!outcome.ok()) {
            qWarning().noquote() << "[useTheaterMode] Error checking theater mode:" << outcome.error();
            m_error = outcome.error();
            emit changed();
            return;
        }
        const bool fullScreen = outcome.value().toBool();
        if (fullScreen != m_isTheaterMode) {
            m_isTheaterMode = fullScreen;
            emit changed();
        }
    });
}

void TheaterMode::toggleTheaterMode()
{
    m_isLoading = true;
    m_error.clear();
    emit changed();
    m_bridge->invoke(QStringLiteral("toggle_theater_mode"), {}, [this, alive = m_alive](const host::CommandOutcome &outcome) {
        if (!*alive)
            return;
        if (outcome.ok()) {
            m_isTheaterMode = outcome.value().toBool();
        } else {
            qWarning().noquote() << "[useTheaterMode] Error toggling theater mode:" << outcome.error();
            m_error = outcome.error();
        }
        m_isLoading = false;
        emit changed();
    });
}

} // namespace vellumora::ui
