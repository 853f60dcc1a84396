#pragma once

#include "core/router.h"
#include "fakes/manual_scheduler.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "host_api/host_bridge_service.h"
#include "core/notification.h"
#include "ui/enrollment_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// What the sign-in services need, over a temporary data directory, in English.
struct OAuthRig
{
    QTemporaryDir dir;
    vellumora::fakes::FakeHostApi host;
    ManualScheduler scheduler;
    vellumora::ui::LocalStore local{dir.filePath(QStringLiteral("local.db"))};
    vellumora::ui::Translator translator{local, QStringLiteral("en-US")};
    vellumora::ui::Notification notification{scheduler};
    vellumora::ui::Router router{vellumora::ui::Router::routeTable()};
    vellumora::ui::HostBridgeService hostBridge{host, notification, scheduler};

    QString stored(const char *key) const { return local.getItem(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>")); }
    QString shownNotification() const { return notification.current() ? notification.current()->message : QString(); }
};
