#pragma once
// The one call engine of the application: the state of the current call,
// its hub connection (or the LAN transport in LAN mode), the peer connection
// of a one-to-one call and everything the call screens show. Every call
// screen, overlay and call service watches the same instance; tests make
// fresh ones.
//
//   CallManager& calls = CallManager::instance();
//   co_await calls.initialize();        // network watch, ICE servers, hub; cheap to repeat
//   calls.phase(); calls.statusMessage(); calls.pendingOffer();
//   co_await calls.reconnectForAccountSwitch();   // before another account takes over
//
// The hub is retried every 5 s while a user is signed in, and "Call
// signaling disconnected" / "Reconnecting…" tell the screens when calls
// cannot be signalled. Every timer runs on the app's Clock.

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/ice_config.h"
#include "app/services/lan/lan_call_peer.h"

namespace casoru {

class CallChimePlayer;
class CallRingbackPlayer;
class CallSignalRService;
class ClockTimer;
class GroupCallSession;
class LanCallSignaling;
class LanCallTransport;
class LanChatTransport;
class NetworkMonitor;

namespace hubs {
class SharedAttempt;
}

namespace peer {
class MediaStream;
class MediaStreamTrack;
class PeerConnection;
class PeerFactory;
class RtpSender;
struct Configuration;
struct IceCandidate;
struct MediaConstraints;
enum class IceConnectionState;
enum class PeerConnectionState;
enum class SignalingState;
struct StatsEntry;
}  // namespace peer

enum class CallPhase { idle, calling, ringing, connecting, inCall };
// "CallPhase.inCall" ...
QString callPhaseText(CallPhase phase);

// A pending incoming one-to-one offer: the caller and its description.
struct IncomingCallOffer {
    QString from;
    QString sdp;
    QString type;
};

struct IncomingGroupCallInvite {
    QString inviterId;
    QString roomId;
    nlohmann::ordered_json roomInfo;
    // The first present of "video", "isVideo" and "callType": a bool as it
    // is, other values true when their text is "true" or "video".
    bool isVideo() const;
};

struct CallReaction {
    QString sticker;
};

// A screen or a window that can be shared, with its picture (null when it
// could not be captured).
struct ScreenSource {
    QString id;
    QString name;
    bool isWindow = false;
    QImage thumbnail;
};

// A screen share that could not start or switch; what() is the text the
// call screens show.
class ScreenShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the last statistics poll of a one-to-one call rated it: "Excellent",
// "Good", "Fair", "Poor" or "Unknown".
struct CallQualityStats {
    QString label;
    bool operator==(const CallQualityStats&) const = default;
};

// One accept at a time.
class AcceptLatch {
public:
    bool tryBegin()
    {
        if (busy_)
            return false;
        busy_ = true;
        return true;
    }
    void reset() { busy_ = false; }

private:
    bool busy_ = false;
};

class CallManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseIndex NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusText NOTIFY changed)
    Q_PROPERTY(bool isVideo READ isVideoCall NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isCameraOff READ isCameraOff NOTIFY changed)
    Q_PROPERTY(bool voiceIsolation READ voiceIsolation NOTIFY changed)
    Q_PROPERTY(bool canSendDtmf READ canSendDtmf NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kHubReconnectMs = 5000;
    static constexpr qint64 kHubDropWindowMs = 5000;
    static constexpr qint64 kPendingOfferTimeoutMs = 60000;
    static constexpr int kIceLoadTries = 3;
    static constexpr qint64 kIceRetryPauseMs = 600;
    static constexpr qint64 kStatsPollMs = 5000;
    static constexpr qint64 kOfferResendMs = 3000;
    static constexpr int kMaxOfferResends = 30;
    static constexpr qint64 kSetupTimeoutMs = 60000;
    static constexpr qint64 kDisconnectGuardMs = 60000;
    static constexpr qint64 kFailedGuardMs = 20000;
    // How long a refresh that fails while answering does not end the session.
    static constexpr qint64 kAnswerGraceMs = 12000;
    static constexpr int kDtmfToneMs = 100;
    static constexpr int kDtmfGapMs = 70;
    // What a call set-up fails with when this build has no WebRTC stack.
    static constexpr const char* kNoStackError = "Calls cannot start: this build has no WebRTC stack";

    static CallManager& instance();
    // monitor: where connectivity changes come from (nullptr: the app's, on
    // the first initialize).
    explicit CallManager(NetworkMonitor* monitor = nullptr, QObject* parent = nullptr);
    ~CallManager() override;

    CallPhase phase() const { return phase_; }
    int phaseIndex() const { return static_cast<int>(phase_); }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    QString statusText() const { return statusMessage_.value_or(QString()); }
    const std::optional<QString>& activePeerId() const { return activePeerId_; }
    const std::optional<QString>& incomingCallId() const { return incomingCallId_; }
    const std::optional<QString>& outgoingCallId() const { return outgoingCallId_; }
    const std::optional<IncomingCallOffer>& pendingOffer() const { return pendingOffer_; }
    const std::optional<IncomingGroupCallInvite>& incomingGroupInvite() const { return incomingGroupInvite_; }
    bool isVideoCall() const { return isVideo_; }
    bool remoteVideoPaused() const { return remoteVideoPaused_; }
    bool remoteScreenSharing() const { return remoteScreenSharing_; }
    int callDurationSeconds() const { return callDurationSeconds_; }
    bool hubConnected() const { return hubConnected_; }
    bool hubConnecting() const { return hubConnecting_; }
    const std::vector<Json>& iceServers() const { return iceServers_; }
    bool iceConfigLoaded() const { return iceConfigLoaded_; }
    // The servers a peer connection gets: the loaded ones, or the public
    // STUN server of the settings when none are loaded (none when the
    // setting is empty: host candidates only).
    std::vector<Json> peerIceServers() const;
    const std::shared_ptr<peer::MediaStream>& localStream() const { return localStream_; }
    const std::shared_ptr<peer::MediaStream>& remoteStream() const { return remoteStream_; }
    bool hasPeerConnection() const { return peerConnection_ != nullptr; }
    bool isMuted() const { return isMuted_; }
    bool isCameraOff() const { return isCameraOff_; }
    bool voiceIsolation() const { return voiceIsolation_; }
    bool isScreenSharing() const { return isScreenSharing_; }
    const std::shared_ptr<peer::RtpSender>& audioSender() const { return audioSender_; }
    const std::shared_ptr<peer::RtpSender>& videoSender() const { return videoSender_; }
    const std::optional<CallQualityStats>& qualityStats() const { return qualityStats_; }
    // The last label, "" before the first poll of a call.
    QString qualityLabel() const { return qualityStats_ ? qualityStats_->label : QString(); }
    // Whether this build can place calls at all (a WebRTC stack is there).
    bool callsAvailable() const;

    // The microphone and camera request of a call: echo cancellation and
    // noise suppression always, the camera at 640 × 480 (320 × 240 to
    // 1280 × 720) when video is wanted. Both as the map and as the stack's
    // request.
    static Json mediaConstraints(bool video);
    static Json cameraConstraints();
    static peer::MediaConstraints mediaRequest(bool video);
    // The configuration of every peer connection: the loaded ICE servers,
    // or the fallback STUN server of the settings.
    peer::Configuration configuration() const;

    // Device controls of the call screens.
    // Mutes the microphone: its tracks are disabled and taken off the
    // audio sender, so nothing is sent. Flips the flag without a stream too.
    void toggleMute();
    // Pauses or resumes the camera; in a voice call the first turn on opens
    // the camera and renegotiates. The peer is told through "mediaState".
    QCoro::Task<> toggleCamera();
    // Moves the camera track to the next webcam. Failures reach the caller.
    QCoro::Task<> switchCamera();
    // Records the microphone processing mode (this stack cannot change a
    // live track's processing); answers the stored mode.
    bool setVoiceIsolation(bool on);
    void toggleSpeaker();
    void setAudioRoute(AudioRoute route);
    // Silences every remote audio track of the call; answers the new state.
    bool toggleOutputMute();
    bool canSendDtmf() const;
    // Telephone events on the audio sender (100 ms tones, 70 ms gaps);
    // false without an audio sender, for empty tones or when the stack refuses.
    bool sendDtmf(const QString& tones);

    // Screen sharing: the chosen screen or window takes the camera's place
    // on the outgoing video, and the microphone tracks move into its stream
    // (so mute keeps working); the camera stream waits aside and comes back
    // as it was when the share stops. The peer is told through
    // "screenShare". Failures reach the caller as ScreenShareError.
    static constexpr QSize kDefaultThumbnailSize = QSize(320, 180);
    // The screens and windows that can be shared, listed again now.
    QCoro::Task<std::vector<ScreenSource>> listScreenSources(QSize thumbnailSize = kDefaultThumbnailSize);
    // A call runs (or is being set up) with a video sender to share on.
    bool canShareScreen() const;
    const std::optional<QString>& screenSourceId() const { return screenSourceId_; }
    // Where the shared source lies now, in fractions of the primary screen
    // ((0, 0, 1, 1) for the primary screen itself); nothing while not
    // sharing or once the source is gone.
    std::optional<QRectF> screenShareArea() const;
    // No source id shares the primary screen.
    QCoro::Task<> startScreenShare(std::optional<QString> sourceId = std::nullopt);
    QCoro::Task<> switchScreenSource(QString sourceId);
    QCoro::Task<> stopScreenShare();
    QCoro::Task<> toggleScreenShare();
    // The capture request for a source (none: the primary screen).
    static Json screenShareConstraints(const std::optional<QString>& sourceId);

    // The label for a loss fraction (0..1) and a round-trip time in ms,
    // each none when unknown.
    static QString qualityLabelFor(std::optional<double> loss, std::optional<int> rttMs);
    bool selfMain() const { return selfMain_; }
    void setSelfMain(bool value);
    const std::optional<CallReaction>& lastReaction() const { return lastReaction_; }
    bool lanMode() const { return lanSignaling_ != nullptr; }
    // LAN mode: one-to-one signals go over transport; nullptr switches it off.
    void setLanSignaling(std::shared_ptr<LanCallTransport> transport);
    // How LAN chat follows LAN mode: bound with a transport when LAN
    // signalling starts, unbound when it stops, and handed every text a
    // peer posts. Start-up gives the messages feature's (call_manager_lan.cpp).
    struct LanChatHook {
        std::function<void(const QString& selfId, std::shared_ptr<LanChatTransport> transport)> bind;
        std::function<void()> unbind;
        std::function<void(const QString& from, const Json& payload)> deliver;
    };
    static void setLanChatHook(LanChatHook hook);
    // Opens the LAN server and beacons as selfId (announced as displayName)
    // and routes one-to-one signals over them; throws, leaving LAN mode
    // off, when they cannot open. Does nothing while LAN mode is on.
    QCoro::Task<> enableLanSignaling(QString displayName, QString selfId);
    // Closes them again; signals go through the hub. Nothing while off.
    QCoro::Task<> disableLanSignaling();
    // The installations heard on the LAN; empty while LAN mode is off.
    std::vector<LanCallPeer> lanPeers() const;
    const QSet<QString>& lanUnreachablePeers() const { return lanUnreachablePeers_; }
    CallSignalRService& hub() { return *hub_; }

    // Calling, connecting or in a call.
    bool isActivePhase() const;
    // Active, or an offer or group invite waits.
    bool isBusy() const;
    // The pending offer's session description has a video section.
    bool incomingOfferHasVideo() const;

    // Watches connectivity and the application's state (once), loads the
    // ICE servers (again when their credentials expire) and connects the
    // call hub when it is not connected or connecting. Hub failures never
    // reach the caller; they are retried every 5 s.
    QCoro::Task<> initialize();
    // Places a one-to-one call: opens the microphone (and camera), sends the
    // offer, re-sends it every 3 s and gives up after 60 s without media
    // ("Connection timeout - no response"). While a call runs or an offer
    // rings it only shows "You're already on a call.". A failed set-up says
    // "Call failed to start" and reaches the caller.
    QCoro::Task<> startCall(QString peerId, bool video);
    // Answers the pending offer; a second press while one runs does nothing.
    // A failed answer says "Call failed to connect", leaves the offer ringing
    // and reaches the caller.
    QCoro::Task<> acceptCall(bool video);
    // A sticker to the other side of the call.
    QCoro::Task<> sendReaction(QString sticker);
    // Declines the pending offer.
    QCoro::Task<> declineCall();
    // Ends the current one-to-one call: graceful sends the hang-up, remote
    // says the other side ended it.
    QCoro::Task<> endCall(bool graceful = true, bool remote = false);
    // Releases what the signed-in account holds (the hub, a call, a waiting
    // offer or invite, the cached user id) so the next initialize connects
    // for the next account.
    QCoro::Task<> reconnectForAccountSwitch();
    // Stops every timer and watch and lets the hub, the LAN transport and
    // the call go.
    void dispose();

    // The error text names a hub that was only dropping for a while.
    static bool isTransientCallHubDrop(const QString& error);
    // An offer that arrives while busy is declined as busy unless it comes
    // from the call's own peer or the caller already ringing.
    static bool shouldBusyDeclineIncomingOffer(const std::optional<QString>& activePeerId, const QString& from,
                                               const std::optional<QString>& incomingCallId,
                                               const std::optional<QString>& offerCallId,
                                               const std::optional<QString>& pendingFrom);

    // The first offer of a call: "sdp", "type", "callType", "callId" when
    // given, then the caller's name, picture and installation id when not
    // empty (trimmed).
    static Json buildOutgoingOfferPayload(const std::optional<QString>& callId, const QString& callerAvatarUrl,
                                          const QString& callerDeviceId, const QString& callerName, const QString& sdp,
                                          const QString& type, bool video);
    // An offer from the call's peer, or carrying the call's id, renegotiates
    // the running call.
    static bool incomingOfferIsForActiveCall(const std::optional<QString>& activeCallId,
                                             const std::optional<QString>& activePeerId, const QString& from,
                                             const std::optional<QString>& offerCallId, bool renegotiation);
    // "renegotiation" (else "isRenegotiation"): true, a number but 0, "true" or "1".
    static bool payloadIsRenegotiation(const Json& payload);
    // 1.2 s doubling per attempt up to 19.2 s.
    static int iceRestartBackoffMs(int attempts);

    // Makes the stored session usable before an answer: false when the user
    // had to sign in again (the offer keeps ringing then).
    using SessionRecovery = std::function<QCoro::Task<bool>()>;
    static void setSessionRecovery(SessionRecovery recovery);

    bool isInitialized() const { return lifecycleObserved_; }
    int initializeCount() const { return initializeCalls_; }

    // Names of the people calls are with, as the offers, invites and the
    // overlay give them: an empty id or label is ignored (an earlier label
    // stays); a new label replaces the old one for the life of the engine.
    void registerPeerLabel(const QString& userId, const std::optional<QString>& label);
    // The registered label, trimmed; none when there is none.
    std::optional<QString> peerLabelFor(const QString& userId) const;
    // What a call shows for a person: the registered label (else the name
    // cache's) through friendlyCallerName, so never a raw id.
    QString displayLabelFor(const QString& userId) const;
    // The display label of the pending one-to-one offer's caller.
    std::optional<QString> incomingCallerLabel() const;

    // The chime and vibration of a ringing call, which start with every
    // new offer or group invite and stop when it is answered, declined,
    // ended or missed.
    static constexpr qint64 kAlertVibrationEveryMs = 2000;
    static constexpr int kAlertVibrationMs = 600;
    static constexpr int kAlertVibrationAmplitude = 192;
    bool incomingAlertActive() const { return incomingAlertActive_; }
    // Also for the overlay when it opens the call console.
    void stopIncomingAlert();
    CallChimePlayer& chimePlayer() const { return *chime_; }
    CallRingbackPlayer& ringbackPlayer() const { return *ringback_; }

    // --- group calls: a full mesh, one connection per other member ---
    // People a group call takes, the user included (the mesh's cost grows
    // with every member: each one is another encoder on this side).
    static constexpr int kMaxGroupPeople = 6;
    // How long an invitee shows as invited.
    static constexpr qint64 kGroupInviteWindowMs = 60000;
    static constexpr const char* kGroupLimitText = "Group calls are limited to 6 people";

    // A new room with the invitees; answers its id, or none when busy
    // ("You're already on a call.") or when the set-up fails ("Group call
    // failed to start").
    QCoro::Task<std::optional<QString>> startGroupCall(QStringList invitees, Json roomInfo, bool video);
    // Turns the running one-to-one call into a group call with userId (or
    // invites userId into the running group); answers the room id or none.
    QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, Json roomInfo = Json::object());
    // Invites userId into the current room; refused with a notice once the
    // room holds its limit of people.
    QCoro::Task<> inviteToGroup(QString userId, Json roomInfo = Json::object());
    void setInviterIdentity(const Json& identity);
    QCoro::Task<> acceptGroupCall(bool video);
    QCoro::Task<> declineGroupCall();

    GroupCallSession* groupSession() const { return groupSession_.get(); }
    bool inGroupCall() const { return groupSession_ != nullptr; }
    const std::optional<QString>& groupRoomId() const { return groupRoomId_; }
    const Json& groupRoomInfo() const { return groupRoomInfo_; }
    const QStringList& groupInvitedIds() const { return groupInvitedIds_; }
    // The members' ids in join order; empty without a group.
    QStringList groupParticipantIds() const;
    QStringList groupPendingInviteeIds() const;
    // The invited ids that are not empty and not members, in invitation order.
    static QStringList computeGroupPendingInvitees(const QStringList& invited, const QStringList& members);
    // Members plus the user; 1 without a group.
    int participantCount() const;
    bool groupPeerConnected(const QString& userId) const;
    std::shared_ptr<peer::MediaStream> groupRemoteStreamFor(const QString& userId) const;
    // Remote control belongs to one-to-one calls: a group's start ends any
    // session of it (the remote-control service hooks in here). The end of
    // this side's share, or a change of its source, ends control of this
    // desktop the same way.
    using RemoteControlReset = std::function<void()>;
    void setRemoteControlReset(RemoteControlReset reset) { remoteControlReset_ = std::move(reset); }

