/*
 * Replaces a call engine with plain public fields: the getters return them as they are, while the
 * coroutine methods record their arguments and then throw, refuse or move the fields on. A field
 * written by the test goes unnoticed until set() emits changed(); the one-to-one call methods and
 * declineGroupCall() call set() themselves when they succeed. No media flows and no phase advances
 * by itself, so the test has to move a call from calling or connecting to inCall.
 */
#pragma once
// A call source the test scripts: the messages screen reads the phase,
// streams, offers, invites, group and LAN state from it, and hears changed()
// whenever the test calls set().
//
//   FakeCallSource calls;
//   calls.phase_ = CallPhase::inCall;
//   calls.set();

#include <QHash>

#include <stdexcept>
#include <utility>

#include "app/features/messages/data/call_source.h"

namespace casoru::testing {

// The action methods record or count a call before they check any failure switch, so failed and
// refused attempts show up in the records too.
class FakeCallSource final : public messages::CallSource {
public:
    // The getters are independent of each other: nothing derives the streams or the peer from the
    // phase, so a test sets each field that its case needs.
    CallPhase phase() const override { return phase_; }
    std::optional<QString> localStreamId() const override { return localStream_; }
    std::optional<QString> remoteStreamId() const override { return remoteStream_; }
    std::shared_ptr<peer::MediaStream> localStream() const override { return localMedia_; }
    std::shared_ptr<peer::MediaStream> remoteStream() const override { return remoteMedia_; }
    bool cameraOff() const override { return cameraOff_; }
    bool videoCall() const override { return video_; }
    bool remoteVideoPaused() const override { return remoteVideoPaused_; }
    bool incomingOfferHasVideo() const override { return offerHasVideo_; }
    bool groupInviteIsVideo() const override { return inviteIsVideo_; }
    std::optional<QString> incomingCallerLabel() const override { return callerLabel_; }
    std::optional<QString> activePeerId() const override { return peer_; }
    std::optional<QString> pendingOfferCallerId() const override { return offerCaller_; }
    std::optional<QString> groupInviteInviterId() const override { return inviter_; }
    QStringList groupParticipantIds() const override { return group_; }
    bool hasLanChannel() const override { return lan_; }
    std::vector<messages::LanCallPeerInfo> lanPeers() const override { return lanPeers_; }

    // Takes the attempt (phase calling) unless refuseCalls_; throws
    // failCalls_ when set.
    QCoro::Task<bool> startCall(QString peerId, bool video) override
    {
        startedCalls_.push_back({peerId, video});
        // Failure is tested before refusal, so with both set the call throws. The exception
        // reaches the caller when it awaits the task.
        if (failCalls_)
            throw std::runtime_error(failCalls_->toStdString());
        if (refuseCalls_)
            co_return false;
        // The fields change before set(), because listeners read them through the getters while
        // changed() is being emitted. The video argument is only recorded; videoCall() still
        // returns video_.
        phase_ = CallPhase::calling;
        peer_ = peerId;
        set();
        co_return true;
    }

    // Back to idle, unless failEnd_ says to throw.
    QCoro::Task<> endCall() override
    {
        ++endedCalls_;
        if (failEnd_)
            throw std::runtime_error(failEnd_->toStdString());
        // Only the phase is reset: activePeerId(), the streams and the group state keep their
        // values.
        phase_ = CallPhase::idle;
        set();
        co_return;
    }

    // Answers the offer (phase connecting) unless failAccept_ says to throw.
    QCoro::Task<> acceptCall(bool video) override
    {
        acceptedCalls_.push_back(video);
        if (failAccept_)
            throw std::runtime_error(failAccept_->toStdString());
        // Copied before the reset below, which would lose the caller. Without a pending offer this
        // clears the peer.
        peer_ = offerCaller_;
        offerCaller_.reset();
        phase_ = CallPhase::connecting;
        set();
        co_return;
    }
    QCoro::Task<> declineCall() override
    {
        // Has no failure switch. The peer is left alone, since an offer's caller becomes the peer
        // only in acceptCall().
        ++declinedCalls_;
        offerCaller_.reset();
        phase_ = CallPhase::idle;
        set();
        co_return;
    }

