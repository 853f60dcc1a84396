// The remotes' gates met by strangers and slow clients, with the owner's requests counted:
// the control interface under a flood without the token and behind slow clients, its
// WebSocket behind idle sockets, the phone page behind slow clients and the phone socket
// behind idle unpaired ones. The servers run on this thread as in the program; every client
// is a plain blocking socket on a thread of its own. Run by hand: QT_QPA_PLATFORM=offscreen bench_gates
#include "remote/local_control_server.h"
#include "remote/phone_remote_server.h"
#include "remote/remote_commands.h"
#include "ui/page_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

// A connected socket to 127.0.0.1:port with a receive time limit, or -1.
int connectTo(quint16 port, std::chrono::milliseconds receiveLimit = 10s)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{long(receiveLimit.count() / 1000), long(receiveLimit.count() % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &data)
{
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

// What arrives until the peer closes, the time limit passes or `enough` says stop.
std::string receive(int fd, const std::function<bool(const std::string &)> &enough = {})
{
    std::string got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, size_t(n));
        if (enough && enough(got))
            return got;
    }
}

// The status of one request on its own connection; 0 when nothing came back.
int request(quint16 port, const std::string &head)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    int status = 0;
    if (sendAll(fd, head)) {
        const std::string answer = receive(fd, [](const std::string &got) { return got.find("\r\n\r\n") != std::string::npos; });
        if (answer.rfind("HTTP/1.1 ", 0) == 0)
            status = std::atoi(answer.c_str() + 9);
    }
    ::close(fd);
    return status;
}

std::string get(const std::string &path, const std::string &token = {})
{
    std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n";
}

std::string upgrade(const std::string &path, const std::string &token = {})
{
    std::string head = "GET " + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!token.empty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n";
}

