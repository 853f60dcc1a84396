/*
 * Tests the phone remote from its parts up to real HTTP and WebSocket traffic over loopback. The
 * pairing guard, the device record and the QR image are checked alone first; the other tests start
 * a PhoneRemoteServer on a free port and talk to it with fetch() or Phone. A phone opens a socket,
 * proves itself with the code on screen or a token from an earlier pairing, and then receives
 * states and script messages and may send commands. Server and clients share the test's event
 * loop, so each wait has to keep that loop running.
 */
#include "remote/paired_devices.h"
#include "remote/pairing_guard.h"
#include "remote/phone_remote_server.h"
#include "remote/qr_image_provider.h"
#include "remote/remote_commands.h"
#include "ui/page_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {
// Adds the command layer and a server to the page fixture. The server is not started here, so a
// test can change its settings or the document before calling serve().
struct Rig : PageFixture
{
    Rig()
    {
        commands = std::make_unique<RemoteCommands>(hotkeys, *teleprompter, *pace, files);
        server = std::make_unique<PhoneRemoteServer>(*commands, *translator, devicesFile());
    }
    // Lies in the fixture's own directory, so pairings made in one test are unknown to the next.
    QString devicesFile() const { return dir.filePath(QStringLiteral("remote-devices.json")); }
    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme, QString::number(port), path);
    }
    // Port 0 lets the system choose a free port, and the real one is read back from the server's
    // address. url() gives usable addresses only after this has succeeded.
    bool serve()
    {
        if (!server->start(QHostAddress::LocalHost, 0))
            return false;
        port = QUrl(server->address()).port();
        return true;
    }

    // Declared before the server that is built on it, so it is destroyed after the server.
    std::unique_ptr<RemoteCommands> commands;
    std::unique_ptr<PhoneRemoteServer> server;
    int port = 0;
};

// A phone: a real WebSocket client that keeps what the program sent it.
struct Phone
{
    // Opening is asynchronous, so a test must wait with connected() before it sends. The Origin
    // header is set only when one is given, which lets a test pose as a page from another site.
    explicit Phone(const Rig &rig, const QString &origin = {})
    {
        // Connected before the socket opens, so no early message is lost. Text that is not JSON is
        // kept as an empty object, which matches no type.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { received.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        QNetworkRequest request{QUrl(rig.url(QStringLiteral("/socket"), QStringLiteral("ws")))};
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toLatin1());
        socket.open(request);
    }
    bool connected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // A socket that was turned away and never connected counts as closed too.
    bool closed()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }
    void send(const QJsonObject &message) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson())); }
    // The next message of a type, waiting for it.
    QJsonObject next(const QString &type)
    {
        // Takes out the oldest match and leaves messages of other types in place, so a test can
        // ask for them in a different order from their arrival. If none comes within five seconds
        // the result is an empty object, and the caller's comparison fails on the missing value.
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < received.size(); ++i) {
                    if (received[i].value(QStringLiteral("type")).toString() == type) {
                        found = received.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }

    // Waits for a state the predicate accepts, dropping the states before it.
    bool reaches(const std::function<bool(const QJsonObject &)> &accepts)
    {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < received.size(); ++i) {
                    // The type is checked first, so only states are taken out. Taking one shifts
                    // the rest down, and i-- makes up for that: after taking index 0, i becomes -1
                    // and the loop's increment returns it to 0, where the next message now lies.
                    if (received[i].value(QStringLiteral("type")).toString() == QLatin1String("state")
                        && accepts(received.takeAt(i--).value(QStringLiteral("state")).toObject()))
                        return true;
                }
                return false;
            },
            5000);
    }

    QWebSocket socket;
    // Messages that neither next() nor reaches() has taken yet, in order of arrival.
    QList<QJsonObject> received;
};

struct Page
{
    // Stays 0 when no HTTP response arrived, for instance after an abort.
    int status = 0;
    QByteArray body;
    // The Content-Security-Policy header, empty if the response had none.
    QByteArray policy;
};

// Waits for the whole reply and copies what the tests need before the reply is given up for
// deletion. A request that hangs is aborted after ten seconds, so it shows up as a wrong status
// and not as a stuck test.
Page fetch(const QString &url, const QByteArray &method = "GET")
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.sendCustomRequest(QNetworkRequest{QUrl(url)}, method);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        reply->abort();
    Page page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->rawHeader("Content-Security-Policy")};
    reply->deleteLater();
    return page;
}

