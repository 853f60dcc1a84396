/*
 * Drives the built program through its window in end-to-end tests of cloud sign-in, against a
 * backend, a fake OAuth provider and fake cloud APIs. prepare() comes first: it starts the
 * provider and the backend and writes a script that takes the browser's place. launch() then
 * points the program at them through environment variables and waits for its page, after which
 * clicks and keys go in through xdotool. Results are read from the program's data folder on disk,
 * not asked of the program.
 */
#include "e2e/cloud_rig.h"

#include "e2e/x11_driver.h"
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/storage_backend.h"
#include "secrets/secret_box.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTest>

using namespace vellumora;

namespace e2e {

CloudRig::CloudRig() = default;

CloudRig::~CloudRig()
{
    quit();
}

QString CloudRig::dataDir() const
{
    return m_work.filePath(QStringLiteral("data"));
}

QString CloudRig::workPath(const QString &name) const
{
    return m_work.filePath(name);
}

// Returns an empty string on success, otherwise the problem in words. The provider is created
// before the backend, which is started with a pointer to it.
QString CloudRig::prepare()
{
    if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty() || run("which", {"curl"}).isEmpty())
        return QStringLiteral("xdotool, ImageMagick's import and curl are needed (scripts/setup.sh installs them)");
    m_provider
        = std::make_unique<testing::FakeOAuthProvider>(testing::BackendDeployment::kClientId, testing::BackendDeployment::kClientSecret);
    if (const QString problem = backend.start(workPath(QStringLiteral("backend")), m_provider.get()); !problem.isEmpty())
        return problem;
    testing::FakeOAuthProvider *issuer = m_provider.get();
    // The fake APIs ask the provider about each token, so one that is revoked later is turned down
    // from then on. The lambda holds a bare pointer, so the provider has to outlive its use.
    apis.acceptsToken = [issuer](const QString &token) { return issuer->issuedSecrets().count(token) > 0 && !issuer->isRevoked(token); };
    return writeBrowser() ? QString() : QStringLiteral("the browser script could not be written");
}

