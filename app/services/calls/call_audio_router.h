#pragma once
// The output route of call audio and the output mute of every remote call
// track. On this desktop the route is only recorded: the system's output
// device is not switched. The values outlive a call (they belong to the
// application's root); each call start clears the manual choice and the
// mute and applies that call's default.
//
//   CallAudioRouter::applyDefaultForCallType(video);     // speaker for video
//   CallAudioRouter::setSpeakerManual(true);             // the user's choice sticks for the call
//   CallAudioRouter::setOutputMuted(true, remoteAudioTracks);

#include <QString>

#include <memory>
#include <vector>

namespace casoru {

namespace peer {
class MediaStreamTrack;
}

enum class AudioRoute { earpiece, speaker };
// "AudioRoute.earpiece" ...
QString audioRouteText(AudioRoute route);

class CallAudioRouter {
public:
    using Tracks = std::vector<std::shared_ptr<peer::MediaStreamTrack>>;

    CallAudioRouter() = delete;

    static AudioRoute current();
    static bool manualRoute();
    static bool outputMuted();
    static bool speakerActive() { return current() == AudioRoute::speaker; }
    // Call start: forget the last call's manual choice and mute.
    static void resetForCall();

    static void setRoute(AudioRoute route);
    static void setRouteManual(AudioRoute route);
    static void setSpeakerManual(bool on);
    // Unless the user chose: speaker for a video call, earpiece for voice.
    static void applyDefaultForCallType(bool video);
    static std::vector<AudioRoute> availableRoutes() { return {AudioRoute::earpiece, AudioRoute::speaker}; }

    static void setOutputMuted(bool muted, const Tracks& tracks);
    // A remote track that arrives while output is muted stays silent.
    static void reapplyOutputMute(const Tracks& tracks);
};

}  // namespace casoru
