/*
 * Fetches a script through the cloud store and, once its text arrives, passes it to the
 * teleprompter and records in the file store which cloud file it came from.
 */
#include "cloud/cloud_script_loader.h"

#include "cloud/cloud_service.h"
#include "i18n/translator.h"
#include "core/notification.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "prompter/teleprompter_store.h"

#include <QPointer>

namespace vellumora::ui {

void loadCloudScript(const CloudScriptTargets &targets, const CloudFile &file, QObject *context,
                     std::function<void(const QString &text)> loaded)
{
    // Becomes null when the context is destroyed, which the answer checks first. A null context
    // therefore counts as gone.
    QPointer<QObject> alive(context);
    // The provider, path and name are copied now, because `file` may not outlive the call and the
    // active provider may change meanwhile. Copying `targets` copies only references, so the
    // objects behind them must outlive the download.
    targets.cloud.downloadFile(file.path, file.name,
                               [targets, alive, provider = targets.cloud.activeProviderId(), path = file.path, name = file.name,
                                loaded = std::move(loaded)](const Outcome<QString> &content) {
                                   if (!alive)
                                       return;
                                   if (!content.ok()) {
                                       targets.notification.showError(
                                           targets.translator.t(QStringLiteral("errors.services.cloud.downloadFailed")));
                                       return;
                                   }
                                   if (loaded)
                                       loaded(content.value());
                                   targets.teleprompter.importContent(content.value());
                                   targets.files.setCloudFile(provider, path, name, targets.cloud.knownRevision(path));
                                   targets.notification.showSuccess(targets.translator.t(QStringLiteral("messages.services.file.loaded")));
                               });
}

} // namespace vellumora::ui
