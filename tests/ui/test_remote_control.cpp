/*
 * Drives a prompter page from outside and checks the page's stores afterwards, first by calling
 * RemoteCommands directly, then over HTTP, WebSocket and OSC on loopback. Each test builds its own
 * Rig, and a server or listener made over the rig's commands is declared after it, so it is gone
 * before they are. HTTP requests mostly go through send and WebSocket traffic through Client; both
 * turn the event loop while they wait, which lets work queued on the test's thread run. Ports are
 * mostly given as 0 and the real address is then asked of the server, so runs do not collide.
 */
#include "remote/local_control_server.h"
#include "remote/local_control_socket.h"
#include "remote/osc_listener.h"
#include "remote/remote_commands.h"
#include "ui/page_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWebSocket>

#include <lo/lo.h>

#include <list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The page as remotes find it, with the remotes' entry point.
struct Rig : PageFixture
{
    // Made in the constructor's body, when the PageFixture base and the stores dereferenced here
    // already exist.
    Rig() { commands = std::make_unique<RemoteCommands>(hotkeys, *teleprompter, *pace, files); }

    // Declared in the derived struct, so it is destroyed before the fixture's stores it was built
    // on.
    std::unique_ptr<RemoteCommands> commands;
};

// What send got back. The status is 0 when no HTTP response came at all, and the body is an empty
// object when the response was not a JSON object.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Started on any free ports: the token the server made, or empty when it did not start.
QByteArray startAndReadToken(LocalControlServer &server, const QString &tokenFile)
{
    // Both failures, a server that does not start and a token file that cannot be read, give an
    // empty array, so callers check for that before they use the token.
    if (!server.start(0))
        return {};
    QFile file(tokenFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// extraHeaders replace the JSON content type or add to it.
Answer send(QNetworkAccessManager &network, const QString &method, const QString &url, const QByteArray &token, const QByteArray &body = {},
            const Headers &extraHeaders = {})
{
    QNetworkRequest request{QUrl(url)};
    // An empty token leaves the header out altogether, which is a different case from sending a
    // wrong one.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Comes after the JSON content type because setRawHeader replaces a header of the same name: a
    // Content-Type in the list wins, an Origin is added.
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name, value);
    QNetworkReply *reply = network.sendCustomRequest(request, method.toLatin1(), body);
    // Waiting here turns the event loop. After 10 s the request is aborted, so a server that never
    // answers fails the caller's status check and does not hang the run.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        reply->abort();
    // The attribute is invalid without a response, and toInt makes 0 of that. The body is read
    // before the reply is handed over for deletion.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return answer;
}
// For tests that start a LocalControlSocket directly and choose its token; those with a
// LocalControlServer read the token from its file.
constexpr char kToken[] = "a-control-token-for-tests";

// A script's WebSocket client, keeping what it is sent.
struct Client
{
    // The message handler is connected before open, so the first message cannot be missed. It
    // holds this, so a Client must stay at one address. The constructor returns before the
    // connection is up.
    Client(const QString &address, const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { received.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        QNetworkRequest request{QUrl(address)};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        socket.open(request);
    }
    // Looks at the state now and then for up to 5 s, so it suits connections the server keeps open
    // for a while.
    bool connected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // A connection that never came up ends in this state too, so a test that cares why it closed
    // also checks the close code or what was received.
    bool closed()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }
    void send(const QJsonObject &message) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson())); }
    // Searches everything received since the start, not just what comes next: a message that is
    // already there satisfies it at once. A condition must therefore not match an older message by
    // accident.
    bool waitFor(const std::function<bool(const QJsonObject &)> &accepts)
    {
        return QTest::qWaitFor([&] { return std::any_of(received.begin(), received.end(), accepts); }, 5000);
    }

    QWebSocket socket;
    // In order of arrival and never cleared, so its size is the number of text messages so far.
    QList<QJsonObject> received;
};
} // namespace

