#pragma once
// The host's end of the direct path: a device of the same user offers a
// WebRTC connection over the AI host hub ("WebRtcFromClient"), this computer
// answers it ("WebRtcToClient"), candidates go both ways, and each JSON
// request on a channel the device opens is run as one chat turn and
// answered on that channel, matched by its correlation id. Turns of one
// channel run side by side; replies leave as they finish.
//
//   HostRtcAnswerer& rtc = AiHostService::instance().rtcAnswerer();
//   rtc.install();                                   // takes WebRtcFromClient
//   co_await rtc.onWebRtcFromClient(Json::array({"client-1", "offer", R"({"sdp":"…"})"}));
//
// One peer per client, kept in the session's peer table: a new offer
// replaces the client's earlier peer, a failed or closed connection leaves
// the table, and stopping the host closes them all. Nothing here throws.

#include <QByteArray>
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

#include "app/services/calls/ice_config.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

class AiHostSession;
struct ChatJsonResult;

namespace hubs {
class SharedAttempt;
}

class HostRtcAnswerer : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // One chat turn answered instead of sent (the chat jobs' executor).
    using Executor = std::function<QCoro::Task<ChatJsonResult>(QString backend, Json request)>;
    // The WebRTC stack, asked at the first offer.
    using PeerSource = std::function<peer::PeerFactory&()>;

    static constexpr qint64 kIceTimeoutMs = 6000;

    HostRtcAnswerer(AiHostSession& session, Executor executor, QObject* parent = nullptr);
    ~HostRtcAnswerer() override;

    // Registers the WebRtcFromClient handler on the session.
    void install();
    // By default the application's stack (the service registry's).
    void setPeerSource(PeerSource source) { peers_ = std::move(source); }

    // The hub handler: (client id, kind, JSON text).
    QCoro::Task<> onWebRtcFromClient(Json arguments);

    // The servers every client peer is made with: the backend's, fetched
    // once a run with a fresh token, or the public STUN fallback. A failed
    // fetch serves the offer that made it and is tried again at the next.
    QCoro::Task<> ensureIce();
    const std::vector<WebRtcIceServerConfig>& iceServers() const { return iceServers_; }
    bool iceLoaded() const { return iceLoaded_; }

    // Clients with a peer.
    int clientCount() const { return int(clients_.size()); }

private:
    struct Client;
    class Observer;

    QCoro::Task<> answerOffer(QString clientId, QString sdp);
    QCoro::Task<> addRemoteCandidate(QString clientId, peer::IceCandidate candidate);
    QCoro::Task<> loadIce();
    void wireHostDataChannel(const QString& clientId, std::shared_ptr<peer::DataChannel> channel);
    QCoro::Task<> serveRequest(std::weak_ptr<peer::DataChannel> channel, QByteArray data);
    void sendLocalCandidate(const QString& clientId, const peer::IceCandidate& candidate);
    void sendSignal(const QString& clientId, const char* kind, const Json& payload);
    void onConnectionState(const QString& clientId, quint64 serial, peer::PeerConnectionState state);
    void forget(const QString& clientId);
    // The client's entry when it is still the one of that serial.
    Client* current(const QString& clientId, quint64 serial);

    QPointer<AiHostSession> session_;
    Executor executor_;
    PeerSource peers_;
    std::vector<WebRtcIceServerConfig> iceServers_;
    bool iceLoaded_ = false;
    std::shared_ptr<hubs::SharedAttempt> iceAttempt_;
    std::map<QString, std::unique_ptr<Client>> clients_;
    quint64 serial_ = 0;
};

}  // namespace casoru
