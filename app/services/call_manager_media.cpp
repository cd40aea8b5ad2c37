// The media side of the call engine: the local stream, publishing it, the
// device controls of the call screens, the video-paused message, and the
// quality poll of a one-to-one call.

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/call_sounds.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace call_manager_media {

using Json = nlohmann::ordered_json;
using Tracks = std::vector<std::shared_ptr<peer::MediaStreamTrack>>;

// Must stay equal to the ideal values in cameraConstraints(): mediaRequest() uses these, while the
// JSON form spells the numbers out itself.
constexpr int kIdealWidth = 640;
constexpr int kIdealHeight = 480;

std::shared_ptr<peer::MediaStreamTrack> firstOf(const std::shared_ptr<peer::MediaStream>& stream, peer::MediaKind kind)
{
    if (!stream)
        return nullptr;
    const Tracks tracks = stream->tracksOf(kind);
    return tracks.empty() ? nullptr : tracks.front();
}

Tracks tracksOf(const std::shared_ptr<peer::MediaStream>& stream, peer::MediaKind kind)
{
    return stream ? stream->tracksOf(kind) : Tracks{};
}

// Never throws for a failure it cannot describe: a null pointer and an exception not derived from
// std::exception both give the fixed text.
QString whatOf(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

// A reported counter: absent is none; anything but a finite number fails
// the poll.
struct BadStats {};

// Throwing, unlike returning nothing, lets collectQualityStats() drop a whole report before any of
// its counters are stored.
std::optional<double> statsNumber(const Json& members, const char* key)
{
    const auto it = members.find(key);
    if (it == members.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw BadStats{};
    const double value = it->get<double>();
    if (!std::isfinite(value))
        throw BadStats{};
    return value;
}

}  // namespace call_manager_media

using call_manager_media::firstOf;
using call_manager_media::tracksOf;

// --- constraints and configuration -------------------------------------------

CallManager::Json CallManager::cameraConstraints()
{
    return Json{{"width", Json{{"min", 320}, {"ideal", 640}, {"max", 1280}}},
                {"height", Json{{"min", 240}, {"ideal", 480}, {"max", 720}}}};
}

// Without video the member is the plain value false, not an empty object, which would ask for a
// camera with no limits.
CallManager::Json CallManager::mediaConstraints(bool video)
{
    return Json{{"audio", Json{{"echoCancellation", true}, {"noiseSuppression", true}}},
                {"video", video ? cameraConstraints() : Json(false)}};
}

peer::MediaConstraints CallManager::mediaRequest(bool video)
{
    peer::MediaConstraints c;
    c.audio = true;
    c.video = video;
    // The stack takes one size: the ideal one; the webcam's nearest format
    // lies within the range above on every webcam that has one.
    c.videoSize = QSize(call_manager_media::kIdealWidth, call_manager_media::kIdealHeight);
    c.echoCancellation = true;
    c.noiseSuppression = true;
    return c;
}

// Translates the JSON server list for the stack. "urls" may be one string or an array; array items
// that are not strings are passed over.
peer::Configuration CallManager::configuration() const
{
    peer::Configuration config;
    for (const Json& server : peerIceServers()) {
        peer::IceServer ice;
        const auto urls = server.find("urls");
        if (urls != server.end()) {
            if (urls->is_string())
                ice.urls << QString::fromStdString(urls->get<std::string>());
            else if (urls->is_array())
                for (const Json& u : *urls)
                    if (u.is_string())
                        ice.urls << QString::fromStdString(u.get<std::string>());
        }
        // An entry left with no usable address is dropped whole, so its username and credential
        // are not read either.
        if (ice.urls.isEmpty())
            continue;
        if (const auto u = server.find("username"); u != server.end() && u->is_string())
            ice.username = QString::fromStdString(u->get<std::string>());
        if (const auto c = server.find("credential"); c != server.end() && c->is_string())
            ice.credential = QString::fromStdString(c->get<std::string>());
        config.iceServers.push_back(std::move(ice));
    }
    return config;
}

// Does the same lookup as peerFactory(): when this is false, that method throws.
bool CallManager::callsAvailable() const
{
    return ServiceRegistry::current().tryGet<peer::PeerFactory>() != nullptr;
}

peer::PeerFactory& CallManager::peerFactory() const
{
    peer::PeerFactory* factory = ServiceRegistry::current().tryGet<peer::PeerFactory>();
    if (!factory)
        throw peer::PeerError(kNoStackError);
    return *factory;
}

// --- the local stream -----------------------------------------------------------

QCoro::Task<std::shared_ptr<peer::MediaStream>> CallManager::ensureLocalStream(bool video)
{
    // Reuse needs a microphone track and a camera track exactly when video is wanted. For a voice
    // call (video false) a stream with a camera gives empty() == false, which equals video, so it
    // is not reused and a new stream without the camera is opened.
    if (localStream_ && !localStream_->tracksOf(peer::MediaKind::audio).empty() &&
        localStream_->tracksOf(peer::MediaKind::video).empty() != video) {
        for (const auto& track : localStream_->tracks())
            if (track)
                track->setEnabled(true);
        isVideo_ = video;
        isCameraOff_ = false;
        emit changed();
        // A copy: co_return of an lvalue would move the member away.
        co_return std::shared_ptr<peer::MediaStream>(localStream_);
    }
    // The old tracks are stopped before the devices are opened again. If opening then fails, there
    // is no local stream left, so the caller must not go on using an earlier one.
    if (localStream_) {
        stopStream(localStream_);
        localStream_.reset();
    }
    peer::PeerFactory& factory = peerFactory();
    QPointer<CallManager> self(this);
    peer::MediaConstraints request = mediaRequest(video);
    if (!cameraDeviceId_.isEmpty())
        request.videoDeviceId = cameraDeviceId_;
    std::shared_ptr<peer::MediaStream> stream;
    std::exception_ptr cameraFailure;
    try {
        stream = co_await factory.getUserMedia(request);
    } catch (...) {
        // A voice request has nothing to fall back to, so its failure goes to the caller. A video
        // failure is only stored, because C++ does not allow co_await inside a catch block and the
        // second attempt has to be made after it.
        if (!video)
            throw;
        cameraFailure = std::current_exception();
    }
    // The manager is gone, so the stream has no owner to stop it later and the devices would stay
    // open. After a camera failure the stream is null, which stopStream() accepts.
    if (!self) {
        stopStream(stream);
        throw peer::PeerError("the call ended while the microphone opened");
    }
    if (!cameraFailure) {
        replaceLocalStream(stream, video);
        co_return stream;
    }
    // No camera: the call goes on as a voice call.
    callLog(QStringLiteral("camera unavailable (") + call_manager_media::whatOf(cameraFailure) +
            QStringLiteral(") — continuing with the microphone only"));
    // The second request leaves the camera out. If this one fails too, the exception reaches the
    // caller and the call has no local media.
    std::shared_ptr<peer::MediaStream> audioOnly = co_await factory.getUserMedia(mediaRequest(false));
    if (!self) {
        stopStream(audioOnly);
        throw peer::PeerError("the call ended while the microphone opened");
    }
    replaceLocalStream(audioOnly, false);
    isVideo_ = false;
    isCameraOff_ = true;
    emit changed();
    co_return audioOnly;
}

// Takes over the stream and resets the mute and camera flags to match it, so a fresh stream starts
// unmuted. It does not touch the senders; publishLocalMedia() does that.
void CallManager::replaceLocalStream(std::shared_ptr<peer::MediaStream> stream, bool video)
{
    // The new stream is in place before changed() is emitted, so listeners reading the manager see
    // the new one and its flags together.
    std::shared_ptr<peer::MediaStream> old = std::exchange(localStream_, std::move(stream));
    isMuted_ = false;
    isCameraOff_ = !video;
    isVideo_ = video;
    emit changed();
    // Passing in the stream already held must not stop the tracks that are still in use.
    if (old != localStream_)
        stopStream(old);
}

void CallManager::stopStream(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return;
    for (const auto& track : stream->tracks()) {
        // Caught per track, so one that fails to stop does not leave the ones after it running.
        try {
            if (track)
                track->stop();
        } catch (...) {
        }
    }
}

// Can be called again for each new stream of a connection. The first track of a kind creates its
// sender; later ones are swapped into that sender, so the connection does not collect a second
// sender of the same kind. With no connection or no stream it does nothing.
void CallManager::publishLocalMedia(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!peerConnection_ || !stream)
        return;
    if (auto audio = firstOf(stream, peer::MediaKind::audio)) {
        if (!audioSender_)
            audioSender_ = peerConnection_->addTrack(audio, {stream->id()});
        else
            safeReplaceTrackDetached(audioSender_, audio);
    }
    if (auto video = firstOf(stream, peer::MediaKind::video)) {
        if (!videoSender_)
            videoSender_ = peerConnection_->addTrack(video, {stream->id()});
        else
            safeReplaceTrackDetached(videoSender_, video);
    } else if (videoSender_) {
        // The new stream has no camera: the sender is emptied so the old picture is no longer
        // sent, but kept for a later camera track.
        safeReplaceTrackDetached(videoSender_, nullptr);
    }
}

// Failures are swallowed, so callers cannot learn from it whether the swap took place. A null
// track empties the sender.
QCoro::Task<> CallManager::safeReplaceTrack(std::shared_ptr<peer::RtpSender> sender,
                                            std::shared_ptr<peer::MediaStreamTrack> track)
{
    if (!sender)
        co_return;
    try {
        co_await sender->replaceTrack(std::move(track));
    } catch (...) {
    }
}

// For callers that are not coroutines or do not want to wait: the swap may still be under way when
// this returns.
void CallManager::safeReplaceTrackDetached(std::shared_ptr<peer::RtpSender> sender,
                                           std::shared_ptr<peer::MediaStreamTrack> track)
{
    if (sender)
        spawnGuarded(safeReplaceTrack(std::move(sender), std::move(track)), QStringLiteral("calls.replaceTrack"));
}

void CallManager::prepareCallAudio(bool video)
{
    CallAudioRouter::resetForCall();
    CallAudioRouter::applyDefaultForCallType(video);
}

void CallManager::onRemoteTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                                std::vector<std::shared_ptr<peer::MediaStream>> streams)
{
    if (!track)
        return;
    // A track that names a stream makes that stream the remote one. A track without a stream joins
    // the one already known, and the search keeps the same track from being added twice.
    if (!streams.empty() && streams.front())
        remoteStream_ = streams.front();
    else if (remoteStream_) {
        const auto tracks = remoteStream_->tracks();
        if (std::find(tracks.begin(), tracks.end(), track) == tracks.end())
            remoteStream_->addTrack(track);
    }
    // A track that arrives while the output is muted would otherwise be heard, since
    // toggleOutputMute() only covers the tracks present at that moment.
    if (track->kind() == peer::MediaKind::audio)
        CallAudioRouter::reapplyOutputMute({track});
    emit changed();
}

