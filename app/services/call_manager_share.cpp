// Screen sharing in a call: the chosen source takes the camera's place on
// the outgoing video, the microphone moves with it, and the camera comes
// back exactly as it was when the share ends.

#include <QPointer>

#include <algorithm>
#include <utility>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

namespace call_manager_share {

using Tracks = std::vector<std::shared_ptr<peer::MediaStreamTrack>>;

// Also the text for a call that ends while the capture is being opened, not only for a call that
// had no video sender to begin with.
constexpr const char* kNeedsVideoSender = "Screen sharing needs an active video sender";
constexpr const char* kNoLocalStream = "No local media stream to attach microphone audio";
constexpr const char* kNoScreenTrack = "No screen video track was selected";

// A null stream and a stream with no track of that kind both give nullptr, so callers test only
// the track. stopScreenShare relies on this when no camera stream was saved.
std::shared_ptr<peer::MediaStreamTrack> shareFirstOf(const std::shared_ptr<peer::MediaStream>& stream,
                                                     peer::MediaKind kind)
{
    if (!stream)
        return nullptr;
    const Tracks tracks = stream->tracksOf(kind);
    return tracks.empty() ? nullptr : tracks.front();
}

// A screen stream that is let go: its capture ends, the microphone it
// borrowed is not touched (taken out before).
void shareDisposeScreen(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return;
    for (const auto& track : stream->tracksOf(peer::MediaKind::video)) {
        // Each stop has its own try, so one track that throws does not leave the tracks after it
        // capturing.
        try {
            track->stop();
        } catch (...) {
        }
    }
}

}  // namespace call_manager_share

using call_manager_share::shareFirstOf;

// Without a source the deviceId entry is left out rather than sent empty. For source "7" the video
// part becomes {"deviceId": {"exact": "7"}, "frameRate": {"ideal": 15, "max": 30}}. Audio is false
// because the microphone track comes from the local stream, not from the capture.
CallManager::Json CallManager::screenShareConstraints(const std::optional<QString>& sourceId)
{
    Json video = Json::object();
    if (sourceId)
        video["deviceId"] = Json{{"exact", sourceId->toStdString()}};
    video["frameRate"] = Json{{"ideal", 15}, {"max", 30}};
    return Json{{"audio", false}, {"video", video}};
}

QCoro::Task<std::vector<ScreenSource>> CallManager::listScreenSources(QSize thumbnailSize)
{
    peer::DesktopCapturer& desktop = peerFactory().desktopCapturer();
    co_await desktop.refresh();
    // QSize(0, 90) is valid to Qt but empty, so both tests are made; a size with a side of zero or
    // less falls back to the default.
    const QSize size = thumbnailSize.isValid() && !thumbnailSize.isEmpty() ? thumbnailSize : kDefaultThumbnailSize;
    std::vector<ScreenSource> out;
    for (const peer::DesktopSource& source : desktop.sources())
        out.push_back({source.id, source.name, source.isWindow, desktop.thumbnail(source.id, size)});
    co_return out;
}

// Gives the shared area as fractions of the primary screen. With a primary screen of 1920x1080 at
// (0, 0), a window at (480, 270) of 960x540 gives (0.25, 0.25, 0.5, 0.5). Values are not clamped:
// a source on a monitor to the right starts at x = 1.0 or more, one to the left has a negative x.
std::optional<QRectF> CallManager::screenShareArea() const
{
    if (!isScreenSharing_)
        return std::nullopt;
    // No source named: the primary screen is shared.
    if (!screenSourceId_ || screenSourceId_->isEmpty())
        return QRectF(0, 0, 1, 1);
    const std::optional<peer::DesktopGeometry> g = peerFactory().desktopCapturer().geometry(*screenSourceId_);
    // An empty primary screen would mean a division by zero below, so unknown geometry is reported
    // as no area.
    if (!g || g->primaryScreen.isEmpty() || g->source.isEmpty())
        return std::nullopt;
    const QRect& p = g->primaryScreen;
    return QRectF(double(g->source.x() - p.x()) / p.width(), double(g->source.y() - p.y()) / p.height(),
                  double(g->source.width()) / p.width(), double(g->source.height()) / p.height());
}

