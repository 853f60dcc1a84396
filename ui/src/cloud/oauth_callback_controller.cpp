/*
 * Takes a sign-in redirect's query, has the sign-in completed and then leads back to the page
 * where it began. start ends at once in fail for an error or a missing code; otherwise the
 * completion's answer leads to succeed or fail. Both forget the stored provider, and succeed
 * schedules returnToApp. m_visit ties each answer to the visit that asked for it.
 */
#include "cloud/oauth_callback_controller.h"
#include "core/log_categories.h"

#include "core/router.h"
#include "cloud/backend/backend_oauth_client.h"
#include "cloud/base_oauth_service.h"
#include "i18n/translator.h"
#include "storage/local_store.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {
namespace {
QString currentProviderKey()
{
    return QString::fromLatin1(BackendOAuthClient::kCurrentProviderKey);
}
} // namespace

OAuthCallbackController::OAuthCallbackController(LocalStore &local, Router &router, Scheduler &scheduler, const Translator &translator,
                                                 Completion complete, QObject *parent)
      : QObject(parent), m_local(local), m_router(router), m_scheduler(scheduler), m_translator(translator), m_complete(std::move(complete))
{}

OAuthCallbackController::~OAuthCallbackController()
{
    // The scheduled return holds a bare pointer to this object, so it must be cancelled before the
    // object goes.
    leave();
}

void OAuthCallbackController::start(const QVariantMap &query)
{
    leave();
    setStatus(Status::Processing);
    // Taken after leave has raised the counter. If this visit is 1 and the page is left, m_visit
    // becomes 2 and an answer still carrying 1 is dropped.
    const quint64 visit = m_visit;
    QString provider = query.value(QStringLiteral("provider")).toString();
    if (provider.isEmpty()) {
        const QString stored = m_local.getItem(currentProviderKey()).value_or(QString());
        // Any other stored value is ignored; the provider then stays empty, which stands for the
        // active one.
        if (stored == QLatin1String("dropbox") || stored == QLatin1String("googledrive"))
            provider = stored;
    }
    // Checked before the code, so the provider's own error is shown rather than the message about
    // a missing code.
    if (const QString error = query.value(QStringLiteral("error")).toString(); !error.isEmpty()) {
        fail(QStringLiteral("OAuth error: ") + error);
        return;
    }
    const QString code = query.value(QStringLiteral("code")).toString();
    if (code.isEmpty()) {
        fail(m_translator.t(QStringLiteral("cloud.oauth.noAuthCode")));
        return;
    }
    QPointer<OAuthCallbackController> self(this);
    m_complete(code, query.value(QStringLiteral("state")).toString(), provider, [self, visit](const Outcome<void> &outcome) {
        if (!self || self->m_visit != visit)
            return;
        if (outcome.ok())
            self->succeed();
        else
            self->fail(outcome.error());
    });
}

void OAuthCallbackController::succeed()
{
    m_local.removeItem(currentProviderKey());
    setStatus(Status::Success);
    m_returnTask = m_scheduler.schedule(kReturnDelayMs, [this] {
        // The task has run, so its id is forgotten and leave will not try to cancel it.
        m_returnTask.reset();
        returnToApp();
    });
}

void OAuthCallbackController::fail(const QString &error)
{
    const QString shown = error.isEmpty() ? m_translator.t(QStringLiteral("errors.unknownError")) : error;
    qCWarning(lcCloud).noquote() << "❌ [OAuthCallback]" << shown;
    m_local.removeItem(currentProviderKey());
    setStatus(Status::Error, shown);
}

void OAuthCallbackController::returnToApp()
{
    const QString key = QString::fromLatin1(BaseOAuthService::kReturnToKey);
    const QString path = m_local.getItem(key).value_or(QString());
    // Removed once read, so the path serves a single return.
    m_local.removeItem(key);
    m_router.navigate(path.isEmpty() ? QStringLiteral("/") : path);
}

void OAuthCallbackController::retry()
{
    // Cancels a pending return first, which would otherwise navigate a second time.
    leave();
    setStatus(Status::Processing);
    m_router.navigate(QStringLiteral("/"));
}

void OAuthCallbackController::leave()
{
    ++m_visit;
    // Empties m_returnTask while cancelling, so repeated calls cancel a task only once.
    if (m_returnTask)
        m_scheduler.cancel(*std::exchange(m_returnTask, std::nullopt));
}

void OAuthCallbackController::setStatus(Status status, const QString &errorText)
{
    // changed is emitted only for a real difference, so restarting a page that is already
    // processing causes no update.
    if (status == m_status && errorText == m_errorText)
        return;
    m_status = status;
    m_errorText = errorText;
    emit changed();
}

} // namespace vellumora::ui
