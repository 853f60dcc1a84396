#pragma once

#include "core/router.h"
#include "fakes/manual_scheduler.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "host_api/host_bridge_service.h"
#include "core/notification.h"
#include "secrets/secret_box.h"
#include "ui/enrollment_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// What the sign-in services need, over a temporary data directory, in English.
struct OAuthRig
{
    QTemporaryDir dir;
    std::shared_ptr<const vellumora::ui::SecretBox> secrets
        = vellumora::ui::SecretBox::open(dir.path(), vellumora::ui::SecretBox::KeySource::FileOnly);
    vellumora::fakes::FakeHostApi host;
    ManualScheduler scheduler;
    vellumora::ui::LocalStore local{dir.filePath(QStringLiteral("local.db"))};
    vellumora::ui::Translator translator{local, QStringLiteral("en-US")};
    vellumora::ui::Notification notification{scheduler};
    vellumora::ui::Router router{vellumora::ui::Router::routeTable()};
    vellumora::ui::HostBridgeService hostBridge{host, notification, scheduler};

    QString stored(const char *key) const { return local.getItem(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>")); }
    // A verifier as the sign-in keeps it: sealed, and bound to its key.
    void storeVerifier(const char *key, const QString &verifier)
    {
        local.setItem(QString::fromLatin1(key), secrets->seal(verifier, QString::fromLatin1(key)));
    }
    // What a stored verifier opens to; "<in the clear>" for one that is not sealed.
    QString storedVerifier(const char *key) const
    {
        const std::optional<QString> raw = local.getItem(QString::fromLatin1(key));
        if (!raw)
            return QStringLiteral("<absent>");
        return secrets->unseal(*raw, QString::fromLatin1(key)).value_or(QStringLiteral("<in the clear>"));
    }
    QString shownNotification() const { return notification.current() ? notification.current()->message : QString(); }
};
