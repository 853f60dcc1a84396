/*
 * Holds what the enrollment test page shows and runs its actions one at a time. Each action passes
 * begin(), which takes the busy flag, sets a result, and then has readAll() read device,
 * enrollment and connection again before finish() releases the flag. Reading goes on after a
 * failed step, because each step stores its own error and still calls the next. Host answers that
 * arrive after the object is destroyed are dropped.
 */
#include "cloud/backend/desktop_mtls_test_page_state.h"

#include "cloud/backend/desktop_enrollment_service.h"
#include "core/ui_services.h"

namespace vellumora::ui {

DesktopMtlsTestPageState::DesktopMtlsTestPageState(QObject *parent) : QObject(parent) {}

void DesktopMtlsTestPageState::setEnrollment(DesktopEnrollmentService *enrollment)
{
    // Setting the same service again must not signal a change of address.
    if (enrollment == m_enrollment)
        return;
    m_enrollment = enrollment;
    emit backendUrlChanged();
}

QString DesktopMtlsTestPageState::backendUrl() const
{
    return m_enrollment ? m_enrollment->baseUrl() : QString();
}

void DesktopMtlsTestPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void DesktopMtlsTestPageState::setResult(Result result, const QString &error)
{
    // Unlike setBusy(), this signals even when nothing changed, so the same failure twice in a row
    // is announced twice.
    m_result = result;
    m_resultError = error;
    emit resultChanged();
}

bool DesktopMtlsTestPageState::begin()
{
    // Refuses while another action runs or before a service is set. After a true return the caller
    // must reach finish(), or the flag stays set and later actions are refused.
    if (m_busy || !m_enrollment)
        return false;
    setBusy(true);
    return true;
}

void DesktopMtlsTestPageState::checkAgain()
{
    if (!begin())
        return;
    // The result of an earlier action is cleared, since this one only reads.
    setResult(NoResult);
    // The plain this is enough here: readConnection() checks that the object still exists before
    // it calls the closure.
    readAll([this] { finish(); });
}

void DesktopMtlsTestPageState::enroll()
{
    if (!begin())
        return;
    m_enrollment->enrollDevice([self = QPointer(this)](const Outcome<DesktopEnrollmentResult> &outcome) {
        if (!self)
            return;
        // An unreachable backend gets its own result. An answer whose success is false counts as
        // failed, with the host's error or an empty text.
        if (!outcome.ok())
            self->setResult(outcome.kind() == FailureKind::Unreachable ? ActionFoundNothing : ActionFailed, outcome.error());
        else if (!outcome.value().success)
            self->setResult(ActionFailed, outcome.value().error.value_or(QString()));
        else
            self->setResult(outcome.value().alreadyEnrolled ? AlreadyEnrolled : EnrolledNow);
        // Read again after a failure too, so the page shows the state the host reports now. The
        // busy flag stays set until the last reading is in.
        self->readAll([self] { self->finish(); });
    });
}

void DesktopMtlsTestPageState::reEnroll()
{
    if (!begin())
        return;
    m_enrollment->forceReEnroll([self = QPointer(this)](const Outcome<DesktopEnrollmentResult> &outcome) {
        if (!self)
            return;
        // Success needs no test of alreadyEnrolled as in enroll(), because forceReEnroll() has
        // unenrolled the device first.
        if (!outcome.ok() && outcome.kind() == FailureKind::Unreachable)
            self->setResult(ActionFoundNothing, outcome.error());
        else if (!outcome.ok() || !outcome.value().success)
            self->setResult(ActionFailed, outcome.ok() ? outcome.value().error.value_or(QString()) : outcome.error());
        else
            self->setResult(EnrolledNow);
        self->readAll([self] { self->finish(); });
    });
}

void DesktopMtlsTestPageState::unenroll()
{
    if (!begin())
        return;
    m_enrollment->unenrollDevice([self = QPointer(this)](const Outcome<void> &outcome) {
        if (!self)
            return;
        self->setResult(outcome.ok() ? Unenrolled : ActionFailed, outcome.error());
        self->readAll([self] { self->finish(); });
    });
}

void DesktopMtlsTestPageState::finish()
{
    setBusy(false);
    // Only the first completed action reports the page as started, whichever action it is and
    // whether or not it succeeded.
    if (m_started)
        return;
    m_started = true;
    if (UiServices *services = UiServices::of(this))
        services->notifyPageStarted();
}

// One after the other: the host runs them side by side otherwise, and the log reads better.
void DesktopMtlsTestPageState::readAll(std::function<void()> then)
{
    readDevice([self = QPointer(this), then = std::move(then)] {
        if (!self)
            return;
        self->readEnrollment([self, then] {
            if (self)
                self->readConnection(then);
        });
    });
}

void DesktopMtlsTestPageState::readDevice(std::function<void()> then)
{
    m_enrollment->getDeviceInfo([self = QPointer(this), then = std::move(then)](const Outcome<DesktopDeviceInfo> &info) {
        if (!self)
            return;
        // Either the id or the error is filled and the other is emptied, so nothing from an
        // earlier reading remains.
        self->m_deviceId = info.ok() ? info.value().deviceId : QString();
        self->m_deviceError = info.ok() ? QString() : info.error();
        emit self->deviceChanged();
        then();
    });
}

void DesktopMtlsTestPageState::readEnrollment(std::function<void()> then)
{
    m_enrollment->checkEnrollmentStatus([self = QPointer(this), then = std::move(then)](const Outcome<DesktopEnrollmentResult> &status) {
        if (!self)
            return;
        self->m_enrollmentError = status.ok() ? QString() : status.error();
        // A failed query is kept apart from a clear "not enrolled".
        self->m_enrollmentState = !status.ok() ? EnrollmentFailed : status.value().enrolled ? Enrolled : NotEnrolled;
        const QString expiresAt = status.ok() ? status.value().certificateExpiresAt.value_or(QString()) : QString();
        const std::optional<QDateTime> expiry = DesktopEnrollmentService::parseExpiry(expiresAt);
        self->m_expiryReadable = expiry.has_value();
        // A readable expiry is shown in UTC, as parseExpiry() returns it. Anything else is shown
        // as received, with m_expiryReadable false; that includes the empty text when there is no
        // expiry.
        self->m_certificateExpiry = expiry ? expiry->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : expiresAt;
        // daysTo() counts midnights, not full 24 hours: from 23:00 to 01:00 the next day is 1. A
        // past date gives a negative number. An unreadable expiry gives 0, just as one later today
        // does, and m_expiryReadable tells them apart.
        self->m_daysLeft = expiry ? int(QDateTime::currentDateTimeUtc().daysTo(*expiry)) : 0;
        emit self->enrollmentChanged();
        then();
    });
}

void DesktopMtlsTestPageState::readConnection(std::function<void()> then)
{
    m_enrollment->checkBackendConnection([self = QPointer(this), then = std::move(then)](const Outcome<BackendConnectionCheck> &check) {
        if (!self)
            return;
        // Two cases look alike: the host tried and did not reach the backend, which is
        // Unreachable, or the pin request already found nothing there, which is NothingAnswers.
        if (check.ok()) {
            self->m_connectionState = check.value().reachable ? Reachable : Unreachable;
            self->m_httpStatus = check.value().status;
            self->m_pinMatched = check.value().pinMatched;
            self->m_connectionError = check.value().error.value_or(QString());
        } else {
            self->m_connectionState = check.kind() == FailureKind::Unreachable ? NothingAnswers : CheckFailed;
            // Status and pin match are reset, or the values of an earlier check would stand beside
            // the new error.
            self->m_httpStatus = 0;
            self->m_pinMatched = false;
            self->m_connectionError = check.error();
        }
        emit self->connectionChanged();
        then();
    });
}

} // namespace vellumora::ui
