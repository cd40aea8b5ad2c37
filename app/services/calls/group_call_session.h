#pragma once
// The mesh of one group call: one peer connection to every other member of
// the room. Of each pair only the member whose id sorts first offers; the
// other answers on the connection it already holds. Connections are never
// renegotiated. The call engine creates one session per group call, hands
// it what it needs (connections, the local media, the hub's sends) and
// disposes it when the group ends; a disposed session is never reused.
//
// Signals of the room come only from people the room has told us about: an
// id of the roster, one announced as joined, or the person we were already
// in a call with. Everyone else's offers, answers and candidates are
// dropped with a log line, so knowing a room id gives nobody our media.
//
//   GroupCallSession s(roomId, selfId, operations);
//   co_await s.syncRoster(rosterFromJoin);     // adds (and offers to) the members
//   co_await s.handleInboundOffer(from, offer);
//   co_await s.dispose();

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/services/webrtc/peer_connection.h"

namespace casoru {

class GroupCallSession;

// One other member of the group call.
class GroupPeer {
public:
    // Candidates that come before the far side's description are held, at
    // most this many, and added once it applies.
    static constexpr int kMaxEarlyCandidates = 64;

    GroupPeer(QString userId, std::unique_ptr<peer::PeerConnection> connection);
    ~GroupPeer();
    GroupPeer(const GroupPeer&) = delete;
    GroupPeer& operator=(const GroupPeer&) = delete;

    const QString& userId() const { return userId_; }
    peer::PeerConnection* connection() const { return connection_.get(); }
    const std::shared_ptr<peer::MediaStream>& remoteStream() const { return remoteStream_; }
    bool connected() const { return connected_; }
    // The connection's handlers are detached, then it closes; never fails.
    void close();

private:
    friend class GroupCallSession;
    class Events;

    QString userId_;
    std::unique_ptr<peer::PeerConnection> connection_;
    std::unique_ptr<Events> events_;
    std::shared_ptr<peer::MediaStream> remoteStream_;
    bool connected_ = false;
    bool screenSharing_ = false;  // it said it shares a screen (its picture takes the focus)
    bool remoteApplied_ = false;
    std::vector<peer::IceCandidate> earlyCandidates_;
};

class GroupCallSession : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Send = std::function<QCoro::Task<>(QString userId, Json payload)>;
    struct Operations {
        std::function<std::unique_ptr<peer::PeerConnection>()> createPeer;
        std::function<QCoro::Task<bool>()> ensureLocalMedia;
        // Adds the local tracks to a new connection; true when one was added.
        std::function<bool(peer::PeerConnection& connection)> publishLocalMedia;
        Send sendOffer;
        Send sendAnswer;
        Send sendIce;
        std::function<void()> onChanged;
        // The audio tracks of a member's stream, as they come (output mute).
        std::function<void(std::vector<std::shared_ptr<peer::MediaStreamTrack>>)> onRemoteAudio;
        // Log lines of the mesh (a dropped signal names its sender).
        std::function<void(const QString&)> log;
    };

    GroupCallSession(QString roomId, QString selfId, Operations operations, QObject* parent = nullptr);
    ~GroupCallSession() override;

    const QString& roomId() const { return roomId_; }
    const QString& selfId() const { return selfId_; }
    bool disposed() const { return disposed_; }

    // Exactly one side of a pair offers: the one whose id sorts first
    // (code-unit order).
    static bool isOfferer(const QString& selfId, const QString& userId);
    // The roster ids that are not empty, not selfId and not members yet.
    static QStringList diffRoster(const QStringList& members, const QStringList& roster, const QString& selfId);

    // People the room told us about; only their signals are taken.
    void admit(const QString& userId);
    bool isAdmitted(const QString& userId) const { return admitted_.contains(userId); }
    // While the join's roster is on its way, offers of people not admitted
    // yet wait for it instead of being dropped.
    void beginJoin() { joining_ = true; }

    QStringList peerIds() const;
    int participantCount() const { return int(peers_.size()) + 1; }
    bool isEmpty() const { return peers_.empty(); }
    bool hasPeer(const QString& userId) const { return find(userId) != nullptr; }
    const GroupPeer* peer(const QString& userId) const { return find(userId); }
    std::shared_ptr<peer::MediaStream> remoteStreamFor(const QString& userId) const;
    bool peerConnected(const QString& userId) const;
    // Every member's connection, in join order (media controls act on each).
    std::vector<peer::PeerConnection*> connections() const;
    // Puts track (or none) on every member's video sender, without
    // renegotiating: a connection that only receives video gets it on that
    // transceiver's sender. One member's failure does not stop the others.
    QCoro::Task<> replaceOutgoingVideoTrack(std::shared_ptr<peer::MediaStreamTrack> track);
    // A member's screen-share message; true when it changed what the member shares.
    bool setPeerScreenSharing(const QString& userId, bool sharing);
    bool peerScreenSharing(const QString& userId) const;
    // Some member shares a screen now; a member who leaves shares nothing.
    bool anyPeerScreenSharing() const;

    // Admits the roster's ids and adds the new ones in the roster's order;
    // the roster only adds.
    QCoro::Task<> syncRoster(QStringList roster);
    // Admits userId and opens its connection (offering when this side sorts first).
    QCoro::Task<> addParticipant(QString userId);
    QCoro::Task<> removeParticipant(QString userId);
    QCoro::Task<> handleInboundOffer(QString fromId, peer::SessionDescription description);
    QCoro::Task<> handleInboundAnswer(QString fromId, peer::SessionDescription description);
    QCoro::Task<> handleInboundIce(QString fromId, peer::IceCandidate candidate);
    // Ends the session for good: later signals and handlers do nothing.
    QCoro::Task<> dispose();

private:
    friend class GroupPeer;
    struct HeldOffer {
        QString from;
        peer::SessionDescription description;
    };
    static constexpr int kMaxHeldOffers = 8;

    GroupPeer* find(const QString& userId) const;
    void wire(GroupPeer& peer);
    void log(const QString& text) const;
    void changed();
    QCoro::Task<> createAndSendOffer(QString userId);
    QCoro::Task<> applyRemote(QString userId, peer::SessionDescription description);
    void onPeerTrack(const QString& userId, std::vector<std::shared_ptr<peer::MediaStream>> streams);
    void onPeerCandidate(const QString& userId, const peer::IceCandidate& candidate);
    void onPeerState(const QString& userId, bool connected, bool onlyUp);
    void releaseHeldOffers();

    QString roomId_;
    QString selfId_;
    Operations ops_;
    std::vector<std::unique_ptr<GroupPeer>> peers_;
    QSet<QString> admitted_;
    bool joining_ = false;
    std::vector<HeldOffer> heldOffers_;
    bool disposed_ = false;
};

}  // namespace casoru
