/*
 * Turns button presses into voice turns and publishes the result to QML. A press starts the
 * recording, a release sends it, and three flags mark the stages: starting_ while the microphone
 * opens, talking_ while it records, busy_ until the turn is over. Together with connecting_ they
 * keep a new press out until the previous one has finished. The service calls run as spawned
 * coroutines that check after each wait whether the screen still exists. Visible state is
 * announced through changed(), and the call timer through its own signal.
 */
#include "app/features/support/presentation/call_support_screen_state.h"

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/support/data/support_voice_service.h"
#include "app/services/alert_sound.h"

namespace casoru {

namespace {

const QString kCallConnected = QStringLiteral("Connected — hold the mic and speak");

}  // namespace

CallSupportScreenState::CallSupportScreenState(QObject* parent)
    : QObject(parent),
      voice_(std::make_unique<SupportVoiceService>()),
      status_(QStringLiteral("Calling CaSORU Support…"))
{}

// Stops microphone and playback and deletes the call's files. The service's own destructor repeats
// the call without effect.
CallSupportScreenState::~CallSupportScreenState()
{
    voice_->dispose();
}

// Seconds are padded to two digits: 67 gives 67 / 60 = 1 and 67 % 60 = 7, so "1:07".
QString CallSupportScreenState::formatCallTime(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Emits only when the text differs, so code that also changes another property must emit changed()
// itself.
void CallSupportScreenState::setStatus(const QString& text)
{
    if (status_ == text)
        return;
    status_ = text;
    emit changed();
}

void CallSupportScreenState::start()
{
    // A second call would otherwise add another greeting and another timer.
    if (started_)
        return;
    started_ = true;
    Clock::singleShot(kConnectMs, this, [this] {
        ServiceRegistry::current().get<AlertSound>().play();
        // Until this runs pressTalk() refuses every press, so no recording can begin during the
        // opening pause.
        connecting_ = false;
        status_ = kCallConnected;
        lines_.append(SupportEntry{QStringLiteral("CaSORU Support — how can I help you today?"), false, false, {}});
        timer_ = new ClockTimer(this);
        timer_->setInterval(1000);
        connect(timer_, &ClockTimer::timeout, this, [this] {
            // Signalled apart from changed(), so a tick does not make QML read the other
            // properties again.
            ++seconds_;
            emit secondsChanged();
        });
        timer_->start();
        emit changed();
    });
}

void CallSupportScreenState::pressTalk()
{
    if (busy_ || talking_ || connecting_ || starting_)
        return;
    if (!voice_->hasPermission()) {
        setStatus(QStringLiteral("Microphone permission needed"));
        return;
    }
    starting_ = true;
    releasedWhileStarting_ = false;
    setStatus(QStringLiteral("Listening…"));
    spawnGuarded(
        [self = QPointer<CallSupportScreenState>(this)]() -> QCoro::Task<> {
            // The exception is kept and examined later, because self must be checked before any
            // member is touched.
            std::exception_ptr failure;
            try {
                co_await self->voice_->startRecording();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            self->starting_ = false;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const SupportVoiceException& e) {
                    self->setStatus(e.message());
                } catch (...) {
                    self->setStatus(QStringLiteral("Network issue — please try again"));
                }
                co_return;
            }
            // talking_ is still false at this point, so the release could not stop the recording
            // itself; it only left this flag.
            if (self->releasedWhileStarting_) {
                // Let go before the microphone opened: it closes at once.
                self->voice_->cancelRecording();
                self->setStatus(kCallConnected);
                co_return;
            }
            // startRecording() can return without recording and without an error, so the service
            // is asked rather than assumed to be running.
            self->talking_ = self->voice_->isRecording();
            if (!self->talking_)
                self->status_ = kCallConnected;
            emit self->changed();
        },
        QStringLiteral("support.call.talk"));
}

// A release after a refused press finds both starting_ and talking_ false, and stopTalk() returns
// at once.
void CallSupportScreenState::releaseTalk()
{
    if (starting_) {
        releasedWhileStarting_ = true;
        return;
    }
    stopTalk();
}

void CallSupportScreenState::stopTalk()
{
    if (!talking_)
        return;
    // Both flags change before the coroutine is spawned, so a quick new press is refused and a
    // second release sends nothing.
    talking_ = false;
    busy_ = true;
    status_ = QStringLiteral("Support is responding…");
    emit changed();
    spawnGuarded(
        [self = QPointer<CallSupportScreenState>(this)]() -> QCoro::Task<> {
            std::optional<SupportVoiceReply> reply;
            std::exception_ptr failure;
            try {
                reply = co_await self->voice_->stopAndSend(true);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            // An empty recording yields neither reply nor failure: no line is added and the status
            // returns to connected. Empty texts add no line, but the language is taken over even
            // when empty.
            if (reply) {
                if (!reply->transcript.isEmpty())
                    self->lines_.append(SupportEntry{reply->transcript, true, false, {}});
                if (!reply->replyText.isEmpty())
                    self->lines_.append(SupportEntry{reply->replyText, false, false, {}});
                self->language_ = reply->detectedLanguage;
            }
            self->busy_ = false;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const SupportVoiceException& e) {
                    self->status_ = e.message();
                } catch (...) {
                    self->status_ = QStringLiteral("Network issue — please try again");
                }
            } else {
                self->status_ = kCallConnected;
            }
            emit self->changed();
        },
        QStringLiteral("support.call.turn"));
}

// The screen stays until the close request ends, which the service bounds at 10 s. If the user has
// gone back meanwhile, self is null and no further page is popped.
void CallSupportScreenState::hangUp()
{
    spawnGuarded(
        [self = QPointer<CallSupportScreenState>(this)]() -> QCoro::Task<> {
            co_await self->voice_->hangUp();
            if (!self)
                co_return;
            self->leave();
        },
        QStringLiteral("support.call.hangUp"));
}

void CallSupportScreenState::leave()
{
    // After hangUp() this finds nothing to stop; it matters for the back arrow, where a recording
    // may still be running.
    voice_->cancelRecording();
    if (NavigatorState* nav = NavigatorState::root(); nav && nav->canPop())
        nav->pop();
}

}  // namespace casoru
