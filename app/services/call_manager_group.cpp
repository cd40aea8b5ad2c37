// The group side of the call engine: starting a room, turning a one-to-one
// call into one (on either side), inviting with the 60 s pending window,
// answering and declining an invitation, the room's membership events, the
// routing of the members' signals into the mesh, and leaving.

#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace call_manager_group {

using Json = nlohmann::ordered_json;
using Send = QCoro::Task<> (CallSignalRService::*)(QString, Json);

// Tries the keys in order and takes the first scalar. A missing key, null, object or array is
// passed over, so {"sdpMLineIndex": null, "sdpMlineIndex": "1"} still yields "1". A payload that
// is not an object gives an empty string, which the callers treat as "not given".
QString groupText(const Json& payload, std::initializer_list<const char*> keys)
{
    if (!payload.is_object())
        return {};
    for (const char* key : keys) {
        const auto it = payload.find(key);
        if (it == payload.end() || it->is_null() || it->is_object() || it->is_array())
            continue;
        // The first scalar ends the search even if it cannot be read as text; the result is then
        // empty and later keys are not tried.
        return jsonread::asString(*it).value_or(QString());
    }
    return {};
}

// One send of the mesh over the hub; a hub that is gone fails the send.
QCoro::Task<> groupHubSend(QPointer<CallSignalRService> hub, Send send, QString to, Json payload)
{
    // Checked when the send runs, not when the session was built. The throw is how the mesh learns
    // that this message did not go out.
    if (!hub)
        throw std::runtime_error("the call hub is gone");
    co_await (hub.data()->*send)(std::move(to), std::move(payload));
}

// Binds one hub method to the send shape the session expects. One helper serves offers, answers
// and candidates, which differ only in the member function passed in.
GroupCallSession::Send groupSendVia(CallSignalRService* hub, Send send)
{
    // The closure lives as long as the session's operations, so it holds a guarded pointer that
    // turns null when the hub is deleted.
    QPointer<CallSignalRService> guarded(hub);
    // This lambda is not a coroutine itself. It hands everything by value to groupHubSend, whose
    // frame then owns the data and no longer needs the closure while the send waits.
    return [guarded, send](QString to, Json payload) {
        return groupHubSend(guarded, send, std::move(to), std::move(payload));
    };
}

const QString kGroupCall = QStringLiteral("Group call");

// The description a group offer or answer carries for the room joined, or
// none (logged) when it is for another room or incomplete.
std::optional<peer::SessionDescription> roomDescription(bool inSession, const std::optional<QString>& room,
                                                        const QString& from, const Json& payload, const char* what,
                                                        const std::function<void(const QString&)>& log)
{
    const QString roomId = groupText(payload, {"roomId"});
    const QString sdp = groupText(payload, {"sdp"});
    const QString type = groupText(payload, {"type"});
    // With no room joined, room is empty and compares unequal to any roomId, so the signal is
    // dropped. Callers rely on the inSession test too: a returned description means groupSession_
    // may be dereferenced.
    if (!inSession || roomId != room || sdp.isEmpty() || type.isEmpty()) {
        log(QStringLiteral("group ") + QLatin1String(what) + QStringLiteral(" from ") + from +
            QStringLiteral(" for room ") + roomId + QStringLiteral(" dropped"));
        return std::nullopt;
    }
    return peer::SessionDescription{sdp, type};
}

}  // namespace call_manager_group

// The first of the three keys that is present and not null decides; later ones are not consulted.
// {"isVideo": false, "callType": "video"} is therefore an audio call, while {"callType": "Video"}
// is a video call, since text is compared in lower case.
bool IncomingGroupCallInvite::isVideo() const
{
    if (!roomInfo.is_object())
        return false;
    for (const char* key : {"video", "isVideo", "callType"}) {
        const auto it = roomInfo.find(key);
        if (it == roomInfo.end() || it->is_null())
            continue;
        if (it->is_boolean())
            return it->get<bool>();
        // Reading a number as std::string would throw, so other types go through their JSON text.
        // A value of 1 becomes "1", matches neither word and counts as audio.
        const QString text =
            (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()))
                .toLower();
        return text == QLatin1String("true") || text == QLatin1String("video");
    }
    return false;
}

// --- read-outs ------------------------------------------------------------------

QStringList CallManager::groupParticipantIds() const
{
    return groupSession_ ? groupSession_->peerIds() : QStringList();
}

