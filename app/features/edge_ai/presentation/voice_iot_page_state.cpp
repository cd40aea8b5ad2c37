/*
 * Drives a voice command page from the microphone tap to the spoken answer. A tap silences the
 * voice, installs the chosen engine if needed, makes the recogniser ready and then listens.
 * Recognised and typed sentences meet in onFinal, which starts handle; handle asks the command
 * service, and say shows the reply and speaks it. The listening, busy and setup flags decide what
 * a tap may do and what the status line and icon show, and their changes are announced by one
 * shared signal.
 */
#include "app/features/edge_ai/presentation/voice_iot_page_state.h"

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/platform/preferences_store.h"
#include "app/platform/text_to_speech.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/voice_assist/tts_voice_standard.h"
#include "app/voice_assist/voice_stt_service.h"
#include "app/voice_assist/whisper_cli_setup.h"

namespace casoru {
namespace {

// Gives 0 when the engine is gone, otherwise the result of speak. The arguments are held by value
// because a coroutine outlives the call that started it; the QPointer is tested again after stop,
// since the page may have destroyed the engine by then.
QCoro::Task<int> speakOrThrow(QPointer<TextToSpeech> tts, QString text)
{
    if (!tts)
        co_return 0;
    co_await tts->stop();
    if (!tts)
        co_return 0;
    const int spoke = co_await tts->speak(text);
    co_return spoke;
}

}  // namespace

QString VoiceIotPageState::initialReply()
{
    return QStringLiteral("Click the mic and say, for example, \u201Cturn on the living room lamp\u201D.");
}

VoiceIotPageState::VoiceIotPageState(QObject* parent)
    : QObject(parent),
      commands_(ServiceRegistry::current().get<IotCommandService>()),
      stt_(std::make_unique<VoiceSttService>()),
      tts_(ServiceRegistry::current().get<TextToSpeechMaker>().make()),
      reply_(initialReply())
{}

VoiceIotPageState::~VoiceIotPageState()
{
    // The engine goes with the page; stopping it first ends what it says.
    QPointer<TextToSpeech> tts = tts_.get();
    // A QCoro task starts running as soon as it is called, so stop is under way before the members
    // are destroyed.
    spawnGuarded(ignoreFailure(tts->stop()), QStringLiteral("voice.page.close"));
}

void VoiceIotPageState::componentComplete()
{
    // A warm cache for the first command.
    spawnGuarded(commands_.loadDevices(), QStringLiteral("voice.page.load"));
    spawnGuarded(ignoreFailure(TtsVoiceStandard::initTts(*tts_)), QStringLiteral("voice.page.voice"));
}

QString VoiceIotPageState::statusText() const
{
    // The order sets the priority: setup hides listening, and listening hides a running command.
    if (settingUp_) {
        // A negative progress means that the current step has no known fraction, so its text
        // stands alone. Otherwise the percentage is cut, not rounded: 0.426 shows as 42%.
        if (setupProgress_ < 0)
            return setupStatus_;
        return QStringLiteral("%1 %2%").arg(setupStatus_).arg(int(setupProgress_ * 100));
    }
    if (listening_)
        return QStringLiteral("Listening\u2026");
    if (busy_)
        return QStringLiteral("Working\u2026");
    return QStringLiteral("Click to speak");
}

QString VoiceIotPageState::micGlyph() const
{
    if (busy_ || settingUp_)
        return QStringLiteral("hourglass_empty");
    if (listening_)
        return QStringLiteral("stop");
    return QStringLiteral("mic");
}

void VoiceIotPageState::toggleListen()
{
    spawnGuarded(toggleListenNow(), QStringLiteral("voice.page.listen"));
}

QCoro::Task<> VoiceIotPageState::setUpWhisperIfChosen()
{
    const std::optional<QString> chosen =
        PreferencesStore::instance().getString(QString::fromLatin1(VoiceSttService::kEngineKey));
    // An unset preference also differs from the name, so the setup runs only after an explicit
    // choice of this engine.
    if (chosen != sttEngineKindName(SttEngineKind::whisperCli))
        co_return;
    QPointer<VoiceIotPageState> self(this);
    WhisperCliSetup& setup = ServiceRegistry::current().get<WhisperCliSetup>();
    const WhisperCliStatus status = co_await setup.readStatus();
    if (!self || status.installed())
        co_return;
    // While this is set, toggleListenNow returns at once, so further taps cannot start a second
    // setup.
    settingUp_ = true;
    setupStatus_.clear();
    setupProgress_ = -1;
    emit changed();
    // The callbacks hold the guarded pointer because the setup can still report after the page has
    // closed.
    const WhisperCliSetup::TextCallback onError = [self](const QString& text) {
        if (self)
            self->say(text);
    };
    const WhisperCliSetup::ProgressCallback onProgress = [self](double fraction) {
        // Whole percents only: a change of the text per piece received
        // would lay the page out thousands of times.
        if (!self || int(fraction * 100) == int(self->setupProgress_ * 100))
            return;
        self->setupProgress_ = fraction;
        emit self->changed();
    };
    const WhisperCliSetup::TextCallback onStatus = [self](const QString& text) {
        if (!self)
            return;
        self->setupStatus_ = text;
        // A new step starts without a fraction, so the percentage of the step before is not shown
        // beside its text.
        self->setupProgress_ = -1;
        emit self->changed();
    };
    co_await setup.runFullSetup(onError, onProgress, onStatus);
    if (!self)
        co_return;
    settingUp_ = false;
    emit changed();
}

QCoro::Task<> VoiceIotPageState::toggleListenNow()
{
    if (busy_ || settingUp_)
        co_return;
    QPointer<VoiceIotPageState> self(this);
    // A tap while listening only ends the listening; it does not go on to start a new one.
    if (listening_) {
        co_await stt_->stop();
        if (!self)
            co_return;
        listening_ = false;
        emit changed();
        co_return;
    }
    QPointer<TextToSpeech> tts = tts_.get();
    // Ends a reply that is still being spoken before the microphone opens. A failure to stop it
    // does not keep the page from listening.
    co_await ignoreFailure(tts->stop());
    if (!self)
        co_return;
    // Has to come before ensureReady, which is where the page learns whether the recogniser can be
    // used.
    co_await setUpWhisperIfChosen();
    if (!self)
        co_return;
    // Handlers are named before the await: a capturing temporary inside a
    // co_await expression is destroyed twice by GCC 12.
    const VoiceSttService::TextHandler onError = [self](const QString& message) {
        if (self)
            self->say(message);
    };
    const bool ready = co_await stt_->ensureReady(onError);
    if (!self)
        co_return;
    // The flag should be the opposite of ready, so equal values mean it is out of date. With ready
    // false and the flag false, it becomes true and the typing line appears; otherwise no signal
    // is sent.
    if (typingOffered_ == ready) {
        typingOffered_ = !ready;
        emit changed();
    }
    if (!ready)
        co_return;
    // Set before listen is awaited, because a final result may arrive during that wait and clear
    // the flag; setting it afterwards would undo that.
    listening_ = true;
    heard_.clear();
    emit changed();
    const VoiceSttService::TextHandler onFinal = [self](const QString& text) {
        if (self)
            self->onFinal(text);
    };
    const VoiceSttService::TextHandler onPartial = [self](const QString& text) {
        if (self)
            self->onPartial(text);
    };
    const bool started = co_await stt_->listen(onFinal, onPartial);
    if (!self)
        co_return;
    // A callback may have ended the listening already, in which case there is nothing left to
    // announce.
    if (!started && listening_) {
        listening_ = false;
        emit changed();
    }
}

void VoiceIotPageState::onFinal(const QString& text)
{
    listening_ = false;
    heard_ = text;
    emit changed();
    spawnGuarded(handle(text), QStringLiteral("voice.page.command"));
}

void VoiceIotPageState::onPartial(const QString& text)
{
    // Each partial text replaces the one before it and is not appended.
    heard_ = text;
    emit changed();
}

void VoiceIotPageState::submitTyped(const QString& text)
{
    if (busy_)
        return;
    onFinal(text);
}

QCoro::Task<> VoiceIotPageState::handle(QString text)
{
    // Blank text leaves before busy_ is set, so there is no state to restore.
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<VoiceIotPageState> self(this);
    busy_ = true;
    emit changed();
    const IotCommandResult result = co_await commands_.handleUtterance(text);
    if (!self)
        co_return;
    // Cleared before the answer is spoken, so the microphone can be used again while the voice is
    // still talking.
    busy_ = false;
    emit changed();
    say(result.spoken);
}

void VoiceIotPageState::say(const QString& text)
{
    reply_ = text;
    emit changed();
    spawnGuarded(speak(text), QStringLiteral("voice.page.speak"));
}

QCoro::Task<> VoiceIotPageState::speak(QString text)
{
    QPointer<VoiceIotPageState> self(this);
    // A failure of the voice becomes 0 and is handled like a voice that did not speak: the reply
    // gets the muted mark. Only the spoken copy has its brand normalised, so the comparison below
    // still uses the text as shown.
    const int spoke = co_await orFallback(speakOrThrow(tts_.get(), TtsVoiceStandard::normalizeBrand(text)), 0);
    if (!self)
        co_return;
    // Only the answer it was about: a newer one keeps its own text.
    if (spoke == 0 && reply_ == text) {
        reply_ = mutedPrefix() + text;
        emit changed();
    }
}

}  // namespace casoru
