#pragma once

#include "midi/midi_input.h"
#include "midi/midi_mapping.h"

#include <QObject>

#include <functional>

namespace vellumora::ui {

// An assignment row's listening state: the next note-on or controller that suits the row's
// action is taken once, then listening stops; meanwhile messages run nothing. It stops too
// when the input stops listening.
class MidiLearner : public QObject
{
    Q_OBJECT
public:
    using Learned = std::function<void(const MidiTrigger &)>;

    explicit MidiLearner(MidiInput &input, QObject *parent = nullptr);
    ~MidiLearner() override;

    // False, and not listening, while the input is not running.
    bool listen(const QString &action, Learned learned);
    void stop();
    bool isListening() const { return bool(m_unsubscribe); }

signals:
    void listeningChanged();

private:
    MidiInput &m_input;
    MidiInput::Unsubscribe m_unsubscribe;
};

} // namespace vellumora::ui
