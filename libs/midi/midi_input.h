#pragma once

#include "midi/midi_message.h"
#include "midi/midi_source.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vellumora::ui {

// The name of a port without the "client:port" numbers ALSA puts at its end, which change
// when a device is plugged in again.
QString midiPortBaseName(const QString &name);

// Listens on the one port chosen, by name, for as long as it is switched on. A port that is
// not there yet, goes away or fails is looked for again at every check and taken again
// when it is back, so a pedal can be unplugged and plugged in during a show.
class MidiInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged FINAL)
    // The port listened on, or waited for.
    Q_PROPERTY(QString port READ port NOTIFY statusChanged FINAL)
    // Why it is not listening while switched on: "unavailable", "missing", "gone", "openFailed"
    // or "failed"; empty otherwise.
    Q_PROPERTY(QString problem READ problemName NOTIFY statusChanged FINAL)
    // The driver's own words for the problem, when it gave any.
    Q_PROPERTY(QString error READ error NOTIFY statusChanged FINAL)
    Q_PROPERTY(QStringList ports READ ports NOTIFY portsChanged FINAL)
public:
    enum class Problem { None, Unavailable, PortMissing, PortGone, OpenFailed, Failed };
    using MessageCallback = std::function<void(const MidiMessage &)>;
    using Unsubscribe = std::function<void()>;

    static constexpr std::chrono::milliseconds kCheckInterval{1000};

    explicit MidiInput(std::shared_ptr<MidiSource> source, std::chrono::milliseconds checkInterval = kCheckInterval,
                       QObject *parent = nullptr);
    ~MidiInput() override;

    // Listens on the port of that name, now or as soon as it is there. An empty name stops.
    void start(const QString &portName);
    void stop();
    bool isRunning() const { return m_running; }
    QString port() const { return m_port; }
    Problem problem() const { return m_problem; }
    QString problemName() const;
    QString error() const { return m_error; }
    QStringList ports() const { return m_ports; }
    Q_INVOKABLE void refreshPorts();

    // Subscribers are called in subscription order with every message understood. The
    // returned operation removes the subscriber again; it is safe after the input is gone.
    Unsubscribe onMessage(MessageCallback callback);
    // While captured, messages go to the latest capture alone: a row taking the next message
    // for an assignment does not also run what that message is assigned to now.
    Unsubscribe capture(MessageCallback callback);

signals:
    void statusChanged();
    void portsChanged();

private:
    static QString nameOf(Problem problem);
    void check();
    void tryOpen();
    void setStatus(bool running, const QString &port, Problem problem, const QString &error);
    void receive(const std::vector<unsigned char> &bytes);
    void fail(const QString &error);

    std::shared_ptr<MidiSource> m_source;
    QTimer m_checks;
    QString m_wanted;
    bool m_running = false;
    QString m_port;
    Problem m_problem = Problem::None;
    QString m_error;
    QStringList m_ports;
    std::vector<std::pair<int, MessageCallback>> m_subscribers;
    std::vector<std::pair<int, MessageCallback>> m_captures;
    int m_lastSubscriber = 0;
};

} // namespace vellumora::ui
