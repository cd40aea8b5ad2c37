/*
 * Carries one press of the talk button from the microphone to a performed command or a spoken
 * answer. Each press is a cycle with its own number, and stage_ says how far it has come.
 * startListening opens the microphone, onFinal receives the text, handle picks between a command
 * and the assistant, and endCycle returns to idle. A release, the timer or dispose can run during
 * an await, so a cycle's code checks afterwards that the controller exists and the cycle is still
 * current before it touches the state.
 */
#include "app/features/ai_actions/domain/hold_to_talk_controller.h"

#include <QMetaObject>

#include <exception>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/voice_command_matcher.h"
#include "app/features/messages/data/chat_service.h"
#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/observability/message_service.h"
#include "app/platform/text_to_speech.h"
#include "app/shared/services/auth_storage.h"
#include "app/voice_assist/tts_voice_standard.h"
#include "app/voice_assist/voice_stt_service.h"

namespace casoru {

namespace {

QString failureText(const std::exception_ptr& failure)
{
    const QString text = describeException(failure);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

void showActivity(VekAiActivity activity)
{
    VekAiActivityController::instance().setActivity(activity);
}

}  // namespace

HoldToTalkController::HoldToTalkController(QObject* parent)
    : HoldToTalk(parent),
      stt_(std::make_unique<VoiceSttService>()),
      tts_(ServiceRegistry::current().get<TextToSpeechMaker>().make()),
      finalWait_(new ClockTimer(this))
{
    finalWait_->setSingleShot(true);
    finalWait_->setInterval(kFinalWaitMs);
    connect(finalWait_, &ClockTimer::timeout, this, [this] {
        // A final text that came in time has moved the stage to handling, and a late timeout must
        // not cut off the answer.
        if (stage_ == Stage::waitingForFinal)
            endCycle(cycle_);
    });
}

HoldToTalkController::~HoldToTalkController() = default;

QCoro::Task<> HoldToTalkController::startListening()
{
    // A second press is ignored while an earlier one is still being answered; endCycle clears the
    // flag that lets the next cycle start.
    if (busy())
        co_return;
    QPointer<HoldToTalkController> self(this);
    const std::uint64_t cycle = ++cycle_;
    stage_ = Stage::starting;
    releasedEarly_ = false;
    setBusy(true);

    QPointer<TextToSpeech> tts = tts_.get();
    try {
        if (tts)
            co_await tts->stop();
    } catch (...) {
    }
    if (!self || !current(cycle))
        co_return;

    QPointer<VoiceSttService> stt = stt_.get();
    bool ready = false;
    QString why;
    try {
        ready = co_await stt->ensureReady([](const QString& sentence) { MessageService::show(sentence); });
    } catch (...) {
        why = failureText(std::current_exception());
    }
    if (!self || !current(cycle))
        co_return;
    // A release during the setup ends the cycle before the microphone is opened. The error is
    // shown only if ensureReady threw; a plain false adds no message here, as ensureReady was
    // given a way to show its own sentences.
    if (!ready || releasedEarly_) {
        endCycle(cycle);
        if (!why.isEmpty())
            MessageService::show(QStringLiteral("Microphone error: ") + why);
        co_return;
    }

    setListening(true);
    showActivity(VekAiActivity::listening);
    // The handler holds self and the cycle number rather than this, so a text delivered after the
    // controller is gone, or after its cycle has ended, is dropped.
    const VoiceSttService::TextHandler onFinalText = [self, cycle](const QString& text) {
        if (self)
            self->onFinal(cycle, text);
    };
    const VoiceSttService::TextHandler onPartialText = [](const QString&) {};
    bool started = false;
    try {
        if (stt)
            started = co_await stt->listen(onFinalText, onPartialText);
    } catch (...) {
        why = failureText(std::current_exception());
    }
    if (!self || !current(cycle))
        co_return;
    if (!started) {
        endCycle(cycle);
        MessageService::show(QStringLiteral("Microphone error: ") +
                             (why.isEmpty() ? QStringLiteral("the microphone did not start listening") : why));
        co_return;
    }
    if (releasedEarly_) {
        // The user let go while the engine was starting: close the
        // microphone now; whatever it delivers is dropped.
        try {
            if (stt)
                co_await stt->stop();
        } catch (...) {
        }
        if (self && current(cycle))
            endCycle(cycle);
        co_return;
    }
    // The final text can arrive while listen is still awaited and move the stage to handling;
    // setting listening regardless would let a second text through.
    if (stage_ == Stage::starting)
        stage_ = Stage::listening;
}

QCoro::Task<> HoldToTalkController::stopListening()
{
    if (stage_ == Stage::starting) {
        // Only a flag is set, since the engine may not be running yet; startListening reads it
        // after its awaits and does the closing.
        releasedEarly_ = true;
        setListening(false);
        co_return;
    }
    if (stage_ != Stage::listening)
        co_return;
    // Stage and timer are set before the stop is awaited, because the final text can arrive during
    // that await and onFinal must find a timer to stop; one started later could run on into the
    // next cycle.
    stage_ = Stage::waitingForFinal;
    setListening(false);
    finalWait_->start();
    QPointer<VoiceSttService> stt = stt_.get();
    try {
        co_await stt->stop();
    } catch (...) {
    }
}

void HoldToTalkController::onFinal(std::uint64_t cycle, const QString& text)
{
    // Three kinds of text are dropped: one from a cycle that has ended, one after an early
    // release, and a second one while the first is being handled.
    if (!current(cycle) || releasedEarly_ || stage_ == Stage::handling)
        return;
    stage_ = Stage::handling;
    finalWait_->stop();
    setListening(false);
    // Handled from the event loop, not from inside the engine's delivery.
    QPointer<HoldToTalkController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, cycle, text] {
            if (self && self->current(cycle))
                spawnGuarded(self->handle(cycle, text), QStringLiteral("ai.holdToTalk"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> HoldToTalkController::handle(std::uint64_t cycle, QString text)
{
    QPointer<HoldToTalkController> self(this);
    text = text.trimmed();
    if (!text.isEmpty()) {
        // The origin is user, so a spoken command skips the confirmations that only a model's
        // request needs; a sensitive row is still refused.
        if (const std::optional<VoiceCommand> command = matchVoiceCommand(text)) {
            // A refused or failing command passes silently.
            auto performed = AppActionRegistry::instance().perform(command->action, command->args, ActionOrigin::user);
            co_await performed;
        } else {
            auto asked = askAssistant(cycle, text);
            co_await asked;
        }
    }
    if (self && self->current(cycle))
        self->endCycle(cycle);
}

// The outcome is collected in locals and reported only after the cycle check, so a cycle ended
// during the request neither shows a message nor speaks.
QCoro::Task<> HoldToTalkController::askAssistant(std::uint64_t cycle, QString question)
{
    QPointer<HoldToTalkController> self(this);
    showActivity(VekAiActivity::thinking);
    QString answer;
    QString failure;
    bool signedIn = true;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString()).trimmed();
        if (userId.isEmpty()) {
            signedIn = false;
        } else {
            // No room id: every spoken question opens a room of its own.
            const ChatSendResult sent = co_await ChatService::sendMessageMeta(question, userId);
            // The last non-blank assistant message wins: with "A", then "B", then a blank one, the
            // answer is "B". With none it stays empty and speak returns at once.
            for (const ChatMessage& m : sent.chatRoom.messages) {
                if (m.role == QLatin1String("assistant") && !m.text.trimmed().isEmpty())
                    answer = m.text;
            }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || !self->current(cycle))
        co_return;
    if (!signedIn) {
        MessageService::show(QStringLiteral("Sign in to talk to the AI."));
        co_return;
    }
    if (!failure.isEmpty()) {
        MessageService::show(QStringLiteral("AI error: ") + failure);
        co_return;
    }
    auto spoken = speak(cycle, answer);
    co_await spoken;
}

QCoro::Task<> HoldToTalkController::speak(std::uint64_t cycle, QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<HoldToTalkController> self(this);
    QPointer<TextToSpeech> tts = tts_.get();
    if (!tts)
        co_return;
    if (!ttsReady_) {
        // Set before the await, so the setup is tried once per controller; if it fails, the answer
        // is still handed to the speech engine.
        ttsReady_ = true;
        try {
            tts->setWaitForCompletion(true);
        } catch (...) {
        }
        try {
            co_await TtsVoiceStandard::initTts(*tts);
        } catch (...) {
        }
        if (!self || !tts || !self->current(cycle))
            co_return;
    }
    showActivity(VekAiActivity::speaking);
    try {
        co_await tts->speak(TtsVoiceStandard::normalizeBrand(text));
    } catch (...) {
    }
}

void HoldToTalkController::endCycle(std::uint64_t cycle)
{
    if (cycle != cycle_)
        return;
    finalWait_->stop();
    // Ending an idle controller, as dispose may do, leaves the shared activity display as it is.
    const bool wasRunning = stage_ != Stage::idle;
    stage_ = Stage::idle;
    releasedEarly_ = false;
    setListening(false);
    setBusy(false);
    if (wasRunning)
        showActivity(VekAiActivity::idle);
}

QCoro::Task<> HoldToTalkController::dispose()
{
    QPointer<HoldToTalkController> self(this);
    endCycle(cycle_);
    // Whatever a cycle still awaits finds itself no longer current.
    ++cycle_;
    QPointer<VoiceSttService> stt = stt_.get();
    // Each stop has its own try block, so a failing microphone does not keep the speech from being
    // stopped.
    try {
        co_await stt->dispose();
    } catch (...) {
    }
    if (!self)
        co_return;
    QPointer<TextToSpeech> tts = tts_.get();
    try {
        if (tts)
            co_await tts->stop();
    } catch (...) {
    }
    if (self)
        self->setListening(false);
}

}  // namespace casoru
