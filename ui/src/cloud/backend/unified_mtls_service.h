#pragma once

#include "core/outcome.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vellumora::ui {

class DesktopEnrollmentService;

struct MTLSEnrollmentStatus
{
    QString platform;
    bool enrolled = false;
    std::optional<QString> deviceId;
    std::optional<QString> deviceModel;
    std::optional<QString> osVersion;
    std::optional<bool> hasHSM;
    std::optional<QString> hsmType;
};

struct MTLSEnrollmentResult
{
    bool success = false;
    bool enrolled = false;
    QString platform;
    std::optional<QString> deviceId;
    std::optional<int> certificateSize;
    std::optional<bool> alreadyEnrolled;
    std::optional<QString> error;
};

// One way to the device's mutual-TLS identity whatever the platform: the host's enrollment
// on the desktop; on the web there is none and every operation says so.
class UnifiedMTLSService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString platform READ getPlatform CONSTANT FINAL)
public:
    // desktop: the host's enrollment, or null without a host (the web).
    explicit UnifiedMTLSService(DesktopEnrollmentService *desktop, QObject *parent = nullptr);

    QString getPlatform() const;
    bool supportsHSM() const;
    bool supportsMTLS() const;

    void checkEnrollmentStatus(Callback<MTLSEnrollmentStatus> done);
    void ensureEnrolled(Callback<MTLSEnrollmentResult> done);
    void forceReEnroll(Callback<MTLSEnrollmentResult> done);
    void deleteAllCredentials(Callback<void> done);
    void getDeviceInfo(Callback<MTLSEnrollmentStatus> done);
    void getHSMType(Callback<QString> done);

private:
    DesktopEnrollmentService *m_desktop;
};

} // namespace vellumora::ui
