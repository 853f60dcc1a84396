#pragma once

#include "cloud/backend/desktop_enrollment_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vellumora::ui {

// What the mutual-TLS diagnostic page shows: the device, its enrollment, and whether the
// backend answers over the pinned client. One command at a time; the page disables its
// buttons while busy.
class DesktopMtlsTestPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vellumora::ui::DesktopEnrollmentService *enrollment READ enrollment WRITE setEnrollment NOTIFY backendUrlChanged REQUIRED FINAL)
    Q_PROPERTY(QString backendUrl READ backendUrl NOTIFY backendUrlChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    // Empty until known; deviceError says why it is not.
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceChanged FINAL)
    Q_PROPERTY(QString deviceError READ deviceError NOTIFY deviceChanged FINAL)
    // Failed: see enrollmentError.
    Q_PROPERTY(EnrollmentState enrollmentState READ enrollmentState NOTIFY enrollmentChanged FINAL)
    Q_PROPERTY(QString enrollmentError READ enrollmentError NOTIFY enrollmentChanged FINAL)
    // The expiry in UTC, "yyyy-MM-dd HH:mm", or the host's text when it cannot be read.
    Q_PROPERTY(QString certificateExpiry READ certificateExpiry NOTIFY enrollmentChanged FINAL)
    // Whole days left, negative when expired; only meaningful with a readable expiry.
    Q_PROPERTY(int daysLeft READ daysLeft NOTIFY enrollmentChanged FINAL)
    Q_PROPERTY(bool expiryReadable READ expiryReadable NOTIFY enrollmentChanged FINAL)
    Q_PROPERTY(ConnectionState connectionState READ connectionState NOTIFY connectionChanged FINAL)
    Q_PROPERTY(int httpStatus READ httpStatus NOTIFY connectionChanged FINAL)
    Q_PROPERTY(bool pinMatched READ pinMatched NOTIFY connectionChanged FINAL)
    Q_PROPERTY(QString connectionError READ connectionError NOTIFY connectionChanged FINAL)
    // The outcome of the last button.
    Q_PROPERTY(Result result READ result NOTIFY resultChanged FINAL)
    Q_PROPERTY(QString resultError READ resultError NOTIFY resultChanged FINAL)
public:
    // QML reads the values by name alone, so each is unique across the three.
    enum EnrollmentState { EnrollmentUnknown, Enrolled, NotEnrolled, EnrollmentFailed };
    Q_ENUM(EnrollmentState)
    // CheckFailed: the check itself could not run. NothingAnswers: not even the pins could be
    // asked for, since nothing listens at the address; connectionError holds the reason.
    enum ConnectionState { ConnectionUnknown, Reachable, Unreachable, CheckFailed, NothingAnswers };
    Q_ENUM(ConnectionState)
    // ActionFoundNothing: the enrollment found nothing answering at the address.
    enum Result { NoResult, EnrolledNow, AlreadyEnrolled, Unenrolled, ActionFailed, ActionFoundNothing };
    Q_ENUM(Result)

    explicit DesktopMtlsTestPageState(QObject *parent = nullptr);

    DesktopEnrollmentService *enrollment() const { return m_enrollment; }
    void setEnrollment(DesktopEnrollmentService *enrollment);
    QString backendUrl() const;
    bool busy() const { return m_busy; }
    const QString &deviceId() const { return m_deviceId; }
    const QString &deviceError() const { return m_deviceError; }
    EnrollmentState enrollmentState() const { return m_enrollmentState; }
    const QString &enrollmentError() const { return m_enrollmentError; }
    const QString &certificateExpiry() const { return m_certificateExpiry; }
    int daysLeft() const { return m_daysLeft; }
    bool expiryReadable() const { return m_expiryReadable; }
    ConnectionState connectionState() const { return m_connectionState; }
    int httpStatus() const { return m_httpStatus; }
    bool pinMatched() const { return m_pinMatched; }
    const QString &connectionError() const { return m_connectionError; }
    Result result() const { return m_result; }
    const QString &resultError() const { return m_resultError; }

    // Reads everything afresh; the first time it ends, the page counts as started.
    Q_INVOKABLE void checkAgain();
    Q_INVOKABLE void enroll();
    Q_INVOKABLE void reEnroll();
    Q_INVOKABLE void unenroll();

signals:
    void backendUrlChanged();
    void busyChanged();
    void deviceChanged();
    void enrollmentChanged();
    void connectionChanged();
    void resultChanged();

private:
    bool begin();
    void setBusy(bool busy);
    void setResult(Result result, const QString &error = {});
    void readAll(std::function<void()> then);
    void readDevice(std::function<void()> then);
    void readEnrollment(std::function<void()> then);
    void readConnection(std::function<void()> then);
    void finish();

    QPointer<DesktopEnrollmentService> m_enrollment;
    bool m_busy = false;
    bool m_started = false;
    QString m_deviceId;
    QString m_deviceError;
    EnrollmentState m_enrollmentState = EnrollmentUnknown;
    QString m_enrollmentError;
    QString m_certificateExpiry;
    int m_daysLeft = 0;
    bool m_expiryReadable = false;
    ConnectionState m_connectionState = ConnectionUnknown;
    int m_httpStatus = 0;
    bool m_pinMatched = false;
    QString m_connectionError;
    Result m_result = NoResult;
    QString m_resultError;
};

} // namespace vellumora::ui