// Keeps the order of the invitations and drops blanks, repeats and people already in the room:
// invited [a, b, a, ""] with members [b] gives [a].
QStringList CallManager::computeGroupPendingInvitees(const QStringList& invited, const QStringList& members)
{
    QStringList out;
    for (const QString& id : invited)
        if (!id.isEmpty() && !members.contains(id) && !out.contains(id))
            out << id;
    return out;
}

QStringList CallManager::groupPendingInviteeIds() const
{
    if (!groupSession_)
        return {};
    // Worked out against the current members at each call, so someone who has just joined no
    // longer counts as pending even if onGroupChanged has not yet removed the id.
    return computeGroupPendingInvitees(groupInvitedIds_, groupSession_->peerIds());
}

int CallManager::participantCount() const
{
    // Without a session the count is 1 rather than 0; inviteToGroup builds its size check on this
    // number.
    return groupSession_ ? groupSession_->participantCount() : 1;
}

bool CallManager::groupPeerConnected(const QString& userId) const
{
    return groupSession_ && groupSession_->peerConnected(userId);
}

std::shared_ptr<peer::MediaStream> CallManager::groupRemoteStreamFor(const QString& userId) const
{
    return groupSession_ ? groupSession_->remoteStreamFor(userId) : nullptr;
}

// --- the session ------------------------------------------------------------------

CallManager::Json CallManager::freshRoomInfo(const QString& roomId, bool video, const Json& extra) const
{
    // The entries of extra are written last and win over the two base keys: video true with extra
    // {"video": false} ends up false. An extra that is not an object adds nothing.
    Json info = {{"roomId", roomId.toStdString()}, {"video", video}};
    if (extra.is_object())
        for (const auto& [key, value] : extra.items())
            info[key] = value;
    return info;
}

// Builds the session together with the operations through which it calls back into the manager.
// Most of them capture a plain this, so the session must not use them once the manager is gone.
// The three hub sends carry their own guard instead. The caller stores the result in
// groupSession_.
std::unique_ptr<GroupCallSession> CallManager::newGroupSession(const QString& roomId, const QString& selfId)
{
    using call_manager_group::groupSendVia;
    GroupCallSession::Operations ops;
    ops.createPeer = [this] { return createGroupPeerConnection(); };
    ops.ensureLocalMedia = [this] { return ensureGroupLocalMediaReady(); };
    ops.publishLocalMedia = [this](peer::PeerConnection& pc) { return publishLocalMediaToGroupPeer(pc); };
    ops.sendOffer = groupSendVia(hub_.get(), &CallSignalRService::sendOffer);
    ops.sendAnswer = groupSendVia(hub_.get(), &CallSignalRService::sendAnswer);
    ops.sendIce = groupSendVia(hub_.get(), &CallSignalRService::sendIceCandidate);
    ops.onChanged = [this] { onGroupChanged(); };
    ops.onRemoteAudio = [](std::vector<std::shared_ptr<peer::MediaStreamTrack>> tracks) {
        CallAudioRouter::reapplyOutputMute(tracks);
    };
    ops.log = [this](const QString& text) { callLog(QStringLiteral("group ") + text); };
    return std::make_unique<GroupCallSession>(roomId, selfId, std::move(ops));
}

std::unique_ptr<peer::PeerConnection> CallManager::createGroupPeerConnection()
{
    return peerFactory().createPeerConnection(configuration());
}

// Success is read from localStream_ at the end, not from the absence of an exception. An open
// stream is reused as it is; otherwise isVideo_ decides what is opened, and a failure is logged
// and reported as false.
QCoro::Task<bool> CallManager::ensureGroupLocalMediaReady()
{
    if (localStream_)
        co_return true;
    QPointer<CallManager> self(this);
    try {
        auto open = ensureLocalStream(isVideo_);
        co_await open;
    } catch (const std::exception& e) {
        if (self)
            callLog(QStringLiteral("group media unavailable: ") + QString::fromUtf8(e.what()));
    }
    // self is tested first because localStream_ is a member and the manager may have been
    // destroyed during the wait.
    co_return self&& localStream_ != nullptr;
}

