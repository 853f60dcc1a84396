/*
 * Runs the path from a script and a sound input to scroll offsets written to the store. start()
 * builds the word list and language model in the background, adoptModel() loads the model into a
 * new recogniser, and startInput() opens the sound once that is ready. From then on onHeard()
 * moves the aligner's place, and tick() turns that place into scrolling. m_state decides which
 * steps may act, and two generation counters discard background results that a later call has
 * overtaken.
 */
#include "voice/voice_follow.h"

#include "core/background_pool.h"
#include "prompter/script_view.h"
#include "prompter/teleprompter_store.h"
#include "voice/audio_input.h"
#include "voice/pronunciations.h"
#include "voice/recognizer.h"
#include "voice/script_words.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vellumora::ui {
namespace {

// The dictionaries are large (135,000 words for English) and read once each.
voice::Pronunciations pronunciationsFrom(const QString &path)
{
    // start() calls this from pool threads. The lock is held through the load, so a second build
    // that wants the same path waits and then finds it in the hash.
    static QMutex mutex;
    static QHash<QString, voice::Pronunciations> loaded;
    const QMutexLocker lock(&mutex);
    auto found = loaded.find(path);
    if (found == loaded.end())
        found = loaded.insert(path, voice::Pronunciations::load(path));
    return *found;
}

// A written offset that the store no longer shows was moved by someone else.
constexpr double kOwnMoveTolerancePx = 1.0;

} // namespace

VoiceFollow::VoiceFollow(TeleprompterStore &store, InputFactory input, SettingsSource settings, QObject *parent)
      : QObject(parent), m_store(store), m_inputFactory(std::move(input)), m_settings(std::move(settings))
{
    m_tick.setInterval(kTickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &VoiceFollow::tick);
    connect(&m_store, &TeleprompterStore::contentRawChanged, this, [this] {
        // A new or edited script: its words make a new model.
        if (active()) {
            // stop() raises the generation, so a build still running for the old text is dropped.
            stop();
            start();
        }
    });
    // Playing while Starting is not a take-over, because startInput() pauses the store before
    // listening begins.
    connect(&m_store, &TeleprompterStore::isPlayingChanged, this, [this] {
        if (m_store.isPlaying() && (m_state == State::Listening || m_state == State::Following || m_state == State::Lost))
            takeOver();
    });
}

// Defined here because the header only forward-declares Recognizer and AudioInput, and unique_ptr
// needs the complete types to delete them.
VoiceFollow::~VoiceFollow() = default;

void VoiceFollow::setView(ScriptView *view)
{
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (m_view)
        connect(m_view, &ScriptView::laidOut, this, &VoiceFollow::placeWords);
    // The view may have been laid out already, so this does not wait for its next laidOut.
    placeWords();
    emit viewChanged();
}

void VoiceFollow::toggle()
{
    if (m_state == State::Off) {
        start();
    } else if (m_state == State::Manual) {
        // Must be read before the aligner is reset, since it depends on the aligner's current
        // position.
        const int band = bandWord();
        m_aligner.reset(band);
        emit placeChanged();
        m_controller.resume();
        m_written.reset();
        m_store.pause();
        // With no word on the band there is no place to follow from, so the state goes back to
        // Listening until words match.
        setState(band >= 0 ? State::Following : State::Listening);
    } else {
        stop();
    }
}

