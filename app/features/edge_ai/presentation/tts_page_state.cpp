/*
 * Speaks the page's text through an engine the page owns, and mirrors that engine's state for the
 * view. Activating an entry connects the engine's signals, loads and sorts its voices and selects
 * the first; speaking is refused until this has succeeded. Voice, rate and pitch are merely stored
 * when changed and reach the engine at the next speak. The speaking flag is raised by speak itself
 * and lowered by the engine's signals, by a refusal or by stop.
 */
#include "app/features/edge_ai/presentation/tts_page_state.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/catalog_entry_lookup.h"
#include "app/observability/message_service.h"
#include "app/platform/text_to_speech.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// Holds the engine until its stop has run, so the page can go at once.
QCoro::Task<> endTtsEngine(std::unique_ptr<TextToSpeech> tts)
{
    // The parameter owns the engine, which is destroyed with the coroutine once stop has ended,
    // whether or not it failed.
    co_await ignoreFailure(tts->stop());
}

QString ttsVoiceField(const QVariantMap& voice, const char* key)
{
    return voice.value(QLatin1String(key)).toString();
}

// The voice (when the page has one with a name and a locale), the rate and
// the pitch, then the text; setVoice throws for an engine that is unusable.
QCoro::Task<int> speakWith(QPointer<TextToSpeech> engine, QString text, std::optional<QString> voiceName,
                           QString voiceLocale, double rate, double pitch)
{
    if (!engine)
        co_return 0;
    // Without a name setVoice is skipped, and the engine keeps the voice it already has.
    if (voiceName)
        engine->setVoice(*voiceName, voiceLocale);
    engine->setRate(rate);
    engine->setPitch(pitch);
    const int answer = co_await engine->speak(text);
    co_return answer;
}

}  // namespace

QString TtsPageState::defaultText()
{
    return QStringLiteral("Hello \u2014 this is a test of the device text-to-speech engine.");
}

double TtsPageState::engineRate(double rate)
{
    // The page's normal 0.5 becomes 0 and its maximum 1.0 becomes 1; the minimum 0.1 gives -0.8,
    // so the page does not reach the engine's lowest rate.
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

double TtsPageState::enginePitch(double pitch)
{
    // Shifts without scaling: 0.5 gives -0.5, 1.0 gives 0 and 2.0 gives 1.
    return std::clamp(pitch - 1.0, -1.0, 1.0);
}

QString TtsPageState::voiceLabel(const QVariantMap& voice)
{
    const QString name = ttsVoiceField(voice, "name");
    return (name.isEmpty() ? QStringLiteral("(no name)") : name) + QStringLiteral(" \u2014 ") +
        ttsVoiceField(voice, "locale");
}

TtsPageState::TtsPageState(QObject* parent)
    : QObject(parent), tts_(ServiceRegistry::current().get<TextToSpeechMaker>().make()), text_(defaultText())
{}

TtsPageState::~TtsPageState()
{
    // What the engine says after the page closed would reach a page that is gone.
    if (tts_)
        disconnect(tts_.get(), nullptr, this, nullptr);
    // The move leaves tts_ null, so the disconnect above has to come first.
    spawnGuarded(endTtsEngine(std::move(tts_)), QStringLiteral("local_ai.tts.close"));
}

void TtsPageState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    container_ = container;
    emit containerChanged();
}

void TtsPageState::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}

void TtsPageState::setRate(double rate)
{
    const double bounded = std::clamp(rate, kMinRate, kMaxRate);
    // Compares the bounded value: with rate_ at 1.0, a request for 1.4 is bounded to 1.0 and emits
    // nothing.
    if (bounded == rate_)
        return;
    rate_ = bounded;
    emit changed();
}

void TtsPageState::setPitch(double pitch)
{
    const double bounded = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (bounded == pitch_)
        return;
    pitch_ = bounded;
    emit changed();
}

QString TtsPageState::rateText() const
{
    return QString::number(rate_, 'f', 2);
}

QString TtsPageState::pitchText() const
{
    return QString::number(pitch_, 'f', 2);
}

QVariantList TtsPageState::voices() const
{
    QVariantList out;
    for (const QVariantMap& v : voices_)
        out << v;
    return out;
}

QStringList TtsPageState::voiceLabels() const
{
    QStringList out;
    for (const QVariantMap& v : voices_)
        out << voiceLabel(v);
    return out;
}

QString TtsPageState::selectedVoiceLabel() const
{
    // The range test comes first because at() requires a valid index; -1, the value for no voice,
    // gives an empty label.
    return selected_ >= 0 && selected_ < voices_.size() ? voiceLabel(voices_.at(selected_)) : QString();
}

void TtsPageState::selectVoice(int index)
{
    // An index outside the list is ignored, so a caller cannot go back to -1. The engine is not
    // told here; speakNow reads the selection.
    if (index < 0 || index >= voices_.size() || index == selected_)
        return;
    selected_ = index;
    emit changed();
}

QVariant TtsPageState::model() const
{
    if (!model_ || !container_)
        return {};
    return container_->entryMapOf(model_->id);
}

QString TtsPageState::modelId() const
{
    return model_ ? model_->id : QString();
}

void TtsPageState::activate(const QString& modelId)
{
    spawnGuarded(activateNow(modelId), QStringLiteral("local_ai.tts.activate"));
}

