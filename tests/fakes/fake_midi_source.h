#pragma once

#include "midi/midi_source.h"

#include <utility>

namespace vellumora::ui {

// Ports the test plugs in and out by hand; messages and failures arrive only while a port
// is open, as from a driver.
class FakeMidiSource final : public MidiSource
{
public:
    bool available = true;
    QStringList present;
    // Ports that are listed but will not open, as one another program holds exclusively.
    QStringList refusing;
    QString opened;
    int opens = 0;

    bool isAvailable() const override { return available; }
    QStringList ports() override { return available ? present : QStringList(); }
    bool open(const QString &portName) override
    {
        close();
        ++opens;
        if (!available) {
            m_error = QStringLiteral("No sequencer");
            return false;
        }
        if (!present.contains(portName) || refusing.contains(portName)) {
            m_error = QStringLiteral("Device or resource busy");
            return false;
        }
        opened = portName;
        return true;
    }
    void close() override { opened.clear(); }
    QString lastError() const override { return available ? m_error : QStringLiteral("No sequencer"); }
    void setListeners(MessageListener onMessage, FailureListener onFailure) override
    {
        m_onMessage = std::move(onMessage);
        m_onFailure = std::move(onFailure);
    }

    static unsigned char byte(int value) { return static_cast<unsigned char>(value); }
    void send(const std::vector<unsigned char> &bytes)
    {
        if (!opened.isEmpty() && m_onMessage)
            m_onMessage(bytes);
    }
    void note(int channel, int key, int velocity) { send({byte(0x90 | channel), byte(key), byte(velocity)}); }
    void control(int channel, int number, int value) { send({byte(0xB0 | channel), byte(number), byte(value)}); }
    // The driver gives up on the open port.
    void breakDown(const QString &error)
    {
        opened.clear();
        if (m_onFailure)
            m_onFailure(error);
    }
    // The device is pulled out: the port leaves the list and says nothing more.
    void unplug(const QString &portName)
    {
        present.removeAll(portName);
        if (opened == portName)
            opened.clear();
    }

private:
    QString m_error;
    MessageListener m_onMessage;
    FailureListener m_onFailure;
};

} // namespace vellumora::ui
