#pragma once

// What the cloud end-to-end tests stand on: our service backend over TLS and a fake OAuth
// provider on loopback, fake Dropbox and Google Drive APIs, a browser played by a script
// that follows every redirect as a user who consents at once would, and the built program
// in a real X window over a data folder of its own.
#include "fakes/backend_deployment.h"
#include "fakes/fake_oauth_provider.h"
#include "fakes/fake_provider_apis.h"

#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace e2e {

class CloudRig
{
public:
    CloudRig();
    ~CloudRig();

    // Empty when the backend, the provider and the browser are ready; otherwise why not.
    QString prepare();
    // Starts the program at 800×600 on the route; false when its window never appears or
    // never shows the route's page at that size.
    bool launch(const QString &route);
    void quit();
    // Ends the backend; the program's output is complete afterwards.
    void finish();

    void click(QPoint at);
    // Takes the pointer off every control, so that no hover highlight is in a picture.
    void movePointerAway();
    void key(const QString &name);
    void type(const QString &text);
    // Kept in VELLUMORA_VIEW_SHOTS when it names a folder, to be looked at.
    void shot(const QString &name);

    QString dataDir() const;
    QString workPath(const QString &name) const;
    int browserVisits() const;
    // The stored Dropbox access token, opened with the program's own storage key.
    QString storedToken() const;
    std::optional<QString> activeProvider() const;
    // The script the program keeps, as the teleprompter shows it.
    std::optional<QString> storedScript() const;
    // True when no file of the data folder holds the text as it is.
    bool nowhereInTheClear(const QString &secret) const;
    // Everything the program printed, to look for secrets in.
    const QByteArray &log() const { return m_log; }
    const QString &windowId() const { return m_windowId; }

    vellumora::testing::FakeOAuthProvider &provider() { return *m_provider; }
    vellumora::testing::BackendDeployment backend;
    vellumora::testing::FakeProviderApis apis;

private:
    bool writeBrowser() const;

    QTemporaryDir m_work;
    std::unique_ptr<vellumora::testing::FakeOAuthProvider> m_provider;
    QProcess m_program;
    QString m_windowId;
    QByteArray m_log;
};

} // namespace e2e