// Gathers the tracks of the one-to-one stream and of the group session; either may be missing, and
// the result may be empty.
std::vector<std::shared_ptr<peer::MediaStreamTrack>> CallManager::remoteAudioTracks() const
{
    call_manager_media::Tracks tracks = tracksOf(remoteStream_, peer::MediaKind::audio);
    // Every member's sound of a group call mutes with the output too.
    if (groupSession_)
        for (const QString& member : groupSession_->peerIds())
            for (auto& track : tracksOf(groupSession_->remoteStreamFor(member), peer::MediaKind::audio))
                tracks.push_back(std::move(track));
    return tracks;
}

// --- device controls ----------------------------------------------------------------

void CallManager::toggleMute()
{
    // Enabling the tracks and filling the sender go together: muting disables the tracks and
    // empties the sender, unmuting enables them and puts the first audio track back. Without a
    // sender the tracks and the flag still change.
    const bool muted = !isMuted_;
    for (const auto& track : tracksOf(localStream_, peer::MediaKind::audio))
        track->setEnabled(!muted);
    isMuted_ = muted;
    // Off the sender too: a disabled track would still send silence.
    if (audioSender_)
        safeReplaceTrackDetached(audioSender_, muted ? nullptr : firstOf(localStream_, peer::MediaKind::audio));
    emit changed();
}

