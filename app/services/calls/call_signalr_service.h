#pragma once
// The call hub ("/CallHub" under the API base, HTTPS only) of the signed-in
// user. Every call signal is one hub invocation with the target user id and
// one JSON map; inbound signals arrive as (sender id, payload map), read
// leniently: a payload that is JSON object text is decoded, anything that is
// no object becomes an empty map, and an event without a sender is dropped.
//
//   CallSignalRService::Handlers h;
//   h.onAnswer = [](const QString& from, const Json& payload) { ... };   // answer, hang-up, decline,
//   h.onConnectionState = [](bool up) { ... };                           // handled elsewhere, state: required
//   co_await hub.connect(std::move(h));         // InsecureHubUrlError, or the start's SignalRError
//   co_await hub.sendOffer(peerId, payload);    // SignalRError("Call hub not connected") ...
//   QStringList roster = co_await hub.joinCallRoom(roomId);
//   co_await hub.dispose();
//
// A send waits up to 10 s for the held connection to come up (starting it
// again when it is down, waiting while it reconnects by itself). A connect
// stops the connection it replaces first, so at most one socket is live and
// no event is heard twice.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "app/core/retry_backoff.h"

namespace casoru {

class SignalRHubClient;

class CallSignalRService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using SignalHandler = std::function<void(const QString& userId, const Json& payload)>;
    using RoomHandler = std::function<void(const QString& roomId, const QString& userId)>;
    static constexpr const char* kPath = "/CallHub";
    static constexpr qint64 kWaitForConnectedMs = 10000;
    static constexpr qint64 kWaitPollMs = 200;
    // The waits between failed connects: 5 s, then growing to 5 min.
    static constexpr qint64 kRetryFirstMs = 5000;
    static constexpr qint64 kRetryMaxMs = 5 * 60 * 1000;

    struct Handlers {
        SignalHandler onOffer;  // optional
        SignalHandler onAnswer;
        SignalHandler onIceCandidate;  // optional
        SignalHandler onHangUp;
        SignalHandler onDecline;
        SignalHandler onHandledElsewhere;
        SignalHandler onReaction;           // optional
        SignalHandler onIncomingGroupCall;  // optional
        RoomHandler onParticipantJoined;    // optional
        RoomHandler onParticipantLeft;      // optional
        std::function<void(bool connected)> onConnectionState;
    };

    explicit CallSignalRService(QObject* parent = nullptr);
    ~CallSignalRService() override;

    // Returns without connecting when no user is signed in. Otherwise fails
    // with InsecureHubUrlError for a base that is not HTTPS (before any
    // network use), or with the start's error; the state handler hears no
    // then. Only a refused token renews the session (once, then one more
    // start).
    QCoro::Task<> connect(Handlers handlers);
    // How long the owner waits before it connects again after the last
    // connect: kRetryFirstMs after a success or a first failure, growing
    // (jittered) with each failure that follows.
    qint64 retryDelayMs() const { return retryDelayMs_; }
    // Stops the held connection (waiting for it) and forgets it; never fails.
    QCoro::Task<> dispose();

    bool hasConnection() const;
    bool isConnected() const;

    QCoro::Task<> sendOffer(QString targetUserId, Json payload);
    QCoro::Task<> sendAnswer(QString targetUserId, Json payload);
    QCoro::Task<> sendIceCandidate(QString targetUserId, Json payload);
    QCoro::Task<> sendHangUp(QString targetUserId, Json payload);
    QCoro::Task<> sendDecline(QString targetUserId, Json payload);
    QCoro::Task<> sendReaction(QString targetUserId, Json payload);
    // The room's roster: the user ids already in it.
    QCoro::Task<QStringList> joinCallRoom(QString roomId);
    QCoro::Task<> leaveCallRoom(QString roomId);
    QCoro::Task<> inviteToCallRoom(QString roomId, QString inviteeUserId, Json roomInfo);
    QCoro::Task<> declineGroupInvite(QString roomId, QString inviterUserId);

    // An inbound (user id, payload) argument list handed to handler: dropped
    // when it has fewer than two entries or no sender id.
    static void dispatchSignal(const Json& arguments, const SignalHandler& handler);
    // A map as it is; JSON object text decoded; anything else an empty map.
    // Text nested past the JSON depth limit is not built (*tooDeep says so):
    // dispatchSignal drops such an event.
    static Json coercePayload(const Json& value, bool* tooDeep = nullptr);
    // A roster from the hub: a list (texts trimmed, empties dropped), JSON
    // list text read the same, other text as one id, anything else empty.
    static QStringList rosterFrom(const Json& value);
    // (room id, user id) handed on only when both are non-empty.
    static void dispatchRoomEvent(const Json& arguments, const RoomHandler& handler);

private:
    friend struct HubEventProbe;
    void subscribe(SignalRHubClient& hub, const Handlers& handlers);
    QCoro::Task<> waitForConnected(QPointer<SignalRHubClient> hub);
    QCoro::Task<Json> invoke(QString method, Json arguments, bool checkArguments);
    QCoro::Task<> sendSignal(QString method, QString targetUserId, Json payload);
    QCoro::Task<> stopAndForget(std::unique_ptr<SignalRHubClient> hub);

    std::unique_ptr<SignalRHubClient> connection_;
    // The state handler of the held connection: a start from the send path
    // tells it too.
    std::function<void(bool)> stateHandler_;
    quint64 generation_ = 0;
    RetryBackoff backoff_{kRetryFirstMs, kRetryMaxMs};
    qint64 retryDelayMs_ = kRetryFirstMs;
};

}  // namespace casoru