signals:
    void changed();
    // The last sticker received in a call; listeners are told apart from changed().
    void reactionReceived(const casoru::CallReaction& reaction);
    void selfMainChanged(bool value);
    // A call starts, is answered or has let its resources go: the own
    // camera's background effect belongs to one call and is dropped here.
    void backgroundEffectResetDue();
    // The LAN peer list changed (also to empty when LAN mode ends).
    void lanPeersChanged();

private:
    friend struct CallManagerProbe;

    void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
    void callLog(const QString& text) const;
    void onConnectivity(const QString& types, bool online);
    void onApplicationState(int state);
    QCoro::Task<> ensureIceConfig();
    QCoro::Task<> ensureIceConfigOnce();
    QCoro::Task<> loadIceConfig();
    QCoro::Task<> connectHub();
    void onHubState(bool connected);
    void scheduleHubReconnect();
    QCoro::Task<> reconnectAttempt();
    bool isTransientHubDrop(const QString& error) const;
    bool coalesceTransientHubDrop(const QString& error);
    void resetHubDropWindow() { lastHubDropAt_.reset(); }
    void scheduleIceRestart();
    void cancelIceRestartTimer();
    void onIceRestartTimer();
    void scheduleDisconnectGuard(qint64 timeoutMs = kDisconnectGuardMs);
    void onDisconnectGuard();
    void scheduleConnectionTimeout();
    void onConnectionTimeout();
    void startOfferResend();
    void stopOfferResend();
    void onOfferResendTick();
    bool isPcConnected() const;
    void createPeerConnection();
    void ensureSendDirectionForLocalTracks();
    void onConnectedStep();
    void onPeerIceState(peer::IceConnectionState state);
    void onPeerConnectionState(peer::PeerConnectionState state);
    void onPeerSignalingState(peer::SignalingState state);
    void onLocalCandidate(const peer::IceCandidate& candidate);
    void setReconnectingStatus(const QString& text);
    void handleSetupFailure(const QString& reason);
    QCoro::Task<> handleRenegotiationOffer(QString from, QString sdp, QString type);
    QCoro::Task<> signalSendAnswer(QString to, Json payload);
    QCoro::Task<> signalSendIce(QString to, Json payload);
    // The own (picture address, name) for the offer.
    QCoro::Task<std::pair<QString, QString>> selfCallerIdentity();
    QCoro::Task<bool> recoverSessionForAnswer();
    void disposePeer();
    void startDurationTimer();
    void stopDurationTimer();
    void clearPendingOffer();

    // Inbound signals.
    void handleInboundOffer(const QString& from, const Json& payload);
    void handleInboundAnswer(const QString& from, const Json& payload);
    void handleInboundIce(const QString& from, const Json& payload);
    void handleInboundHangUp(const QString& from, const Json& payload);
    void handleInboundDecline(const QString& from, const Json& payload);
    void handleInboundHandledElsewhere(const QString& from, const Json& payload);
    void handleInboundReaction(const QString& from, const Json& payload);
    void handleIncomingGroupCall(const QString& from, const Json& payload);
    void onPendingOfferTimeout();
    QCoro::Task<> endCallById(QString callId, QString action);
    // The crash reporter's record of an end: a breadcrumb, and for a local
    // hang-up sent to a peer a captured warning.
    void reportEndCall(bool graceful, bool remote);
    void clearPushInvite();
    QCoro::Task<> signalSendHangUp(QString to, Json payload);
    QCoro::Task<> signalSendDecline(QString to, Json payload);
    std::optional<QString> activeCallId() const;

    // Media of a call, for the call flow.
    peer::PeerFactory& peerFactory() const;
    QCoro::Task<std::shared_ptr<peer::MediaStream>> ensureLocalStream(bool video);
    void replaceLocalStream(std::shared_ptr<peer::MediaStream> stream, bool video);
    static void stopStream(const std::shared_ptr<peer::MediaStream>& stream);
    void publishLocalMedia(const std::shared_ptr<peer::MediaStream>& stream);
    static QCoro::Task<> safeReplaceTrack(std::shared_ptr<peer::RtpSender> sender,
                                          std::shared_ptr<peer::MediaStreamTrack> track);
    void safeReplaceTrackDetached(std::shared_ptr<peer::RtpSender> sender,
                                  std::shared_ptr<peer::MediaStreamTrack> track);
    // Call start and answer, once the local stream is ready.
    void prepareCallAudio(bool video);
    void onRemoteTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                       std::vector<std::shared_ptr<peer::MediaStream>> streams);
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> remoteAudioTracks() const;
    QCoro::Task<> broadcastVideoPausedState(bool paused);
    QCoro::Task<> broadcastScreenShareState(bool sharing);
    QCoro::Task<> replaceOutgoingVideo(std::shared_ptr<peer::MediaStreamTrack> track);
    static void detachBorrowedAudioTracks(const std::shared_ptr<peer::MediaStream>& stream);
    static void stopScreenVideoTracks(const std::shared_ptr<peer::MediaStream>& stream);
    void stopScreenShareForCleanup();
    QCoro::Task<QString> resolveSelfUserId();
    QCoro::Task<> requestRenegotiation(bool iceRestart = false);
    QCoro::Task<> signalSendOffer(QString to, Json payload);
    static Json buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                               const QString& type, bool video);

    // Alerts and call sounds.
    QCoro::Task<> startIncomingAlert();
    void triggerVibration();
    // Records a ringing call that ended unanswered in the call history,
    // once per call id for the life of the engine.
    void notifyMissedIncoming(bool isVideo, const QString& peerId, const std::optional<QString>& callId);
    void followRingback();

    // Group calls.
    std::unique_ptr<GroupCallSession> newGroupSession(const QString& roomId, const QString& selfId);
    std::unique_ptr<peer::PeerConnection> createGroupPeerConnection();
    QCoro::Task<bool> ensureGroupLocalMediaReady();
    bool publishLocalMediaToGroupPeer(peer::PeerConnection& connection);
    void onGroupChanged();
    QCoro::Task<> joinGroupFromEscalation(QString fromId, QString roomId, Json roomInfo);
    void markGroupInvited(const QString& userId);
    void clearAllGroupInvited();
    QCoro::Task<> disposeGroup();
    QCoro::Task<> disposePeerConnectionOnly();
    void resetRemoteControl();
    void endRemoteControlWithShare(const QString& why);
    bool groupSignal(const Json& payload) const;
    void handleParticipantJoined(const QString& roomId, const QString& userId);
    void handleParticipantLeft(const QString& roomId, const QString& userId);
    void routeGroupOffer(const QString& from, const Json& payload);
    void routeGroupAnswer(const QString& from, const Json& payload);
    void routeGroupIce(const QString& from, const Json& payload);
    Json freshRoomInfo(const QString& roomId, bool video, const Json& extra) const;
    // The steps of the group operations; they throw, their callers catch.
    QCoro::Task<bool> startGroupSteps(QString roomId, QStringList invitees, Json roomInfo, bool video);
    QCoro::Task<bool> upgradeSteps(QString roomId, QString formerPeer, QString userId, Json roomInfo);
    QCoro::Task<bool> acceptGroupSteps(IncomingGroupCallInvite invite, bool video);

    // Quality.
    void startStatsPolling();
    void stopStatsPolling();
    QCoro::Task<> collectQualityStats();
    void clearQuality();

    std::unique_ptr<CallSignalRService> hub_;
    std::shared_ptr<LanCallTransport> lanSignaling_;
    // The real LAN service behind lanSignaling_ while LAN mode is on.
    std::shared_ptr<LanCallSignaling> lanService_;
    QSet<QString> lanUnreachablePeers_;
    bool lanSwitching_ = false;
    void onLanPeerUnreachable();
    QCoro::Task<> sendIceOverLan(std::shared_ptr<LanCallTransport> lan, QString to, Json payload);
    QPointer<NetworkMonitor> monitor_;
    bool monitorGiven_ = false;

    CallPhase phase_ = CallPhase::idle;
    std::optional<QString> statusMessage_;
    std::optional<QString> activePeerId_;
    std::optional<QString> outgoingCallId_;
    std::optional<QString> incomingCallId_;
    std::optional<IncomingCallOffer> pendingOffer_;
    std::optional<IncomingGroupCallInvite> incomingGroupInvite_;
    QSet<QString> endedCallIds_;
    bool hubConnected_ = false;
    bool hubConnecting_ = false;
    // Bumped when the account's hub is released, so a connect that was
    // under way leaves the next account's flags alone.
    quint64 hubEpoch_ = 0;
    ClockTimer* hubReconnectTimer_;
    std::optional<QDateTime> lastHubDropAt_;
    bool connectivityWatched_ = false;
    std::optional<QString> lastNetworkTypes_;
    bool lifecycleObserved_ = false;
    std::vector<Json> iceServers_;
    bool iceConfigLoaded_ = false;
    std::shared_ptr<hubs::SharedAttempt> iceAttempt_;
    std::optional<QString> selfUserId_;
    std::optional<QDateTime> callStartedAt_;
    int callDurationSeconds_ = 0;
    ClockTimer* durationTimer_;
    ClockTimer* pendingOfferTimer_;
    int iceRestartAttempts_ = 0;
    bool negotiationReady_ = false;
    bool renegotiationPending_ = false;
    bool iceRestartPending_ = false;
    std::optional<QString> lastRemoteOfferSdp_;
    AcceptLatch acceptLatch_;
    bool remoteVideoPaused_ = false;
    bool remoteScreenSharing_ = false;
    bool selfMain_ = false;
    std::optional<CallReaction> lastReaction_;

    // The call set-up and the supervision of its connection.
    class PeerEvents;
    std::shared_ptr<PeerEvents> peerEvents_;
    std::optional<Json> resendOfferPayload_;
    int offerResends_ = 0;
    ClockTimer* offerResendTimer_;
    ClockTimer* connectionTimeoutTimer_;
    ClockTimer* disconnectGuardTimer_;
    ClockTimer* iceRestartTimer_;
    std::optional<QString> selfName_;
    std::optional<QString> selfAvatarUrl_;
    std::optional<QString> selfIdentityUserId_;

    // Media of the current one-to-one call.
    std::unique_ptr<peer::PeerConnection> peerConnection_;
    std::shared_ptr<peer::RtpSender> audioSender_;
    std::shared_ptr<peer::RtpSender> videoSender_;
    std::shared_ptr<peer::MediaStream> localStream_;
    std::shared_ptr<peer::MediaStream> remoteStream_;
    bool isVideo_ = true;
    bool isMuted_ = false;
    bool isCameraOff_ = false;
    bool isScreenSharing_ = false;
    std::optional<QString> screenSourceId_;
    std::shared_ptr<peer::MediaStream> savedCameraStream_;
    bool cameraOffBeforeShare_ = false;
    bool voiceIsolation_ = true;
    // The webcam the camera track was asked from (empty: the first one).
    QString cameraDeviceId_;

    // Quality of the one-to-one call.
    ClockTimer* statsTimer_;
    bool statsPollRunning_ = false;
    std::optional<CallQualityStats> qualityStats_;
    std::optional<double> lastPacketsLost_;
    std::optional<double> lastPacketsReceived_;

    int initializeCalls_ = 0;

    QHash<QString, QString> peerLabels_;
    bool incomingAlertActive_ = false;
    // Bumped by every start and stop, so a start still waiting for the
    // ringtone choice knows a stop came.
    quint64 alertEpoch_ = 0;
    ClockTimer* alertVibrationTimer_;
    CallChimePlayer* chime_;
    CallRingbackPlayer* ringback_;
    QSet<QString> missedRecorded_;

    // The current group call.
    std::unique_ptr<GroupCallSession> groupSession_;
    std::optional<QString> groupRoomId_;
    Json groupRoomInfo_ = Json::object();
    QStringList groupInvitedIds_;
    QHash<QString, ClockTimer*> groupInviteTimers_;
    RemoteControlReset remoteControlReset_;
};

}  // namespace casoru