bool CallManager::canShareScreen() const
{
    const bool running = phase_ == CallPhase::calling || phase_ == CallPhase::connecting || phase_ == CallPhase::inCall;
    // A group's connections always carry a video transceiver to put the share on.
    return running && ((peerConnection_ && videoSender_) || groupSession_);
}

// The one place that decides between group and single peer for the outgoing picture. The track may
// be null: stopScreenShare passes none when there is no camera track to go back to.
QCoro::Task<> CallManager::replaceOutgoingVideo(std::shared_ptr<peer::MediaStreamTrack> track)
{
    if (groupSession_)
        co_await groupSession_->replaceOutgoingVideoTrack(std::move(track));
    else
        co_await safeReplaceTrack(videoSender_, std::move(track));
}

// Takes the tracks out of the stream without stopping them, because the same microphone track
// objects go on living in another stream.
void CallManager::detachBorrowedAudioTracks(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return;
    for (const auto& track : stream->tracksOf(peer::MediaKind::audio)) {
        try {
            stream->removeTrack(track);
        } catch (...) {
        }
    }
}

void CallManager::stopScreenVideoTracks(const std::shared_ptr<peer::MediaStream>& stream)
{
    call_manager_share::shareDisposeScreen(stream);
}

// The share is prepared on a local stream and written to the members only once the outgoing track
// has been replaced. Until then a failure needs to undo nothing but the screen stream itself.
// Calling this during a share does nothing; another source goes through switchScreenSource.
QCoro::Task<> CallManager::startScreenShare(std::optional<QString> sourceId)
{
    if (isScreenSharing_)
        co_return;
    if (!canShareScreen())
        throw ScreenShareError(call_manager_share::kNeedsVideoSender);
    if (!localStream_)
        throw ScreenShareError(call_manager_share::kNoLocalStream);
    // The manager can be destroyed while this coroutine is suspended, so self is tested after a
    // wait before members are read again.
    QPointer<CallManager> self(this);
    std::shared_ptr<peer::MediaStream> screen = co_await peerFactory().getDisplayMedia(sourceId.value_or(QString()));
    if (!self) {
        // Only this coroutine holds the new capture here, so it has to end it before leaving.
        stopScreenVideoTracks(screen);
        co_return;
    }
    try {
        const std::shared_ptr<peer::MediaStreamTrack> video = shareFirstOf(screen, peer::MediaKind::video);
        if (!video)
            throw ScreenShareError(call_manager_share::kNoScreenTrack);
        // A start that raced another one, or a call that ended meanwhile.
        if (isScreenSharing_ || !localStream_ || !canShareScreen())
            throw ScreenShareError(isScreenSharing_ ? "A screen share is already running"
                                                    : call_manager_share::kNeedsVideoSender);
        // The microphone is added to the screen stream and also stays in the camera stream. The
        // screen stream is about to become localStream_, and later code looks for the audio tracks
        // there.
        for (const auto& mic : localStream_->tracksOf(peer::MediaKind::audio))
            screen->addTrack(mic);
        co_await replaceOutgoingVideo(video);
        if (!self)
            co_return;
        if (isScreenSharing_ || !localStream_) {
            detachBorrowedAudioTracks(screen);
            throw ScreenShareError(call_manager_share::kNeedsVideoSender);
        }
        // The camera stream and its off state are saved before the lines below overwrite them.
        // There is no wait between here and the signal, so no other coroutine sees a half-written
        // share.
        savedCameraStream_ = localStream_;
        cameraOffBeforeShare_ = isCameraOff_;
        localStream_ = screen;
        screenSourceId_ = sourceId;
        isScreenSharing_ = true;
        isCameraOff_ = false;
        isVideo_ = true;
        statusMessage_ = QStringLiteral("Sharing screen");
        emit changed();
    } catch (...) {
        // Until localStream_ is the screen stream, the microphone is merely lent to it and is
        // taken out again. self comes first in the test because localStream_ is a member.
        if (self && localStream_ != screen)
            detachBorrowedAudioTracks(screen);
        stopScreenVideoTracks(screen);
        throw;
    }
    // Outside the try on purpose of order: the share is already in place, so an exception from
    // here reaches the caller without undoing it.
    if (peerConnection_)
        co_await requestRenegotiation();
    // The share may have been stopped during the wait; announcing true now could reach the peers
    // after the false from stopScreenShare.
    if (!self || !isScreenSharing_)
        co_return;
    spawnGuarded(broadcastScreenShareState(true), QStringLiteral("calls.screenShare"));
}