QCoro::Task<> TtsPageState::activateNow(QString modelId)
{
    QPointer<TtsPageState> self(this);
    const std::optional<ModelEntry> entry = co_await catalogEntryOf(container_, modelId);
    if (!self)
        co_return;
    // Thrown before any member is touched, so an unknown id leaves the current voices and entry in
    // place.
    if (!entry)
        throw std::runtime_error(pickedIdMissingText(modelId).toStdString());
    activateEntry(*entry);
}

void TtsPageState::listenToEngine()
{
    // Activation can run many times on the same engine; without this flag each run would add
    // another set of connections and the handlers would run repeatedly. Here listening_ means that
    // the signals are connected.
    if (listening_)
        return;
    listening_ = true;
    // Shared by the finished and cancelled signals. It emits nothing if speaking_ is already down,
    // as when stopNow got there first.
    const auto quiet = [this] {
        if (!speaking_)
            return;
        speaking_ = false;
        emit changed();
    };
    // speakNow has usually raised speaking_ by now, so this signal changes nothing in that case.
    connect(tts_.get(), &TextToSpeech::started, this, [this] {
        if (speaking_)
            return;
        speaking_ = true;
        emit changed();
    });
    connect(tts_.get(), &TextToSpeech::finished, this, quiet);
    connect(tts_.get(), &TextToSpeech::cancelled, this, quiet);
    connect(tts_.get(), &TextToSpeech::errorOccurred, this, [this](const QString& message) {
        error_ = message;
        speaking_ = false;
        emit changed();
    });
}

void TtsPageState::activateEntry(const ModelEntry& entry)
{
    busy_ = true;
    error_.clear();
    emit changed();
    // Filled locally, so a throw halfway through the listing leaves voices_ and the selection
    // untouched.
    QList<QVariantMap> voices;
    std::exception_ptr failure;
    try {
        listenToEngine();
        for (const QVariantMap& listed : tts_->listVoices()) {
            QVariantMap texts;
            for (auto it = listed.cbegin(); it != listed.cend(); ++it)
                texts.insert(it.key(), it.value().toString());
            voices << texts;
        }
        // Voices of the same name keep the engine's order. Comparison is by character code, so
        // "Zoe" comes before "amy", and voices without a name come first.
        std::stable_sort(voices.begin(), voices.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return ttsVoiceField(a, "name") < ttsVoiceField(b, "name");
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = describeException(failure);
        // A C++ exception carries no stack trace to add.
        debugPrint(QStringLiteral("TTS activate failed: ") + text + QLatin1Char('\n'));
        busy_ = false;
        error_ = QStringLiteral("Could not start TTS engine: ") + text;
        emit changed();
        MessageService::instance()->dismiss();
        MessageService::showFor(QStringLiteral("Could not start TTS engine\n") + text, kFailureNoticeMs);
        return;
    }
    // All fields are set before either signal goes out, so a handler reading the voices also finds
    // the matching selection. Activating again returns the selection to the first voice, or to -1
    // for an empty list.
    voices_ = voices;
    selected_ = voices_.isEmpty() ? -1 : 0;
    model_ = entry;
    activated_ = true;
    busy_ = false;
    emit voicesChanged();
    emit changed();
}

void TtsPageState::speak()
{
    spawnGuarded(speakNow(), QStringLiteral("local_ai.tts.speak"));
}

QCoro::Task<> TtsPageState::speakNow()
{
    const QString text = text_.trimmed();
    if (!activated_ || text.isEmpty())
        co_return;
    QPointer<TtsPageState> self(this);
    error_.clear();
    // Raised before the engine confirms, so the view can offer stop at once.
    speaking_ = true;
    emit changed();
    std::optional<QString> voiceName;
    QString voiceLocale;
    if (selected_ >= 0 && selected_ < voices_.size()) {
        const QVariantMap& voice = voices_.at(selected_);
        const QString name = ttsVoiceField(voice, "name");
        const QString locale = ttsVoiceField(voice, "locale");
        // Both parts are needed: a voice with a name but no locale is not passed on, and speech
        // goes ahead without setVoice.
        if (!name.isEmpty() && !locale.isEmpty()) {
            voiceName = name;
            voiceLocale = locale;
        }
    }
    int answer = 0;
    std::exception_ptr failure;
    try {
        answer = co_await speakWith(tts_.get(), text, voiceName, voiceLocale, engineRate(rate_), enginePitch(pitch_));
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer of 1 means the engine took the text, so speaking_ stays up until one of its
    // signals or a stop lowers it. Any other answer, or an exception, ends the attempt here with
    // an error.
    if (!self || (answer == 1 && !failure))
        co_return;
    speaking_ = false;
    // An engine that cannot take the voice says why, as its own errors do.
    error_ = failure ? describeException(failure)
                     : QStringLiteral("Engine refused to speak (returned ") + QString::number(answer) +
            QStringLiteral("). Check that the device volume is up and a voice is installed.");
    emit changed();
}

void TtsPageState::stop()
{
    spawnGuarded(stopNow(), QStringLiteral("local_ai.tts.stop"));
}

QCoro::Task<> TtsPageState::stopNow()
{
    QPointer<TtsPageState> self(this);
    QPointer<TextToSpeech> engine = tts_.get();
    co_await engine->stop();
    if (!self)
        co_return;
    // Lowered here as well, so the flag does not depend on the engine sending a cancelled signal.
    speaking_ = false;
    emit changed();
}

}  // namespace casoru