// Works in two ways. With the camera off and no video track in the local stream, it opens a camera
// and renegotiates; otherwise it switches the existing tracks on or off and keeps the device.
QCoro::Task<> CallManager::toggleCamera()
{
    QPointer<CallManager> self(this);
    // The camera button of a running screen share belongs to the share.
    if (isScreenSharing_)
        co_return;
    // The state before the press, which is also the new enabled value below. With the camera off,
    // off is true: tracks are enabled, isCameraOff_ becomes false, and the peer is told paused =
    // false.
    const bool off = isCameraOff_;
    const auto tracks = tracksOf(localStream_, peer::MediaKind::video);
    if (off && tracks.empty()) {
        // A voice call turns its camera on: open it and renegotiate.
        try {
            peer::MediaConstraints request = mediaRequest(true);
            // Only the camera is requested, so the microphone track already in the local stream
            // keeps running, along with its mute state.
            request.audio = false;
            if (!cameraDeviceId_.isEmpty())
                request.videoDeviceId = cameraDeviceId_;
            std::shared_ptr<peer::MediaStream> camera = co_await peerFactory().getUserMedia(request);
            if (!self) {
                stopStream(camera);
                co_return;
            }
            const std::shared_ptr<peer::MediaStreamTrack> track = firstOf(camera, peer::MediaKind::video);
            // The stream is stopped even though it holds no video, so that nothing it opened stays
            // in use. The flags are untouched and the camera still counts as off.
            if (!track) {
                stopStream(camera);
                co_return;
            }
            if (!localStream_)
                localStream_ = camera;
            else
                localStream_->addTrack(track);
            // Before there is a connection the track just waits in the local stream, from where
            // publishLocalMedia() can send it.
            if (peerConnection_) {
                if (!videoSender_)
                    videoSender_ = peerConnection_->addTrack(track, {localStream_->id()});
                else
                    co_await safeReplaceTrack(videoSender_, track);
                if (!self)
                    co_return;
            }
            // Set only after the camera has opened, so a failed request leaves the flags as they
            // were. They must be set before requestRenegotiation(), which reads isVideo_ for the
            // offer and its call type.
            isCameraOff_ = false;
            isVideo_ = true;
            spawnGuarded(broadcastVideoPausedState(false), QStringLiteral("calls.mediaState"));
            emit changed();
            if (peerConnection_)
                co_await requestRenegotiation();
        } catch (const std::exception& e) {
            if (self)
                callLog(QStringLiteral("camera could not be turned on: ") + QString::fromUtf8(e.what()));
        }
        co_return;
    }
    for (const auto& track : tracks)
        track->setEnabled(off);
    isCameraOff_ = !off;
    isVideo_ = off;
    spawnGuarded(broadcastVideoPausedState(!off), QStringLiteral("calls.mediaState"));
    // Turning off empties the sender, so no black frames are sent; turning on gives it the first
    // video track again.
    if (videoSender_)
        safeReplaceTrackDetached(videoSender_, off && !tracks.empty() ? tracks.front() : nullptr);
    // Only switching on makes a new offer. Switching off is told to the peer by the media state
    // message alone.
    if (off && peerConnection_)
        spawnGuarded(requestRenegotiation(), QStringLiteral("calls.renegotiate"));
    emit changed();
}