QCoro::Task<> CallManager::switchScreenSource(QString sourceId)
{
    if (!isScreenSharing_) {
        co_await startScreenShare(sourceId);
        co_return;
    }
    // Tested before remote control is ended, so picking the current source again interrupts
    // nothing. A share started without a source has no id and never matches.
    if (screenSourceId_ == sourceId)
        co_return;
    // The peer steered what it saw; a new picture asks for consent anew.
    endRemoteControlWithShare(QStringLiteral("the shared source changes"));
    QPointer<CallManager> self(this);
    std::shared_ptr<peer::MediaStream> next = co_await peerFactory().getDisplayMedia(sourceId);
    if (!self) {
        stopScreenVideoTracks(next);
        co_return;
    }
    const std::shared_ptr<peer::MediaStreamTrack> video = shareFirstOf(next, peer::MediaKind::video);
    // Two cases end here: a capture without a picture is an error for the caller, while a share
    // that ended during the wait is a quiet return. The new capture is stopped in both.
    if (!video || !isScreenSharing_ || !localStream_) {
        stopScreenVideoTracks(next);
        if (!video)
            throw ScreenShareError(call_manager_share::kNoScreenTrack);
        co_return;
    }
    const std::shared_ptr<peer::MediaStream> old = localStream_;
    // The microphone moves from the old screen stream to the new one. The camera stream keeps its
    // own entry from startScreenShare and is not touched.
    for (const auto& mic : old->tracksOf(peer::MediaKind::audio)) {
        try {
            old->removeTrack(mic);
            next->addTrack(mic);
        } catch (...) {
        }
    }
    co_await replaceOutgoingVideo(video);
    if (!self)
        co_return;
    localStream_ = next;
    screenSourceId_ = sourceId;
    statusMessage_ = QStringLiteral("Sharing screen");
    emit changed();
    // The old capture ends last, after the new track has taken its place on the outgoing video, so
    // the sender is not left with a stopped track during the switch.
    stopScreenVideoTracks(old);
}