// Returns the server's "paired" message, which carries the token, or an empty object after the
// wait if the pairing was refused.
QJsonObject pair(Phone &phone, const QString &code)
{
    phone.send({{QStringLiteral("pair"), code}, {QStringLiteral("name"), QStringLiteral("test phone")}});
    return phone.next(QStringLiteral("paired"));
}
} // namespace

// The limits the README promises: five wrong codes, then 30 seconds, doubling up to 15 minutes.
constexpr int kDocumentedTries = 5;
// These limits are written out and not read from PairingGuard, so changing the guard alone makes
// the tests fail.
constexpr std::chrono::seconds kDocumentedFirstLockout{30};
constexpr std::chrono::seconds kDocumentedLongestLockout{15 * 60};

class TestPhoneRemote : public QObject
{
    Q_OBJECT
private slots:
    // Five wrong codes lock pairing and draw a new code; each lockout is twice the one before.
    void wrongCodesLockPairing()
    {
        PairingGuard guard;
        // Each attempt is given its time explicitly, so half an hour of lockouts passes without
        // waiting.
        const auto start = PairingGuard::Clock::now();
        const QString first = guard.code();
        QCOMPARE(first.size(), 6);
        // The fixed guess could happen to be the real code, so the other one is used in that case.
        const QString wrong = first == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // Counts from 1, giving four attempts that are merely wrong; the fifth, just below, is the
        // one that locks.
        for (int i = 1; i < kDocumentedTries; ++i)
            QCOMPARE(guard.attempt(wrong, start).verdict, PairingGuard::Verdict::Wrong);
        const PairingGuard::Outcome locked = guard.attempt(wrong, start);
        QCOMPARE(locked.verdict, PairingGuard::Verdict::Locked);
        QCOMPARE(locked.retryAfter, kDocumentedFirstLockout);
        const QString second = guard.code();
        // Even the right code is refused while locked, with the time still to wait.
        const PairingGuard::Outcome meanwhile = guard.attempt(second, start + 10s);
        QCOMPARE(meanwhile.verdict, PairingGuard::Verdict::Locked);
        // Ten of the 30 seconds have passed, so 20 remain.
        QCOMPARE(meanwhile.retryAfter, kDocumentedFirstLockout - 10s);
        // An attempt made during a lockout draws no new code, so the one on screen stays valid for
        // afterwards.
        QCOMPARE(guard.code(), second);

        // Exactly 30 seconds after the lock it is over, and the guard again allows four wrong
        // codes before the fifth locks, now for 60 seconds.
        auto after = start + kDocumentedFirstLockout;
        for (int i = 0; i < kDocumentedTries - 1; ++i)
            guard.attempt(wrong, after);
        QCOMPARE(guard.attempt(wrong, after).retryAfter, 2 * kDocumentedFirstLockout);
        std::chrono::seconds longest{0};
        for (int lockout = 0; lockout < 8; ++lockout) {
            // A step of 15 minutes outlasts any lockout before it. The eight rounds give 120, 240
            // and 480 seconds, then 900 where doubling would give 960, and 900 from there on.
            after += kDocumentedLongestLockout;
            for (int i = 0; i < kDocumentedTries - 1; ++i)
                guard.attempt(wrong, after);
            longest = std::max(longest, guard.attempt(wrong, after).retryAfter);
        }
        QCOMPARE(longest, kDocumentedLongestLockout);
        after += kDocumentedLongestLockout;
        const QString current = guard.code();
        QCOMPARE(guard.attempt(current, after).verdict, PairingGuard::Verdict::Accepted);
        // A used code pairs no second phone (a new one is drawn: one chance in a million to repeat).
        QVERIFY(guard.code() != current);
    }

