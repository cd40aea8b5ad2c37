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
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "app/services/calls/ice_config.h"

namespace casoru {

class CallSignalRService;
class ClockTimer;
class LanCallSignaling;
class NetworkMonitor;

namespace hubs {
class SharedAttempt;
}

namespace peer {
class MediaStream;
class PeerConnection;
class RtpSender;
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
};

struct CallReaction {
    QString sticker;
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
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kHubReconnectMs = 5000;
    static constexpr qint64 kHubDropWindowMs = 5000;
    static constexpr qint64 kPendingOfferTimeoutMs = 60000;
    static constexpr int kIceLoadTries = 3;
    static constexpr qint64 kIceRetryPauseMs = 600;
    // Credentials this close to their expiry are fetched again before a call.
    static constexpr qint64 kIceRenewAheadMs = 60000;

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
    const std::optional<QDateTime>& iceCredentialsExpireAt() const { return iceExpiresAt_; }
    // The servers a peer connection gets: the loaded ones, or the public
    // STUN server of the settings when none are loaded (none when the
    // setting is empty: host candidates only).
    std::vector<Json> peerIceServers() const;
    const std::shared_ptr<peer::MediaStream>& localStream() const { return localStream_; }
    const std::shared_ptr<peer::MediaStream>& remoteStream() const { return remoteStream_; }
    bool hasPeerConnection() const { return peerConnection_ != nullptr; }
    bool selfMain() const { return selfMain_; }
    void setSelfMain(bool value);
    const std::optional<CallReaction>& lastReaction() const { return lastReaction_; }
    bool lanMode() const { return lanSignaling_ != nullptr; }
    // LAN mode: one-to-one signals go over transport; nullptr switches it off.
    void setLanSignaling(std::shared_ptr<LanCallSignaling> transport);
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

    bool isInitialized() const { return lifecycleObserved_; }
    int initializeCount() const { return initializeCalls_; }

signals:
    void changed();
    // The last sticker received in a call; listeners are told apart from changed().
    void reactionReceived(const casoru::CallReaction& reaction);
    void selfMainChanged(bool value);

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
    QCoro::Task<> signalSendHangUp(QString to, Json payload);
    QCoro::Task<> signalSendDecline(QString to, Json payload);
    std::optional<QString> activeCallId() const;

    std::unique_ptr<CallSignalRService> hub_;
    std::shared_ptr<LanCallSignaling> lanSignaling_;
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
    std::optional<QDateTime> iceExpiresAt_;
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

    // Media of the current one-to-one call.
    std::unique_ptr<peer::PeerConnection> peerConnection_;
    std::shared_ptr<peer::RtpSender> audioSender_;
    std::shared_ptr<peer::RtpSender> videoSender_;
    std::shared_ptr<peer::MediaStream> localStream_;
    std::shared_ptr<peer::MediaStream> remoteStream_;
    bool isVideo_ = false;
    bool isMuted_ = false;
    bool isCameraOff_ = false;
    bool isScreenSharing_ = false;

    int initializeCalls_ = 0;
};

}  // namespace casoru
