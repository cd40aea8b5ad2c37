/*
 * Gives the in-call buttons their labels and enabled states, and passes presses on to the call
 * engine. Nothing is stored here: each getter asks the engine or the audio router afresh, and
 * changed() makes QML read them again.
 */
#include "app/features/company/presentation/in_call_controls_state.h"

#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_audio_router.h"

namespace casoru {

InCallControlsState::InCallControlsState(QObject* parent) : QObject(parent), calls_(CallManager::instance())
{
    connect(&calls_, &CallManager::changed, this, &InCallControlsState::changed);
}

QString InCallControlsState::muteLabel() const
{
    return calls_.isMuted() ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

bool InCallControlsState::muteEnabled() const
{
    return calls_.localStream() != nullptr;
}

// The label names what a press will do, not the current route, which is read from the audio router
// and not from the engine.
QString InCallControlsState::speakerLabel() const
{
    return CallAudioRouter::speakerActive() ? QStringLiteral("Earpiece") : QStringLiteral("Speaker");
}

bool InCallControlsState::speakerEnabled() const
{
    return calls_.phase() == CallPhase::inCall;
}

bool InCallControlsState::keypadEnabled() const
{
    return calls_.canSendDtmf();
}

void InCallControlsState::toggleMute()
{
    // The same test that enables the button is repeated here, because QML can invoke the method
    // whatever the button shows.
    if (!muteEnabled())
        return;
    calls_.toggleMute();
    emit changed();
}

void InCallControlsState::toggleSpeaker()
{
    if (!speakerEnabled())
        return;
    calls_.toggleSpeaker();
    emit changed();
}

bool InCallControlsState::sendDigit(const QString& key)
{
    return calls_.sendDtmf(key);
}

// Ending the call is asynchronous; spawnGuarded runs it so that the button press does not wait for
// it.
void InCallControlsState::hangUp()
{
    spawnGuarded(calls_.endCall(), QStringLiteral("company.hangUp"));
}

}  // namespace casoru
