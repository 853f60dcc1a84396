#include "midi/rtmidi_source.h"

#include <RtMidi.h>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>

namespace vellumora::ui {

namespace {
constexpr auto kClientName = "Vellumora";
constexpr auto kPortName = "Vellumora MIDI input";
// Messages RtMidi keeps while the owner's thread is busy; a fader sends many.
constexpr unsigned int kQueueLimit = 1024;
} // namespace

struct RtMidiSource::Private
{
    // Deliveries are posted to it, so they are dropped with it.
    QObject context;
    std::unique_ptr<RtMidiIn> lister;
    bool listerTried = false;
    std::unique_ptr<RtMidiIn> input;
    QString lastError;
    MessageListener onMessage;
    FailureListener onFailure;
    // Counts the ports opened, so messages still on their way from a closed one are dropped.
    std::atomic<quint64> generation = 0;

    static void received(double, std::vector<unsigned char> *message, void *self);
    static void failed(RtMidiError::Type type, const std::string &text, void *self);
    std::unique_ptr<RtMidiIn> newClient();
    // The sequencer is only opened once something is asked of it: MIDI stays untouched
    // until the user looks for a port or switches it on.
    RtMidiIn *ensureLister();
};

void RtMidiSource::Private::received(double, std::vector<unsigned char> *message, void *self)
{
    auto *d = static_cast<Private *>(self);
    if (!message)
        return;
    QMetaObject::invokeMethod(
        &d->context,
        [d, bytes = *message, generation = d->generation.load()] {
            if (generation == d->generation && d->input && d->onMessage)
                d->onMessage(bytes);
        },
        Qt::QueuedConnection);
}

void RtMidiSource::Private::failed(RtMidiError::Type type, const std::string &text, void *self)
{
    auto *d = static_cast<Private *>(self);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        return;
    const QString error = QString::fromStdString(text);
    // Called from inside our own calls, the caller reads lastError; from RtMidi's reading
    // thread it is a failure of the open port.
    if (QThread::currentThread() == d->context.thread()) {
        d->lastError = error;
        return;
    }
    QMetaObject::invokeMethod(
        &d->context,
        [d, error, generation = d->generation.load()] {
            if (generation != d->generation || !d->input)
                return;
            d->input.reset();
            d->lastError = error;
            if (d->onFailure)
                d->onFailure(error);
        },
        Qt::QueuedConnection);
}

std::unique_ptr<RtMidiIn> RtMidiSource::Private::newClient()
{
    auto client = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName, kQueueLimit);
    client->setErrorCallback(&Private::failed, this);
    return client;
}

RtMidiIn *RtMidiSource::Private::ensureLister()
{
    if (!listerTried) {
        listerTried = true;
        try {
            lister = newClient();
        } catch (const RtMidiError &error) {
            lastError = QString::fromStdString(error.getMessage());
        }
    }
    return lister.get();
}

RtMidiSource::RtMidiSource() : d(std::make_unique<Private>()) {}

RtMidiSource::~RtMidiSource()
{
    // Stops RtMidi's reading thread before the context its deliveries go to.
    d->input.reset();
    d->lister.reset();
}

bool RtMidiSource::isAvailable() const
{
    return d->ensureLister() != nullptr;
}

QStringList RtMidiSource::ports()
{
    QStringList names;
    RtMidiIn *lister = d->ensureLister();
    if (!lister)
        return names;
    const unsigned int count = lister->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(lister->getPortName(i));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool RtMidiSource::open(const QString &portName)
{
    close();
    if (!d->ensureLister())
        return false;
    d->lastError.clear();
    try {
        std::unique_ptr<RtMidiIn> input = d->newClient();
        const unsigned int count = input->getPortCount();
        unsigned int index = count;
        for (unsigned int i = 0; i < count && index == count; ++i) {
            if (QString::fromStdString(input->getPortName(i)) == portName)
                index = i;
        }
        if (index == count) {
            d->lastError = QStringLiteral("No such port");
            return false;
        }
        // Sysex, clock and active sensing are not read at all.
        input->ignoreTypes(true, true, true);
        ++d->generation;
        input->setCallback(&Private::received, d.get());
        input->openPort(index, kPortName);
        if (!input->isPortOpen()) {
            if (d->lastError.isEmpty())
                d->lastError = QStringLiteral("The port did not open");
            return false;
        }
        d->input = std::move(input);
        return true;
    } catch (const RtMidiError &error) {
        d->lastError = QString::fromStdString(error.getMessage());
        return false;
    }
}

void RtMidiSource::close()
{
    if (!d->input)
        return;
    ++d->generation;
    d->input.reset();
}

QString RtMidiSource::lastError() const
{
    return d->lastError;
}

void RtMidiSource::setListeners(MessageListener onMessage, FailureListener onFailure)
{
    d->onMessage = std::move(onMessage);
    d->onFailure = std::move(onFailure);
}

} // namespace vellumora::ui
