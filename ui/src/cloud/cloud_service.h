#pragma once

#include "core/outcome.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace vellumora::ui {

// The signed-in account as the provider reports it.
struct CloudAccount
{
    QString name;
    QString email;
};

// One entry of a folder listing, or the file an upload stored. `path` is what list,
// download and upload take: Dropbox's lower-case path, Google Drive's file identifier.
struct CloudFile
{
    QString id;
    QString name;
    QString path;
    qint64 size = 0;
    QDateTime modified; // invalid when the provider reports none
    bool isFolder = false;
    // Which version of the content this is: Dropbox's rev, Google Drive's version; empty
    // when the answer carried none.
    QString revision;
};

// What a save does to a file already in its place.
struct CloudWrite
{
    enum class Mode {
        Add, // fails with FailureKind::Exists when a file of that name is there
        Replace, // writes over the file of that name
        Update, // writes over the file read at `revision`; FailureKind::Changed when it changed since
    };
    Mode mode = Mode::Add;
    QString revision;
};

// What the cloud store asks of a storage provider. Every operation answers through its
// callback, once, on the GUI thread and never inside the call; failures carry the text the
// user sees. initialize() is a start-up hook that loads stored credentials without checking
// them; a provider without one answers at once.
class CloudService
{
public:
    static constexpr quint16 kRegisteredCallbackPort = 8080;

    virtual ~CloudService() = default;

    // "dropbox" or "googledrive".
    virtual QString providerId() const = 0;
    // How views name and draw the provider: its brand name and its icon in the icon font.
    virtual QString displayName() const = 0;
    virtual QString iconName() const = 0;

    // The loopback port of the return address registered with the provider; 0 when the
    // provider takes any loopback port, so the callback server picks a free one.
    virtual quint16 callbackPort() const { return kRegisteredCallbackPort; }
    // The callback server listens on port for the coming sign-in; the return address follows.
    virtual void useCallbackPort(quint16 /*port*/) {}
    // The sign-in run through the callback server ended, however: what it kept for its
    // exchange goes.
    virtual void signInEnded() {}
    virtual void connect(Callback<void> done) = 0;
    virtual void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done) = 0;
    virtual void disconnect(Callback<void> done) = 0;
    // Credentials are held in memory; no network traffic.
    virtual bool isConnected() const = 0;
    virtual bool hasInitialize() const { return false; }
    virtual void initialize(Callback<void> done) = 0;
    // Loads the stored credentials and checks them against the provider.
    virtual void restoreSession(Callback<bool> done) = 0;
    virtual void getUserInfo(Callback<CloudAccount> done) = 0;

    // The top folder is "" for Dropbox and "root" (or "") for Google Drive.
    virtual void listFiles(const QString &path, Callback<QList<CloudFile>> done) = 0;
    virtual void downloadFile(const QString &path, Callback<QString> done) = 0;
    // The revision of the content last downloaded or saved at `path` in this run, if any.
    virtual QString knownRevision(const QString &path) const = 0;
    // Add and Replace take the target of a new save (a Dropbox path; a Google Drive folder
    // identifier, "/" and a name); Update takes the path of the file that was read.
    virtual void uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done) = 0;
    virtual void deleteFile(const QString &id, Callback<void> done) = 0;

    // Hears how much of each upload's content has gone (a total of 0 or less says nothing).
    virtual void observeUploads(std::function<void(qint64 sent, qint64 total)> observer) = 0;
    // Ends the uploads in flight; each fails as cancelled.
    virtual void cancelUploads() = 0;
};

} // namespace vellumora::ui
