/*
 * Turns OSC datagrams from a UDP socket into commands. readPending drains the socket, decodes each
 * accepted datagram with liblo into a type string and a list of numbers, and passes them with the
 * path to dispatch, which picks the command for RemoteCommands. messageHandled goes out only when
 * dispatch returns true. The socket's own state says whether the listener runs, so start and stop
 * keep no flag beside it.
 */
#include "remote/osc_listener.h"
#include "core/log_categories.h"

#include "remote/listening_addresses.h"
#include "remote/remote_commands.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkDatagram>

#include <lo/lo_lowlevel.h>

#include <memory>

namespace vellumora::ui {
namespace {
constexpr auto kPrefix = "/vellumora/";
} // namespace

OscListener::OscListener(RemoteCommands &commands, QObject *parent) : QObject(parent), m_commands(commands)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &OscListener::readPending);
}

QStringList OscListener::interfaces()
{
    return listeningAddresses();
}

QString OscListener::address() const
{
    if (!isRunning())
        return {};
    return QStringLiteral("%1:%2").arg(m_socket.localAddress().toString()).arg(m_socket.localPort());
}

bool OscListener::start(const QHostAddress &address, quint16 port)
{
    // A bound socket cannot be bound again, so the old binding goes first. If the new bind fails,
    // the listener stays off and m_error says why.
    stop();
    if (!m_socket.bind(address, port)) {
        m_error = m_socket.errorString();
        qCWarning(lcRemote).noquote() << "🎛️ [OSC] Not listening:" << m_error;
        emit statusChanged();
        return false;
    }
    m_error.clear();
    qCInfo(lcRemote).noquote() << "🎛️ [OSC] Listening on" << this->address();
    emit statusChanged();
    return true;
}

void OscListener::stop()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket.close();
    emit statusChanged();
}

void OscListener::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        // One byte over the limit is asked for so that an oversized datagram shows: 3000 bytes
        // arrive as 1025 and are dropped below, while a read of 1024 would pass as a whole
        // message.
        const QNetworkDatagram datagram = m_socket.receiveDatagram(kMaxDatagramBytes + 1);
        QByteArray data = datagram.data();
        // The size is tested first, so empty or oversized datagrams use up none of the rate
        // allowance.
        if (data.isEmpty() || data.size() > kMaxDatagramBytes || !m_rate.allow())
            continue;
        int result = 0;
        const std::unique_ptr<std::remove_pointer_t<lo_message>, void (*)(lo_message)> message(
            lo_message_deserialise(data.data(), size_t(data.size()), &result), lo_message_free);
        // A bundle or anything else that is not one message is not ours to read.
        if (!message || result != 0)
            continue;
        // Types and argv run in step: the i-th letter tells which member of argv[i] holds the
        // value. T and F are values in themselves and carry no data.
        const QString types = QString::fromLatin1(lo_message_get_types(message.get()));
        lo_arg **argv = lo_message_get_argv(message.get());
        QList<double> numbers;
        for (qsizetype i = 0; i < types.size(); ++i) {
            switch (types.at(i).toLatin1()) {
            case 'f':
                numbers.append(argv[i]->f);
                break;
            case 'd':
                numbers.append(argv[i]->d);
                break;
            case 'i':
                numbers.append(argv[i]->i);
                break;
            case 'h':
                numbers.append(double(argv[i]->h));
                break;
            case 'T':
                numbers.append(1);
                break;
            case 'F':
                numbers.append(0);
                break;
            // Other types, such as strings, are skipped, so numbers can be shorter than types:
            // "sf" with 2.5 gives one number.
            default:
                break;
            }
        }
        // The path sits at the start of the datagram, ended by a zero byte.
        const QString path = QString::fromLatin1(data.constData(), qstrnlen(data.constData(), size_t(data.size())));
        if (dispatch(path, types, numbers))
            emit messageHandled(path);
    }
}

bool OscListener::dispatch(const QString &path, const QString &types, const QList<double> &numbers)
{
    if (!path.startsWith(QLatin1String(kPrefix)))
        return false;
    const QString name = path.mid(int(qstrlen(kPrefix)));
    // These two come before the button rule below because 0 is a real value for them, not a
    // release.
    if (name == QLatin1String("speed") || name == QLatin1String("position")) {
        if (numbers.isEmpty())
            return false;
        return m_commands
            .run(name == QLatin1String("speed") ? QStringLiteral("set-speed") : QStringLiteral("go-to-position"), numbers.first())
            .ok;
    }
    // A button sends 1 when pressed and 0 when let go: only the press acts.
    if (!types.isEmpty() && (numbers.isEmpty() || numbers.first() == 0))
        return false;
    const bool playing = m_commands.state().value(QStringLiteral("playing")).toBool();
    // There is only a toggle to run, so it runs just when the wanted state differs: "play" while
    // playing returns true and does nothing, "pause" while playing toggles.
    if (name == QLatin1String("play") || name == QLatin1String("pause"))
        return (name == QLatin1String("play")) == playing || m_commands.run(QStringLiteral("toggle-play")).ok;
    return m_commands.run(name).ok;
}

} // namespace vellumora::ui