// True means at least one track was added, not all of them: if audio goes in and video throws, the
// result is still true. A failing track does not keep the others from being tried.
bool CallManager::publishLocalMediaToGroupPeer(peer::PeerConnection& connection)
{
    if (!localStream_)
        return false;
    bool added = false;
    for (peer::MediaKind kind : {peer::MediaKind::audio, peer::MediaKind::video}) {
        for (const auto& track : localStream_->tracksOf(kind)) {
            try {
                // addTrack stands to the left of the || on purpose. With added first, the
                // expression would short-circuit after one success and the remaining tracks would
                // never be added.
                added = connection.addTrack(track, {localStream_->id()}) != nullptr || added;
            } catch (...) {
            }
        }
    }
    return added;
}

// The session's onChanged operation ends here, and this brings the manager's own state in line
// with the members before it tells the listeners. The session can already be detached by
// disposeGroup when a change arrives, hence the early return.
void CallManager::onGroupChanged()
{
    if (!groupSession_)
        return;
    // Someone in the group shares a screen; a sharer who leaves shares no more.
    remoteScreenSharing_ = groupSession_->anyPeerScreenSharing();
    // The first other member turns a starting or joining call into a running one. The phase test
    // makes this a one-time step, so later joins do not start the duration timer again.
    if (!groupSession_->isEmpty() && phase_ != CallPhase::inCall) {
        setPhase(CallPhase::inCall, call_manager_group::kGroupCall);
        startDurationTimer();
    }
    if (!groupInvitedIds_.isEmpty()) {
        // Whoever is now a member is no longer pending. removeAll returns 0 for members who were
        // not on the invited list, and those are skipped.
        for (const QString& member : groupSession_->peerIds()) {
            if (!groupInvitedIds_.removeAll(member))
                continue;
            // take() empties the slot at once while the deletion is deferred. Should the timer
            // still fire in between, its handler finds no matching entry and does nothing.
            if (ClockTimer* timer = groupInviteTimers_.take(member))
                timer->deleteLater();
        }
    }
    emit changed();
}

// Puts someone on the pending list for one invitation window. Inviting the same person again keeps
// a single entry but restarts the window: with 60 s, invitations at 0 s and 40 s expire at 100 s.
// Members are refused, since nothing would be pending for them.
void CallManager::markGroupInvited(const QString& userId)
{
    if (userId.isEmpty() || (groupSession_ && groupSession_->hasPeer(userId)))
        return;
    if (!groupInvitedIds_.contains(userId))
        groupInvitedIds_ << userId;
    if (ClockTimer* old = groupInviteTimers_.take(userId)) {
        old->stop();
        old->deleteLater();
    }
    // The manager is the Qt parent and so the final owner; groupInviteTimers_ only points at the
    // timer that currently counts for this person.
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, userId, timer] {
        // Compares the timer itself, not just the id. An older timer that was replaced by a new
        // invitation must not end the newer window.
        if (groupInviteTimers_.value(userId) != timer)
            return;
        groupInviteTimers_.remove(userId);
        timer->deleteLater();
        // Listeners are told only if the id was still on the list.
        if (groupInvitedIds_.removeAll(userId))
            emit changed();
    });
    groupInviteTimers_.insert(userId, timer);
    timer->start(kGroupInviteWindowMs);
}

void CallManager::clearAllGroupInvited()
{
    // as_const keeps the loop from detaching the implicitly shared container. The timers go
    // through deleteLater because this can run while one of them is still delivering its signal.
    // No changed() is emitted here; that is left to the callers.
    for (ClockTimer* timer : std::as_const(groupInviteTimers_)) {
        timer->stop();
        timer->deleteLater();
    }
    groupInviteTimers_.clear();
    groupInvitedIds_.clear();
}

void CallManager::resetRemoteControl()
{
    // A remote-control session belongs to the one-to-one call it started in;
    // none goes on into a group.
    callLog(QStringLiteral("group call: remote control reset"));
    // The callback is optional; when none was set, the log line is all that happens.
    if (remoteControlReset_)
        remoteControlReset_();
}

// Takes down the one-to-one connection with its senders, timers, counters and remote stream, but
// leaves localStream_ alone, because the group session publishes those same tracks to its members.
// Phase and activePeerId_ are also left to the caller.
QCoro::Task<> CallManager::disposePeerConnectionOnly()
{
    if (peerConnection_) {
        // The observer is detached before close(), so events raised by the closing are not
        // reported as a dropped call.
        peerConnection_->setObserver(nullptr);
        try {
            peerConnection_->close();
        } catch (...) {
        }
    }
    peerConnection_.reset();
    audioSender_.reset();
    videoSender_.reset();
    negotiationReady_ = false;
    // Each of these timers acts on the connection just released, so none may stay armed when the
    // call goes on as a group.
    stopOfferResend();
    connectionTimeoutTimer_->stop();
    disconnectGuardTimer_->stop();
    cancelIceRestartTimer();
    iceRestartAttempts_ = 0;
    renegotiationPending_ = false;
    iceRestartPending_ = false;
    remoteStream_.reset();
    clearQuality();
    remoteScreenSharing_ = false;
    co_return;
}