    // Only digests are kept, in a private file, and they survive a restart.
    void pairedDevicesKeepDigestsOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remote-devices.json"));
        QByteArray token;
        {
            // The inner scope ends this object before the file is examined, so what follows
            // depends only on what was written to disk.
            PairedDevices devices(path);
            token = devices.pair(QStringLiteral("Pixel"));
            QCOMPARE(token.size(), 43);
            QVERIFY(devices.knows(token));
            QVERIFY(!devices.knows(token.left(42) + 'x'));
            QVERIFY(!devices.knows({}));
        }
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for anyone else.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(token));
        file.close();

        PairedDevices reloaded(path);
        QCOMPARE(reloaded.count(), 1);
        QVERIFY(reloaded.knows(token));
        QVERIFY(reloaded.forgetAll());
        // A new object reads the file again, which shows that forgetAll() cleared the stored
        // record and not just the list in memory.
        QVERIFY(!PairedDevices(path).knows(token));

        // An unreadable record pairs nobody, and the next pairing writes a good one.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not json");
        file.close();
        PairedDevices damaged(path);
        QCOMPARE(damaged.count(), 0);
        const QByteArray again = damaged.pair(QStringLiteral("again"));
        QVERIFY(PairedDevices(path).knows(again));

        // The folder does not exist, so the record cannot be written. pair() then returns an empty
        // token and the count stays 0: a device is never paired in memory alone.
        PairedDevices nowhere(dir.filePath(QStringLiteral("missing/folder/devices.json")));
        QVERIFY(nowhere.pair(QStringLiteral("lost")).isEmpty());
        QCOMPARE(nowhere.count(), 0);
    }

    // Whole pixels per module, the quiet zone white, the finder pattern in the corner.
    void theQrCodeIsDrawnToScan()
    {
        const QImage code = renderQrCode("http://192.168.1.20:47617/", 3);
        QVERIFY(!code.isNull());
        QCOMPARE(code.width(), code.height());
        QCOMPARE(code.width() % 3, 0);
        // The image includes a white border of four modules on each side. Taking those 8 and the
        // 21 modules of the smallest QR code away must leave a multiple of four, as in 33 - 8 - 21
        // = 4.
        const int modules = code.width() / 3;
        QVERIFY((modules - 8 - 21) % 4 == 0); // versions grow by four modules
        // Samples the middle pixel of a module, so module 4 is read at pixel 13 and the edges do
        // not matter.
        const auto dark = [&](int x, int y) { return qGray(code.pixel(x * 3 + 1, y * 3 + 1)) < 128; };
        // Rows and columns 0 and 3 are the outer and inner edges of the white border at the top
        // and left.
        for (int i = 0; i < modules; ++i)
            QVERIFY(!dark(i, 0) && !dark(0, i) && !dark(i, 3) && !dark(3, i));
        // The finder pattern is seven modules wide and starts right after the border, so its dark
        // frame runs from module 4 to module 10.
        for (int i = 0; i < 7; ++i)
            QVERIFY(dark(4 + i, 4) && dark(4, 4 + i) && dark(4 + i, 10) && dark(10, 4 + i));
        // Along the diagonal, 5 and 9 lie in the white ring inside the frame and 7 is the centre
        // of the dark square.
        QVERIFY(!dark(5, 5) && dark(7, 7) && !dark(9, 9));
        QVERIFY(renderQrCode("", 3).isNull());

        QrImageProvider provider;
        QSize size;
        // The image id is the percent-encoded address, which the provider must decode. The
        // requested size is an upper bound: with 33 modules, 148 / 33 gives 4 pixels per module
        // and an image 132 pixels wide, because a fractional scale would blur the modules.
        const QImage scaled = provider.requestImage(QStringLiteral("http%3A%2F%2F192.168.1.20%3A47617%2F"), &size, QSize(148, 148));
        QCOMPARE(scaled, renderQrCode("http://192.168.1.20:47617/", 148 / modules));
        QCOMPARE(size, scaled.size());
    }

    // The page in the user's language with a strict policy; nothing else is served.
    void thePageIsServedAndNothingElse()
    {
        Rig rig;
        // Set before the page is fetched, so the text would show up in the body if the page
        // carried any of the script.
        rig.teleprompter->setContent(QStringLiteral("# Secret launch plan\n"));
        QVERIFY(rig.serve());
        const Page page = fetch(rig.url(QStringLiteral("/")));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<html lang=\"en-US\">"));
        QVERIFY(page.body.contains("<title>Vellumora remote</title>"));
        QVERIFY(page.body.contains("\"pairButton\":\"Pair\""));
        QVERIFY(!page.body.contains("Secret launch plan"));
        QVERIFY(page.policy.contains("script-src 'self'"));
        // The page may be opened by number or as localhost, so the policy has to allow the socket
        // under both names, with the port actually in use.
        QVERIFY(page.policy.contains("connect-src ws://127.0.0.1:" + QByteArray::number(rig.port)
                                     + " ws://localhost:" + QByteArray::number(rig.port) + ";"));
        const Page script = fetch(rig.url(QStringLiteral("/remote.js")));
        QCOMPARE(script.status, 200);
        // The page builds the script's view from text nodes: no sink that parses markup or runs code.
        for (const char *sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "new Function"})
            QVERIFY2(!script.body.contains(sink), sink);
        // The query part does not affect which file is found.
        QCOMPARE(fetch(rig.url(QStringLiteral("/remote.css?v=1"))).status, 200);
        // This is the real name of the pairing record, which must not be reachable through the
        // server; the next request tries to climb out of the served root.
        QCOMPARE(fetch(rig.url(QStringLiteral("/remote-devices.json"))).status, 404);
        QCOMPARE(fetch(rig.url(QStringLiteral("/../control-token"))).status, 404);
        QCOMPARE(fetch(rig.url(QStringLiteral("/")), "POST").status, 405);

        // The language is looked up for each request, so a running server follows the change
        // without a restart.
        rig.translator->setLanguage(QStringLiteral("de-DE"));
        QVERIFY(fetch(rig.url(QStringLiteral("/"))).body.contains("<html lang=\"de-DE\">"));

        // A request head beyond the limit is answered and closed.
        QTcpSocket flood;
        flood.connectToHost(QHostAddress::LocalHost, quint16(rig.port));
        QVERIFY(flood.waitForConnected(5000));
        // The padding alone fills the limit and the request line comes on top of it. No blank line
        // ends the head, so the server has to answer on size alone.
        flood.write("GET / HTTP/1.1\r\nX-Padding: " + QByteArray(PhoneRemoteServer::kMaxRequestHeadBytes, 'a'));
        // The answer and the close can arrive close together, so either one ends the wait, and
        // what was received is read afterwards.
        QVERIFY(QTest::qWaitFor([&] { return flood.bytesAvailable() > 0 || flood.state() != QAbstractSocket::ConnectedState; }, 5000));
        QVERIFY(flood.readAll().startsWith("HTTP/1.1 431"));
    }

    // Unpaired phones are refused; a paired one drives the prompter and hears its state.
    void aPairedPhoneDrivesThePrompter()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.serve());

        Phone stranger(rig);
        QVERIFY(stranger.connected());
        // A command before pairing costs the connection, while a wrong token or a wrong code, as
        // tried below, is refused with the socket left open for another attempt.
        stranger.send({{QStringLiteral("command"), QStringLiteral("toggle-play")}});
        QCOMPARE(stranger.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("unpaired"));
        QVERIFY(stranger.closed());
        QVERIFY(!rig.teleprompter->isPlaying());

        Phone phone(rig);
        QVERIFY(phone.connected());
        phone.send({{QStringLiteral("hello"), QStringLiteral("made-up-token")}});
        QCOMPARE(phone.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("unpaired"));
        phone.send({{QStringLiteral("pair"), rig.server->pairingCode() == QLatin1String("123456") ? "654321" : "123456"}});
        QCOMPARE(phone.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("wrong-code"));

        // Created after the failed attempts, so it counts only the new code drawn when the pairing
        // succeeds.
        QSignalSpy codes(rig.server.get(), &PhoneRemoteServer::pairingCodeChanged);
        const QString code = rig.server->pairingCode();
        const QString token = pair(phone, code).value(QStringLiteral("token")).toString();
        QCOMPARE(token.size(), 43);
        QCOMPARE(codes.count(), 1);
        QVERIFY(rig.server->pairingCode() != code);
        QCOMPARE(rig.server->pairedCount(), 1);
        QCOMPARE(rig.server->connectedCount(), 1);
        QCOMPARE(phone.next(QStringLiteral("state")).value(QStringLiteral("state")).toObject().value(QStringLiteral("playing")).toBool(),
                 false);
        // The script stays on the computer unless the user lets it out.
        QVERIFY(phone.next(QStringLiteral("script")).value(QStringLiteral("blocks")).isNull());

        phone.send({{QStringLiteral("command"), QStringLiteral("toggle-play")}});
        QTRY_VERIFY(rig.teleprompter->isPlaying());
        // States sent before playback began may still be queued, so this skips them until one
        // reports playing.
        QVERIFY(phone.reaches([](const QJsonObject &state) { return state.value(QStringLiteral("playing")).toBool(); }));
        phone.send({{QStringLiteral("command"), QStringLiteral("set-speed")}, {QStringLiteral("value"), 90}});
        QTRY_COMPARE(rig.prefs->speedPxPerSec(), 90.0);
        phone.send({{QStringLiteral("command"), QStringLiteral("format-disk")}});
        const QJsonObject refused = phone.next(QStringLiteral("result"));
        // The default of true makes a reply without "ok" fail the check and not pass as a refusal.
        QCOMPARE(refused.value(QStringLiteral("ok")).toBool(true), false);
        QVERIFY(refused.value(QStringLiteral("error")).toString().contains(QLatin1String("Unknown command")));

        // With the token kept by the page, the phone comes back without the code.
        Phone again(rig);
        QVERIFY(again.connected());
        again.send({{QStringLiteral("hello"), token}});
        // A state message is the sign that the token was accepted; an unknown token brings
        // "refused" instead.
        QVERIFY(!again.next(QStringLiteral("state")).isEmpty());
        QCOMPARE(rig.server->connectedCount(), 2);

        // Forgetting the paired devices cuts both off, and the token no longer opens.
        QVERIFY(rig.server->forgetPairedDevices());
        QCOMPARE(phone.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("unpaired"));
        QVERIFY(phone.closed() && again.closed());
        QTRY_COMPARE(rig.server->connectedCount(), 0);
        QCOMPARE(rig.server->pairedCount(), 0);
        Phone forgotten(rig);
        QVERIFY(forgotten.connected());
        forgotten.send({{QStringLiteral("hello"), token}});
        QCOMPARE(forgotten.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("unpaired"));
        forgotten.send({{QStringLiteral("command"), QStringLiteral("toggle-play")}});
        QVERIFY(forgotten.closed());
        // The prompter has been playing since the paired phone started it, so an accepted toggle
        // would have stopped it.
        QVERIFY(rig.teleprompter->isPlaying());
    }

    // Repeated wrong codes lock pairing for everyone, even with the code on screen.
    void guessingLocksPairing()
    {
        Rig rig;
        QVERIFY(rig.serve());
        Phone guesser(rig);
        QVERIFY(guesser.connected());
        const QString code = rig.server->pairingCode();
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        for (int i = 1; i < kDocumentedTries; ++i) {
            guesser.send({{QStringLiteral("pair"), wrong}});
            QCOMPARE(guesser.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("wrong-code"));
        }
        guesser.send({{QStringLiteral("pair"), wrong}});
        const QJsonObject locked = guesser.next(QStringLiteral("refused"));
        QCOMPARE(locked.value(QStringLiteral("reason")).toString(), QStringLiteral("locked"));
        // The wait is sent to the phone as a plain number of seconds, here 30.
        QCOMPARE(locked.value(QStringLiteral("retryAfter")).toInt(), int(kDocumentedFirstLockout.count()));

        Phone owner(rig);
        QVERIFY(owner.connected());
        // This is the new code drawn by the lockout and it comes over a different socket, so the
        // refusal shows that the lock belongs to the server and not to the connection that
        // guessed.
        owner.send({{QStringLiteral("pair"), rig.server->pairingCode()}});
        QCOMPARE(owner.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("locked"));
        QCOMPARE(rig.server->pairedCount(), 0);
    }

    // What the user lets out: the script as its reader sees it (structure and emphasis, no
    // markup), sent again when it changes, withdrawn when switched off.
    void theScriptGoesOutOnlyWhenAllowed()
    {
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // directly. Missing or null blocks come out as "[]".
        const auto blocksOf = [](const QJsonObject &message) {
            return QJsonDocument(message.value(QStringLiteral("blocks")).toArray()).toJson(QJsonDocument::Compact);
        };
        Rig rig;
        rig.teleprompter->setContent(
            QStringLiteral("# Opening\nGood *evening*, **friends**.\n\n- <img src=x onerror=alert(1)>==first==\n"));
        QVERIFY(rig.serve());
        rig.server->setShowsScript(true);
        Phone phone(rig);
        QVERIFY(phone.connected());
        pair(phone, rig.server->pairingCode());
        const QJsonObject opening = phone.next(QStringLiteral("script"));
        // The img tag is dropped and only the highlighted "first" survives. The list item becomes
        // a paragraph with a depth and a marker, and plain runs have no "styles" key at all.
        QCOMPARE(blocksOf(opening), QByteArray(R"([{"kind":"h1","runs":[{"text":"Opening"}]},)"
                                               R"({"kind":"p","runs":[{"text":"Good "},{"styles":["em"],"text":"evening"},)"
                                               R"({"text":", "},{"styles":["strong"],"text":"friends"},{"text":"."}]},)"
                                               R"({"depth":1,"kind":"p","marker":"•","runs":[{"styles":["mark"],"text":"first"}]}])"));
        // The raw source must not travel beside the blocks, or the markup would reach the phone
        // after all.
        QVERIFY(!opening.contains(QStringLiteral("text")));
        rig.teleprompter->setContent(QStringLiteral("## Closing"));
        QCOMPARE(blocksOf(phone.next(QStringLiteral("script"))), QByteArray(R"([{"kind":"h2","runs":[{"text":"Closing"}]}])"));
        rig.server->setShowsScript(false);
        // Blocks must be an explicit null, which tells the phone to clear its view. A missing key
        // is undefined in Qt, not null, so it would fail here, as would a message that never came.
        QVERIFY(phone.next(QStringLiteral("script")).value(QStringLiteral("blocks")).isNull());
        rig.teleprompter->setContent(QStringLiteral("# Not for the phone"));
        // There is no event to wait for when nothing should be sent, so a short fixed wait gives
        // an unwanted message time to arrive.
        QTest::qWait(200);
        for (const QJsonObject &message : std::as_const(phone.received))
            QVERIFY(!QJsonDocument(message).toJson().contains("Not for the phone"));
    }

    // Slow page requests (a head that never ends) hold no place a phone's browser needs: the
    // oldest gives way, and the page is served.
    void slowPageRequestsDoNotKeepThePageAway()
    {
        Rig rig;
        QVERIFY(rig.serve());
        // A list builds each socket in place; sockets can be neither copied nor moved, as a
        // growing vector would require.
        std::list<QTcpSocket> slow;
        // Eight more than the limit. Each head lacks its closing blank line, so every request
        // stays unfinished and keeps its place until the server drops it.
        for (int i = 0; i < PhoneRemoteServer::kMaxPageRequests + 8; ++i) {
            slow.emplace_back();
            slow.back().connectToHost(QHostAddress::LocalHost, quint16(rig.port));
            QVERIFY(slow.back().waitForConnected(5000));
            slow.back().write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        QTRY_VERIFY(slow.front().state() == QAbstractSocket::UnconnectedState);
        const Page page = fetch(rig.url(QStringLiteral("/")));
        QCOMPARE(page.status, 200);
    }

    // Sockets that never pair hold no place a phone needs: with more of them than there are
    // places, a phone still pairs, and the longest waiting of them is let go.
    void silentSocketsDoNotKeepAPhoneOut()
    {
        Rig rig;
        QVERIFY(rig.serve());
        std::list<Phone> silent;
        // Enough sockets to fill both the places for phones and those for pairing, if unpaired
        // sockets were allowed to take both.
        for (int i = 0; i < PhoneRemoteServer::kMaxPhones + PhoneRemoteServer::kMaxPairing; ++i) {
            silent.emplace_back(rig);
            QVERIFY(silent.back().connected());
        }
        Phone phone(rig);
        QVERIFY(phone.connected());
        QVERIFY(!pair(phone, rig.server->pairingCode()).value(QStringLiteral("token")).toString().isEmpty());
        QVERIFY(silent.front().closed());
        // The new phone took one of the kMaxPairing waiting places when it connected and pushed a
        // silent socket out. Pairing frees that place again but does not bring the dropped socket
        // back, so one fewer than the limit remains.
        QTRY_COMPARE(
            std::count_if(silent.begin(), silent.end(), [](const Phone &p) { return p.socket.state() == QAbstractSocket::ConnectedState; }),
            long(PhoneRemoteServer::kMaxPairing - 1));
    }

    // Limits: another site's page, oversized messages, binary frames and phones that never pair.
    void strangersAndAbuseAreLetGo()
    {
        Rig rig;
        // Shortened so that the wait for silent phones at the end takes a fraction of a second.
        rig.server->setPairingWindow(300ms);
        QVERIFY(rig.serve());

        Phone foreign(rig, QStringLiteral("http://evil.example"));
        QVERIFY(foreign.closed());
        // With an empty path, url() gives just scheme, host and port, which is the form an Origin
        // header has.
        Phone sameOrigin(rig, rig.url(QString()));
        QVERIFY(sameOrigin.connected());
        // The page opened as localhost on this computer is the same page.
        Phone byName(rig, QStringLiteral("http://localhost:%1").arg(rig.port));
        QVERIFY(byName.connected());
        // The port is part of an origin, so the right host name with another port is still a
        // foreign page.
        Phone otherPort(rig, QStringLiteral("http://localhost:%1").arg(rig.port + 1));
        QVERIFY(otherPort.closed());

        Phone flooding(rig);
        QVERIFY(flooding.connected());
        // One character over the limit, which is the smallest message that must be refused.
        flooding.socket.sendTextMessage(QString(int(PhoneRemoteServer::kMaxMessageBytes) + 1, u'x'));
        QVERIFY(flooding.closed());

        Phone binary(rig);
        QVERIFY(binary.connected());
        // The protocol is JSON text, so a binary frame ends the connection however short it is.
        binary.socket.sendBinaryMessage("\x01\x02");
        QVERIFY(binary.closed());

        // Silent phones are let go after the pairing window.
        QVERIFY(sameOrigin.closed());
        QTRY_COMPARE(rig.server->connectedCount(), 0);
    }

    // Served on loopback, no phone gets through; on a network address one can. The addresses
    // offered instead are this computer's own, never a loopback one.
    void onlyANetworkAddressReachesAPhone()
    {
        Rig rig;
        QVERIFY(!rig.server->reachableFromPhones());
        QVERIFY(rig.serve());
        QVERIFY(rig.server->isRunning());
        QVERIFY(!rig.server->reachableFromPhones());
        // May be empty on a machine without a network; the loop then checks nothing and the rest
        // of the test is skipped further down.
        const QStringList offered = PhoneRemoteServer::networkAddresses();
        for (const QString &address : offered) {
            QVERIFY2(!QHostAddress(address).isLoopback(), qPrintable(address));
            QVERIFY(PhoneRemoteServer::interfaces().contains(address));
        }
        QCOMPARE(offered.size(), PhoneRemoteServer::interfaces().size() - 1);
        if (offered.isEmpty())
            QSKIP("this computer has no network address");
        QSignalSpy status(rig.server.get(), &PhoneRemoteServer::statusChanged);
        // start() is called on a server that is already running and must move it to the new
        // address without a stop() in between.
        QVERIFY(rig.server->start(QHostAddress(offered.first()), 0));
        QVERIFY(rig.server->reachableFromPhones());
        QVERIFY(status.count() > 0);
        rig.server->stop();
        QVERIFY(!rig.server->reachableFromPhones());
    }

    // A pairing that cannot be stored is refused, not reported as done; a taken port is reported.
    void failuresAreReported()
    {
        Rig rig;
        PhoneRemoteServer unstorable(*rig.commands, *rig.translator, rig.dir.filePath(QStringLiteral("no/such/dir/devices.json")));
        QVERIFY(unstorable.start(QHostAddress::LocalHost, 0));
        // Phone builds its address from rig.port, so this points it at the second server; the
        // rig's own server has not been started.
        rig.port = QUrl(unstorable.address()).port();
        Phone phone(rig);
        QVERIFY(phone.connected());
        phone.send({{QStringLiteral("pair"), unstorable.pairingCode()}});
        // The code was right, so the reason has to differ from "wrong-code": typing it again would
        // not help the user.
        QCOMPARE(phone.next(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("unavailable"));
        QCOMPARE(unstorable.pairedCount(), 0);

        // Keeps a port occupied until the test ends, so starting the server on that same port has
        // to fail.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        QSignalSpy status(rig.server.get(), &PhoneRemoteServer::statusChanged);
        QVERIFY(!rig.server->start(QHostAddress::LocalHost, squatter.serverPort()));
        QVERIFY(!rig.server->isRunning());
        QVERIFY(!rig.server->error().isEmpty());
        QVERIFY(rig.server->address().isEmpty());
        // A failed start is announced once, so a view that follows the signal can show the error.
        QCOMPARE(status.count(), 1);

        unstorable.stop();
        // Stopping the server also cuts off phones that are connected but not paired.
        QVERIFY(phone.closed());
        QVERIFY(!unstorable.isRunning());
    }
};

QTEST_MAIN(TestPhoneRemote)
#include "test_phone_remote.moc"
