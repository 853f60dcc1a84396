#pragma once

#include "prompter/script_view.h"
#include "voice/aligner.h"
#include "voice/follow_controller.h"
#include "voice/language_model.h"
#include "voice/speech_models.h"
#include "voice/word_places.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::voice {
class Recognizer;
}

namespace vellumora::ui {

class AudioInput;
class TeleprompterStore;

// Follow mode: the script scrolls with the reader's voice. The script's words become the
// recogniser's language model, the words heard find the reader's place, and the controller
// moves the text so that place stays on the reading band. A hand on the controls (a scroll,
// a key, a remote, playing) takes over at once; the toggle gives it back.
class VoiceFollow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY stateChanged FINAL)
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)
    // The script word the reader is at (-1 before the first is found) and the script's words.
    Q_PROPERTY(int place READ place NOTIFY placeChanged FINAL)
    Q_PROPERTY(int scriptWords READ scriptWords NOTIFY placeChanged FINAL)
    // The catalogue key of the last failure ("" when none) and its technical detail.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY errorChanged FINAL)
    Q_PROPERTY(double level READ level NOTIFY levelChanged FINAL)
    Q_PROPERTY(vellumora::ui::ScriptView *view READ view WRITE setView NOTIFY viewChanged FINAL)
public:
    // Listening: no word matched yet. Manual: a hand on the controls took over.
    enum class State { Off, Starting, Listening, Following, Lost, Manual };
    Q_ENUM(State)

    static constexpr int kTickMs = 16;

    struct Settings
    {
        QString language = QStringLiteral("en-US");
        double sensitivity = 0.5;
        QString device; // the microphone's id; empty: the system's default
    };
    using InputFactory = std::function<std::unique_ptr<AudioInput>(const Settings &)>;
    using SettingsSource = std::function<Settings()>;

    VoiceFollow(TeleprompterStore &store, InputFactory input, SettingsSource settings, QObject *parent = nullptr);
    ~VoiceFollow() override;

    bool active() const { return m_state != State::Off; }
    State state() const { return m_state; }
    QString error() const { return m_error; }
    QString errorDetail() const { return m_errorDetail; }
    double level() const { return m_level; }
    ScriptView *view() const { return m_view; }
    void setView(ScriptView *view);

    // Off: starts listening. Taken over by hand: follows again from the band. Otherwise off.
    Q_INVOKABLE void toggle();
    void start();
    void stop();
    // Replaces the microphone, e.g. by a recording.
    void setInputFactory(InputFactory input) { m_inputFactory = std::move(input); }

    // Words recognised so far, the script word on the band (the one nearest the reader's
    // place on the band's line; -1 before the text is placed) and the script's words.
    int heardWords() const { return int(m_heard.size()); }
    int bandWord() const;
    int scriptWords() const { return int(m_words.size()); }
    int place() const { return m_aligner.position(); }

signals:
    void stateChanged();
    void placeChanged();
    void errorChanged();
    void levelChanged();
    void viewChanged();
    // The recording played to its end and its last words were recognised.
    void inputEnded();

private:
    struct Built
    {
        QStringList words;
        voice::LanguageModel model;
        voice::SpeechModel speech;
    };
    void setState(State state);
    void fail(const QString &key, const QString &detail);
    void adoptModel(const Built &built);
    void startInput();
    void onHeard(const QStringList &words, bool final);
    void placeWords();
    void tick();
    void takeOver();

    TeleprompterStore &m_store;
    InputFactory m_inputFactory;
    SettingsSource m_settings;
    State m_state = State::Off;
    QString m_error;
    QString m_errorDetail;
    double m_level = 0;
    QPointer<ScriptView> m_view;
    std::unique_ptr<voice::Recognizer> m_recognizer;
    std::unique_ptr<AudioInput> m_input;
    quint64 m_generation = 0;
    quint64 m_placesGeneration = 0;
    QStringList m_words;
    voice::Aligner m_aligner;
    voice::FollowController m_controller;
    WordPlaces m_places;
    QStringList m_finalWords;
    QStringList m_heard;
    bool m_skipPending = false;
    std::optional<double> m_written;
    QTimer m_tick;
    QElapsedTimer m_clock;
};

} // namespace vellumora::ui