QCoro::Task<> CallManager::stopScreenShare()
{
    if (!isScreenSharing_)
        co_return;
    // Control ends with the picture it was given for, at once: not at the
    // peer's next input, and not carried over into a later share.
    endRemoteControlWithShare(QStringLiteral("the share stops"));
    QPointer<CallManager> self(this);
    // Local copies, because the members can change during the wait; comparing localStream_ with
    // screen afterwards shows whether they did.
    const std::shared_ptr<peer::MediaStream> screen = localStream_;
    const std::shared_ptr<peer::MediaStream> camera = savedCameraStream_;
    const std::shared_ptr<peer::MediaStreamTrack> cameraTrack = shareFirstOf(camera, peer::MediaKind::video);
    // Camera on before the share gives false and the track is enabled again; camera off before it,
    // or no camera track, gives true. Without a camera track the call also goes on as audio only,
    // since isVideo_ becomes false below.
    const bool restoreOff = !cameraTrack || cameraOffBeforeShare_;
    // Set before the track goes out, so a camera that was off does not send a picture first.
    if (cameraTrack)
        cameraTrack->setEnabled(!restoreOff);
    co_await replaceOutgoingVideo(cameraTrack);
    // A cleanup, another stop or a change of source got in during the wait and has already set the
    // state, which must not be overwritten with the older copies.
    if (!self || !isScreenSharing_ || localStream_ != screen)
        co_return;
    // The microphone goes back to the camera stream with its mute state.
    if (camera)
        for (const auto& mic : screen ? screen->tracksOf(peer::MediaKind::audio) : call_manager_share::Tracks{}) {
            const auto there = camera->tracksOf(peer::MediaKind::audio);
            // The camera stream usually still holds the track, as starting a share does not remove
            // it; the search keeps it from being added twice. It is the same track object, which
            // is why a mute made during the share carries over.
            if (std::find(there.begin(), there.end(), mic) == there.end())
                camera->addTrack(mic);
        }
    detachBorrowedAudioTracks(screen);
    stopScreenVideoTracks(screen);
    localStream_ = camera;
    savedCameraStream_.reset();
    cameraOffBeforeShare_ = false;
    screenSourceId_.reset();
    isScreenSharing_ = false;
    isCameraOff_ = restoreOff;
    isVideo_ = cameraTrack != nullptr;
    statusMessage_ = restoreOff ? QStringLiteral("Screen sharing stopped") : QStringLiteral("Camera restored");
    emit changed();
    if (peerConnection_)
        co_await requestRenegotiation();
    if (!self)
        co_return;
    spawnGuarded(broadcastScreenShareState(false), QStringLiteral("calls.screenShare"));
}

void CallManager::endRemoteControlWithShare(const QString& why)
{
    // Only the controlled side's share carries control; this side steering
    // the peer's screen goes on whatever it shares itself.
    RemoteControlService* remote = ServiceRegistry::current().find<RemoteControlService>();
    // The service may not be registered, which counts as no control to end.
    if (!remote || remote->role() != RemoteControlService::Role::controlled)
        return;
    callLog(QStringLiteral("screen share: remote control ends as ") + why);
    remote->stop();
}

QCoro::Task<> CallManager::toggleScreenShare()
{
    if (isScreenSharing_)
        co_await stopScreenShare();
    else
        co_await startScreenShare();
}

// Tells the other side that a share began or ended. With neither a group nor an active peer the
// list stays empty and nothing is sent.
QCoro::Task<> CallManager::broadcastScreenShareState(bool sharing)
{
    QPointer<CallManager> self(this);
    const QString from = co_await resolveSelfUserId();
    if (!self)
        co_return;
    Json message = {{"type", "screenShare"}, {"sharing", sharing}, {"fromUserId", from.toStdString()}};
    if (outgoingCallId_)
        message["callId"] = outgoingCallId_->toStdString();
    // Every member of a group in join order, else the one peer.
    std::vector<QString> recipients;
    // The ids are copied before the first send, so members who join or leave while a send is
    // waiting do not disturb the loop.
    if (groupSession_) {
        for (const QString& member : groupSession_->peerIds())
            recipients.push_back(member);
    } else if (activePeerId_) {
        recipients.push_back(*activePeerId_);
    }
    // From here on only locals are used, so the loop needs the hub to be alive but not the
    // manager.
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

// The version for tearing a call down, with no waits: it puts the streams and flags back but
// replaces no outgoing track, renegotiates nothing, sends no message and emits no signal. Clearing
// isScreenSharing_ also makes a suspended stopScreenShare leave without touching the state.
void CallManager::stopScreenShareForCleanup()
{
    if (!isScreenSharing_)
        return;
    const std::shared_ptr<peer::MediaStream> screen = localStream_;
    if (savedCameraStream_ && screen)
        for (const auto& mic : screen->tracksOf(peer::MediaKind::audio))
            savedCameraStream_->addTrack(mic);
    detachBorrowedAudioTracks(screen);
    stopScreenVideoTracks(screen);
    // Hands the camera stream back and empties the saved slot in one step; with no saved stream,
    // localStream_ becomes null.
    localStream_ = std::exchange(savedCameraStream_, nullptr);
    screenSourceId_.reset();
    isScreenSharing_ = false;
    cameraOffBeforeShare_ = false;
}

}  // namespace casoru