void VoiceFollow::start()
{
    if (active())
        return;
    if (!m_error.isEmpty()) {
        m_error.clear();
        m_errorDetail.clear();
        emit errorChanged();
    }
    // Set before the work begins, so that active() turns away a second start() and the finished
    // build can tell that it is still wanted.
    setState(State::Starting);
    const Settings settings = m_settings();
    const QList<voice::SpeechModel> models = voice::installedSpeechModels();
    const auto model
        = std::find_if(models.begin(), models.end(), [&](const voice::SpeechModel &m) { return m.language == settings.language; });
    if (model == models.end()) {
        fail(QStringLiteral("voice.errorNoModel"), settings.language);
        return;
    }
    // A first start takes 1, a stop makes it 2 and the next start takes 3, so the first build no
    // longer matches when it finishes and its result is ignored.
    const quint64 generation = ++m_generation;
    auto *watcher = new QFutureWatcher<Built>(this);
    connect(watcher, &QFutureWatcher<Built>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation && m_state == State::Starting)
            adoptModel(watcher->result());
    });
    // The text and the speech model are captured by value, so the worker touches neither this
    // object nor the store.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [raw = m_store.contentRaw(), speech = *model] {
        Built built;
        built.words = voice::scriptWords(raw.toUtf8());
        built.model = voice::buildLanguageModel(built.words, pronunciationsFrom(speech.dictionary));
        built.speech = speech;
        return built;
    }));
}

void VoiceFollow::adoptModel(const Built &built)
{
    // The place refers to this same list, so the words, the aligner and the word places are
    // renewed together.
    m_words = built.words;
    m_aligner = voice::Aligner(m_words);
    m_finalWords.clear();
    m_heard.clear();
    emit placeChanged();
    placeWords();
    if (built.model.isEmpty()) {
        fail(QStringLiteral("voice.errorNoWords"), {});
        return;
    }
    // The signals are connected before load(), so that nothing it reports is missed.
    m_recognizer = std::make_unique<voice::Recognizer>();
    connect(m_recognizer.get(), &voice::Recognizer::ready, this, &VoiceFollow::startInput);
    connect(m_recognizer.get(), &voice::Recognizer::failed, this,
            [this](const QString &reason) { fail(QStringLiteral("voice.errorRecognizer"), reason); });
    connect(m_recognizer.get(), &voice::Recognizer::heard, this, [this](const QList<voice::HeardWord> &words, bool final) {
        QStringList texts;
        for (const voice::HeardWord &word : words)
            texts.append(word.text);
        onHeard(texts, final);
    });
    connect(m_recognizer.get(), &voice::Recognizer::finished, this, &VoiceFollow::inputEnded);
    m_recognizer->load(built.model, {built.speech.acousticModel, m_settings().sensitivity});
}

void VoiceFollow::startInput()
{
    // A ready that arrives after a stop() must not open the microphone.
    if (m_state != State::Starting)
        return;
    m_input = m_inputFactory(m_settings());
    connect(m_input.get(), &AudioInput::samples, m_recognizer.get(), &voice::Recognizer::feed);
    connect(m_input.get(), &AudioInput::level, this, [this](double value) {
        m_level = value;
        emit levelChanged();
    });
    connect(m_input.get(), &AudioInput::ended, m_recognizer.get(), &voice::Recognizer::finish);
    connect(m_input.get(), &AudioInput::failed, this, [this](const QString &reason) {
        fail(reason == QLatin1String(AudioInput::kNoMicrophone) ? QStringLiteral("voice.errorNoMicrophone")
                                                                : QStringLiteral("voice.errorInput"),
             reason);
    });
    // The state is still Starting here, so this change in playing cannot count as a take-over.
    m_store.pause();
    m_controller.resume();
    m_written.reset();
    m_clock.start();
    m_tick.start();
    setState(State::Listening);
    // Comes last because an input may emit failed() from within start(), as the microphone does
    // when there is none. That runs stop(), and starting the tick or setting Listening afterwards
    // would undo it.
    m_input->start();
}

void VoiceFollow::stop()
{
    // Discards a model build that is still running. The words, the heard list and the aligner are
    // kept, so place() still answers after a stop.
    ++m_generation;
    m_tick.stop();
    // Either may be stopping from within its own signal: they go once it has returned.
    if (m_input) {
        m_input->stop();
        m_input.release()->deleteLater();
    }
    if (m_recognizer)
        m_recognizer.release()->deleteLater();
    m_level = 0;
    emit levelChanged();
    setState(State::Off);
}

void VoiceFollow::fail(const QString &key, const QString &detail)
{
    // Stopping first means that the state is already Off when errorChanged() is emitted.
    stop();
    m_error = key;
    m_errorDetail = detail;
    emit errorChanged();
}

