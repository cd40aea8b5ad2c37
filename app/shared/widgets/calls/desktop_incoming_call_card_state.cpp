#include "app/shared/widgets/calls/desktop_incoming_call_card_state.h"

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/calls/caller_identity.h"

namespace casoru {

DesktopIncomingCallCardState::DesktopIncomingCallCardState(QObject* parent)
    : QObject(parent), engine_(ServiceRegistry::current().tryGet<CallManager>())
{
    if (engine_)
        connect(engine_.data(), &CallManager::changed, this, &DesktopIncomingCallCardState::follow);
    follow();
}

void DesktopIncomingCallCardState::follow()
{
    // A one-to-one offer or a group invitation rings here.
    const bool ringingPhase = engine_ && engine_->phase() == CallPhase::ringing;
    const bool offer = ringingPhase && engine_->pendingOffer();
    const bool group = ringingPhase && !offer && engine_->incomingGroupInvite();
    const bool ringing = offer || group;
    const QString callerId = offer ? engine_->pendingOffer()->from
        : group                    ? engine_->incomingGroupInvite()->inviterId
                                   : QString();
    const bool video = offer ? engine_->incomingOfferHasVideo() : group && engine_->incomingGroupInvite()->isVideo();
    if (callerId == callerId_ && video == video_ && group == group_)
        return;
    group_ = group;
    const bool newCaller = callerId != callerId_;
    callerId_ = callerId;
    video_ = video;
    if (newCaller) {
        callerName_ = offer ? engine_->incomingCallerLabel().value_or(QString())
            : group         ? engine_->displayLabelFor(callerId)
                            : QString();
        pictureUrl_.clear();
    }
    emit changed();
    if (newCaller && ringing)
        spawnGuarded(resolveCaller(callerId), QStringLiteral("calls.card.caller"));
}

QCoro::Task<> DesktopIncomingCallCardState::resolveCaller(QString callerId)
{
    QPointer<DesktopIncomingCallCardState> self(this);
    const ResolvedCaller found = co_await CallerIdentityResolver::instance().resolve(callerId);
    // Answered, declined or another call by now.
    if (!self || self->callerId_ != callerId || !self->engine_)
        co_return;
    if (found.hasName())
        self->engine_->registerPeerLabel(callerId, found.name);
    self->callerName_ = self->engine_->displayLabelFor(callerId);
    self->pictureUrl_ = found.hasAvatar() ? found.pictureUrl->trimmed() : QString();
    emit self->changed();
}

void DesktopIncomingCallCardState::accept()
{
    if (!engine_ || !shown())
        return;
    spawnGuarded(
        [engine = engine_, video = video_]() -> QCoro::Task<> {
            if (!engine)
                co_return;
            try {
                if (engine->incomingGroupInvite() && !engine->pendingOffer())
                    co_await engine->acceptGroupCall(video);
                else
                    co_await engine->acceptCall(video);
            } catch (const std::exception&) {
                // The engine says "Call failed to connect" and the offer rings on.
            }
        },
        QStringLiteral("calls.card.accept"));
    CallPushBridge::expandCall();
}

void DesktopIncomingCallCardState::decline()
{
    if (!engine_ || !shown())
        return;
    if (group_)
        spawnGuarded(engine_->declineGroupCall(), QStringLiteral("calls.card.decline"));
    else
        spawnGuarded(engine_->declineCall(), QStringLiteral("calls.card.decline"));
}

}  // namespace casoru