bool CloudRig::writeBrowser() const
{
    QFile script(workPath(QStringLiteral("browser.sh")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // Logs one line for each link, which browserVisits() counts, then lets curl follow the
    // redirects, so that a sign-in link is carried through without a person.
    script.write("#!/bin/sh\necho \"$1\" >> '" + workPath(QStringLiteral("browser.log")).toUtf8()
                 + "'\nexec curl -sSL --max-time 20 -o /dev/null \"$1\"\n");
    script.close();
    if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // The desktop's own choice of browser, in configuration folders of the test's: a default
    // browser installed on the machine (or chosen by its user) cannot take the link first.
    QDir work(m_work.path());
    // launch() names these same two folders as XDG_CONFIG_HOME and XDG_DATA_HOME; the paths have
    // to agree.
    if (!work.mkpath(QStringLiteral("xdg/config")) || !work.mkpath(QStringLiteral("xdg/data/applications")))
        return false;
    QFile entry(workPath(QStringLiteral("xdg/data/applications/vellumora-test-browser.desktop")));
    QFile choice(workPath(QStringLiteral("xdg/config/mimeapps.list")));
    if (!entry.open(QIODevice::WriteOnly) || !choice.open(QIODevice::WriteOnly))
        return false;
    // The desktop puts the link in place of %u, and the script receives it as its first argument.
    entry.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.fileName().toUtf8()
                + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    choice.write("[Default Applications]\nx-scheme-handler/http=vellumora-test-browser.desktop\n"
                 "x-scheme-handler/https=vellumora-test-browser.desktop\n");
    return entry.error() == QFile::NoError && choice.error() == QFile::NoError;
}

int CloudRig::browserVisits() const
{
    QFile log(workPath(QStringLiteral("browser.log")));
    // Before the first visit there is no log, which counts as 0.
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

bool CloudRig::launch(const QString &route)
{
    QProcessEnvironment env;
    env.insert("VELLUMORA_BACKEND_URL", backend.baseUrl());
    env.insert("VELLUMORA_BACKEND_CA_FILE", backend.caFile());
    env.insert("VELLUMORA_BACKEND_API_KEY", backend.apiKey());
    env.insert("VELLUMORA_DROPBOX_API_URL", apis.baseUrl());
    env.insert("VELLUMORA_DROPBOX_CONTENT_URL", apis.baseUrl());
    env.insert("VELLUMORA_GOOGLE_API_URL", apis.baseUrl());
    // The script is offered both ways, through BROWSER and as the default in the XDG folders, so
    // either way of opening a link reaches it.
    env.insert("BROWSER", workPath(QStringLiteral("browser.sh")));
    env.insert("XDG_CONFIG_HOME", workPath(QStringLiteral("xdg/config")));
    env.insert("XDG_DATA_HOME", workPath(QStringLiteral("xdg/data")));
    m_windowId
        = startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), dataDir(), env, {"--route", route}, QProcess::MergedChannels);
    if (m_windowId.isEmpty())
        return false;
    // A fixed size keeps click positions valid from run to run.
    run("xdotool", {"windowsize", "--sync", m_windowId, "800", "600"});
    // The views at the new size, with the route's page loaded.
    return QTest::qWaitFor(
        [] {
            // The window having its new size does not mean that the views have been laid out, so
            // the program's own state is asked until the frame is 800 by 600 and the page has
            // loaded. Running out of time makes launch() return false.
            const QJsonObject frame = viewState(QStringLiteral("appFrame"));
            return frame.value(QStringLiteral("width")).toDouble() == 800 && frame.value(QStringLiteral("height")).toDouble() == 600
                   && viewState(QStringLiteral("pageArea")).value(QStringLiteral("progress")).toDouble() == 1;
        },
        kStartTimeoutMs);
}

void CloudRig::quit()
{
    // Makes a second call harmless, as when finish() is followed by the destructor.
    if (m_program.state() == QProcess::NotRunning)
        return;
    // Asks the program to close by itself and kills it only after 10 seconds. The output is then
    // added to the log, which therefore covers several launches.
    m_program.terminate();
    if (!m_program.waitForFinished(10000))
        m_program.kill();
    m_program.waitForFinished();
    m_log += m_program.readAll();
}

void CloudRig::finish()
{
    // The program goes first, so that it does not lose its backend while still running.
    quit();
    backend.stop();
}

void CloudRig::click(QPoint at)
{
    // The position counts from the window's top left corner, not the screen's. The wait after it
    // gives the program time to react and keeps this process's event loop running.
    run("xdotool", {"mousemove", "--window", m_windowId, QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTest::qWait(600);
}

void CloudRig::movePointerAway()
{
    run("xdotool", {"mousemove", "--window", m_windowId, "2", "2"});
    QTest::qWait(300);
}

void CloudRig::key(const QString &name)
{
    pressKey(m_windowId, name);
    QTest::qWait(300);
}

void CloudRig::type(const QString &text)
{
    // No window is named, so the text goes to whatever has the keyboard focus.
    run("xdotool", {"type", "--delay", "10", text});
    QTest::qWait(300);
}

void CloudRig::shot(const QString &name)
{
    keepShot(m_windowId, name);
}

QString CloudRig::storedToken() const
{
    const std::shared_ptr<const ui::SecretBox> secrets = ui::SecretBox::open(dataDir(), ui::SecretBox::KeySource::FileOnly);
    const std::optional<QByteArray> json = ui::StorageBackend(dataDir(), secrets.get()).get(QStringLiteral("vellumora:dropbox_token"));
    // The value is stored as a JSON string, so the quotes are cut off: "abc" with its quotes is 5
    // bytes, and the 3 from position 1 are kept. A missing entry or an empty string gives an empty
    // result.
    return json && json->size() > 2 ? QString::fromUtf8(json->mid(1, json->size() - 2)) : QString();
}

std::optional<QString> CloudRig::activeProvider() const
{
    return ui::LocalStore(QDir(dataDir()).filePath(QStringLiteral("local-storage.db"))).getItem(QStringLiteral("cloud_active_provider"));
}

std::optional<QString> CloudRig::storedScript() const
{
    const std::optional<QByteArray> json = ui::StorageBackend(dataDir(), nullptr).get(QStringLiteral("vellumora:content"));
    const std::optional<ui::JsonNode> node = json ? ui::JsonNode::parse(*json) : std::nullopt;
    // Only a JSON string counts. A missing entry, unreadable JSON or another type gives nullopt,
    // which stays distinct from a stored empty text.
    return node && node->isString() ? std::optional<QString>(node->toString()) : std::nullopt;
}

bool CloudRig::nowhereInTheClear(const QString &secret) const
{
    // Compares raw bytes in the folder and its subfolders, so the format of a file does not
    // matter. The first match settles it.
    QDirIterator files(dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            return false;
    }
    return true;
}

} // namespace e2e
