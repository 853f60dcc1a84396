/*
 * Offers enrollment in one form on the desktop and the web. A null m_desktop selects the web,
 * where fixed answers go out through deliverLater(); otherwise calls are forwarded to the desktop
 * service and its results mapped to the shared types. checkEnrollmentStatus() chains two desktop
 * calls, and getDeviceInfo() and getHSMType() are built on it. The desktop service is not owned
 * and must stay valid as long as this object uses it.
 */
#include "cloud/backend/unified_mtls_service.h"
#include "core/log_categories.h"

#include "cloud/backend/desktop_enrollment_service.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {
namespace {
const QString kDesktop = QStringLiteral("desktop");
const QString kWeb = QStringLiteral("web");

// alreadyEnrolled and certificateSize stay unset here; mappedOutcome() fills in the former when
// asked.
MTLSEnrollmentResult mapped(const DesktopEnrollmentResult &result)
{
    MTLSEnrollmentResult mapped;
    mapped.success = result.success;
    mapped.enrolled = result.enrolled;
    mapped.platform = kDesktop;
    mapped.deviceId = result.deviceId;
    mapped.error = result.error;
    return mapped;
}

// A failure keeps its kind as well as its text. Without withAlreadyEnrolled the field stays unset,
// not false, so a forced enrollment makes no statement about an earlier one.
Outcome<MTLSEnrollmentResult> mappedOutcome(const Outcome<DesktopEnrollmentResult> &outcome, bool withAlreadyEnrolled)
{
    if (!outcome.ok())
        return Outcome<MTLSEnrollmentResult>::failure(outcome.error(), outcome.kind());
    MTLSEnrollmentResult result = mapped(outcome.value());
    if (withAlreadyEnrolled)
        result.alreadyEnrolled = outcome.value().alreadyEnrolled;
    return Outcome<MTLSEnrollmentResult>::success(result);
}
} // namespace

UnifiedMTLSService::UnifiedMTLSService(DesktopEnrollmentService *desktop, QObject *parent) : QObject(parent), m_desktop(desktop)
{
    qCInfo(lcBackend).noquote() << "🔐 [Unified mTLS] Initialized for platform: " + getPlatform();
}

// m_desktop is set only in the constructor, so the answer holds for the object's lifetime, as the
// CONSTANT property requires.
QString UnifiedMTLSService::getPlatform() const
{
    return m_desktop ? kDesktop : kWeb;
}

bool UnifiedMTLSService::supportsHSM() const
{
    const QString platform = getPlatform();
    return platform == QLatin1String("android") || platform == QLatin1String("ios");
}

bool UnifiedMTLSService::supportsMTLS() const
{
    return getPlatform() != kWeb;
}

// Takes the enrollment first and the device details second; a failure of either ends the chain and
// fails the whole. On the web, enrolled stays false and the device fields stay unset.
void UnifiedMTLSService::checkEnrollmentStatus(Callback<MTLSEnrollmentStatus> done)
{
    if (!m_desktop) {
        MTLSEnrollmentStatus web;
        web.platform = kWeb;
        web.hasHSM = false;
        web.hsmType = QStringLiteral("None");
        deliverLater(this, [done = std::move(done), web] { done(Outcome<MTLSEnrollmentStatus>::success(web)); });
        return;
    }
    m_desktop->checkEnrollmentStatus([self = QPointer(this), done = std::move(done)](const Outcome<DesktopEnrollmentResult> &status) {
        // If the service is gone by now, done is not called at all.
        if (!self || !self->m_desktop)
            return;
        if (!status.ok()) {
            done(Outcome<MTLSEnrollmentStatus>::failure(status.error()));
            return;
        }
        // This lambda captures the status and done but not the service, so it touches no member
        // when the second answer arrives.
        self->m_desktop->getDeviceInfo([done, status = status.value()](const Outcome<DesktopDeviceInfo> &info) {
            if (!info.ok()) {
                done(Outcome<MTLSEnrollmentStatus>::failure(info.error()));
                return;
            }
            // Only a host platform of "macos" gives hasHSM with "macOS Keychain"; "windows", for
            // example, gives false and "None".
            const bool keychain = info.value().platform == QLatin1String("macos");
            MTLSEnrollmentStatus result;
            result.platform = kDesktop;
            result.enrolled = status.enrolled;
            result.deviceId = status.deviceId;
            result.deviceModel = info.value().deviceModel;
            result.osVersion = info.value().osVersion;
            result.hasHSM = keychain;
            result.hsmType = keychain ? QStringLiteral("macOS Keychain") : QStringLiteral("None");
            done(Outcome<MTLSEnrollmentStatus>::success(result));
        });
    });
}

void UnifiedMTLSService::ensureEnrolled(Callback<MTLSEnrollmentResult> done)
{
    if (!m_desktop) {
        MTLSEnrollmentResult web;
        // Having nothing to enroll counts as success, while enrolled stays false: success alone
        // does not mean that a certificate exists.
        web.success = true;
        web.platform = kWeb;
        deliverLater(this, [done = std::move(done), web] { done(Outcome<MTLSEnrollmentResult>::success(web)); });
        return;
    }
    m_desktop->ensureEnrolled(
        [done = std::move(done)](const Outcome<DesktopEnrollmentResult> &result) { done(mappedOutcome(result, true)); });
}

void UnifiedMTLSService::forceReEnroll(Callback<MTLSEnrollmentResult> done)
{
    // The web refusal is a successful Outcome whose value has success false and an error text.
    // Callers must check the value as well as ok().
    if (!m_desktop) {
        MTLSEnrollmentResult web;
        web.platform = kWeb;
        web.error = QStringLiteral("Web platform does not support mTLS");
        deliverLater(this, [done = std::move(done), web] { done(Outcome<MTLSEnrollmentResult>::success(web)); });
        return;
    }
    m_desktop->forceReEnroll(
        [done = std::move(done)](const Outcome<DesktopEnrollmentResult> &result) { done(mappedOutcome(result, false)); });
}

void UnifiedMTLSService::deleteAllCredentials(Callback<void> done)
{
    // The web has no credentials, so deleting them succeeds at once without any work.
    if (!m_desktop) {
        deliverLater(this, [done = std::move(done)] { done(Outcome<void>::success()); });
        return;
    }
    m_desktop->unenrollDevice(std::move(done));
}

void UnifiedMTLSService::getDeviceInfo(Callback<MTLSEnrollmentStatus> done)
{
    checkEnrollmentStatus(std::move(done));
}

// A failed check is not passed on: the caller gets a successful "None", the same answer as for a
// device without a key store.
void UnifiedMTLSService::getHSMType(Callback<QString> done)
{
    checkEnrollmentStatus([done = std::move(done)](const Outcome<MTLSEnrollmentStatus> &status) {
        done(Outcome<QString>::success(status.ok() ? status.value().hsmType.value_or(QStringLiteral("None")) : QStringLiteral("None")));
    });
}

} // namespace vellumora::ui
