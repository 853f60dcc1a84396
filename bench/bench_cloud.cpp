// Cloud figures against the fake provider APIs on loopback: a folder of 5,000 entries listed
// by each provider service alone and shown in the file explorer (time from the request to
// the first frame that shows them, and the memory the listing adds), and a 1 MB script
// downloaded and uploaded. Run by hand: QT_QPA_PLATFORM=offscreen bench_cloud [RUNS]
#include "cloud/cloud_store.h"
#include "ui/provider_fixture.h"
#include "views/ui_harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <vector>

// The QML modules are linked statically, and without these imports the engine would not find
// "import Vellumora" at run time.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {
constexpr int kEntries = 5000;
const QString kToken = QStringLiteral("bench-token");

// Takes its own copy to sort. With an even count it picks the upper middle value: 1, 2, 3, 4 gives
// 3. There must be at least one sample, which main ensures by raising the number of runs to 1.
double medianOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Times the operation from call to return, so an asynchronous one has to wait for its own result
// inside.
template<typename Operation>
double medianMs(int runs, Operation operation)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        operation();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return medianOf(samples);
}

// A figure that never comes ends the run: a partial report would mislead.
template<typename Condition>
void awaitOrQuit(Condition condition, int timeoutMs, const char *what)
{
    if (!QTest::qWaitFor(condition, timeoutMs)) {
        std::fprintf(stderr, "bench_cloud: %s did not happen within %d ms\n", what, timeoutMs);
        std::exit(1);
    }
}

// Resident memory of this process as the kernel reports it, or -1 when the file or the line is
// missing.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   123456 kB". Cutting the six characters of the label and
        // trimming leaves "123456 kB", and the first word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// About 1 MB of Markdown, section after section.
QString oneMegabyteScript()
{
    QString text;
    // Stops after the section that crosses 1,048,576 characters, so the text ends slightly above
    // that. It is plain ASCII, so characters and UTF-8 bytes are equal in number.
    for (int section = 1; text.size() < 1024 * 1024; ++section)
        text += QStringLiteral("## Section %1\n\nRead this paragraph slowly and clearly, with a pause at the end of every sentence. "
                               "The audience follows the rhythm of your voice.\n\n- First point\n- Second point\n\n")
                    .arg(section);
    return text;
}

// A signed-in service over a fake whose big folder holds kEntries scripts; returns the
// folder's path (Dropbox) or identifier (Drive).
QString plantBigFolder(ProviderRig &rig, const QString &provider)
{
    // The fake has to know the token before signIn below uses it.
    rig.apis.validTokens.insert(kToken);
    // Dropbox paths ignore case, so the lower-case form names the folder that the files below are
    // put in as /Big.
    QString folder = QStringLiteral("/big");
    if (provider == QLatin1String("dropbox")) {
        rig.apis.dropbox.pageSize = 2000; // about what Dropbox hands out per list_folder page
        // Numbers are padded to four digits, so 7 becomes script-0007.md and the names sort in
        // numeric order up to 4999.
        for (int i = 0; i < kEntries; ++i)
            rig.apis.dropbox.addFile(QStringLiteral("/Big/script-%1.md").arg(i, 4, 10, QLatin1Char('0')), QByteArray(1024, 'x'));
    } else {
        // Drive addresses folders by identifier, so the fake's new one replaces the path.
        folder = rig.apis.drive.addFolder(QStringLiteral("Big"));
        for (int i = 0; i < kEntries; ++i)
            rig.apis.drive.addFile(QStringLiteral("script-%1.md").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("text/markdown"),
                                   QByteArray(1024, 'x'), folder);
    }
    rig.signIn(kToken);
    return folder;
}

void serviceFigures(ProviderRig &rig, const QString &provider, const QString &folder, int runs)
{
    qsizetype listed = 0;
    const double list = medianMs(runs, [&] {
        const Outcome<QList<CloudFile>> files = awaitOutcome<QList<CloudFile>>([&](auto done) { rig.service->listFiles(folder, done); });
        listed = files.ok() ? files.value().size() : -1;
    });
    const QString script = oneMegabyteScript();
    const QString path = provider == QLatin1String("dropbox") ? QStringLiteral("/talk.md") : QStringLiteral("talk.md");
    QString id;
    const double upload = medianMs(runs, [&] {
        const Outcome<CloudFile> stored = awaitOutcome<CloudFile>([&](auto done) {
            rig.service->uploadFile(path, script, {vellumora::ui::CloudWrite::Mode::Replace, {}}, done);
        });
        id = stored.ok() ? stored.value().id : QString();
    });
    qsizetype downloaded = 0;
    const double download = medianMs(runs, [&] {
        const Outcome<QString> content = awaitOutcome<QString>([&](auto done) { rig.service->downloadFile(id, done); });
        downloaded = content.ok() ? content.value().size() : -1;
    });
    std::printf("%-12s service alone: list %lld entries %8.1f ms | upload %lld chars %6.1f ms | download %lld chars %6.1f ms\n",
                qPrintable(provider), static_cast<long long>(listed), list, static_cast<long long>(script.size()), upload,
                static_cast<long long>(downloaded), download);
}

