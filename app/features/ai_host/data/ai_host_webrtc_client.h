#pragma once
// A direct path from this device to one of the user's AI host computers: the
// AI host hub carries only the signalling, and chat requests then travel on
// a WebRTC data channel "ai", matched to their replies by correlation id.
// One client serves one host: made, connected once, used for any number of
// chats, and disposed in every case (also after a failed connect).
//
//   auto client = ServiceRegistry::current().get<AiHostWebRtcClients>().make(hostId);
//   const bool direct = co_await client->connect();        // no: chats go by the relay
//   std::optional<QString> reply = co_await client->chat("ollama", request);
//   co_await client->dispose();
//
// The hub and the ICE request carry the user's token, so neither goes to an
// API base that is not HTTPS. Nothing here throws.

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/features/ai_host/data/ai_host_direct_messages.h"
#include "app/services/calls/ice_config.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

class Completion;
class SignalRHubClient;

// What a caller uses of a direct path to a host; tests stand a scripted one in
// (tests/support/fake_ai_host_webrtc_client.h).
class AiHostDirectChannel {
public:
    using Json = nlohmann::ordered_json;
    virtual ~AiHostDirectChannel() = default;
    virtual QString hostId() const = 0;
    // Yes once the data channel is open; no otherwise.
    virtual QCoro::Task<bool> connect() = 0;
    // The host's result text for an OpenAI-style chat request, passed on
    // unchanged; none when there is no open path, the send fails, the host
    // answers not ok, no reply comes in time, or the client is disposed.
    virtual QCoro::Task<std::optional<QString>> chat(QString backend, Json request) = 0;
    // Answers every waiting chat with none, then closes the channel, the
    // peer connection and the hub connection.
    virtual QCoro::Task<> dispose() = 0;
};

class AiHostWebRtcClient final : public QObject, public AiHostDirectChannel, private peer::PeerConnectionObserver {
    Q_OBJECT
public:
    static constexpr const char* kHubPath = "/AiHostHub";
    static constexpr const char* kIceConfigPath = "/Call/ice-config";
    static constexpr const char* kChannelLabel = "ai";
    static constexpr qint64 kIceTimeoutMs = 6000;
    static constexpr qint64 kOpenTimeoutMs = 8000;
    static constexpr qint64 kChatTimeoutMs = 150000;
    static constexpr int kStunPort = 19302;

    // peers: the stack the connection is made on; not owned, outlives the client.
    AiHostWebRtcClient(QString hostId, peer::PeerFactory& peers, QObject* parent = nullptr);
    ~AiHostWebRtcClient() override;

    QString hostId() const override { return hostId_; }
    QCoro::Task<bool> connect() override;
    QCoro::Task<std::optional<QString>> chat(QString backend, Json request) override;
    QCoro::Task<> dispose() override;

    // --- building blocks, public for their tests ---------------------------
    // GET "/Call/ice-config" with the stored token, at most 6 s; the public
    // STUN fallback (the configured host, port 19302) on any failure.
    static QCoro::Task<std::vector<WebRtcIceServerConfig>> loadIceServers(QString token);
    static std::vector<WebRtcIceServerConfig> fallbackIceServers();
    // "c" + the time in microseconds + "-" + a counter of this process: the
    // time alone repeats when two requests start within one clock tick,
    // and the second would take the first one's reply slot.
    static QString nextCorrelationId();

private:
    struct Pending;

    QCoro::Task<bool> connectSteps();
    void onHostSignal(const Json& arguments);
    void onChannelMessage(const peer::DataChannelMessage& message);
    void sendCandidate(const peer::IceCandidate& candidate);
    void answerAllWithNone();

    // peer::PeerConnectionObserver
    void onTrack(std::shared_ptr<peer::MediaStreamTrack>, std::vector<std::shared_ptr<peer::MediaStream>>) override {}
    void onIceCandidate(const peer::IceCandidate& candidate) override;
    void onConnectionState(peer::PeerConnectionState) override {}
    void onIceConnectionState(peer::IceConnectionState) override {}
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}

    QString hostId_;
    peer::PeerFactory& peers_;
    QPointer<SignalRHubClient> hub_;
    std::unique_ptr<peer::PeerConnection> pc_;
    std::shared_ptr<peer::DataChannel> channel_;
    std::shared_ptr<Completion> opened_;
    std::map<QString, std::shared_ptr<Pending>> pending_;
    // Local candidates found before the offer went out wait for it: the
    // host drops candidates of a client whose offer it has not seen.
    std::vector<peer::IceCandidate> earlyCandidates_;
    bool offerSent_ = false;
    bool connectTried_ = false;
    bool disposed_ = false;
};

// Makes the direct clients; tests stand a maker of scripted ones in.
class AiHostWebRtcClients {
public:
    using Make = std::function<std::unique_ptr<AiHostDirectChannel>(const QString& hostId)>;
    // Real clients over peers (not owned; it outlives this).
    explicit AiHostWebRtcClients(peer::PeerFactory& peers);
    explicit AiHostWebRtcClients(Make make) : make_(std::move(make)) {}
    std::unique_ptr<AiHostDirectChannel> make(const QString& hostId) const { return make_(hostId); }

private:
    Make make_;
};

}  // namespace casoru
