/*
 * Runs a PocketSphinx decoder on a thread that Recognizer owns; its public calls are posted to a
 * Worker living there. Loading builds the decoder from a language model written to temporary
 * files, feeding pushes samples through it, and finishing closes the last utterance. The Worker
 * cuts the stream into utterances where speech turns to silence, and a running sample count places
 * the words in time. Its signals return to the Recognizer's thread through queued connections.
 */
#include "voice/recognizer.h"

#include <QFile>
#include <QTemporaryDir>

#include <err.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>

namespace vellumora::voice {
namespace {

// The decoder counts in frames of 10 ms: frame 150 lies 1.5 s into its utterance.
constexpr int kFramesPerSecond = 100;

bool isFiller(const char *word)
{
    // <s>, </s>, <sil>, [NOISE], ++BREATH++ and the like are not words of the script.
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// Dictionaries number further pronunciations in parentheses, so "read(2)" is returned as "read". A
// parenthesis at index 0 is left alone, which keeps the result from being cut to nothing.
QString withoutAlternative(const char *word)
{
    QString text = QString::fromUtf8(word);
    if (const qsizetype paren = text.indexOf(QLatin1Char('(')); paren > 0)
        text.truncate(paren);
    return text;
}

// The decoder and its state; lives on the recogniser's thread.
class Worker : public QObject
{
    Q_OBJECT
public:
    ~Worker() override { release(); }

    void load(const LanguageModel &model, const RecognizerOptions &options)
    {
        // The old decoder goes first, so a load that fails leaves none behind and feed() ignores
        // audio until one succeeds.
        release();
        if (model.isEmpty()) {
            emit failed(QStringLiteral("the script has no words the recogniser knows"));
            return;
        }
        // The decoder reads its model from files; they are needed only while it loads.
        QTemporaryDir directory;
        const QString lmPath = directory.filePath(QStringLiteral("script.lm"));
        const QString dictPath = directory.filePath(QStringLiteral("script.dict"));
        if (!directory.isValid() || !write(lmPath, model.arpa) || !write(dictPath, model.dictionary)) {
            emit failed(QStringLiteral("cannot write the language model: %1").arg(directory.errorString()));
            return;
        }
        if (!QFile::exists(options.acousticModel + QStringLiteral("/mdef"))) {
            emit failed(QStringLiteral("no acoustic model at %1").arg(options.acousticModel));
            return;
        }
        // Lower thresholds let quieter speech through.
        const double sensitivity = std::clamp(options.sensitivity, 0.0, 1.0);
        // A sensitivity of 0 gives 3.50, 0.5 gives 2.00 and 1 gives 0.50.
        const QByteArray vadThreshold = QByteArray::number(3.5 - 3.0 * sensitivity, 'f', 2);
        // Named arrays keep the bytes alive while cmd_ln_init reads the raw pointers.
        const QByteArray hmm = options.acousticModel.toLocal8Bit();
        const QByteArray lm = lmPath.toLocal8Bit();
        const QByteArray dict = dictPath.toLocal8Bit();
        err_set_logfp(nullptr);
        // The model's own parameters ask for cepstral normalisation over the whole utterance,
        // which a stream never has in full: it is normalised as it comes instead.
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict", dict.constData(),
                               "-vad_threshold", vadThreshold.constData(), "-cmn", "live", static_cast<const char *>(nullptr));
        if (m_config)
            m_decoder = ps_init(m_config);
        if (!m_decoder || ps_start_utt(m_decoder) < 0) {
            // The configuration can exist without a decoder here; release() copes with either
            // being null.
            release();
            emit failed(QStringLiteral("the recogniser did not accept the model"));
            return;
        }
        m_samplesFed = 0;
        m_utteranceStart = 0;
        m_inSpeech = false;
        m_lastWords.clear();
        emit ready();
    }

    void feed(const QByteArray &samples)
    {
        if (!m_decoder || samples.size() < 2)
            return;
        const auto *data = reinterpret_cast<const int16 *>(samples.constData());
        // 3200 bytes are 1600 samples, a tenth of a second.
        const size_t count = size_t(samples.size()) / 2;
        ps_process_raw(m_decoder, data, count, FALSE, FALSE);
        m_samplesFed += qint64(count);
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        // Speech has just turned to silence. The final words are read before m_utteranceStart
        // moves, because their times are counted from it.
        if (m_inSpeech && !inSpeech) {
            endUtterance();
            ps_start_utt(m_decoder);
            m_utteranceStart = double(m_samplesFed) / Recognizer::kSampleRate;
        } else if (inSpeech) {
            const QList<HeardWord> words = currentWords();
            // Compares texts and times, so an unchanged guess is not sent again after every
            // buffer.
            if (words != m_lastWords) {
                m_lastWords = words;
                emit heard(words, false);
            }
        } else {
            // The start follows the silence along: when speech begins, it stands at the end of the
            // last silent buffer.
            m_utteranceStart = double(m_samplesFed) / Recognizer::kSampleRate;
        }
        m_inSpeech = inSpeech;
    }

    // Without a decoder finished() is still emitted, so a caller waiting for it gets an answer
    // after a failed load too.
    void finish()
    {
        if (m_decoder) {
            endUtterance();
            ps_start_utt(m_decoder);
            m_inSpeech = false;
        }
        emit finished();
    }

signals:
    void ready();
    void failed(const QString &reason);
    void heard(const QList<vellumora::voice::HeardWord> &words, bool final);
    void finished();

private:
    static bool write(const QString &path, const QString &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.flush();
    }

    // The utterance is ended before the words are read, so that they come from the completed
    // search. Forgetting the last guess lets the next utterance report the same words again.
    void endUtterance()
    {
        ps_end_utt(m_decoder);
        const QList<HeardWord> words = currentWords();
        m_lastWords.clear();
        if (!words.isEmpty())
            emit heard(words, true);
    }

    QList<HeardWord> currentWords() const
    {
        QList<HeardWord> words;
        // ps_seg_next frees the iterator when it reaches the end; leaving this loop early would
        // need ps_seg_free.
        for (ps_seg_t *segment = ps_seg_iter(m_decoder); segment; segment = ps_seg_next(segment)) {
            const char *word = ps_seg_word(segment);
            if (!word || isFiller(word))
                continue;
            int first = 0;
            int last = 0;
            // The last frame is inclusive, hence the + 1 below: frames 20 to 49 of an utterance
            // starting at 2.0 s span 2.2 to 2.5 s.
            ps_seg_frames(segment, &first, &last);
            words.append({withoutAlternative(word), m_utteranceStart + double(first) / kFramesPerSecond,
                          m_utteranceStart + double(last + 1) / kFramesPerSecond});
        }
        return words;
    }

    void release()
    {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
        m_decoder = nullptr;
        m_config = nullptr;
    }

    cmd_ln_t *m_config = nullptr;
    ps_decoder_t *m_decoder = nullptr;
    qint64 m_samplesFed = 0;
    double m_utteranceStart = 0;
    bool m_inSpeech = false;
    QList<HeardWord> m_lastWords;
};

} // namespace

Recognizer::Recognizer(QObject *parent) : QObject(parent)
{
    // Queued signals need the list's type registered to carry it between threads.
    qRegisterMetaType<QList<HeardWord>>();
    // Has no parent, because moveToThread refuses an object that has one.
    auto *worker = new Worker;
    m_worker = worker;
    worker->moveToThread(&m_thread);
    // Deleting on finished lets the decoder be freed on the thread that used it.
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &Worker::ready, this, &Recognizer::ready);
    connect(worker, &Worker::failed, this, &Recognizer::failed);
    connect(worker, &Worker::heard, this, &Recognizer::heard);
    connect(worker, &Worker::finished, this, &Recognizer::finished);
    m_thread.setObjectName(QStringLiteral("recognizer"));
    m_thread.start();
}

Recognizer::~Recognizer()
{
    // A QThread must not be destroyed while running, so the destructor blocks until the call in
    // progress is done.
    m_thread.quit();
    m_thread.wait();
}

void Recognizer::load(const LanguageModel &model, const RecognizerOptions &options)
{
    auto *worker = static_cast<Worker *>(m_worker);
    // Posted calls run in the order they were made, which is why audio fed after this waits for
    // the load. The lambda holds its own copies of the arguments.
    QMetaObject::invokeMethod(worker, [worker, model, options] { worker->load(model, options); });
}

void Recognizer::feed(const QByteArray &samples)
{
    auto *worker = static_cast<Worker *>(m_worker);
    QMetaObject::invokeMethod(worker, [worker, samples] { worker->feed(samples); });
}

void Recognizer::finish()
{
    auto *worker = static_cast<Worker *>(m_worker);
    QMetaObject::invokeMethod(worker, [worker] { worker->finish(); });
}

} // namespace vellumora::voice

#include "recognizer.moc"
