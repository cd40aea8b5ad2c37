/*
 * Runs a group call as a mesh, with one peer connection for each other member, and exchanges
 * offers, answers and ICE candidates through the callbacks in ops_. The roster admits members and
 * creates their connections; of each pair, the member whose id sorts first makes the offer and the
 * other answers. Signals from ids that are not admitted are dropped, except that offers may be
 * held until the first roster arrives. Connection events come back through an observer that finds
 * its member by id. Because the session or a member can vanish during any co_await, the coroutines
 * check self, disposed_ and find() again before they go on.
 */
#include "app/services/calls/group_call_session.h"

#include <algorithm>
#include <utility>

#include "app/core/spawn.h"

namespace casoru {

namespace {

using GroupJson = nlohmann::ordered_json;

// Offers and answers share this shape; the room id tells the receiver which call the description
// belongs to.
GroupJson groupDescriptionPayload(const peer::SessionDescription& d, const QString& roomId)
{
    return GroupJson{{"sdp", d.sdp.toStdString()}, {"type", d.type.toStdString()}, {"roomId", roomId.toStdString()}};
}

}  // namespace

// What one member's connection reports; nothing once detached.
class GroupPeer::Events final : public peer::PeerConnectionObserver {
public:
    // Holds a QPointer and the member's id instead of a GroupPeer pointer, so a late event finds
    // nothing rather than a destroyed object.
    Events(QPointer<GroupCallSession> session, QString userId)
        : session_(std::move(session)), userId_(std::move(userId))
    {}
    void onTrack(std::shared_ptr<peer::MediaStreamTrack>,
                 std::vector<std::shared_ptr<peer::MediaStream>> streams) override
    {
        // The empty check here is what allows onPeerTrack() to call streams.front().
        if (session_ && !streams.empty())
            session_->onPeerTrack(userId_, std::move(streams));
    }
    void onIceCandidate(const peer::IceCandidate& candidate) override
    {
        if (session_)
            session_->onPeerCandidate(userId_, candidate);
    }
    void onConnectionState(peer::PeerConnectionState state) override
    {
        // Every state other than connected counts as down, including the ones passed through while
        // connecting.
        if (session_)
            session_->onPeerState(userId_, state == peer::PeerConnectionState::connected, false);
    }
    void onIceConnectionState(peer::IceConnectionState state) override
    {
        // ICE reports can only raise the member to connected; going down is left to
        // onConnectionState().
        if (session_ && (state == peer::IceConnectionState::connected || state == peer::IceConnectionState::completed))
            session_->onPeerState(userId_, true, true);
    }
    void onSignalingState(peer::SignalingState) override {}
    // Group connections are never renegotiated.
    void onRenegotiationNeeded() override {}

private:
    QPointer<GroupCallSession> session_;
    QString userId_;
};

GroupPeer::GroupPeer(QString userId, std::unique_ptr<peer::PeerConnection> connection)
    : userId_(std::move(userId)), connection_(std::move(connection))
{}

GroupPeer::~GroupPeer()
{
    close();
}

// May run twice for one peer, by hand and then from the destructor. The observer is detached first
// so that closing reports nothing back to the session, and exceptions are swallowed because one
// leaving the destructor would end the program.
void GroupPeer::close()
{
    if (!connection_)
        return;
    connection_->setObserver(nullptr);
    try {
        connection_->close();
    } catch (...) {
    }
    connected_ = false;
}

GroupCallSession::GroupCallSession(QString roomId, QString selfId, Operations operations, QObject* parent)
    : QObject(parent), roomId_(std::move(roomId)), selfId_(std::move(selfId)), ops_(std::move(operations))
{}

GroupCallSession::~GroupCallSession()
{
    // QPointers to this object turn null only later, in the QObject destructor, so the flag is
    // what stops callbacks while the peers are torn down.
    disposed_ = true;
    peers_.clear();
}

// Both sides run the same comparison with the ids swapped, so exactly one of two different ids
// offers and the offers do not collide. "alice" offers to "bob"; as case counts, "Bob" offers to
// "alice".
bool GroupCallSession::isOfferer(const QString& selfId, const QString& userId)
{
    return QString::compare(selfId, userId, Qt::CaseSensitive) < 0;
}

// Gives the roster's new ids in roster order, without blanks, duplicates or the user. Members [b]
// and roster [a, b, c, c] with self a give [c]. Ids missing from the roster are not reported, so
// syncRoster() removes nobody.
QStringList GroupCallSession::diffRoster(const QStringList& members, const QStringList& roster, const QString& selfId)
{
    QStringList out;
    for (const QString& id : roster) {
        if (id.isEmpty() || id == selfId || members.contains(id) || out.contains(id))
            continue;
        out << id;
    }
    return out;
}

// Admission is what the handlers for inbound offers, answers and candidates test, so it has to
// come before a member's signals can be accepted.
void GroupCallSession::admit(const QString& userId)
{
    if (!userId.isEmpty() && userId != selfId_)
        admitted_.insert(userId);
}

GroupPeer* GroupCallSession::find(const QString& userId) const
{
    for (const auto& p : peers_)
        if (p->userId() == userId)
            return p.get();
    return nullptr;
}

QStringList GroupCallSession::peerIds() const
{
    QStringList ids;
    for (const auto& p : peers_)
        ids << p->userId();
    return ids;
}

std::shared_ptr<peer::MediaStream> GroupCallSession::remoteStreamFor(const QString& userId) const
{
    const GroupPeer* p = find(userId);
    return p ? p->remoteStream() : nullptr;
}

bool GroupCallSession::peerConnected(const QString& userId) const
{
    const GroupPeer* p = find(userId);
    return p && p->connected();
}

// The pointers are borrowed: each is valid only while its member stays in peers_, so do not keep
// them across a co_await.
std::vector<peer::PeerConnection*> GroupCallSession::connections() const
{
    std::vector<peer::PeerConnection*> out;
    for (const auto& p : peers_)
        if (p->connection())
            out.push_back(p->connection());
    return out;
}

QCoro::Task<> GroupCallSession::replaceOutgoingVideoTrack(std::shared_ptr<peer::MediaStreamTrack> track)
{
    // The members of the moment it began; one who has left by its turn is
    // skipped, one who joins meanwhile publishes the current track itself.
    std::vector<QString> members;
    for (const auto& p : peers_)
        members.push_back(p->userId());
    QPointer<GroupCallSession> self(this);
    for (const QString& member : members) {
        if (!self || disposed_)
            co_return;
        const GroupPeer* p = find(member);
        peer::PeerConnection* pc = p ? p->connection() : nullptr;
        if (!pc)
            continue;
        std::shared_ptr<peer::RtpSender> sender;
        try {
            // A sender that now carries a video track is preferred. One without a track has no
            // kind to test, so the second search finds it through its video transceiver.
            for (const auto& s : pc->senders()) {
                const auto current = s ? s->track() : nullptr;
                if (current && current->kind() == peer::MediaKind::video) {
                    sender = s;
                    break;
                }
            }
            if (!sender) {
                for (const auto& t : pc->transceivers()) {
                    if (t && t->kind() == peer::MediaKind::video && t->sender()) {
                        sender = t->sender();
                        break;
                    }
                }
            }
            // A member without any video sender is left as is, since adding one would need a
            // renegotiation.
            if (sender)
                co_await sender->replaceTrack(track);
        } catch (const std::exception& e) {
            if (self)
                log(QStringLiteral("video for ") + member + QStringLiteral(" not replaced: ") +
                    QString::fromUtf8(e.what()));
        }
    }
}

// Returns true only when the flag really changed, so a caller can skip updates for an unknown
// member or a repeated report.
bool GroupCallSession::setPeerScreenSharing(const QString& userId, bool sharing)
{
    GroupPeer* p = find(userId);
    if (!p || p->screenSharing_ == sharing)
        return false;
    p->screenSharing_ = sharing;
    return true;
}

bool GroupCallSession::peerScreenSharing(const QString& userId) const
{
    const GroupPeer* p = find(userId);
    return p && p->screenSharing_;
}

bool GroupCallSession::anyPeerScreenSharing() const
{
    return std::any_of(peers_.begin(), peers_.end(), [](const auto& p) { return p->screenSharing_; });
}

void GroupCallSession::log(const QString& text) const
{
    if (ops_.log)
        ops_.log(text);
}

void GroupCallSession::changed()
{
    if (!disposed_ && ops_.onChanged)
        ops_.onChanged();
}

// The peer owns its observer while the connection gets a plain pointer to it, which is why
// GroupPeer::close() detaches it.
void GroupCallSession::wire(GroupPeer& peer)
{
    peer.events_ = std::make_unique<GroupPeer::Events>(QPointer<GroupCallSession>(this), peer.userId());
    peer.connection_->setObserver(peer.events_.get());
}

void GroupCallSession::onPeerTrack(const QString& userId, std::vector<std::shared_ptr<peer::MediaStream>> streams)
{
    GroupPeer* p = find(userId);
    if (!p || disposed_ || !streams.front())
        return;
    // Only the first stream is kept, and a later track event replaces it. The audio tracks are
    // handed over on each event, even when the new track is video.
    p->remoteStream_ = streams.front();
    if (ops_.onRemoteAudio)
        ops_.onRemoteAudio(p->remoteStream_->tracksOf(peer::MediaKind::audio));
    changed();
}

void GroupCallSession::onPeerCandidate(const QString& userId, const peer::IceCandidate& candidate)
{
    if (disposed_ || !ops_.sendIce)
        return;
    GroupJson payload = {{"candidate", candidate.candidate.toStdString()}, {"roomId", roomId_.toStdString()}};
    // The two position fields are optional and left out when unset, rather than sent as null.
    if (candidate.sdpMid)
        payload["sdpMid"] = candidate.sdpMid->toStdString();
    if (candidate.sdpMLineIndex)
        payload["sdpMLineIndex"] = *candidate.sdpMLineIndex;
    // The task works on copies of the callback, id and payload and does not touch the session,
    // which may be gone before the send ends.
    Send send = ops_.sendIce;
    spawnGuarded(
        [send, userId, payload]() -> QCoro::Task<> {
            try {
                co_await send(userId, payload);
            } catch (...) {  // a lost candidate leaves the others to connect
            }
        },
        QStringLiteral("calls.group.ice"));
}

// Two sources report the same connection, so onChanged fires only on a real change. Connected,
// then ICE completed, gives one notification; a later disconnected gives a second.
void GroupCallSession::onPeerState(const QString& userId, bool connected, bool onlyUp)
{
    GroupPeer* p = find(userId);
    if (!p || disposed_)
        return;
    if (onlyUp && p->connected_)
        return;
    if (p->connected_ == connected)
        return;
    p->connected_ = connected;
    changed();
}

QCoro::Task<> GroupCallSession::syncRoster(QStringList roster)
{
    if (disposed_)
        co_return;
    // Everyone is admitted before the held offers are released, because releaseHeldOffers() drops
    // offers from ids that are not admitted.
    for (const QString& id : roster)
        admit(id);
    joining_ = false;
    releaseHeldOffers();
    // Computed after the release, as a held offer may already have created its member's
    // connection; such a member is no longer new.
    const QStringList added = diffRoster(peerIds(), roster, selfId_);
    QPointer<GroupCallSession> self(this);
    for (const QString& id : added) {
        co_await addParticipant(id);
        if (!self || disposed_)
            co_return;
    }
}

void GroupCallSession::releaseHeldOffers()
{
    // The list is emptied before any handler starts, and each offer runs as its own task so that a
    // slow one does not delay the roster.
    std::vector<HeldOffer> held = std::exchange(heldOffers_, {});
    for (HeldOffer& offer : held) {
        if (!isAdmitted(offer.from)) {
            log(QStringLiteral("group offer from ") + offer.from + QStringLiteral(" dropped: not in room ") + roomId_);
            continue;
        }
        spawnGuarded(handleInboundOffer(offer.from, offer.description), QStringLiteral("calls.group.heldOffer"));
    }
}

// Safe to repeat for a member who already has a connection: it then only admits. If createPeer
// gives nothing the member stays admitted without a connection.
QCoro::Task<> GroupCallSession::addParticipant(QString userId)
{
    if (disposed_ || userId.isEmpty() || userId == selfId_)
        co_return;
    admit(userId);
    if (hasPeer(userId))
        co_return;
    QPointer<GroupCallSession> self(this);
    if (ops_.ensureLocalMedia) {
        try {
            co_await ops_.ensureLocalMedia();
        } catch (...) {
        }
    }
    // Checked a second time because an inbound offer from this member may have created the
    // connection during the wait for local media. A failure to get media does not stop the join.
    if (!self || disposed_ || hasPeer(userId))
        co_return;
    std::unique_ptr<peer::PeerConnection> connection = ops_.createPeer();
    if (!connection)
        co_return;
    auto owned = std::make_unique<GroupPeer>(userId, std::move(connection));
    // The reference stays valid when peers_ grows, since the vector moves the owning pointers and
    // not the peers.
    GroupPeer& p = *owned;
    peers_.push_back(std::move(owned));
    wire(p);
    bool published = false;
    try {
        published = ops_.publishLocalMedia && ops_.publishLocalMedia(*p.connection());
    } catch (...) {
    }
    // Without published media no offer is made, even by the side that would make it; the
    // connection then stays in place for an offer from the member.
    if (published && isOfferer(selfId_, userId)) {
        co_await createAndSendOffer(userId);
        if (!self)
            co_return;
    }
    changed();
}

QCoro::Task<> GroupCallSession::createAndSendOffer(QString userId)
{
    QPointer<GroupCallSession> self(this);
    try {
        GroupPeer* p = find(userId);
        if (!p || disposed_)
            co_return;
        peer::PeerConnection* pc = p->connection();
        peer::OfferOptions options;
        // Asks for both kinds so that the member's audio and video can arrive even if this side
        // sends only one of them.
        options.offerToReceiveAudio = true;
        options.offerToReceiveVideo = true;
        const peer::SessionDescription offer = co_await pc->createOffer(options);
        // Comparing the connection catches a member who left and came back during the wait: the id
        // is found again, but the offer belongs to the old connection.
        if (!self || disposed_ || !find(userId) || find(userId)->connection() != pc)
            co_return;
        // Must come before the send, because an answer can only be applied to a connection that
        // has its local offer set.
        co_await pc->setLocalDescription(offer);
        if (!self || disposed_ || !find(userId))
            co_return;
        // The local copy keeps the callback alive through the send, even if the session is
        // destroyed meanwhile.
        Send send = ops_.sendOffer;
        co_await send(userId, groupDescriptionPayload(offer, roomId_));
    } catch (const std::exception& e) {
        if (self)
            log(QStringLiteral("offer to ") + userId + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> GroupCallSession::removeParticipant(QString userId)
{
    const auto it = std::find_if(peers_.begin(), peers_.end(), [&](const auto& p) { return p->userId() == userId; });
    if (it == peers_.end())
        co_return;
    // Taken out of peers_ before closing, so that nothing looking the member up finds a connection
    // that is shutting down.
    std::unique_ptr<GroupPeer> gone = std::move(*it);
    peers_.erase(it);
    gone->close();
    changed();
}

QCoro::Task<> GroupCallSession::handleInboundOffer(QString fromId, peer::SessionDescription description)
{
    if (disposed_ || fromId.isEmpty() || fromId == selfId_)
        co_return;
    if (!isAdmitted(fromId)) {
        // Someone already in the room can offer before this side has its roster. While joining_ is
        // set such offers wait, up to kMaxHeldOffers; syncRoster() then answers or drops them.
        if (joining_ && int(heldOffers_.size()) < kMaxHeldOffers) {
            heldOffers_.push_back(HeldOffer{fromId, description});
            co_return;
        }
        log(QStringLiteral("group offer from ") + fromId + QStringLiteral(" dropped: not in room ") + roomId_);
        co_return;
    }
    QPointer<GroupCallSession> self(this);
    if (!hasPeer(fromId)) {
        if (ops_.ensureLocalMedia) {
            try {
                co_await ops_.ensureLocalMedia();
            } catch (...) {
            }
        }
        if (!self || disposed_)
            co_return;
        // addParticipant() may have created the connection during the wait; that one is used, so a
        // member never gets two.
        if (!hasPeer(fromId)) {
            std::unique_ptr<peer::PeerConnection> connection = ops_.createPeer();
            if (!connection)
                co_return;
            auto owned = std::make_unique<GroupPeer>(fromId, std::move(connection));
            GroupPeer& p = *owned;
            peers_.push_back(std::move(owned));
            wire(p);
            // Local tracks are added before createAnswer() so that the answer can include them. No
            // offer follows on this path, as this side is the one answering.
            try {
                if (ops_.publishLocalMedia)
                    ops_.publishLocalMedia(*p.connection());
            } catch (...) {
            }
            changed();
        }
    }
    // The member's existing connection answers: group connections are
    // negotiated once.
    try {
        GroupPeer* p = find(fromId);
        if (!p)
            co_return;
        peer::PeerConnection* pc = p->connection();
        // The order is fixed: the remote offer is applied, the answer created from it and set
        // locally, and only then sent. A failure at any step is logged and leaves the peer in the
        // list.
        co_await applyRemote(fromId, description);
        if (!self || disposed_ || !find(fromId) || find(fromId)->connection() != pc)
            co_return;
        const peer::SessionDescription answer = co_await pc->createAnswer();
        if (!self || disposed_ || !find(fromId))
            co_return;
        co_await pc->setLocalDescription(answer);
        if (!self || disposed_ || !find(fromId))
            co_return;
        Send send = ops_.sendAnswer;
        co_await send(fromId, groupDescriptionPayload(answer, roomId_));
    } catch (const std::exception& e) {
        if (self)
            log(QStringLiteral("answer to ") + fromId + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

// Sets the far side's description and adds the candidates that came before it.
QCoro::Task<> GroupCallSession::applyRemote(QString userId, peer::SessionDescription description)
{
    QPointer<GroupCallSession> self(this);
    GroupPeer* p = find(userId);
    if (!p)
        co_return;
    peer::PeerConnection* pc = p->connection();
    // An exception here goes to the caller, which logs it. remoteApplied_ then stays false, so
    // candidates continue to be queued.
    co_await pc->setRemoteDescription(description);
    if (!self || disposed_)
        co_return;
    p = find(userId);
    if (!p || p->connection() != pc)
        co_return;
    // The flag is set and the queue emptied before the first wait below, so candidates that arrive
    // during the loop go straight to the connection instead of into a queue nobody reads.
    p->remoteApplied_ = true;
    std::vector<peer::IceCandidate> early = std::exchange(p->earlyCandidates_, {});
    for (peer::IceCandidate& c : early) {
        // One candidate that is refused does not keep the remaining ones from being tried.
        try {
            co_await pc->addIceCandidate(c);
        } catch (...) {
        }
        if (!self || disposed_ || !find(userId))
            co_return;
    }
}

QCoro::Task<> GroupCallSession::handleInboundAnswer(QString fromId, peer::SessionDescription description)
{
    // An answer only makes sense for a connection that made an offer, so unlike an offer it never
    // creates a peer.
    if (disposed_ || !isAdmitted(fromId) || !hasPeer(fromId)) {
        log(QStringLiteral("group answer from ") + fromId + QStringLiteral(" dropped"));
        co_return;
    }
    QPointer<GroupCallSession> self(this);
    try {
        co_await applyRemote(fromId, description);
    } catch (const std::exception& e) {
        if (self)
            log(QStringLiteral("answer of ") + fromId + QStringLiteral(" not applied: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> GroupCallSession::handleInboundIce(QString fromId, peer::IceCandidate candidate)
{
    GroupPeer* p = disposed_ || !isAdmitted(fromId) ? nullptr : find(fromId);
    if (!p) {
        log(QStringLiteral("group candidate from ") + fromId + QStringLiteral(" dropped"));
        co_return;
    }
    // Candidates can overtake the description they belong to, and a connection cannot take them
    // without it. They wait for applyRemote(); beyond kMaxEarlyCandidates they are discarded
    // without a log line.
    if (!p->remoteApplied_) {
        if (int(p->earlyCandidates_.size()) < GroupPeer::kMaxEarlyCandidates)
            p->earlyCandidates_.push_back(std::move(candidate));
        co_return;
    }
    peer::PeerConnection* pc = p->connection();
    try {
        co_await pc->addIceCandidate(candidate);
    } catch (...) {
    }
}

QCoro::Task<> GroupCallSession::dispose()
{
    if (disposed_)
        co_return;
    // Set before anything is closed, so that coroutines resuming later stop at their next check
    // and onChanged stays silent. A second call returns at once.
    disposed_ = true;
    heldOffers_.clear();
    // With the list emptied first, find() no longer returns any peer while the connections close.
    std::vector<std::unique_ptr<GroupPeer>> gone = std::exchange(peers_, {});
    for (auto& p : gone)
        p->close();
}

}  // namespace casoru