    QStringList groupPendingInviteeIds() const override { return pendingInvitees_; }
    std::shared_ptr<peer::MediaStream> groupRemoteStreamFor(const QString& userId) const override
    {
        // A user without an entry gives a null pointer.
        return groupStreams_.value(userId);
    }
    // Either source is enough: a test may just fill group_, while starting or upgrading a call
    // sets inGroup_ without adding participants.
    bool inGroupCall() const override { return inGroup_ || !group_.isEmpty(); }
    // Records the join; throws failGroupAccept_ when set.
    QCoro::Task<> acceptGroupCall(bool video) override
    {
        // A join changes no state and emits nothing: the inviter stays set and inGroupCall() stays
        // as it was until the test acts.
        acceptedGroups_.push_back(video);
        if (failGroupAccept_)
            throw std::runtime_error(failGroupAccept_->toStdString());
        co_return;
    }
    QCoro::Task<> declineGroupCall() override
    {
        ++declinedGroups_;
        inviter_.reset();
        set();
        co_return;
    }
    // Answers groupRoom_ (none: the engine could not).
    QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, Json roomInfo) override
    {
        upgrades_.emplace_back(userId, roomInfo);
        // With groupRoom_ unset the call answers nothing and the group state stays put, which
        // differs from a throw. No changed() is emitted in either case.
        if (groupRoom_)
            inGroup_ = true;
        co_return groupRoom_;
    }
    QCoro::Task<> inviteToGroup(QString userId) override
    {
        // Only recorded; the test itself adds to pendingInvitees_ what groupPendingInviteeIds()
        // should return.
        groupInvites_ << userId;
        co_return;
    }
    QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, Json roomInfo, bool video) override
    {
        groupStarts_.push_back({userIds, roomInfo, video});
        if (groupRoom_)
            inGroup_ = true;
        co_return groupRoom_;
    }
    // Keeps each identity in the order given, so repeated calls can be counted.
    void setInviterIdentity(const Json& identity) override { inviterIdentities_.push_back(identity); }

    // Announces the scripted state.
    void set() { emit changed(); }

    CallPhase phase_ = CallPhase::idle;
    std::optional<QString> localStream_;
    std::optional<QString> remoteStream_;
    std::shared_ptr<peer::MediaStream> localMedia_;
    std::shared_ptr<peer::MediaStream> remoteMedia_;
    bool cameraOff_ = false;
    bool video_ = false;
    bool remoteVideoPaused_ = false;
    bool offerHasVideo_ = false;
    bool inviteIsVideo_ = false;
    std::optional<QString> callerLabel_;
    std::vector<bool> acceptedCalls_;
    // Like the other fail fields, the text becomes the exception's what(), and each call throws
    // until the field is reset.
    std::optional<QString> failAccept_;
    int declinedCalls_ = 0;
    std::optional<QString> peer_;
    std::optional<QString> offerCaller_;
    std::optional<QString> inviter_;
    QStringList group_;
    bool lan_ = false;
    std::vector<messages::LanCallPeerInfo> lanPeers_;
    // Peer id and video flag of each startCall().
    std::vector<std::pair<QString, bool>> startedCalls_;
    bool refuseCalls_ = false;
    std::optional<QString> failCalls_;
    int endedCalls_ = 0;
    std::optional<QString> failEnd_;
    // Group calls.
    bool inGroup_ = false;
    QStringList pendingInvitees_;
    QHash<QString, std::shared_ptr<peer::MediaStream>> groupStreams_;
    // Has a value from the start, so group starts and upgrades succeed unless a test resets it.
    std::optional<QString> groupRoom_ = QStringLiteral("room1");
    std::vector<bool> acceptedGroups_;
    std::optional<QString> failGroupAccept_;
    int declinedGroups_ = 0;
    std::vector<std::pair<QString, Json>> upgrades_;
    QStringList groupInvites_;
    // The arguments of one startGroupCall(), kept together so that a test can compare them call by
    // call.
    struct GroupStart {
        QStringList userIds;
        Json roomInfo;
        bool video = false;
    };
    std::vector<GroupStart> groupStarts_;
    std::vector<Json> inviterIdentities_;
};

}  // namespace casoru::testing
