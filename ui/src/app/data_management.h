#pragma once

#include <QObject>

namespace vellumora::ui {

class CloudStore;
class FileStore;
class I18nStore;
class PrefsStore;
class Router;
class Storage;
class TeleprompterStore;

// The two ways back to a clean slate offered in the settings.
class DataManagement : public QObject
{
    Q_OBJECT
public:
    struct Stores
    {
        Storage &storage;
        CloudStore &cloud;
        PrefsStore &prefs;
        I18nStore &i18n;
        TeleprompterStore &teleprompter;
        FileStore &files;
        Router &router;
    };

    explicit DataManagement(Stores stores, QObject *parent = nullptr);

    // Default preferences, key and button maps, and automatic language detection.
    Q_INVOKABLE void resetSettings();
    // Signs every cloud provider out (revoking its sign-in), empties both copies of every
    // stored key, then rebuilds the page from that empty storage. The language choice lives
    // outside the storage layer and is kept.
    Q_INVOKABLE void clearAllData();

signals:
    // The storage is empty and the page is being built again.
    void dataCleared();

private:
    Stores m_stores;
};

} // namespace vellumora::ui