// Everything is moved out of the members before the first wait. From then on the manager counts as
// having no group: a second call finds no session and returns, and coroutines that compare
// groupSession_ with their own session stop at their next check.
QCoro::Task<> CallManager::disposeGroup()
{
    std::unique_ptr<GroupCallSession> session = std::move(groupSession_);
    const std::optional<QString> roomId = std::exchange(groupRoomId_, std::nullopt);
    groupRoomInfo_ = Json::object();
    clearAllGroupInvited();
    incomingGroupInvite_.reset();
    if (!session)
        co_return;
    QPointer<CallManager> self(this);
    // The connections close first: nothing more is sent to or taken from the members.
    co_await session->dispose();
    // Destroyed here rather than at the end, so the object does not live on through the hub
    // request below. Guarded pointers to it turn null at this point.
    session.reset();
    if (!self || !roomId)
        co_return;
    // The local state is already cleared, so a failing request is only logged and does not hold up
    // the end of the call.
    try {
        auto leave = hub_->leaveCallRoom(*roomId);
        co_await leave;
    } catch (const std::exception& e) {
        if (self)
            callLog(QStringLiteral("LeaveCallRoom failed: ") + QString::fromUtf8(e.what()));
    }
}

// --- starting, inviting, upgrading ----------------------------------------------

