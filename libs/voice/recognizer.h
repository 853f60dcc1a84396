#pragma once

#include "voice/language_model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

namespace vellumora::voice {

struct HeardWord
{
    QString text;
    double startSeconds = 0; // from the start of the audio fed
    double endSeconds = 0;

    friend bool operator==(const HeardWord &, const HeardWord &) = default;
};

struct RecognizerOptions
{
    // The acoustic model of the language spoken.
    QString acousticModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us");
    // 0 (only loud, clear speech counts) .. 1 (quiet speech counts too).
    double sensitivity = 0.5;
};

// Speech recognition on a thread of its own. Audio goes in as 16 kHz mono signed 16-bit
// frames; the words heard come out as they are recognised: the current utterance's best guess
// so far (which may still change) and, once the reader pauses, its final words.
class Recognizer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    explicit Recognizer(QObject *parent = nullptr);
    ~Recognizer() override;
    Recognizer(const Recognizer &) = delete;
    Recognizer &operator=(const Recognizer &) = delete;

    // Loads the model in the background; ready() or failed() follows. A model loaded
    // earlier is replaced; audio fed meanwhile waits for the new one.
    void load(const LanguageModel &model, const RecognizerOptions &options = {});
    // Audio to recognise, in the order it was captured.
    void feed(const QByteArray &samples);
    // The audio has ended: the last utterance is finished and finished() follows.
    void finish();

signals:
    void ready();
    void failed(const QString &reason);
    // The words of the current utterance. When `final`, the utterance is over and these
    // words stay; otherwise a later signal may replace them.
    void heard(const QList<vellumora::voice::HeardWord> &words, bool final);
    void finished();

private:
    QThread m_thread;
    QObject *m_worker = nullptr;
};

} // namespace vellumora::voice