void VoiceFollow::onHeard(const QStringList &words, bool final)
{
    // Each call replaces the words that are not final yet. With "good morning" final, hearing
    // "every" and then "everyone" gives three words both times; only a final result extends
    // m_finalWords.
    m_heard = m_finalWords + words;
    if (final)
        m_finalWords = m_heard;
    // After a take-over the words are still collected, but they no longer move the place.
    if (m_state == State::Manual || m_state == State::Off)
        return;
    const int before = m_aligner.position();
    m_aligner.hear(m_heard);
    // The first place found is wherever the reader began, which the band may be far from.
    m_skipPending = m_skipPending || m_aligner.jumped() || (before < 0 && m_aligner.position() >= 0);
    if (m_aligner.state() == voice::Aligner::State::Following)
        setState(State::Following);
    else if (m_aligner.state() == voice::Aligner::State::Lost)
        setState(State::Lost);
    if (before == m_aligner.position())
        return;
    emit placeChanged();
    if (m_state == State::Following && !m_tick.isActive())
        m_tick.start();
}

void VoiceFollow::placeWords()
{
    if (!m_view || m_words.isEmpty()) {
        m_places = {};
        return;
    }
    // Layouts can follow each other faster than they are processed; only the result of the newest
    // request is kept.
    const quint64 generation = ++m_placesGeneration;
    auto *watcher = new QFutureWatcher<std::vector<WordPlaces::DisplayWord>>(this);
    connect(watcher, &QFutureWatcher<std::vector<WordPlaces::DisplayWord>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_placesGeneration)
            m_places = WordPlaces(m_words, watcher->result());
    });
    // The layout is taken here, on the calling thread, so the worker does not call into the view.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [layout = m_view->layout()] { return WordPlaces::displayWords(layout); }));
}

int VoiceFollow::bandWord() const
{
    if (!m_view || m_places.isEmpty())
        return -1;
    // Converts the scroll offset to the view's own coordinates: offset 500, view at 100 and
    // reading line at 200 give 600. tick() uses the inverse, 600 + 100 - 200 = 500.
    const double bandY = m_store.scrollOffset() - m_view->y() + m_view->readingLine();
    const auto [first, last] = m_places.lineAt(bandY);
    // On a line of words 40 to 47, a place of 43 stays 43, 90 becomes 47 and -1 becomes 40.
    return std::clamp(m_aligner.position(), first, last);
}

void VoiceFollow::tick()
{
    if (!m_view || m_places.isEmpty() || m_state == State::Manual)
        return;
    const double offset = m_store.scrollOffset();
    // After 500 was written, 500.4 still counts as our own move, while 520 means that someone else
    // scrolled.
    if (m_written && std::abs(offset - *m_written) > kOwnMoveTolerancePx) {
        takeOver();
        return;
    }
    // Until a first word is found m_written stays empty, so scrolling by hand while Listening is
    // not a take-over.
    if (m_aligner.position() < 0)
        return;
    m_controller.setLineHeight(m_store.lineHeightPx());
    m_controller.setTarget(m_places.readingY(m_aligner.position()) + m_view->y() - m_view->readingLine(), m_skipPending);
    // Cleared only once a tick has passed it on, so a jump heard between two ticks is not lost.
    m_skipPending = false;
    const double next = m_controller.step(offset, double(m_clock.nsecsElapsed()) / 1e9);
    if (next != offset)
        m_store.updateScrollOffset(next);
    // Read back instead of copied from `next`, so that any adjustment by the store is not mistaken
    // for someone else's move.
    m_written = m_store.scrollOffset();
}

void VoiceFollow::takeOver()
{
    // The input and the recogniser keep running, so toggle() can follow again without a new model.
    // Clearing m_written lets the next tick start from wherever the hand left the text.
    m_controller.takeOver();
    m_written.reset();
    setState(State::Manual);
}

void VoiceFollow::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

} // namespace vellumora::ui