// Moves to the next camera in the device list, going round at the end. It does nothing without a
// camera track, during a screen share or with fewer than two cameras.
QCoro::Task<> CallManager::switchCamera()
{
    if (!localStream_ || isScreenSharing_)
        co_return;
    // Kept to recognise the situation after the suspensions: if the local stream no longer starts
    // with this video track, something else changed the camera and the newly opened one is
    // discarded.
    const std::shared_ptr<peer::MediaStreamTrack> old = firstOf(localStream_, peer::MediaKind::video);
    if (!old)
        co_return;
    QPointer<CallManager> self(this);
    peer::PeerFactory& factory = peerFactory();
    const std::vector<peer::MediaDeviceInfo> devices = co_await factory.enumerateDevices();
    if (!self)
        co_return;
    std::vector<QString> cameras;
    for (const peer::MediaDeviceInfo& d : devices)
        if (d.kind == QLatin1String("videoinput"))
            cameras.push_back(d.deviceId);
    if (cameras.size() < 2)
        co_return;
    // With cameras A, B, C and C in use, the index is 2 and (2 + 1) % 3 = 0 gives A. An id that is
    // empty or no longer listed counts as index 0, so the next one is B.
    const auto at = std::find(cameras.begin(), cameras.end(), cameraDeviceId_);
    const size_t index = at == cameras.end() ? 0 : size_t(at - cameras.begin());
    const QString next = cameras[(index + 1) % cameras.size()];

    peer::MediaConstraints request = mediaRequest(true);
    request.audio = false;
    request.videoDeviceId = next;
    // The new camera is opened while the old one still runs, so a failure here leaves the call
    // with its present picture.
    std::shared_ptr<peer::MediaStream> camera = co_await factory.getUserMedia(request);
    if (!self || !localStream_ || firstOf(localStream_, peer::MediaKind::video) != old) {
        stopStream(camera);
        co_return;
    }
    const std::shared_ptr<peer::MediaStreamTrack> track = firstOf(camera, peer::MediaKind::video);
    if (!track) {
        stopStream(camera);
        throw peer::PeerError("the next camera gave no video");
    }
    // A camera switched while paused must stay paused, so the new track takes over the enabled
    // state before it joins the stream.
    track->setEnabled(old->enabled());
    localStream_->removeTrack(old);
    localStream_->addTrack(track);
    cameraDeviceId_ = next;
    // A paused camera stays off the sender.
    if (videoSender_ && !isCameraOff_)
        co_await safeReplaceTrack(videoSender_, track);
    // Stopped only after the sender has been given the new track. No check of self is needed, as
    // this coroutine holds the old track itself; only the signal below needs the manager.
    old->stop();
    if (self)
        emit changed();
}