// Runs the clients on threads while this thread serves, until they have all finished.
void runClients(std::vector<std::function<void()>> clients)
{
    std::atomic<int> left{int(clients.size())};
    std::vector<std::thread> threads;
    for (auto &client : clients)
        threads.emplace_back([&left, client = std::move(client)] {
            client();
            --left;
        });
    while (left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (std::thread &thread : threads)
        thread.join();
}

struct Tally
{
    std::atomic<int> answered{0};
    std::atomic<int> sent{0};
    std::atomic<long> slowestMs{0};

    void count(bool ok, Clock::time_point began)
    {
        ++sent;
        answered += ok;
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
        long seen = slowestMs;
        while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {}
    }
    void print(const char *what) const
    {
        std::printf("%s: %d of %d answered, slowest %ld ms\n", what, answered.load(), sent.load(), slowestMs.load());
    }
};

// Slow clients: each sends the start of a request head and then one more byte a second.
std::vector<int> openSlowClients(quint16 port, int count)
{
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(port);
        if (fd >= 0 && sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "))
            sockets.push_back(fd);
    }
    return sockets;
}

std::function<void()> dribble(const std::vector<int> &sockets, const std::atomic<bool> &until)
{
    return [&sockets, &until] {
        while (!until) {
            for (const int fd : sockets)
                sendAll(fd, "a");
            std::this_thread::sleep_for(1s);
        }
    };
}

void closeAll(std::vector<int> &sockets)
{
    for (const int fd : sockets)
        ::close(fd);
    sockets.clear();
}

void probeControl(PageFixture &rig, RemoteCommands &commands)
{
    const QString tokenFile = rig.dir.filePath(QStringLiteral("control-token"));
    LocalControlServer server(commands, tokenFile);
    if (!server.start(0)) {
        std::printf("control interface did not start: %s\n", qPrintable(server.error()));
        return;
    }
    QFile file(tokenFile);
    file.open(QIODevice::ReadOnly);
    const std::string token = file.readAll().trimmed().toStdString();
    const quint16 port = server.port();
    const quint16 socketPort = quint16(QUrl(server.socketAddress()).port());

    {
        std::atomic<bool> done{false};
        std::atomic<int> flood{0};
        Tally owner;
        std::vector<std::function<void()>> clients;
        for (int i = 0; i < 4; ++i)
            clients.push_back([&] {
                while (!done) {
                    request(port, get("/v1/state"));
                    ++flood;
                }
            });
        clients.push_back([&] {
            for (int i = 0; i < 22; ++i) {
                std::this_thread::sleep_for(350ms);
                const auto began = Clock::now();
                owner.count(request(port, get("/v1/state", token)) == 200, began);
            }
            done = true;
        });
        runClients(std::move(clients));
        std::printf("control interface under a flood of %d requests without the token: ", flood.load());
        owner.print("the owner's requests");
    }
    {
        std::vector<int> slow = openSlowClients(port, 20);
        std::atomic<bool> done{false};
        Tally owner;
        runClients({dribble(slow, done), [&] {
                        for (int i = 0; i < 28; ++i) {
                            const auto began = Clock::now();
                            owner.count(request(port, get("/v1/state", token)) == 200, began);
                        }
                        done = true;
                    }});
        std::printf("control interface behind %zu slow clients: ", slow.size());
        owner.print("the owner's requests");
        closeAll(slow);
    }
    {
        std::vector<int> idle;
        for (int i = 0; i < 16; ++i) {
            const int fd = connectTo(socketPort);
            if (fd >= 0 && sendAll(fd, upgrade("/")))
                idle.push_back(fd);
        }
        Tally owner;
        runClients({[&] {
            const auto began = Clock::now();
            const int fd = connectTo(socketPort);
            const std::string got = fd >= 0 && sendAll(fd, upgrade("/", token))
                                        ? receive(fd, [](const std::string &s) { return s.find("\"state\"") != std::string::npos; })
                                        : std::string();
            owner.count(got.find("\"state\"") != std::string::npos, began);
            ::close(fd);
        }});
        std::printf("control WebSocket behind %zu idle sockets without the token: ", idle.size());
        owner.print("the owner's connection (state received)");
        closeAll(idle);
    }
}

void probePhone(PageFixture &rig, RemoteCommands &commands)
{
    PhoneRemoteServer server(commands, *rig.translator, rig.dir.filePath(QStringLiteral("remote-devices.json")));
    if (!server.start(QHostAddress::LocalHost, 0)) {
        std::printf("phone page did not start: %s\n", qPrintable(server.error()));
        return;
    }
    const quint16 port = quint16(QUrl(server.address()).port());
    {
        std::vector<int> slow = openSlowClients(port, 40);
        std::atomic<bool> done{false};
        Tally phone;
        runClients({dribble(slow, done), [&] {
                        for (int i = 0; i < 10; ++i) {
                            const auto began = Clock::now();
                            phone.count(request(port, get("/")) == 200, began);
                        }
                        done = true;
                    }});
        std::printf("phone page behind %zu slow clients: ", slow.size());
        phone.print("a phone's page requests");
        closeAll(slow);
    }
    {
        std::vector<int> idle;
        for (int i = 0; i < PhoneRemoteServer::kMaxPhones; ++i) {
            const int fd = connectTo(port);
            if (fd >= 0 && sendAll(fd, upgrade("/socket")))
                idle.push_back(fd);
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Tally phone;
        runClients({[&] {
            const auto began = Clock::now();
            const int fd = connectTo(port);
            const std::string got = fd >= 0 && sendAll(fd, upgrade("/socket"))
                                        ? receive(fd, [](const std::string &s) { return s.find("\r\n\r\n") != std::string::npos; })
                                        : std::string();
            phone.count(got.rfind("HTTP/1.1 101", 0) == 0, began);
            ::close(fd);
        }});
        std::printf("phone socket behind %zu idle unpaired sockets: ", idle.size());
        phone.print("a new phone let in to pair");
        closeAll(idle);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    PageFixture rig;
    RemoteCommands commands(rig.hotkeys, *rig.teleprompter, *rig.pace, rig.files);
    probeControl(rig, commands);
    probePhone(rig, commands);
    return 0;
}
