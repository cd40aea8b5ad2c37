#pragma once
// Call signalling between installations on the local network, for LAN mode:
// a small HTTP/1.1 server on a port the system picks, the beacons that
// announce it (LanCallDiscovery), and signed posts to the peers in the
// discovery table. LAN chat rides the same transport ("/lan/message").
//
//   auto lan = std::make_shared<LanCallSignaling>("U1", "Alex Kim");
//   co_await lan->connect(handlers);          // throws when the server or 47707 cannot open
//   co_await lan->sendOffer("U2", payload);   // LanPeerUnreachable, LanSignalingRejected...
//   lan->peers();                             // the discovery's table
//   co_await lan->dispose();                  // server, beacons and port closed
//
// Every request and answer is signed with the account's LAN key
// (LanCallAuth). Bodies travel in clear text on the network: SDP, ICE
// candidates and LAN chat texts can be read by anyone on the segment.
//
// A request is served only when it verifies, its "from" is non-empty and
// the request came from the address the discovery table holds for that
// user (an entry that only its own installation moves, LanCallDiscovery);
// otherwise it gets its status (401, 400, 405, 413, 500) and nothing runs.
// A verified request from a user the table does not hold at that address
// waits up to kSenderBeaconWaitMs for the user's beacon from there.
// Handlers start after the 200 has been written, without waiting.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/services/lan/lan_call_peer.h"

class QTcpServer;
class QTcpSocket;

namespace casoru {

class LanCallDiscovery;
struct LanHttpRequest;

// Posting to a user id the discovery table does not hold.
class LanPeerUnreachable : public std::runtime_error {
public:
    explicit LanPeerUnreachable(const QString& userId)
        : std::runtime_error(("LanPeerUnreachable: LAN peer " + userId + " not reachable").toStdString()),
          userId_(userId)
    {}
    const QString& userId() const { return userId_; }

private:
    QString userId_;
};

// The peer answered with a status outside 2xx: the post was not delivered.
class LanSignalingRejected : public std::runtime_error {
public:
    explicit LanSignalingRejected(int status)
        : std::runtime_error(status == 401 ? std::string("LAN peer rejected the request")
                                           : "LAN peer answered " + std::to_string(status)),
          status_(status)
    {}
    int status() const { return status_; }

private:
    int status_;
};

// The sending side the call engine uses while LAN mode is on.
class LanCallTransport {
public:
    using Json = nlohmann::ordered_json;
    virtual ~LanCallTransport() = default;
    virtual QCoro::Task<> sendOffer(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendAnswer(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendIceCandidate(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendHangUp(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendDecline(QString toUserId, Json payload) = 0;
    virtual std::vector<LanCallPeer> peers() const = 0;
};

class LanCallSignaling : public QObject, public LanCallTransport {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& from, const Json& payload)>;
    struct Handlers {
        Handler onAnswer, onDecline, onHangUp, onIce, onMessage, onOffer;
    };
    static constexpr qint64 kConnectTimeoutMs = 3000;
    static constexpr qint64 kResponseTimeoutMs = 4000;
    // How long a peer may take to send its whole request.
    static constexpr qint64 kReadDeadlineMs = 5000;
    static constexpr int kMaxConnections = 32;
    // Of those, one address may hold only a few that have not yet sent a
    // whole request, so a stranger's idle connections cannot crowd out the
    // peers' signed posts (which arrive whole, several at once in a burst of
    // candidates).
    static constexpr int kMaxUnfinishedPerSource = 4;
    static constexpr qsizetype kMaxResponseBytes = 64 * 1024;
    // How long a signed request from a user whose beacon (from the address
    // it speaks from) has not been heard yet waits for that beacon.
    static constexpr qint64 kSenderBeaconWaitMs = 3000;
    static constexpr const char* kNoKeyError = "LAN signaling not authorized (no account PSK cached)";

    LanCallSignaling(QString selfId, QString displayName, QObject* parent = nullptr);
    ~LanCallSignaling() override;

    // Opens the server on the IPv4 addresses of the interface the beacons
    // go out on (one port the system picks for all of them), then starts
    // the discovery with that port. Throws when there is no such interface
    // or either cannot open (nothing stays open then). The server follows
    // the interface when its addresses change.
    QCoro::Task<> connect(Handlers handlers);
    QCoro::Task<> dispose();

    QCoro::Task<> sendOffer(QString toUserId, Json payload) override;
    QCoro::Task<> sendAnswer(QString toUserId, Json payload) override;
    QCoro::Task<> sendIceCandidate(QString toUserId, Json payload) override;
    QCoro::Task<> sendHangUp(QString toUserId, Json payload) override;
    QCoro::Task<> sendDecline(QString toUserId, Json payload) override;
    QCoro::Task<> sendMessage(QString toUserId, Json payload);

    std::vector<LanCallPeer> peers() const override;
    std::optional<LanCallPeer> peerFor(const QString& userId) const;
    // The server's port, 0 while closed.
    quint16 httpPort() const;
    // The addresses the server listens on now.
    QList<QHostAddress> listenAddresses() const;
    LanCallDiscovery* discovery() const { return discovery_; }
    QString selfId() const { return selfId_; }
    QString displayName() const { return displayName_; }

    // How many connections posts opened (for the benchmark).
    int postsOpened() const { return postsOpened_; }

signals:
    void peersChanged(const std::vector<casoru::LanCallPeer>& peers);

private:
    QCoro::Task<> post(QString toUserId, QString path, QString type, Json payload);
    void acceptConnections();
    QTcpServer* listenOn(const QHostAddress& address, quint16 port);
    void followAddresses(const QList<QHostAddress>& addresses);
    void closeServers();
    void readFrom(QTcpSocket* socket);
    QCoro::Task<> serve(QPointer<QTcpSocket> socket, LanHttpRequest request, QHostAddress source);
    static void answer(QTcpSocket* socket, int status);
    bool speaksFromItsOwnAddress(const QString& userId, const QString& address) const;
    // Whether userId's beacon from address is heard within kSenderBeaconWaitMs.
    QCoro::Task<bool> beaconHeard(QString userId, QString address);

    QString selfId_;
    QString displayName_;
    Handlers handlers_;
    // One per address of the announcing interface, all on port_.
    std::vector<QTcpServer*> servers_;
    quint16 port_ = 0;
    LanCallDiscovery* discovery_ = nullptr;
    struct Connection;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
    int postsOpened_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace casoru
