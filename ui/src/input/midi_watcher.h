#pragma once

#include "midi/midi_learner.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vellumora::ui {

// An assignment row's ear on the program's MIDI input: the next note or controller that
// suits the row's action is reported once through taken(), then listening stops.
class MidiWatcher : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged FINAL)
public:
    explicit MidiWatcher(QObject *parent = nullptr);
    ~MidiWatcher() override;

    bool listening() const { return m_learner && m_learner->isListening(); }

    // False, and not listening, while the input does not listen on a port.
    Q_INVOKABLE bool listen(const QString &action);
    Q_INVOKABLE void stopListening();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void listeningChanged();
    // {kind: "note" | "control", channel, number}, as the preferences take it.
    void taken(const QVariantMap &trigger);

private:
    std::unique_ptr<MidiLearner> m_learner;
};

} // namespace vellumora::ui
