/*
 * Records the audio route and the output mute for calls in one state object held by the current
 * ServiceRegistry. A call start should run resetForCall and then applyDefaultForCallType, because
 * a manual choice left from the last call would block the default. Muting acts on the tracks
 * passed in and is also remembered, so reapplyOutputMute can silence tracks that arrive later.
 */
#include "app/services/calls/call_audio_router.h"

#include "app/core/service_registry.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

namespace call_audio_router {

struct RouterState {
    AudioRoute current = AudioRoute::earpiece;
    bool manualRoute = false;
    bool outputMuted = false;
};

RouterState& routerState()
{
    return ServiceRegistry::current().state<RouterState>();
}

}  // namespace call_audio_router

using call_audio_router::routerState;

QString audioRouteText(AudioRoute route)
{
    return route == AudioRoute::speaker ? QStringLiteral("AudioRoute.speaker") : QStringLiteral("AudioRoute.earpiece");
}

AudioRoute CallAudioRouter::current()
{
    return routerState().current;
}

bool CallAudioRouter::manualRoute()
{
    return routerState().manualRoute;
}

bool CallAudioRouter::outputMuted()
{
    return routerState().outputMuted;
}

void CallAudioRouter::resetForCall()
{
    // The current route is left alone; it changes only when a route is set afterwards.
    routerState().manualRoute = false;
    routerState().outputMuted = false;
}

void CallAudioRouter::setRoute(AudioRoute route)
{
    routerState().current = route;
}

void CallAudioRouter::setRouteManual(AudioRoute route)
{
    routerState().manualRoute = true;
    setRoute(route);
}

void CallAudioRouter::setSpeakerManual(bool on)
{
    setRouteManual(on ? AudioRoute::speaker : AudioRoute::earpiece);
}

void CallAudioRouter::applyDefaultForCallType(bool video)
{
    // A manual choice wins for as long as the flag stands, even if the default is applied again
    // with another call type.
    if (routerState().manualRoute)
        return;
    setRoute(video ? AudioRoute::speaker : AudioRoute::earpiece);
}

void CallAudioRouter::setOutputMuted(bool muted, const Tracks& tracks)
{
    // Stored even when the track list is empty, so muting before the first remote track arrives
    // still takes effect through reapplyOutputMute.
    routerState().outputMuted = muted;
    for (const auto& track : tracks)
        if (track)
            track->setEnabled(!muted);
}

void CallAudioRouter::reapplyOutputMute(const Tracks& tracks)
{
    // This method only ever disables tracks. When output is not muted it leaves their enabled
    // state as it finds it.
    if (!routerState().outputMuted)
        return;
    for (const auto& track : tracks)
        if (track)
            track->setEnabled(false);
}

}  // namespace casoru
