#include "app/data_management.h"

#include "cloud/cloud_store.h"
#include "core/router.h"
#include "storage/storage.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "settings/prefs_store.h"
#include "prompter/teleprompter_store.h"

#include <QPointer>

namespace vellumora::ui {

DataManagement::DataManagement(Stores stores, QObject *parent) : QObject(parent), m_stores(stores) {}

void DataManagement::resetSettings()
{
    m_stores.prefs.reset();
    m_stores.i18n.changeLanguage(QStringLiteral("auto"));
    m_stores.prefs.saveAndApply();
}

void DataManagement::clearAllData()
{
    // Playback stops first: its last position write is queued before the clear, not after it.
    m_stores.teleprompter.pause();
    // The providers take their tokens out of storage before the clear below empties it; the
    // revocations may finish after the page is rebuilt.
    m_stores.cloud.signOutAll([](const Outcome<void> &) {});
    QPointer<DataManagement> self(this);
    m_stores.storage.clear([self] {
        if (!self)
            return;
        Stores &stores = self->m_stores;
        stores.prefs.reset();
        stores.prefs.applyCSSVariables();
        stores.teleprompter.discard();
        stores.files.createNew();
        stores.router.reload();
        emit self->dataCleared();
    });
}

} // namespace vellumora::ui