// The same bytes through a bare QNetworkAccessManager to the same fake server, answered with
// an error once the whole body is in: what the loopback and the fake cost by themselves.
void bareFigures(const QString &baseUrl, int runs)
{
    QNetworkAccessManager network;
    const QByteArray body = oneMegabyteScript().toUtf8();
    const auto exchange = [&](const QByteArray &verb) {
        QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/bench")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        QNetworkReply *reply = network.sendCustomRequest(request, verb, verb == "POST" ? body : QByteArray());
        awaitOrQuit([reply] { return reply->isFinished(); }, 30000, "a bare request");
        reply->deleteLater();
    };
    const double post = medianMs(runs, [&] { exchange("POST"); });
    const double get = medianMs(runs, [&] { exchange("GET"); });
    std::printf("%-12s bare requests: POST of %lld bytes %6.1f ms | GET %6.1f ms\n", "reference", static_cast<long long>(body.size()), post,
                get);
}

// From loadFiles to the first frame after the explorer's list holds every entry.
void explorerFigures(UiHarness &ui, ProviderRig &rig, const QString &provider, const QString &folder, int runs)
{
    CloudStore *cloud = ui.root->cloudStore();
    bool switched = false;
    cloud->setActiveProvider(provider, [&switched](const Outcome<void> &) { switched = true; });
    // The session check waits a moment before it asks the provider; time passes by hand here.
    awaitOrQuit(
        [&] {
            rig.scheduler.advance(100);
            return switched;
        },
        10000, "the switch of provider");
    QQuickItem *explorer = ui.place("import QtQuick\nimport Vellumora\nCloudFileExplorer { width: 800; height: 700 }");
    QTest::qWait(200);
    const long before = residentKiB();
    std::vector<double> samples;
    int shown = 0;
    for (int run = 0; run < runs; ++run) {
        bool home = false;
        cloud->loadFiles(QString(), std::nullopt, [&home](const Outcome<void> &) { home = true; });
        awaitOrQuit([&home] { return home; }, 30000, "the listing of the top folder");
        QTest::qWait(100);
        QQuickItem *list = UiHarness::findItem(explorer, QStringLiteral("cloudFileList"));
        bool framed = false;
        const QMetaObject::Connection frames
            = QObject::connect(ui.window, &QQuickWindow::frameSwapped, [&] { framed = list->property("count").toInt() == kEntries; });
        QElapsedTimer clock;
        clock.start();
        cloud->loadFiles(folder, QStringLiteral("Big"), [](const Outcome<void> &) {});
        awaitOrQuit([&framed] { return framed; }, 60000, "a frame showing the big folder");
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(frames);
        shown = list->property("count").toInt();
    }
    const long after = residentKiB();
    std::printf("%-12s explorer:      %d entries shown %8.1f ms from the request | resident memory %+ld KiB (%ld -> %ld KiB)\n",
                qPrintable(provider), shown, medianOf(samples), after - before, before, after);
    delete explorer;
}
} // namespace

int main(int argc, char **argv)
{
    // The style must be set before any Qt Quick Controls are loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to one run; without an argument there are
    // five.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("%d entries per folder, median of %d runs, fake provider APIs on 127.0.0.1\n", kEntries, runs);

    // Declared before the UI because ui.cloudServices holds plain pointers into both rigs, so they
    // have to live longer.
    ProviderRig dropbox(QStringLiteral("dropbox"));
    ProviderRig drive(QStringLiteral("googledrive"));
    const QString dropboxFolder = plantBigFolder(dropbox, QStringLiteral("dropbox"));
    const QString driveFolder = plantBigFolder(drive, QStringLiteral("googledrive"));
    // The service and bare figures are taken before the UI exists, so drawing does not disturb
    // them.
    serviceFigures(dropbox, QStringLiteral("dropbox"), dropboxFolder, runs);
    serviceFigures(drive, QStringLiteral("googledrive"), driveFolder, runs);
    bareFigures(dropbox.apis.baseUrl(), runs);

    UiHarness ui;
    ui.cloudServices = {dropbox.service.get(), drive.service.get()};
    // The fakes run in this process, so their 10,000 planted files are already part of this base
    // figure.
    const long bare = residentKiB();
    if (!ui.open(1200, 800))
        return 1;
    QTest::qWait(500);
    std::printf("resident memory: %ld KiB before the UI, %ld KiB with the UI shown\n", bare, residentKiB());
    explorerFigures(ui, dropbox, QStringLiteral("dropbox"), dropboxFolder, runs);
    explorerFigures(ui, drive, QStringLiteral("googledrive"), driveFolder, runs);
    // The root is taken down before the bridge, and both while the rigs are still alive.
    ui.root.reset();
    ui.bridge.reset();
    return 0;
}