QCoro::Task<std::optional<QString>> CallManager::startGroupCall(QStringList invitees, Json roomInfo, bool video)
{
    // A waiting one-to-one offer also counts as busy. Nothing has been changed at this point, so
    // the refusal needs no clean-up.
    if (isActivePhase() || pendingOffer_) {
        MessageService::show(QStringLiteral("You're already on a call."));
        co_return std::nullopt;
    }
    // The id is made here, before the hub knows of the room, so the failure path below can tell
    // this attempt from another one.
    const QString roomId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QPointer<CallManager> self(this);
    emit backgroundEffectResetDue();
    bool started = false;
    QString failure;
    try {
        started = co_await startGroupSteps(roomId, std::move(invitees), std::move(roomInfo), video);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    if (!failure.isEmpty()) {
        callLog(QStringLiteral("startGroupCall failed: ") + failure);
        // Only this room's set-up is undone.
        if (groupRoomId_ == roomId)
            handleSetupFailure(QStringLiteral("Group call failed to start"));
        co_return std::nullopt;
    }
    co_return started ? std::optional<QString>(roomId) : std::nullopt;
}

// Runs the start in order: own id, room state, media, join, roster, invitations. It returns false
// without a message when the call was ended or replaced during a wait; real errors leave as
// exceptions, and startGroupCall handles both.
QCoro::Task<bool> CallManager::startGroupSteps(QString roomId, QStringList invitees, Json roomInfo, bool video)
{
    QPointer<CallManager> self(this);
    co_await initialize();
    if (!self)
        co_return false;
    isVideo_ = video;
    const QString selfId = co_await resolveSelfUserId();
    if (!self)
        co_return false;
    // Stored before the media is opened, so that a refused camera or microphone is recognised by
    // startGroupCall as a failure of this room and gets undone.
    groupRoomId_ = roomId;
    groupRoomInfo_ = freshRoomInfo(roomId, video, roomInfo);
    groupSession_ = newGroupSession(roomId, selfId);
    QPointer<GroupCallSession> session(groupSession_.get());
    co_await ensureLocalStream(video);
    // This test returns after the waits throughout the group code. self covers a destroyed
    // manager, session a destroyed session, and the comparison a call that was ended or replaced
    // meanwhile; going on would write into someone else's call.
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    prepareCallAudio(video);
    setPhase(CallPhase::calling, QStringLiteral("Starting group call…"));
    // beginJoin comes before the request and syncRoster after its answer, as in the other paths
    // that use the pair. Signals from members can arrive while the request is still waiting.
    session->beginJoin();
    const QStringList roster = co_await hub_->joinCallRoom(roomId);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    co_await session->syncRoster(roster);
    for (const QString& invitee : invitees) {
        // Checked before each invitation, because each one waits on the hub; hanging up halfway
        // stops the rest from being sent.
        if (!self || !session || groupSession_.get() != session)
            co_return false;
        // A hub error is caught inside inviteToGroup, so one failed invitation does not fail the
        // whole start.
        co_await inviteToGroup(invitee);
    }
    if (!self)
        co_return false;
    emit changed();
    co_return true;
}

QCoro::Task<> CallManager::inviteToGroup(QString userId, Json roomInfo)
{
    userId = userId.trimmed();
    // Without a room, with a blank id or with the own id there is nobody to invite, and the call
    // ends silently. An unknown own id compares as empty, which the test before it has already
    // dealt with.
    if (!groupRoomId_ || userId.isEmpty() || userId == selfUserId_.value_or(QString()))
        co_return;
    // Pending people take up places too: 3 participants and 2 pending make 5. Someone already
    // known needs no new place, so a repeated invitation passes even in a full group.
    const bool known = groupInvitedIds_.contains(userId) || (groupSession_ && groupSession_->hasPeer(userId));
    const int people = participantCount() + int(groupPendingInviteeIds().size());
    if (!known && people >= kMaxGroupPeople) {
        MessageService::show(QString::fromLatin1(kGroupLimitText));
        co_return;
    }
    // Merged into the room's own info, so these entries also go out with later invitations.
    if (roomInfo.is_object() && !roomInfo.empty())
        for (const auto& [key, value] : roomInfo.items())
            groupRoomInfo_[key] = value;
    // Marked before the hub is asked, so the person shows as pending right away. A failed send is
    // logged and leaves the mark to its timer.
    markGroupInvited(userId);
    emit changed();
    QPointer<CallManager> self(this);
    // Both are copied because disposeGroup may reset the members while the hub call is waiting.
    const QString room = *groupRoomId_;
    const Json info = groupRoomInfo_;
    try {
        auto invite = hub_->inviteToCallRoom(room, userId, info);
        co_await invite;
    } catch (const std::exception& e) {
        if (self)
            callLog(QStringLiteral("InviteToCallRoom failed: ") + QString::fromUtf8(e.what()));
    }
}

// The entries travel with the next invitations from inviteToGroup. The room must exist first:
// starting, upgrading or joining replaces groupRoomInfo_ and would discard anything set earlier.
void CallManager::setInviterIdentity(const Json& identity)
{
    if (!identity.is_object() || identity.empty())
        return;
    for (const auto& [key, value] : identity.items())
        groupRoomInfo_[key] = value;
}

QCoro::Task<std::optional<QString>> CallManager::upgradeToGroup(QString userId, Json roomInfo)
{
    // The call is already a group, so one more invitation is enough and no second room is made.
    if (groupSession_) {
        co_await inviteToGroup(userId, roomInfo);
        co_return groupRoomId_;
    }
    if (!activePeerId_ || !isActivePhase()) {
        MessageService::show(QStringLiteral("Start a call first, then add people"));
        co_return std::nullopt;
    }
    QPointer<CallManager> self(this);
    const QString roomId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A copy, because upgradeSteps resets activePeerId_ and still needs to know whom to connect to
    // afterwards.
    const QString formerPeer = *activePeerId_;
    bool done = false;
    QString failure;
    try {
        done = co_await upgradeSteps(roomId, formerPeer, userId.trimmed(), std::move(roomInfo));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    if (!failure.isEmpty()) {
        callLog(QStringLiteral("upgradeToGroup failed: ") + failure);
        MessageService::show(QStringLiteral("Could not add people to the call"));
        co_return std::nullopt;
    }
    co_return done ? std::optional<QString>(roomId) : std::nullopt;
}

// Moves a running one-to-one call into a new room. The room is joined and the invitations are sent
// while the old connection is still up; only then is it closed and the peer added to the mesh. A
// hub error before that point leaves the old connection standing.
QCoro::Task<bool> CallManager::upgradeSteps(QString roomId, QString formerPeer, QString userId, Json roomInfo)
{
    QPointer<CallManager> self(this);
    const QString selfId = co_await resolveSelfUserId();
    if (!self)
        co_return false;
    resetRemoteControl();
    groupRoomId_ = roomId;
    groupRoomInfo_ = freshRoomInfo(roomId, isVideo_, roomInfo);
    groupSession_ = newGroupSession(roomId, selfId);
    QPointer<GroupCallSession> session(groupSession_.get());
    // The one we are talking to is in the room from the start.
    session->admit(formerPeer);
    // One copy serves both invitations, so they carry the same info whatever happens to the member
    // during the waits.
    const Json info = groupRoomInfo_;
    const QStringList roster = co_await hub_->joinCallRoom(roomId);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    for (const QString& id : roster)
        session->admit(id);
    // The present peer is invited first. On its side the invitation comes from its active peer, so
    // handleIncomingGroupCall joins straight away instead of ringing.
    co_await hub_->inviteToCallRoom(roomId, formerPeer, info);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    if (!userId.isEmpty() && userId != selfId)
        co_await hub_->inviteToCallRoom(roomId, userId, info);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    // Here the pending window opens only after the hub has taken the invitation, unlike in
    // inviteToGroup.
    if (!userId.isEmpty() && userId != selfId)
        markGroupInvited(userId);
    activePeerId_.reset();
    co_await disposePeerConnectionOnly();
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    co_await session->addParticipant(formerPeer);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    setPhase(CallPhase::inCall, call_manager_group::kGroupCall);
    remoteVideoPaused_ = false;
    // Tells the members the current camera state. It is spawned rather than awaited, so the
    // upgrade does not wait for it.
    spawnGuarded(broadcastVideoPausedState(isCameraOff_), QStringLiteral("calls.group.mediaState"));
    emit changed();
    co_return true;
}

// The other side of upgradeSteps: the peer made a room and this installation follows without
// ringing. Local media stays open. Unlike there, the one-to-one connection is closed before the
// room is joined, since the inviter is about to connect through the mesh.
QCoro::Task<> CallManager::joinGroupFromEscalation(QString fromId, QString roomId, Json roomInfo)
{
    QPointer<CallManager> self(this);
    try {
        const QString selfId = co_await resolveSelfUserId();
        if (!self)
            co_return;
        // Another installation's race could have made a session meanwhile.
        if (groupSession_)
            co_return;
        resetRemoteControl();
        groupRoomId_ = roomId;
        groupRoomInfo_ = freshRoomInfo(roomId, isVideo_, roomInfo);
        groupSession_ = newGroupSession(roomId, selfId);
        QPointer<GroupCallSession> session(groupSession_.get());
        // The inviter is the one we are talking to: its offer may come
        // before the room's roster.
        session->admit(fromId);
        session->beginJoin();
        activePeerId_.reset();
        co_await disposePeerConnectionOnly();
        if (!self || !session || groupSession_.get() != session)
            co_return;
        const QStringList roster = co_await hub_->joinCallRoom(roomId);
        if (!self || !session || groupSession_.get() != session)
            co_return;
        co_await session->syncRoster(roster);
        if (!self || !session || groupSession_.get() != session)
            co_return;
        // Asked for explicitly after the roster, so the inviter is connected even if the roster
        // did not list it.
        co_await session->addParticipant(fromId);
        if (!self || !session || groupSession_.get() != session)
            co_return;
        setPhase(CallPhase::inCall, call_manager_group::kGroupCall);
        remoteVideoPaused_ = false;
        spawnGuarded(broadcastVideoPausedState(isCameraOff_), QStringLiteral("calls.group.mediaState"));
        emit changed();
    } catch (const std::exception& e) {
        if (self)
            callLog(QStringLiteral("escalation join failed: ") + QString::fromUtf8(e.what()));
    }
}

// --- answering an invitation -------------------------------------------------------

QCoro::Task<> CallManager::acceptGroupCall(bool video)
{
    if (!incomingGroupInvite_)
        co_return;
    // A copy, because acceptGroupSteps clears the member while the room id is still needed for the
    // failure check below.
    const IncomingGroupCallInvite invite = *incomingGroupInvite_;
    QPointer<CallManager> self(this);
    emit backgroundEffectResetDue();
    QString failure;
    try {
        co_await acceptGroupSteps(invite, video);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || failure.isEmpty())
        co_return;
    callLog(QStringLiteral("acceptGroupCall failed: ") + failure);
    // A failure in initialize() or while opening the media comes before any room is stored, and
    // the ringing state must still be undone; that is the second half of the test. If a different
    // room is stored by now, it is left alone.
    if (groupRoomId_ == invite.roomId || !groupRoomId_)
        handleSetupFailure(QStringLiteral("Failed to join group call"));
}

QCoro::Task<bool> CallManager::acceptGroupSteps(IncomingGroupCallInvite invite, bool video)
{
    QPointer<CallManager> self(this);
    co_await initialize();
    if (!self)
        co_return false;
    isVideo_ = video;
    const QString selfId = co_await resolveSelfUserId();
    if (!self)
        co_return false;
    // The media is opened before any room state is set, so an error here leaves no room behind
    // that would have to be left.
    co_await ensureLocalStream(video);
    if (!self)
        co_return false;
    groupRoomId_ = invite.roomId;
    groupRoomInfo_ = freshRoomInfo(invite.roomId, video, invite.roomInfo);
    groupSession_ = newGroupSession(invite.roomId, selfId);
    QPointer<GroupCallSession> session(groupSession_.get());
    prepareCallAudio(video);
    setPhase(CallPhase::connecting, QStringLiteral("Joining group call…"));
    // The invitation is used up here. Ending the alert and the pending timer with it keeps the
    // call from ringing on or timing out while the room is being joined.
    incomingGroupInvite_.reset();
    stopIncomingAlert();
    pendingOfferTimer_->stop();
    session->beginJoin();
    const QStringList roster = co_await hub_->joinCallRoom(invite.roomId);
    if (!self || !session || groupSession_.get() != session)
        co_return false;
    co_await session->syncRoster(roster);
    if (!self)
        co_return false;
    emit changed();
    co_return true;
}

QCoro::Task<> CallManager::declineGroupCall()
{
    // Taken out in one step, so a second decline finds nothing and sends nothing. The local side
    // goes idle first and the hub is told last, so a slow or failing hub does not keep the call
    // ringing.
    const std::optional<IncomingGroupCallInvite> invite = std::exchange(incomingGroupInvite_, std::nullopt);
    pendingOfferTimer_->stop();
    stopIncomingAlert();
    statusMessage_ = QStringLiteral("Group call declined");
    setPhase(CallPhase::idle);
    if (!invite || invite->roomId.isEmpty() || invite->inviterId.isEmpty())
        co_return;
    QPointer<CallManager> self(this);
    try {
        auto decline = hub_->declineGroupInvite(invite->roomId, invite->inviterId);
        co_await decline;
    } catch (const std::exception& e) {
        if (self)
            callLog(QStringLiteral("DeclineGroupInvite failed: ") + QString::fromUtf8(e.what()));
    }
}

// --- inbound --------------------------------------------------------------------------

void CallManager::handleIncomingGroupCall(const QString& from, const Json& payload)
{
    // An invitation ends in one of three ways: it moves the current one-to-one call into the room,
    // it is logged and ignored while busy, or it rings. The order of the tests matters, since the
    // first case would also count as busy.
    const QString roomId = call_manager_group::groupText(payload, {"roomId"});
    if (roomId.isEmpty()) {
        callLog(QStringLiteral("group invitation from ") + from + QStringLiteral(" without a room dropped"));
        return;
    }
    // Stays an empty object when no roomInfo is sent. The find below is sound because a non-empty
    // roomId already proved that payload is an object.
    Json info = Json::object();
    // A map, or JSON object text, as every call signal may carry.
    if (const auto it = payload.find("roomInfo"); it != payload.end())
        info = CallSignalRService::coercePayload(*it);
    // Only the person on the other end can turn this call into a group. While talking to u1, an
    // invitation from u1 is joined at once; one from u2 falls through to the busy test.
    if (!groupSession_ && isActivePhase() && !pendingOffer_ && activePeerId_ == from) {
        spawnGuarded(joinGroupFromEscalation(from, roomId, info), QStringLiteral("calls.group.escalation"));
        return;
    }
    if (roomId == groupRoomId_ || isActivePhase() || pendingOffer_) {
        callLog(QStringLiteral("group invitation from ") + from + QStringLiteral(" ignored while busy"));
        return;
    }
    // groupText falls back only for missing or non-scalar values, so a name of blanks needs this
    // separate step to reach callerName.
    QString name = call_manager_group::groupText(info, {"inviterName"});
    if (name.trimmed().isEmpty())
        name = call_manager_group::groupText(info, {"callerName"});
    // Stored before displayLabelFor is asked below. An empty name is ignored there, so a name
    // learned earlier survives.
    registerPeerLabel(from, name.trimmed());
    incomingGroupInvite_ = IncomingGroupCallInvite{from, roomId, info};
    // A first value from the invitation, for the ringing call; acceptGroupSteps replaces it with
    // what the user answers with.
    isVideo_ = incomingGroupInvite_->isVideo();
    setPhase(CallPhase::ringing, QStringLiteral("Incoming group call from ") + displayLabelFor(from));
    spawnGuarded(startIncomingAlert(), QStringLiteral("calls.alert"));
    emit changed();
}

void CallManager::handleParticipantJoined(const QString& roomId, const QString& userId)
{
    if (!groupSession_ || roomId != groupRoomId_)
        return;
    // The task can outlive both objects, so it holds guarded pointers and tests them when it runs
    // instead of capturing this.
    QPointer<CallManager> self(this);
    QPointer<GroupCallSession> session(groupSession_.get());
    spawnGuarded(
        [self, session, userId]() -> QCoro::Task<> {
            if (!session)
                co_return;
            co_await session->addParticipant(userId);
            if (self)
                emit self->changed();
        },
        QStringLiteral("calls.group.joined"));
}

// Removes the member and ends the call when nobody else is left. With two others in the room, the
// first to leave only causes changed(); the second ends the call.
void CallManager::handleParticipantLeft(const QString& roomId, const QString& userId)
{
    if (!groupSession_ || roomId != groupRoomId_)
        return;
    QPointer<CallManager> self(this);
    QPointer<GroupCallSession> session(groupSession_.get());
    spawnGuarded(
        [self, session, userId]() -> QCoro::Task<> {
            if (!session)
                co_return;
            co_await session->removeParticipant(userId);
            // Compared again after the wait, so that an old room running empty cannot end a call
            // that began meanwhile.
            if (!self || !session || self->groupSession_.get() != session)
                co_return;
            if (!session->isEmpty()) {
                emit self->changed();
                co_return;
            }
            self->statusMessage_ = QStringLiteral("Everyone left the call");
            co_await self->endCall(true, true);
        },
        QStringLiteral("calls.group.left"));
}

// A signal that names a room belongs to the mesh: ours when the room is
// ours, dropped otherwise, so no stranger's room opens a connection here.
bool CallManager::groupSignal(const Json& payload) const
{
    return !call_manager_group::groupText(payload, {"roomId"}).isEmpty();
}

void CallManager::routeGroupOffer(const QString& from, const Json& payload)
{
    auto description = call_manager_group::roomDescription(groupSession_ != nullptr, groupRoomId_, from, payload,
                                                           "offer", [this](const QString& line) { callLog(line); });
    // No description also covers the case without a session, so the dereference below is reached
    // only with one.
    if (!description)
        return;
    spawnGuarded(groupSession_->handleInboundOffer(from, std::move(*description)), QStringLiteral("calls.group.offer"));
}

void CallManager::routeGroupAnswer(const QString& from, const Json& payload)
{
    auto description = call_manager_group::roomDescription(groupSession_ != nullptr, groupRoomId_, from, payload,
                                                           "answer", [this](const QString& line) { callLog(line); });
    if (!description)
        return;
    spawnGuarded(groupSession_->handleInboundAnswer(from, std::move(*description)),
                 QStringLiteral("calls.group.answer"));
}

void CallManager::routeGroupIce(const QString& from, const Json& payload)
{
    const QString roomId = call_manager_group::groupText(payload, {"roomId"});
    const QString candidate = call_manager_group::groupText(payload, {"candidate"});
    // An empty candidate, which WebRTC uses to mark the end of the candidates, is dropped here too
    // and not passed to the mesh.
    if (!groupSession_ || roomId != groupRoomId_ || candidate.isEmpty()) {
        callLog(QStringLiteral("group candidate from ") + from + QStringLiteral(" for room ") + roomId +
                QStringLiteral(" dropped"));
        return;
    }
    peer::IceCandidate c;
    c.candidate = candidate;
    const QString mid = call_manager_group::groupText(payload, {"sdpMid"});
    // Left unset when absent, so that a missing value is not passed on as an empty one.
    if (!mid.isEmpty())
        c.sdpMid = mid;
    bool ok = false;
    // Both spellings of the key are accepted. ok separates a real "0", the first media section,
    // from a missing index: empty text also converts to 0, but with ok false, and the field then
    // stays unset.
    const int index = call_manager_group::groupText(payload, {"sdpMLineIndex", "sdpMlineIndex"}).toInt(&ok);
    if (ok)
        c.sdpMLineIndex = index;
    spawnGuarded(groupSession_->handleInboundIce(from, c), QStringLiteral("calls.group.ice"));
}

}  // namespace casoru