bool CallManager::setVoiceIsolation(bool on)
{
    // This stack cannot change the processing of a live microphone track:
    // the choice is recorded for the user and kept across calls.
    voiceIsolation_ = on;
    emit changed();
    return voiceIsolation_;
}

void CallManager::toggleSpeaker()
{
    CallAudioRouter::setSpeakerManual(!CallAudioRouter::speakerActive());
}

void CallManager::setAudioRoute(AudioRoute route)
{
    CallAudioRouter::setRouteManual(route);
    emit changed();
}

// Passes the tracks known now to the router; those that come later are handled in onRemoteTrack().
// Returns the new state, true for muted.
bool CallManager::toggleOutputMute()
{
    const bool muted = !CallAudioRouter::outputMuted();
    CallAudioRouter::setOutputMuted(muted, remoteAudioTracks());
    // A muted output silences the ringback too; unmuting leaves it off.
    if (muted)
        spawnGuarded(ringback_->stop(), QStringLiteral("calls.ringback.mute"));
    emit changed();
    return muted;
}

bool CallManager::canSendDtmf() const
{
    return audioSender_ &&
        (phase_ == CallPhase::calling || phase_ == CallPhase::connecting || phase_ == CallPhase::inCall);
}

// False means nothing was sent: no audio sender, no tones, no DTMF support on the sender, tones it
// refused, or an exception from it. True means the sender accepted the tones, not that they have
// finished playing.
bool CallManager::sendDtmf(const QString& tones)
{
    if (!audioSender_ || tones.isEmpty())
        return false;
    try {
        peer::DtmfSender* dtmf = audioSender_->dtmf();
        if (!dtmf || !dtmf->insertDtmf(tones, kDtmfToneMs, kDtmfGapMs))
            return false;
    } catch (const std::exception& e) {
        callLog(QStringLiteral("DTMF failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
    callLog(QStringLiteral("sent DTMF \"") + tones + QLatin1Char('"'));
    return true;
}

// --- telling the peer ---------------------------------------------------------------

QCoro::Task<QString> CallManager::resolveSelfUserId()
{
    if (selfUserId_)
        co_return QString(*selfUserId_);
    QPointer<CallManager> self(this);
    QString id;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        id = session.userId.value_or(QString());
    } catch (...) {
    }
    if (self && !id.isEmpty())
        selfUserId_ = id;
    co_return id;
}

// Note the reversal: paused = true is sent as "video": false. It goes to the one-to-one peer, if
// there is one, and to the members of the group session.
QCoro::Task<> CallManager::broadcastVideoPausedState(bool paused)
{
    QPointer<CallManager> self(this);
    const QString from = co_await resolveSelfUserId();
    if (!self)
        co_return;
    Json message = {{"kind", "mediaState"}, {"video", !paused}, {"fromUserId", from.toStdString()}};
    if (outgoingCallId_)
        message["callId"] = outgoingCallId_->toStdString();
    // The recipients are collected before the first send, since the active peer and the group
    // session can change while a send is suspended.
    std::vector<QString> recipients;
    if (activePeerId_)
        recipients.push_back(*activePeerId_);
    if (groupSession_)
        for (const QString& member : groupSession_->peerIds())
            recipients.push_back(member);
    // The hub can be destroyed during a send, so it is tested again before each one. From here on
    // the loop uses no member of the manager, so the hub is all that needs the test.
    QPointer<CallSignalRService> hub(hub_.get());
    for (const QString& to : recipients) {
        if (!hub)
            co_return;
        // Always the hub, LAN mode or not; one failure does not stop the rest.
        try {
            co_await hub->sendReaction(to, message);
        } catch (...) {
        }
    }
}

// The "renegotiation" member marks the offer as one for a running call. "callId" is left out when
// unknown, so a receiver does not get an empty id.
CallManager::Json CallManager::buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                              const QString& type, bool video)
{
    Json payload = {{"sdp", sdp.toStdString()},
                    {"type", type.toStdString()},
                    {"callType", video ? "video" : "voice"},
                    {"renegotiation", true}};
    if (callId && !callId->isEmpty())
        payload["callId"] = callId->toStdString();
    return payload;
}

QCoro::Task<> CallManager::signalSendOffer(QString to, Json payload)
{
    // The path is chosen at the moment of sending. The local copy of the pointer keeps the LAN
    // object alive through the send, even if disableLanSignaling() clears the member meanwhile.
    if (std::shared_ptr<LanCallTransport> lan = lanSignaling_) {
        co_await lan->sendOffer(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendOffer(std::move(to), std::move(payload));
}

// Sends the active peer a new offer for the existing connection, with an ICE restart if asked. If
// an offer or answer is still open, the request is only noted in the pending flags. Without a
// connection or peer it is dropped.
QCoro::Task<> CallManager::requestRenegotiation(bool iceRestart)
{
    if (!peerConnection_ || !activePeerId_)
        co_return;
    if (peerConnection_->signalingState() != peer::SignalingState::stable) {
        // Sent when the signalling state is stable again.
        renegotiationPending_ = true;
        // A restart once asked for is not lost: a request with true followed by one with false
        // leaves the flag true, and the single offer sent later carries the restart.
        iceRestartPending_ = iceRestart || iceRestartPending_;
        co_return;
    }
    // The flags are taken and cleared before the first suspension, so a request that arrives while
    // this offer is being made sets them anew and is not wiped out.
    renegotiationPending_ = false;
    const bool restart = iceRestart || iceRestartPending_;
    iceRestartPending_ = false;
    iceRestartAttempts_ = 0;
    QPointer<CallManager> self(this);
    // Kept for comparison: after each step on the connection, a different pointer in
    // peerConnection_ means the connection was closed or replaced, and the offer must not be
    // applied or sent for the new one.
    peer::PeerConnection* pc = peerConnection_.get();
    const QString peerId = *activePeerId_;
    try {
        peer::OfferOptions options;
        options.offerToReceiveAudio = true;
        options.offerToReceiveVideo = isVideo_;
        options.iceRestart = restart;
        const peer::SessionDescription offer = co_await pc->createOffer(options);
        if (!self || self->peerConnection_.get() != pc)
            co_return;
        // Set locally before it is sent, so the connection is ready for the answer, and an offer
        // that cannot be applied here never reaches the peer.
        co_await pc->setLocalDescription(offer);
        if (!self || self->peerConnection_.get() != pc)
            co_return;
        co_await signalSendOffer(peerId,
                                 buildRenegotiationOfferPayload(activeCallId(), offer.sdp, offer.type, isVideo_));
        if (!self)
            co_return;
        statusMessage_ =
            restart ? QStringLiteral("Attempting to re-establish call…") : QStringLiteral("Updating call settings…");
        emit changed();
    } catch (const std::exception& e) {
        // The connection's supervision decides whether the call survives.
        if (self)
            callLog(QStringLiteral("renegotiation failed: ") + QString::fromUtf8(e.what()));
    }
}

// --- quality --------------------------------------------------------------------------

QString CallManager::qualityLabelFor(std::optional<double> loss, std::optional<int> rttMs)
{
    if (!loss && !rttMs)
        return QStringLiteral("Unknown");
    const double l = loss.value_or(0) * 100;
    const int r = rttMs.value_or(0);
    if (l < 1 && r <= 99)
        return QStringLiteral("Excellent");
    if (l < 3 && r <= 199)
        return QStringLiteral("Good");
    if (l < 8 && r <= 399)
        return QStringLiteral("Fair");
    return QStringLiteral("Poor");
}

void CallManager::startStatsPolling()
{
    statsTimer_->stop();
    statsTimer_->start();
}

void CallManager::stopStatsPolling()
{
    statsTimer_->stop();
}

// The counters have to go with the label: they are running totals of one connection, and the first
// poll of the next would otherwise be measured against them.
void CallManager::clearQuality()
{
    stopStatsPolling();
    qualityStats_.reset();
    lastPacketsLost_.reset();
    lastPacketsReceived_.reset();
}

// One poll of the connection: fetch the report, sum its counters, compare them with the last
// poll's, and publish a label if it changed. statsPollRunning_ keeps polls from overlapping, since
// two at once would compare against the same old totals.
QCoro::Task<> CallManager::collectQualityStats()
{
    if (!peerConnection_ || statsPollRunning_)
        co_return;
    QPointer<CallManager> self(this);
    peer::PeerConnection* pc = peerConnection_.get();
    statsPollRunning_ = true;
    peer::StatsReport report;
    bool fetched = true;
    try {
        report = co_await pc->getStats();
    } catch (const std::exception& e) {
        // Noted instead of returning here, so that the code below still clears statsPollRunning_;
        // otherwise one failed fetch would end polling.
        fetched = false;
        if (self)
            callLog(QStringLiteral("stats failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Cleared before the connection is compared, so a result that came too late does not block the
    // polls of the new connection.
    statsPollRunning_ = false;
    // A connection that went meanwhile is not this call's any more.
    if (!fetched || peerConnection_.get() != pc)
        co_return;

    // Totals over all inbound streams of the report, so sound and picture are judged together.
    double lost = 0;
    double received = 0;
    bool inboundSeen = false;
    std::optional<int> rtt;
    try {
        for (const peer::StatsEntry& entry : report) {
            if (entry.type == QLatin1String("inbound-rtp")) {
                if (const auto v = call_manager_media::statsNumber(entry.members, "packetsLost"))
                    lost += *v;
                if (const auto v = call_manager_media::statsNumber(entry.members, "packetsReceived"))
                    received += *v;
                inboundSeen = true;
            } else if (entry.type == QLatin1String("candidate-pair")) {
                // Pairs that are not in use for lack of a successful check say nothing about the
                // delay, so they are skipped. If several succeeded, the last one in the report
                // that gives a time counts.
                const auto state = entry.members.find("state");
                if (state == entry.members.end() || !state->is_string() || state->get<std::string>() != "succeeded")
                    continue;
                if (const auto v = call_manager_media::statsNumber(entry.members, "currentRoundTripTime"))
                    rtt = int(std::lround(*v * 1000));
            }
        }
    } catch (const call_manager_media::BadStats&) {
        // Returns before the counters are stored, so the next readable poll compares with the last
        // good one and covers the skipped interval too.
        callLog(QStringLiteral("stats unreadable — quality unchanged"));
        co_return;
    }

    std::optional<double> loss;
    // The loss is that of the interval between two polls, not of the whole call. From 10 lost and
    // 990 received to 15 and 1085, 5 are newly lost and 95 newly received: 5 / 100 = 0.05, which
    // is 5 percent. The first poll has nothing to compare with and gives no loss.
    if (inboundSeen && lastPacketsLost_ && lastPacketsReceived_) {
        // Counters that went back (a restarted stream) count as no loss.
        const double newLost = std::max(0.0, lost - *lastPacketsLost_);
        const double newReceived = std::max(0.0, received - *lastPacketsReceived_);
        // With no packets in the interval the loss stays absent; this also avoids dividing 0 by 0.
        if (newLost + newReceived > 0)
            loss = std::clamp(newLost / (newLost + newReceived), 0.0, 1.0);
    }
    // A report without inbound streams keeps the old totals; storing its zeros would make the next
    // poll count the whole call as one interval.
    if (inboundSeen) {
        lastPacketsLost_ = lost;
        lastPacketsReceived_ = received;
    }
    const CallQualityStats stats{qualityLabelFor(loss, rtt)};
    // The same label again is stored without a log line or changed(), so listeners are not woken
    // at every poll while the quality holds steady.
    if (qualityStats_ && qualityStats_->label == stats.label) {
        qualityStats_ = stats;
        co_return;
    }
    qualityStats_ = stats;
    callLog(QStringLiteral("quality=") + stats.label + QStringLiteral(" rtt=") +
            (rtt ? QString::number(*rtt) : QStringLiteral("null")) + QStringLiteral("ms loss=") +
            (loss ? QString::number(*loss, 'f', 3) : QStringLiteral("null")));
    emit changed();
}

}  // namespace casoru