// Covers the commands themselves, then the three ways in, then the refusals each of them owes to
// clients without the token, to browser pages and to taken ports.
class TestRemoteControl : public QObject
{
    Q_OBJECT
private slots:
    // A remote's command changes the stores as the key of that action does.
    void aCommandDoesWhatItsKeyDoes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("key");
        QTest::newRow("play") << "toggle-play" << int(Qt::Key_Space);
        QTest::newRow("five lines down") << "step-down-5" << int(Qt::Key_PageDown);
        QTest::newRow("faster") << "speed-up" << int(Qt::Key_Right);
        QTest::newRow("mirror") << "mirror-h" << int(Qt::Key_H);
        QTest::newRow("larger type") << "font-up" << int(Qt::Key_Plus);
        QTest::newRow("to the end") << "go-end" << int(Qt::Key_End);
    }

    void aCommandDoesWhatItsKeyDoes()
    {
        QFETCH(QString, command);
        QFETCH(int, key);
        // Holds the values the rows' commands can change, as text, so that two pages are compared
        // in one step. A new row whose command changes something else needs its value added here.
        const auto snapshot = [](Rig &rig) {
            return QStringList{QString::number(rig.teleprompter->isPlaying()), QString::number(rig.teleprompter->scrollOffset()),
                               QString::number(rig.prefs->speedPxPerSec()), QString::number(rig.prefs->mirrorH()),
                               QString::number(rig.prefs->fontSizePx())};
        };
        // Two pages, because the key and the command must start from the same state; on one page
        // the second toggle would undo the first.
        Rig byKey;
        Rig byRemote;
        QVERIFY(byKey.start() && byRemote.start());
        const QStringList before = snapshot(byRemote);
        // The event carries the text a keyboard would send with the key; keys that type nothing
        // carry an empty one.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                        key == Qt::Key_Space  ? QStringLiteral(" ")
                        : key == Qt::Key_Plus ? QStringLiteral("+")
                        : key == Qt::Key_H    ? QStringLiteral("h")
                                              : QString());
        QVERIFY(byKey.hotkeys.handleKeyPress(nullptr, press));
        const RemoteCommands::Result result = byRemote.commands->run(command);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(snapshot(byRemote), snapshot(byKey));
        // Two pages on which nothing happened would be equal as well, so the command must also
        // have changed something.
        QVERIFY(snapshot(byRemote) != before);
    }

    void speedAndPositionAndRefusals()
    {
        Rig rig;
        QVERIFY(rig.start());
        // The value is a speed in pixels per second, and here it is within the limits.
        QVERIFY(rig.commands->run(QStringLiteral("set-speed"), 120).ok);
        QCOMPARE(rig.prefs->speedPxPerSec(), 120.0);
        // A number out of range is no error: the command succeeds and the speed ends at speedMax.
        QVERIFY(rig.commands->run(QStringLiteral("set-speed"), 100000).ok); // kept within the limits
        QCOMPARE(rig.prefs->speedPxPerSec(), rig.prefs->speedMax());
        // The position is a percentage of the way down, so 50 has to land on half of maxOffset,
        // and state gives the same 50 back.
        QVERIFY(rig.commands->run(QStringLiteral("go-to-position"), 50).ok);
        QCOMPARE(rig.teleprompter->scrollOffset(), rig.teleprompter->maxOffset() / 2);
        QCOMPARE(rig.commands->state().value(QStringLiteral("position")).toDouble(), 50.0);

        // A value of the wrong type is refused, unlike a number that is merely too large.
        QCOMPARE(rig.commands->run(QStringLiteral("set-speed"), QStringLiteral("fast")).ok, false);
        QCOMPARE(rig.commands->run(QStringLiteral("format-disk")).error, QStringLiteral("Unknown command: format-disk"));
        // With the page gone, no key acts, and neither does a remote's action.
        rig.state.reset();
        // A known command now fails as well, with an error that tells it apart from an unknown
        // one.
        const RemoteCommands::Result gone = rig.commands->run(QStringLiteral("toggle-play"));
        QVERIFY(!gone.ok);
        QVERIFY(gone.error.contains(QLatin1String("not showing")));
    }

    // The state: time left follows the speed at once.
    void theStateTellsPlayingSpeedPlaceAndTimeLeft()
    {
        Rig rig;
        QVERIFY(rig.start());
        // The title in the state is expected to be this file name.
        rig.files.setFileHandle(QString(), QStringLiteral("keynote.md"));
        rig.prefs->setSpeedPxPerSec(50);
        // At the top the distance left is the whole maxOffset, which keeps the expected value
        // simple.
        rig.teleprompter->updateScrollOffset(0);
        const QJsonObject state = rig.commands->state();
        QCOMPARE(state.value(QStringLiteral("playing")).toBool(), false);
        QCOMPARE(state.value(QStringLiteral("title")).toString(), QStringLiteral("keynote.md"));
        const double distance = rig.teleprompter->maxOffset();
        // Rounded up to whole seconds: a distance of 3001 at speed 50 would give 61.
        QCOMPARE(state.value(QStringLiteral("secondsLeft")).toInt(), int(std::ceil(distance / 50)));
        rig.prefs->setSpeedPxPerSec(100);
        // Nothing is waited for between the speed change and this call, so the state has to be
        // worked out when it is asked for.
        QCOMPARE(rig.commands->state().value(QStringLiteral("secondsLeft")).toInt(), int(std::ceil(distance / 100)));
    }

    // Over real HTTP on loopback: nothing without the token, everything with it.
    void theLocalInterfaceAsksForItsToken()
    {
        Rig rig;
        QVERIFY(rig.start());
        const QString tokenFile = rig.dir.filePath(QStringLiteral("control-token"));
        LocalControlServer server(*rig.commands, tokenFile);
        QVERIFY2(server.start(0), qPrintable(server.error()));
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray token = file.readAll().trimmed();
        // Checked here because the wrong token below is made to the same length.
        QCOMPARE(token.size(), 43);
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(tokenFile).constData(), &info), 0);
        // st_mode also holds the file type, so the mask leaves just the permission bits: the owner
        // may read and write, nobody else may do either.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QVERIFY(server.address().startsWith(QLatin1String("http://127.0.0.1:")));

        QNetworkAccessManager network;
        const QString state = server.address() + QStringLiteral("/v1/state");
        const QString command = server.address() + QStringLiteral("/v1/command");
        QCOMPARE(send(network, QStringLiteral("GET"), state, {}).status, 401);
        // As long as the real token, so the refusal has to come from its content and not from its
        // length.
        QCOMPARE(send(network, QStringLiteral("GET"), state, QByteArray(43, 'x')).status, 401);
        QCOMPARE(send(network, QStringLiteral("POST"), command, {}, "{\"command\":\"toggle-play\"}").status, 401);
        // A 401 alone would not show that the command was left undone.
        QVERIFY(!rig.teleprompter->isPlaying());

        const Answer read = send(network, QStringLiteral("GET"), state, token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.body.value(QStringLiteral("state")).toObject().value(QStringLiteral("playing")).toBool(), false);
        // The response carries the state after the command, so a client needs no second request to
        // see its effect.
        const Answer played = send(network, QStringLiteral("POST"), command, token, "{\"command\":\"toggle-play\"}");
        QCOMPARE(played.status, 200);
        QVERIFY(rig.teleprompter->isPlaying());
        QCOMPARE(played.body.value(QStringLiteral("state")).toObject().value(QStringLiteral("playing")).toBool(), true);
        const Answer unknown = send(network, QStringLiteral("POST"), command, token, "{\"command\":\"format-disk\"}");
        QCOMPARE(unknown.status, 400);
        QCOMPARE(unknown.body.value(QStringLiteral("error")).toString(), QStringLiteral("Unknown command: format-disk"));
        // With the right token a body that does not parse is the client's mistake, hence 400 and
        // not 401.
        QCOMPARE(send(network, QStringLiteral("POST"), command, token, "not json").status, 400);
        // Spaces are not valid JSON either; 413 in place of 400 shows that the size was judged
        // before the content.
        QCOMPARE(send(network, QStringLiteral("POST"), command, token, QByteArray(8 * 1024, ' ')).status, 413);
        // The token is right here, so the 404 is about the path alone.
        QCOMPARE(send(network, QStringLiteral("GET"), server.address() + QStringLiteral("/v1/settings"), token).status, 404);

        // Stopped, nothing answers; started again, the same token holds.
        const quint16 port = server.port();
        server.stop();
        // Status 0 means that no HTTP response came, not that one refused the request.
        QCOMPARE(send(network, QStringLiteral("GET"), state, token).status, 0);
        // Starting again must not write a new token, or clients that hold the old one would be
        // locked out.
        QVERIFY(server.start(port));
        QCOMPARE(send(network, QStringLiteral("GET"), state, token).status, 200);
    }

    // A body past the limit is refused as too large however it comes, in one chunk or in
    // many, and the client still sending the rest of it gets to read that answer.
    void anOversizedChunkedBodyIsRefusedAsTooLarge_data()
    {
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<int>("totalBytes");
        QTest::addColumn<bool>("withToken");
        // Taken from the server's own constant, so the rows stay just past the limit if it
        // changes.
        const int limit = int(LocalControlServer::kMaxBodyBytes);
        QTest::newRow("one chunk") << limit * 2 << limit * 2 << true;
        // No single chunk is large here; only a running total can notice that limit + 1 bytes have
        // come.
        QTest::newRow("one byte chunks") << 1 << limit + 1 << true;
        // The first chunk fills the limit exactly and is still allowed; the second is min(limit,
        // 1) = 1 byte and goes over it.
        QTest::newRow("the limit, then one more chunk") << limit << limit + 1 << true;
        // 4 MiB in 16 KiB pieces makes 256 chunks, so much of the body is still on its way once
        // the limit is passed.
        QTest::newRow("many chunks still coming") << 16 * 1024 << 4 * 1024 * 1024 << true;
        // The expected answer is 413 here too, so the client learns of the size even without a
        // token.
        QTest::newRow("many chunks, no token") << 16 * 1024 << 4 * 1024 * 1024 << false;
    }
    void anOversizedChunkedBodyIsRefusedAsTooLarge()
    {
        QFETCH(int, chunkBytes);
        QFETCH(int, totalBytes);
        QFETCH(bool, withToken);
        Rig rig;
        QVERIFY(rig.start());
        LocalControlServer server(*rig.commands, rig.dir.filePath(QStringLiteral("control-token")));
        const QByteArray token = startAndReadToken(server, rig.dir.filePath(QStringLiteral("control-token")));
        QVERIFY(!token.isEmpty());

        // As most clients do: the whole request is sent before the answer is read.
        QByteArray request = "POST /v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Transfer-Encoding: chunked\r\n";
        if (withToken)
            request += "Authorization: Bearer " + token + "\r\n";
        // The empty line ends the headers; what follows is the body.
        request += "\r\n";
        for (int sent = 0; sent < totalBytes; sent += chunkBytes) {
            // The last chunk takes what is left when totalBytes is no multiple of chunkBytes.
            const int size = std::min(chunkBytes, totalBytes - sent);
            // Chunked coding gives each size in hexadecimal: 16 KiB is written as 4000.
            request += QByteArray::number(size, 16) + "\r\n" + QByteArray(size, ' ') + "\r\n";
        }
        // A chunk of size zero ends the body.
        request += "0\r\n\r\n";
        // A plain socket, since the test itself has to decide where the chunks are cut and when
        // the answer is read. Its calls block and do not turn the event loop, so the server must
        // be able to answer without the test's thread.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard closes the
        // socket on that way out too.
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // With a limit of 10 s on each call, a server that stops reading or answering makes the
        // test fail and not hang.
        const timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Ports and addresses go into the structure in network byte order.
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        // send may take fewer bytes than offered, so the position moves on by what it reports and
        // the rest is offered again.
        for (qsizetype at = 0; at < request.size();) {
            // MSG_NOSIGNAL turns a connection closed by the other side into an error return;
            // without it SIGPIPE would end the whole test program.
            const ssize_t sent = ::send(fd, request.constData() + at, size_t(std::min<qsizetype>(request.size() - at, 4096)), MSG_NOSIGNAL);
            QVERIFY2(sent > 0, "the server closed the connection before the request was sent");
            at += sent;
        }
        QByteArray answer;
        char buffer[4096];
        // Reads until the server closes the connection (0) or the timeout strikes (-1), so the
        // answer is collected whole even when it comes in pieces.
        for (ssize_t read; (read = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, read);
        QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
        // The blank line directly before the text shows that this sentence is the entire body.
        QVERIFY2(answer.endsWith("\r\n\r\nthe request body is too large"), answer.constData());
    }

    // The live side: nothing until the token is shown (header or first message), then the
    // state as it changes and the same commands; browser pages are refused.
    void theLocalSocketAsksForItsToken()
    {
        Rig rig;
        QVERIFY(rig.start());
        const QString tokenFile = rig.dir.filePath(QStringLiteral("control-token"));
        LocalControlServer server(*rig.commands, tokenFile);
        // The second port is the WebSocket's; both are left to the system here.
        QVERIFY2(server.start(0, 0), qPrintable(server.error()));
        QVERIFY(server.socketAddress().startsWith(QLatin1String("ws://127.0.0.1:")));
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray token = file.readAll().trimmed();

        Client anonymous(server.socketAddress());
        QVERIFY(anonymous.connected());
        // Any first message other than the token ends the connection; the command in it must not
        // run.
        anonymous.send({{QStringLiteral("command"), QStringLiteral("toggle-play")}});
        QVERIFY(anonymous.closed());
        // Looked at after the close, when nothing more can come: one message, the error, and no
        // state before it.
        QCOMPARE(anonymous.received.size(), 1);
        QCOMPARE(anonymous.received[0].value(QStringLiteral("error")).toString(), QStringLiteral("Unauthorized"));
        QVERIFY(!rig.teleprompter->isPlaying());

        // The token in the handshake lets the client in right away, so the state arrives without
        // its asking.
        Client script(server.socketAddress(), {{"Authorization", "Bearer " + token}});
        QVERIFY(script.connected());
        QVERIFY(script.waitFor([](const QJsonObject &m) { return m.value(QStringLiteral("type")) == QLatin1String("state"); }));
        script.send({{QStringLiteral("command"), QStringLiteral("toggle-play")}});
        QVERIFY(script.waitFor([](const QJsonObject &m) { return m.value(QStringLiteral("ok")).toBool(); }));
        QVERIFY(rig.teleprompter->isPlaying());
        // Playback was off when this client came in, so its first state message cannot match; one
        // sent after the command has to.
        QVERIFY(script.waitFor(
            [](const QJsonObject &m) { return m.value(QStringLiteral("state")).toObject().value(QStringLiteral("playing")).toBool(); }));
        // An unknown command earns an error but not a close: this client is still there when the
        // server stops.
        script.send({{QStringLiteral("command"), QStringLiteral("format-disk")}});
        QVERIFY(script.waitFor([](const QJsonObject &m) {
            return m.value(QStringLiteral("error")).toString() == QLatin1String("Unknown command: format-disk");
        }));

        // A client that cannot set headers shows its token in the first message and from then on
        // is treated the same.
        Client later(server.socketAddress());
        QVERIFY(later.connected());
        later.send({{QStringLiteral("token"), QString::fromLatin1(token)}});
        QVERIFY(later.waitFor([](const QJsonObject &m) { return m.value(QStringLiteral("type")) == QLatin1String("state"); }));

        server.stop();
        QVERIFY(script.closed() && later.closed());
        // Going away tells a client that the server stopped, as opposed to the policy code it gets
        // when it is turned away.
        QCOMPARE(script.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        QVERIFY(server.socketAddress().isEmpty());

        // The socket's port taken: nothing listens, the HTTP side included.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        // The HTTP port could be had, so it is the WebSocket's that fails the start. The HTTP side
        // must be taken down again with it, which isRunning confirms.
        QVERIFY(!server.start(0, squatter.serverPort()));
        QVERIFY(!server.isRunning());
        QVERIFY(!server.error().isEmpty());
    }

    // Whoever is turned away learns why from the close frame: the code and a reason naming the
    // rule. A browser page is refused even with the right token.
    void aRefusedClientIsToldWhy_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QByteArray>("bearer");
        QTest::addColumn<QString>("firstMessage");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("othersConnected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // Held as an int to match the type of the code column.
        const int policy = QWebSocketProtocol::CloseCodePolicyViolated;
        // The right token comes with it, so only the Origin header can be the cause.
        QTest::newRow("browser page") << QByteArray("http://127.0.0.1:8080") << QByteArray(kToken) << QString() << false << 0 << policy
                                      << "Browser pages may not connect: leave out the Origin header";
        // Browsers send the word null as the origin of pages such as sandboxed ones; it counts as
        // an origin like any other.
        QTest::newRow("browser page, no token") << QByteArray("null") << QByteArray() << QString() << false << 0 << policy
                                                << "Browser pages may not connect: leave out the Origin header";
        QTest::newRow("wrong token") << QByteArray() << QByteArray() << R"({"token":"guess"})" << false << 0 << policy
                                     << "Wrong token: send the one kept in the control-token file";
        // A wrong token in the header does not end the connection by itself: the client may still
        // send the right one first. It sends a command instead, so the reason speaks of a missing
        // token.
        QTest::newRow("command before the token")
            << QByteArray() << QByteArray("not-the-token") << R"({"command":"toggle-play"})" << false << 0 << policy
            << R"(No token: send {"token": "<token>"} or an Authorization header first)";
        // The 0.2 s in the reason comes from the 200 ms the test sets as the token wait.
        QTest::newRow("silent") << QByteArray() << QByteArray() << QString() << false << 0 << policy
                                << "No token within 0.2 s: send the control token first";
        // This client is let in by its token and turned away afterwards, so the code names the
        // kind of data and not the policy.
        QTest::newRow("binary") << QByteArray() << QByteArray(kToken) << R"({"command":"toggle-play"})" << true << 0
                                << int(QWebSocketProtocol::CloseCodeDatatypeNotSupported) << "Only text messages (JSON) are read";
        // All places are filled by clients with the token before this one comes. The reason spells
        // the number out, so it has to change together with kMaxClients.
        QTest::newRow("one too many") << QByteArray() << QByteArray(kToken) << QString() << false << LocalControlSocket::kMaxClients
                                      << policy << "Too many clients: at most 16 at a time";
    }

    // Sockets that never show the token hold no place the owner needs: with more of them than
    // there are places, the owner is let in, and the longest waiting of them is told why it goes.
    void silentSocketsDoNotKeepTheOwnerOut()
    {
        Rig rig;
        QVERIFY(rig.start());
        LocalControlSocket socket(*rig.commands);
        // start returns the error as text, so an empty string means that it is listening.
        QCOMPARE(socket.start(0, kToken), QString());
        // A list builds each Client in place and never moves it, which the handler's pointer to it
        // requires.
        std::list<Client> silent;
        // More than the places for clients and for waiting put together, so some are pushed out
        // already while the loop runs.
        for (int i = 0; i < LocalControlSocket::kMaxClients + LocalControlSocket::kMaxWaiting; ++i) {
            silent.emplace_back(socket.address());
            // Connecting one after the other fixes the order of arrival: the front of the list has
            // waited longest.
            QVERIFY(silent.back().connected());
        }
        Client owner(socket.address(), {{"Authorization", "Bearer " + QByteArray(kToken)}});
        // The state message is the proof of being let in; a mere connection would not be.
        QVERIFY(owner.waitFor([](const QJsonObject &m) { return m.value(QStringLiteral("type")) == QLatin1String("state"); }));
        QVERIFY(silent.front().closed());
        QCOMPARE(silent.front().socket.closeReason(),
                 QStringLiteral("No token yet, and another client needs the place: send the control token first"));
        // Closings arrive through the event loop, so the count is tried until it settles. It ends
        // one below kMaxWaiting, as the owner's arrival cost one of the silent sockets its place
        // too. The cast matches the type count_if returns.
        QTRY_COMPARE(std::count_if(silent.begin(), silent.end(),
                                   [](const Client &c) { return c.socket.state() == QAbstractSocket::ConnectedState; }),
                     long(LocalControlSocket::kMaxWaiting - 1));
    }

    void aRefusedClientIsToldWhy()
    {
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, bearer);
        QFETCH(QString, firstMessage);
        QFETCH(bool, binary);
        QFETCH(int, othersConnected);
        QFETCH(int, code);
        QFETCH(QString, reason);
        Rig rig;
        QVERIFY(rig.start());
        LocalControlSocket socket(*rig.commands);
        // Short enough for the silent row to end well within the 5 s that closed waits, and set
        // before the start so that it holds for the first client.
        socket.setTokenWait(std::chrono::milliseconds(200));
        QCOMPARE(socket.start(0, kToken), QString());
        std::list<Client> others;
        for (int i = 0; i < othersConnected; ++i) {
            others.emplace_back(socket.address(),
                                QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + QByteArray(kToken)}});
            // Waiting for the state makes sure that each one holds its place before the client
            // under test arrives.
            QVERIFY(others.back().waitFor([](const QJsonObject &m) { return m.value(QStringLiteral("type")) == QLatin1String("state"); }));
        }
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Empty columns leave the header out; an empty Origin would be another case.
        if (!origin.isEmpty())
            headers.append({"Origin", origin});
        if (!bearer.isEmpty())
            headers.append({"Authorization", "Bearer " + bearer});
        Client client(socket.address(), headers);
        if (!firstMessage.isEmpty()) {
            // Checked only where a message has to be sent. In the other rows the server may close
            // the connection before it is ever seen open.
            QVERIFY(client.connected());
            if (binary)
                client.socket.sendBinaryMessage(firstMessage.toUtf8());
            else
                client.socket.sendTextMessage(firstMessage);
        }
        // The code and the reason are settled only once the closing is done, so this wait comes
        // first.
        QVERIFY(client.closed());
        QCOMPARE(int(client.socket.closeCode()), code);
        QCOMPARE(client.socket.closeReason(), reason);
        // Only a client let in ever saw the state.
        const bool admitted = origin.isEmpty() && bearer == kToken && othersConnected < LocalControlSocket::kMaxClients;
        const bool sawState = std::any_of(client.received.begin(), client.received.end(),
                                          [](const QJsonObject &m) { return m.contains(QStringLiteral("state")); });
        QCOMPARE(sawState, admitted);
        // Two rows send toggle-play, one without a valid token and one as binary data; neither may
        // start playback.
        QVERIFY(!rig.teleprompter->isPlaying());
    }

    // A flood without the token (a page's blind requests, a wrong token) is refused from its
    // own budget: the owner's requests keep being answered.
    void aFloodWithoutTheTokenLeavesTheOwnerAnswered_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("origin");
        // One row fails on the token, the other has none and comes with a page's Origin; both must
        // be counted apart from the owner.
        QTest::newRow("a wrong token") << QByteArray("wrong") << QByteArray();
        QTest::newRow("a page's requests") << QByteArray() << QByteArray("https://example.org");
    }

    void aFloodWithoutTheTokenLeavesTheOwnerAnswered()
    {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, origin);
        Rig rig;
        QVERIFY(rig.start());
        const QString tokenFile = rig.dir.filePath(QStringLiteral("control-token"));
        LocalControlServer server(*rig.commands, tokenFile);
        const QByteArray owner = startAndReadToken(server, tokenFile);
        QVERIFY(!owner.isEmpty());
        QNetworkAccessManager network;
        const QString state = server.address() + QStringLiteral("/v1/state");
        Headers headers;
        if (!origin.isEmpty())
            headers.append({"Origin", origin});
        int refused = 0;
        // Twenty more than the burst allows. Some of the budget may come back while the requests
        // run, so the test asks for at least one 429 and not for an exact number.
        for (int i = 0; i < int(LocalControlServer::kBurst) + 20; ++i)
            refused += send(network, QStringLiteral("GET"), state, token, {}, headers).status == 429;
        // Shows that the flood did use up its budget; otherwise the owner's answers below would
        // prove nothing.
        QVERIFY(refused > 0);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(send(network, QStringLiteral("GET"), state, owner).status, 200);
    }

    // What a page can send without asking first: a form or text body, and its Origin.
    void whatAPageCanSendIsRefused_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        // The valid token is sent in every row, so what is refused is the kind of request and not
        // the sender.
        QTest::newRow("a text body") << Headers{{"Content-Type", "text/plain"}} << 415;
        QTest::newRow("a form") << Headers{{"Content-Type", "application/x-www-form-urlencoded"}} << 415;
        // The body is proper JSON here, so the origin alone brings the 403.
        QTest::newRow("a page's origin") << Headers{{"Origin", "http://127.0.0.1:8080"}} << 403;
        // The same request without the extra header succeeds, which ties the refusals above to
        // that header.
        QTest::newRow("JSON from a script") << Headers{} << 200;
    }

    void whatAPageCanSendIsRefused()
    {
        QFETCH(Headers, headers);
        QFETCH(int, status);
        Rig rig;
        QVERIFY(rig.start());
        const QString tokenFile = rig.dir.filePath(QStringLiteral("control-token"));
        LocalControlServer server(*rig.commands, tokenFile);
        const QByteArray owner = startAndReadToken(server, tokenFile);
        QVERIFY(!owner.isEmpty());
        QNetworkAccessManager network;
        const Answer answer = send(network, QStringLiteral("POST"), server.address() + QStringLiteral("/v1/command"), owner,
                                   "{\"command\":\"toggle-play\"}", headers);
        QCOMPARE(answer.status, status);
        // The status must agree with what happened: playback starts with the 200 and stays off
        // with each refusal.
        QCOMPARE(rig.teleprompter->isPlaying(), status == 200);
    }

    // OSC from a real sender (liblo) on loopback: actions, play and pause, speed and place;
    // a button's release, other addresses and what is not OSC do nothing.
    void oscMessagesDriveThePrompter()
    {
        Rig rig;
        QVERIFY(rig.start());
        OscListener osc(*rig.commands);
        QVERIFY2(osc.start(QHostAddress::LocalHost, 0), qPrintable(osc.error()));
        QVERIFY(osc.address().startsWith(QLatin1String("127.0.0.1:")));
        // The part after the colon in the address is the port the system chose.
        const QByteArray port = QByteArray::number(osc.address().section(QLatin1Char(':'), 1).toInt());
        lo_address target = lo_address_new("127.0.0.1", port.constData());
        // Made before the first message goes out, so its count covers them all.
        QSignalSpy handled(&osc, &OscListener::messageHandled);
        // The count is a running total, so the number passed goes up by one for each message that
        // is expected to act.
        const auto handledNow = [&](int count) { return QTest::qWaitFor([&] { return handled.count() >= count; }, 5000); };

        // lo_send returns the number of bytes sent, or -1 on failure. It does not tell whether the
        // listener took the message.
        QVERIFY(lo_send(target, "/vellumora/speed", "f", 120.0f) > 0);
        QVERIFY(handledNow(1));
        QCOMPARE(rig.prefs->speedPxPerSec(), 120.0);
        lo_send(target, "/vellumora/play", "");
        QVERIFY(handledNow(2));
        QVERIFY(rig.teleprompter->isPlaying());
        lo_send(target, "/vellumora/play", ""); // already playing: stays so
        QVERIFY(handledNow(3));
        QVERIFY(rig.teleprompter->isPlaying());
        lo_send(target, "/vellumora/pause", "");
        QVERIFY(handledNow(4));
        QVERIFY(!rig.teleprompter->isPlaying());
        // The argument 0 marks the release, so one press of a button does not toggle twice.
        lo_send(target, "/vellumora/toggle-play", "i", 0); // a button let go
        lo_send(target, "/other/toggle-play", "");
        lo_send(target, "/vellumora/format-disk", "");
        // liblo only sends well-formed messages, so malformed datagrams go out through a plain UDP
        // socket.
        QUdpSocket raw;
        raw.writeDatagram("not osc at all", QHostAddress::LocalHost, quint16(port.toUInt()));
        raw.writeDatagram(QByteArray(4096, '/'), QHostAddress::LocalHost, quint16(port.toUInt()));
        // Sent after the ones to be ignored, as a marker: once it is handled as the fifth, a count
        // of exactly 5 and its address as the last one show that none of those before it acted.
        lo_send(target, "/vellumora/position", "f", 50.0f);
        QVERIFY(handledNow(5));
        QCOMPARE(handled.count(), 5);
        QCOMPARE(handled.last().first().toString(), QStringLiteral("/vellumora/position"));
        // Neither the release nor the messages under other names started playback.
        QVERIFY(!rig.teleprompter->isPlaying());
        QCOMPARE(rig.teleprompter->scrollOffset(), rig.teleprompter->maxOffset() / 2);
        // The same address as for the release, now with 1: the argument makes the difference.
        lo_send(target, "/vellumora/toggle-play", "i", 1); // a button pressed
        QVERIFY(handledNow(6));
        QVERIFY(rig.teleprompter->isPlaying());
        lo_address_free(target);

        // After the stop the address is empty, so nobody is pointed to a port that is no longer
        // listened on.
        osc.stop();
        QVERIFY(!osc.isRunning());
        QVERIFY(osc.address().isEmpty());
    }

    void aTakenPortIsReported()
    {
        // The page is not started, since this test is about the ports and runs no command.
        Rig rig;
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        LocalControlServer server(*rig.commands, rig.dir.filePath(QStringLiteral("control-token")));
        QSignalSpy status(&server, &LocalControlServer::statusChanged);
        // The port is held by squatter, so the start has to fail and leave a reason in error.
        QVERIFY(!server.start(squatter.serverPort()));
        QVERIFY(!server.isRunning());
        QVERIFY(!server.error().isEmpty());
        // A failed start is announced as well, and just once.
        QCOMPARE(status.count(), 1);

        QUdpSocket taken;
        // UDP and TCP ports are separate, so the OSC listener needs a UDP socket in its way; the
        // TCP one above would not stop it.
        QVERIFY(taken.bind(QHostAddress::LocalHost, 0));
        OscListener osc(*rig.commands);
        QVERIFY(!osc.start(QHostAddress::LocalHost, taken.localPort()));
        QVERIFY(!osc.isRunning());
        QVERIFY(!osc.error().isEmpty());
    }
};

// The page and its key events need more than a core application. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRemoteControl)
#include "test_remote_control.moc"
