/*
 * Keeps a full-screen flag in step with the host's window by asking it repeatedly, and toggles the
 * window on request. Polls and leaveTheaterMode share askWindow, which updates the flag before
 * handing the answer on. Host replies may arrive late, so they check a shared alive flag before
 * touching the object.
 */
#include "app/theater_mode.h"
#include "core/log_categories.h"

#include "core/ui_services.h"
#include "host_api/host_api.h"
#include "core/scheduler.h"

#include <QDebug>

namespace vellumora::ui {

TheaterMode::TheaterMode(QObject *parent) : QObject(parent) {}

TheaterMode::TheaterMode(HostApi &host, Scheduler &scheduler, QObject *parent) : QObject(parent), m_host(&host), m_scheduler(&scheduler)
{
    begin();
}

// Pending host replies hold their own copy of m_alive and so can still read it after this object
// is gone. The poll task captures this directly and must be cancelled; 0 means none is pending.
TheaterMode::~TheaterMode()
{
    *m_alive = false;
    if (m_pollTask && m_scheduler)
        m_scheduler->cancel(m_pollTask);
}

void TheaterMode::componentComplete()
{
    // An object built with a host in C++ is already polling; a second begin() would start a second
    // chain of polls.
    if (m_host)
        return;
    UiServices *root = UiServices::of(this);
    m_host = &root->hostApi();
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
    // One task schedules the next. The id is cleared first because that task has already fired.
    m_pollTask = m_scheduler->schedule(kPollMs, [this] {
        m_pollTask = 0;
        updateTheaterStatus();
        schedulePoll();
    });
}

void TheaterMode::updateTheaterStatus()
{
    askWindow([](bool) {});
}

void TheaterMode::askWindow(std::function<void(bool fullScreen)> then)
{
    m_host->isTheaterMode([this, alive = m_alive, then = std::move(then)](const Outcome<bool> &outcome) {
        if (!*alive)
            return;
        if (!outcome.ok()) {
            qCWarning(lcApp).noquote() << "[useTheaterMode] Error checking theater mode:" << outcome.error();
            m_error = outcome.error();
            emit changed();
            // On failure the continuation is not called, so leaveTheaterMode does not toggle on a
            // guess.
            return;
        }
        const bool fullScreen = outcome.value();
        if (fullScreen != m_isTheaterMode) {
            m_isTheaterMode = fullScreen;
            emit changed();
        }
        then(fullScreen);
    });
}

void TheaterMode::toggleTheaterMode()
{
    m_isLoading = true;
    m_error.clear();
    emit changed();
    m_host->toggleTheaterMode([this, alive = m_alive](const Outcome<bool> &outcome) {
        if (!*alive)
            return;
        if (outcome.ok()) {
            m_isTheaterMode = outcome.value();
        } else {
            qCWarning(lcApp).noquote() << "[useTheaterMode] Error toggling theater mode:" << outcome.error();
            m_error = outcome.error();
        }
        m_isLoading = false;
        emit changed();
    });
}

void TheaterMode::leaveTheaterMode()
{
    askWindow([this](bool fullScreen) {
        if (fullScreen)
            toggleTheaterMode();
    });
}

} // namespace vellumora::ui
