/*
 * Keeps one MIDI port open by name and passes its decoded messages on. start() and a repeating
 * timer both lead to tryOpen(), which looks the wanted name up in the current port list, while
 * check() notices when an open port has vanished. Outcomes go through setStatus(), which signals
 * only real changes. The source calls receive() and fail(), which do nothing unless running; a
 * message goes to the latest capture or, without one, to the subscribers in order.
 */
#include "midi/midi_input.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace vellumora::ui {

QString midiPortBaseName(const QString &name)
{
    // Cuts "Pedal MIDI 1 20:0" to "Pedal MIDI 1"; a name without such numbers comes back
    // unchanged.
    static const QRegularExpression numbers(QStringLiteral("\\s+\\d+:\\d+$"));
    return QString(name).remove(numbers);
}

MidiInput::MidiInput(std::shared_ptr<MidiSource> source, std::chrono::milliseconds checkInterval, QObject *parent)
      : QObject(parent), m_source(std::move(source))
{
    m_checks.setInterval(checkInterval);
    connect(&m_checks, &QTimer::timeout, this, &MidiInput::check);
    m_source->setListeners([this](const std::vector<unsigned char> &bytes) { receive(bytes); },
                           [this](const QString &error) { fail(error); });
}

MidiInput::~MidiInput()
{
    // The source is shared and may outlive this object, so the listeners, which hold this, have to
    // be taken back.
    m_source->close();
    m_source->setListeners(nullptr, nullptr);
}

QString MidiInput::problemName() const
{
    return nameOf(m_problem);
}

QString MidiInput::nameOf(Problem problem)
{
    switch (problem) {
    case Problem::None:
        break;
    case Problem::Unavailable:
        return QStringLiteral("unavailable");
    case Problem::PortMissing:
        return QStringLiteral("missing");
    case Problem::PortGone:
        return QStringLiteral("gone");
    case Problem::OpenFailed:
        return QStringLiteral("openFailed");
    case Problem::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

void MidiInput::start(const QString &portName)
{
    if (portName.isEmpty()) {
        stop();
        return;
    }
    // The same name again leaves the open port or the search alone. After stop() the timer is
    // idle, so the name is taken afresh.
    if (portName == m_wanted && m_checks.isActive())
        return;
    m_wanted = portName;
    m_source->close();
    // Cleared without a signal. If a port was open, setStatus() still sees a change: success
    // differs in running, failure in the problem.
    m_running = false;
    // Started before tryOpen(), whose signal may lead a handler to call stop(); the other way
    // round, the timer would run again after that.
    m_checks.start();
    tryOpen();
}

void MidiInput::stop()
{
    const bool wasRunning = m_running;
    m_wanted.clear();
    m_checks.stop();
    m_source->close();
    if (wasRunning)
        qInfo().noquote() << "MIDI input stopped listening on" << m_port;
    setStatus(false, QString(), Problem::None, QString());
}

void MidiInput::refreshPorts()
{
    const QStringList ports = m_source->ports();
    if (ports == m_ports)
        return;
    m_ports = ports;
    emit portsChanged();
}

void MidiInput::check()
{
    refreshPorts();
    if (!m_running) {
        tryOpen();
        return;
    }
    // Compares the full name. A device that returns as "Pedal 24:0" instead of "Pedal 20:0" is
    // dropped at this check and found by its base name at the next.
    if (m_ports.contains(m_port))
        return;
    m_source->close();
    qWarning().noquote() << "MIDI port went away:" << m_port;
    setStatus(false, m_port, Problem::PortGone, QString());
}

void MidiInput::tryOpen()
{
    refreshPorts();
    if (!m_source->isAvailable()) {
        setStatus(false, m_wanted, Problem::Unavailable, m_source->lastError());
        return;
    }
    const auto exact = std::find(m_ports.begin(), m_ports.end(), m_wanted);
    const QString base = midiPortBaseName(m_wanted);
    const auto similar = std::find_if(m_ports.begin(), m_ports.end(), [&](const QString &name) { return midiPortBaseName(name) == base; });
    // The full name wins, which tells two devices of the same kind apart. The base name is the
    // fallback and takes the first match in the list.
    const auto found = exact != m_ports.end() ? exact : similar;
    if (found == m_ports.end()) {
        // A port that was there and is not back yet stays "gone".
        setStatus(false, m_wanted, m_problem == Problem::PortGone ? Problem::PortGone : Problem::PortMissing, QString());
        return;
    }
    const QString name = *found;
    if (!m_source->open(name)) {
        setStatus(false, name, Problem::OpenFailed, m_source->lastError());
        return;
    }
    qInfo().noquote() << "MIDI input listening on" << name;
    setStatus(true, name, Problem::None, QString());
}

void MidiInput::setStatus(bool running, const QString &port, Problem problem, const QString &error)
{
    if (running == m_running && port == m_port && problem == m_problem && error == m_error)
        return;
    // Told once per change, not at every check that finds the same.
    if (problem != Problem::None && (problem != m_problem || error != m_error))
        qWarning().noquote() << "MIDI input not listening on" << port + QLatin1Char(':') << nameOf(problem) << error;
    m_running = running;
    m_port = port;
    m_problem = problem;
    m_error = error;
    emit statusChanged();
}

void MidiInput::fail(const QString &error)
{
    if (!m_running)
        return;
    // The timer keeps running, so the next check() tries to open the port again.
    setStatus(false, m_port, Problem::Failed, error);
}

MidiInput::Unsubscribe MidiInput::onMessage(MessageCallback callback)
{
    const int id = ++m_lastSubscriber;
    m_subscribers.emplace_back(id, std::move(callback));
    return [input = QPointer<MidiInput>(this), id] {
        if (input)
            std::erase_if(input->m_subscribers, [id](const auto &entry) { return entry.first == id; });
    };
}

MidiInput::Unsubscribe MidiInput::capture(MessageCallback callback)
{
    const int id = ++m_lastSubscriber;
    m_captures.emplace_back(id, std::move(callback));
    // When the latest capture ends, the one before it receives messages again.
    return [input = QPointer<MidiInput>(this), id] {
        if (input)
            std::erase_if(input->m_captures, [id](const auto &entry) { return entry.first == id; });
    };
}

void MidiInput::receive(const std::vector<unsigned char> &bytes)
{
    if (!m_running)
        return;
    const std::optional<MidiMessage> message = decodeMidiMessage(bytes.data(), bytes.size());
    if (!message)
        return;
    if (!m_captures.empty()) {
        const MessageCallback capture = m_captures.back().second; // it may end the capture
        capture(*message);
        return;
    }
    const QPointer<MidiInput> alive(this);
    const auto subscribers = m_subscribers; // subscribers may subscribe or unsubscribe while called
    for (const auto &[id, callback] : subscribers) {
        // A callback may have deleted this object, so alive is tested before any member is read. A
        // subscriber removed during this message is passed over below; one added meanwhile waits
        // for the next message.
        if (!alive || !m_running)
            return;
        const int subscriber = id;
        if (std::none_of(m_subscribers.begin(), m_subscribers.end(), [subscriber](const auto &entry) { return entry.first == subscriber; }))
            continue;
        callback(*message);
    }
}

} // namespace vellumora::ui
