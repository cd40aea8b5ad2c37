/*
 * Turns the state of the call engine into what the messages screen shows. handleCallUpdate is the
 * main path: it compares the phase with the last one, settles the minimised and incoming-page
 * flags, emits changed, then binds the streams and nudges a renderer the first time its video is
 * enabled. bind compares stream and signature with bound_, so repeated updates leave a running
 * video alone, and whatever must force a new binding removes that entry first. The push bridge
 * feeds in page requests and restores. Answering and inviting are coroutines that check a QPointer
 * after a suspension before they use the controller again.
 */
#include "app/features/messages/presentation/in_call_controller.h"

#include <QStringList>
#include <QVideoSink>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/observability/message_service.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_bridge.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru::messages {
namespace {

// A missing person, a missing key, a value that is not a string and a blank string all come back
// as an empty string, so callers need only test isEmpty before they try the next source.
QString inCallPersonText(const nlohmann::ordered_json* person, const char* key)
{
    if (!person || !person->is_object())
        return {};
    const auto it = person->find(key);
    if (it == person->end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// A stream whose video tracks are all disabled counts as having no video. handleCallUpdate uses
// this to hold back the first nudge until frames can be expected.
bool inCallHasEnabledVideo(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return false;
    for (const auto& track : stream->tracksOf(peer::MediaKind::video)) {
        if (track->enabled())
            return true;
    }
    return false;
}

// Sets the source, swallowing a refusal; true when it took.
bool inCallTrySet(CallStreamRenderer& renderer, std::shared_ptr<peer::MediaStream> stream)
{
    try {
        renderer.setSource(std::move(stream));
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> inCallAccept(CallSource& calls, bool video)
{
    co_await calls.acceptCall(video);
}

}  // namespace

void VideoSinkStreamRenderer::setSource(std::shared_ptr<peer::MediaStream> stream)
{
    // The QPointer becomes null once the video object is destroyed. Setting a stream then does
    // nothing, and source() and videoSize() answer as if nothing were shown.
    if (renderer_)
        renderer_->setStream(std::move(stream));
}

std::shared_ptr<peer::MediaStream> VideoSinkStreamRenderer::source() const
{
    return renderer_ ? renderer_->stream() : nullptr;
}

QSize VideoSinkStreamRenderer::videoSize() const
{
    if (!renderer_ || !renderer_->videoSink())
        return {};
    return renderer_->videoSink()->videoSize();
}

InCallController::InCallController(CallSource& calls, ConversationListModel& people, QObject* parent)
    : QObject(parent), calls_(calls), people_(people)
{
    localVideo_ = new CallVideoRenderer(this);
    remoteVideo_ = new CallVideoRenderer(this);
    // The wrappers only point at the video objects, which belong to this controller as their
    // QObject parent.
    local_ = std::make_unique<VideoSinkStreamRenderer>(*localVideo_);
    remote_ = std::make_unique<VideoSinkStreamRenderer>(*remoteVideo_);
    listenToPushBridge();
}

InCallController::InCallController(CallSource& calls, ConversationListModel& people,
                                   std::unique_ptr<CallStreamRenderer> local,
                                   std::unique_ptr<CallStreamRenderer> remote, QObject* parent)
    : QObject(parent), calls_(calls), people_(people), local_(std::move(local)), remote_(std::move(remote))
{
    // localVideo_ and remoteVideo_ stay null here, since the given renderers need not be backed by
    // a video object.
    listenToPushBridge();
}

void InCallController::listenToPushBridge()
{
    // The signals are connected before the pending request is read, so the controller learns of a
    // request made earlier as well as of later ones.
    connect(&callPushSignals(), &CallPushSignals::minimizedChanged, this, &InCallController::handleMinimizedChanged);
    connect(&callPushSignals(), &CallPushSignals::incomingCallPageRequestedChanged, this,
            &InCallController::handleIncomingPageRequest);
    // The overlay may have asked before this screen was built.
    if (CallPushBridge::incomingCallPageRequested())
        handleIncomingPageRequest(true);
}

// The group renderers' video objects are children of this controller.
InCallController::~InCallController() = default;

InCallController::Json InCallController::inviteRoomInfo(const SelfIdentity& self)
{
    // The outer trim removes the joining space when one part is blank: "" and "Lee" give " Lee",
    // then "Lee". Two blank parts leave nothing, and the default name is used.
    const QString name = (self.firstName.trimmed() + QLatin1Char(' ') + self.lastName.trimmed()).trimmed();
    Json info{{"inviterName", (name.isEmpty() ? QStringLiteral("CaSORU Caller") : name).toStdString()}};
    if (!self.pictureUrl.trimmed().isEmpty())
        info["inviterAvatar"] = self.pictureUrl.trimmed().toStdString();
    return info;
}

QVariantList InCallController::addPeopleCandidates() const
{
    // Group members, people already invited and the peer of a one-to-one call are gathered into
    // one set, so none of them is offered a second time.
    QSet<QString> excluded;
    for (const QString& id : calls_.groupParticipantIds())
        excluded.insert(id);
    for (const QString& id : calls_.groupPendingInviteeIds())
        excluded.insert(id);
    if (const std::optional<QString> peer = calls_.activePeerId())
        excluded.insert(*peer);
    QVariantList out;
    for (const Json& person : people_.connections()) {
        const QString id = inCallPersonText(&person, "userId");
        if (id.isEmpty() || excluded.contains(id))
            continue;
        out << QVariantMap{{QStringLiteral("userId"), id}, {QStringLiteral("name"), participantName(id)}};
    }
    return out;
}

void InCallController::refreshPeopleNames()
{
    spawnGuarded(ignoreFailure(CallerIdentityResolver::instance().refresh()), QStringLiteral("messages.callerNames"));
}

void InCallController::addPeople(const QStringList& userIds)
{
    spawnGuarded(runAddPeople(userIds), QStringLiteral("messages.addPeople"));
}

// The ids are taken by value because the coroutine can outlive the list that addPeople was given
// by reference.
QCoro::Task<> InCallController::runAddPeople(QStringList userIds)
{
    QPointer<InCallController> self(this);
    // Empty and repeated ids go first, so that first() below is a real id and nobody is invited
    // twice by one choice.
    userIds.removeAll(QString());
    userIds.removeDuplicates();
    if (userIds.isEmpty())
        co_return;
    // This reference lives in the coroutine's frame, so the invitation loops reach the engine
    // without going through a controller that may be gone after a suspension. The engine itself
    // has to outlive the coroutine.
    CallSource& calls = calls_;
    // Without an identity hook an empty identity is used, and inviteRoomInfo then supplies its
    // default name.
    const Json info = inviteRoomInfo(self_ ? self_() : SelfIdentity{});
    if (!calls.inGroupCall() && calls.callUnderWay()) {
        const std::optional<QString> room = co_await calls.upgradeToGroup(userIds.first(), info);
        // The engine said why it could not; nobody else is invited then.
        if (!room || !self)
            co_return;
        // The first person was already brought in by the upgrade, so the loop starts at 1: for [a,
        // b, c], a goes to upgradeToGroup, and b and c are invited in turn.
        for (qsizetype i = 1; i < userIds.size(); ++i)
            co_await calls.inviteToGroup(userIds[i]);
    } else if (!calls.inGroupCall()) {
        co_await calls.startGroupCall(userIds, info, calls.videoCall());
    } else {
        // The other two branches hand the identity over with their call; here it has to be set
        // before the first invitation goes out.
        calls.setInviterIdentity(info);
        for (const QString& id : std::as_const(userIds))
            co_await calls.inviteToGroup(id);
    }
    if (self)
        emit self->changed();
}

// Stream "s1" with video tracks v1 and v2 and one audio track gives "s1|v=2|vid=v1,v2|a=1". Video
// tracks count by id, so replacing one changes the signature; audio tracks count only by number.
QString InCallController::streamSignature(const peer::MediaStream& stream)
{
    const auto videos = stream.tracksOf(peer::MediaKind::video);
    QStringList ids;
    for (const auto& track : videos)
        ids << track->id();
    return stream.id() + QStringLiteral("|v=") + QString::number(videos.size()) + QStringLiteral("|vid=") +
        ids.join(QLatin1Char(',')) + QStringLiteral("|a=") +
        QString::number(stream.tracksOf(peer::MediaKind::audio).size());
}

std::shared_ptr<peer::MediaStream> InCallController::streamOf(Side side)
{
    std::shared_ptr<peer::MediaStream> stream = side == Side::local ? calls_.localStream() : calls_.remoteStream();
    if (stream)
        return stream;
    const std::optional<QString> named = side == Side::local ? calls_.localStreamId() : calls_.remoteStreamId();
    if (named && !missingStreamsLogged_.contains(*named)) {
        // Engine updates are frequent and each one may ask for this stream again, so the id is
        // remembered to keep the log to one line.
        missingStreamsLogged_.insert(*named);
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ the call names stream ") + *named +
                   QStringLiteral(", which the engine no longer holds"));
    }
    return nullptr;
}

void InCallController::bind(CallStreamRenderer& renderer, const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream) {
        // A renderer that shows nothing is left alone, so repeated updates without a stream do not
        // touch its surface.
        if (renderer.source())
            inCallTrySet(renderer, nullptr);
        bound_.remove(&renderer);
        return;
    }
    const QString signature = streamSignature(*stream);
    const bool isSource = renderer.source() == stream;
    const auto known = bound_.constFind(&renderer);
    // Both tests are needed: the same stream object may have gained or swapped tracks, and a nudge
    // or detach removes the entry to force a new assignment even where nothing else changed.
    if (isSource && known != bound_.cend() && *known == signature)
        return;
    // Tracks added or replaced on the same stream: the surface starts over.
    bool ok = true;
    if (isSource)
        ok = inCallTrySet(renderer, nullptr);
    ok = ok && inCallTrySet(renderer, stream);
    // The signature is stored only once the assignment took. After a refusal there is no entry, so
    // the test above cannot match and the next bind tries again.
    if (ok)
        bound_.insert(&renderer, signature);
    else
        bound_.remove(&renderer);
}

void InCallController::detach(CallStreamRenderer& renderer)
{
    if (renderer.source())
        inCallTrySet(renderer, nullptr);
    bound_.remove(&renderer);
}

void InCallController::detachBoth()
{
    detach(*local_);
    detach(*remote_);
    // This also drops the entries of the group renderers. Their sources stay set, but the next
    // syncGroupRenderers finds no signature and starts each of those surfaces over.
    bound_.clear();
}

void InCallController::handleCallUpdate()
{
    const CallPhase phase = calls_.phase();
    // Only the step from another phase to idle counts as an end, so further updates while idle do
    // not run the hook again. Clearing the nudge flags lets the next call have its own first
    // nudge.
    if (phase == CallPhase::idle && lastPhase_ != CallPhase::idle) {
        if (onCallEnded_)
            onCallEnded_();
        minimized_ = false;
        remoteNudged_ = false;
        localNudged_ = false;
        detachBoth();
    }
    const auto connected = [](CallPhase p) { return p == CallPhase::connecting || p == CallPhase::inCall; };
    // A call minimised while it rang out comes back full screen once it connects.
    if (connected(phase) && !connected(lastPhase_) && minimized_)
        minimized_ = false;
    // Stored only after both comparisons above, which need the phase of the previous update.
    lastPhase_ = phase;
    const bool offerPending = calls_.pendingOfferCallerId().has_value();
    const bool invitePending = calls_.groupInviteInviterId().has_value();
    // A group invite asks for the page by itself, while a one-to-one offer waits for
    // handleIncomingPageRequest. The flag falls once neither is pending, so an old request cannot
    // open the page for a later offer.
    if (invitePending && !incomingPageRequested_)
        incomingPageRequested_ = true;
    else if (incomingPageRequested_ && !offerPending && !invitePending)
        incomingPageRequested_ = false;
    emit changed();
    // While minimised the renderers stay detached; binding them here would undo what minimize()
    // released.
    if (minimized_)
        return;
    bind(*local_, streamOf(Side::local));
    bind(*remote_, streamOf(Side::remote));
    if (calls_.inGroupCall())
        syncGroupRenderers();
    else
        disposeGroupRenderers();
    // A paused remote video or a disabled track only postpones the nudge: the flag stays false and
    // a later update tries again.
    if (!remoteNudged_ && !calls_.inGroupCall() && !calls_.remoteVideoPaused() &&
        inCallHasEnabledVideo(calls_.remoteStream())) {
        // Set before the nudge, because nudge emits changed() and a listener that led back here
        // would otherwise start a second one.
        remoteNudged_ = true;
        nudge(Side::remote);
    }
    if (!localNudged_ && !calls_.cameraOff() && inCallHasEnabledVideo(calls_.localStream())) {
        localNudged_ = true;
        nudge(Side::local);
    }
}

bool InCallController::nudgeApplies(Side side) const
{
    // Checked at the nudge and again at each of its timers, since the call may have been
    // minimised, ended or turned into a group call in between.
    if (minimized_)
        return false;
    if (side == Side::remote)
        return !calls_.inGroupCall() && calls_.remoteStream() != nullptr;
    return calls_.localStream() != nullptr;
}

void InCallController::nudge(Side side)
{
    if (!nudgeApplies(side))
        return;
    CallStreamRenderer& renderer = side == Side::local ? *local_ : *remote_;
    // Bound while its surface was not ready, a renderer can stay black:
    // detach and attach again now, and later until frames arrive.
    inCallTrySet(renderer, nullptr);
    // Without removing the entry, a refused detach would leave the same stream and signature in
    // place, and bind would return without doing anything.
    bound_.remove(&renderer);
    bind(renderer, side == Side::local ? calls_.localStream() : calls_.remoteStream());
    emit changed();
    // The timers all start now, so the delays are not added up: the looks come 180, 450, 800 and
    // 1200 ms after the nudge.
    for (const qint64 delay : kNudgeDelaysMs)
        Clock::singleShot(delay, this, [this, side] { nudgeTimerFired(side); });
}

void InCallController::nudgeTimerFired(Side side)
{
    if (!nudgeApplies(side))
        return;
    // With the camera off, missing frames are expected and are no reason to bind again.
    if (side == Side::local && calls_.cameraOff())
        return;
    CallStreamRenderer& renderer = side == Side::local ? *local_ : *remote_;
    const QSize size = renderer.videoSize();
    // Frames have arrived, so the binding is left alone. If the first one comes after 300 ms, the
    // look at 180 ms binds again and the later ones stop here.
    if (size.width() >= 1 && size.height() >= 1)
        return;
    inCallTrySet(renderer, nullptr);
    bound_.remove(&renderer);
    bind(renderer, side == Side::local ? calls_.localStream() : calls_.remoteStream());
    emit changed();
}

void InCallController::minimize()
{
    // Set before the streams are released and changed() goes out, so an engine update arriving in
    // between returns early instead of binding them again.
    minimized_ = true;
    detachBoth();
    emit changed();
    CallPushBridge::minimizeCall();
}

void InCallController::handleMinimizedChanged(bool minimizedNow)
{
    // Becoming minimised needs nothing here, as minimize() has already released the streams.
    // Without a call there is nothing to restore.
    if (minimizedNow || !calls_.holdsCall())
        return;
    if (minimized_) {
        minimized_ = false;
        emit changed();
    }
    // Runs even when minimized_ was already false, for instance after handleCallUpdate brought a
    // connecting call back to full screen.
    forceRebind();
}

void InCallController::forceRebind()
{
    // Dropping the signatures makes the delayed binds assign the streams afresh. If an engine
    // update binds them during the wait, the signatures match again and the delayed binds do
    // nothing.
    detachBoth();
    emit changed();
    Clock::singleShot(kRebindAfterRestoreMs, this, [this] {
        bind(*local_, streamOf(Side::local));
        bind(*remote_, streamOf(Side::remote));
        if (calls_.inGroupCall())
            syncGroupRenderers();
        emit changed();
    });
}

// Members who left are removed first, then newcomers get a renderer and every member is bound.
void InCallController::syncGroupRenderers()
{
    const QStringList ids = calls_.groupParticipantIds();
    bool roster = false;
    for (auto it = groupRenderers_.begin(); it != groupRenderers_.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        // bound_ is keyed by the renderer's address, so the entry has to go before erase destroys
        // the renderer.
        bound_.remove(it->second.renderer.get());
        it->second.renderer->setSource(nullptr);
        // Destruction waits for the event loop, so code now running with this object can finish;
        // groupVideos stops listing it at once.
        it->second.video->deleteLater();
        it = groupRenderers_.erase(it);
        roster = true;
    }
    for (const QString& id : ids) {
        auto it = groupRenderers_.find(id);
        if (it == groupRenderers_.end()) {
            auto* video = new CallVideoRenderer(this);
            it = groupRenderers_.emplace(id, GroupRenderer{video, std::make_unique<VideoSinkStreamRenderer>(*video)})
                     .first;
            roster = true;
        }
        // Members already known are bound too, which picks up a replaced stream. An unchanged one
        // costs only the signature comparison.
        bind(*it->second.renderer, calls_.groupRemoteStreamFor(id));
    }
    // handleCallUpdate emitted changed() before these renderers existed, so a new roster needs its
    // own signal for groupVideos to be read again.
    if (roster)
        emit changed();
}

void InCallController::disposeGroupRenderers()
{
    // Every update outside a group call comes through here; returning early avoids a needless
    // changed().
    if (groupRenderers_.empty())
        return;
    for (auto& [id, member] : groupRenderers_) {
        bound_.remove(member.renderer.get());
        member.renderer->setSource(nullptr);
        member.video->deleteLater();
    }
    groupRenderers_.clear();
    emit changed();
}

QVariantMap InCallController::groupVideos() const
{
    QVariantMap out;
    for (const auto& [id, member] : groupRenderers_)
        out.insert(id, QVariant::fromValue(member.video));
    return out;
}

CallVideoRenderer* InCallController::groupVideo(const QString& userId) const
{
    const auto it = groupRenderers_.find(userId);
    return it == groupRenderers_.end() ? nullptr : it->second.video;
}

void InCallController::autoDetachPip()
{
    if (minimized_ && calls_.holdsCall())
        emit changed();
}

void InCallController::handleIncomingPageRequest(bool requested)
{
    // A withdrawn request leaves the flag alone; handleCallUpdate lowers it when nothing is
    // pending any more.
    if (!requested)
        return;
    // Taken: the next request of the overlay is a new one.
    CallPushBridge::clearIncomingCallPageRequest();
    const bool pending = calls_.pendingOfferCallerId().has_value() || calls_.groupInviteInviterId().has_value();
    // A request with neither a pending offer or invite nor a call under way is dropped, although
    // the bridge has already been cleared of it.
    if (pending || calls_.callUnderWay()) {
        incomingPageRequested_ = true;
        emit changed();
    }
}

bool InCallController::shouldShowInAppIncoming() const
{
    const bool offer = calls_.pendingOfferCallerId().has_value();
    const bool invite = calls_.groupInviteInviterId().has_value();
    return (offer || invite) && !calls_.callUnderWay() && incomingPageRequested_;
}

bool InCallController::incomingIsGroup() const
{
    // A one-to-one offer goes before a group invite: with both waiting this is false, and the
    // title, answer and decline all act on the offer.
    return !calls_.pendingOfferCallerId() && calls_.groupInviteInviterId();
}

bool InCallController::incomingIsVideo() const
{
    return incomingIsGroup() ? calls_.groupInviteIsVideo() : calls_.incomingOfferHasVideo();
}

QString InCallController::incomingCallerId() const
{
    if (const std::optional<QString> caller = calls_.pendingOfferCallerId())
        return *caller;
    return calls_.groupInviteInviterId().value_or(QString());
}

std::optional<QString> InCallController::personLabel(const QString& userId) const
{
    const nlohmann::ordered_json* person = userId.isEmpty() ? nullptr : people_.personOf(userId);
    if (!person)
        return std::nullopt;
    const QString full =
        (inCallPersonText(person, "firstName") + QLatin1Char(' ') + inCallPersonText(person, "lastName")).trimmed();
    const QString label = ConversationListModel::resolvePersonLabel(inCallPersonText(person, "email"), full);
    // The placeholder "Unknown" counts as no label, so callers can go on to their next source
    // instead of showing it.
    if (label.isEmpty() || label == QLatin1String("Unknown"))
        return std::nullopt;
    return label;
}

QString InCallController::incomingCallerName() const
{
    if (!calls_.pendingOfferCallerId() && !calls_.groupInviteInviterId())
        return {};
    const QString caller = incomingCallerId();
    if (const std::optional<QString> label = personLabel(caller))
        return *label;
    // Someone the user has a conversation with is named as its row names them.
    const QString listed = inCallPersonText(caller.isEmpty() ? nullptr : people_.conversationOf(caller), "displayName");
    if (!listed.isEmpty())
        return listed;
    // The engine's label belongs to the one-to-one offer, so a group invite skips it and ends at
    // "Unknown".
    if (calls_.pendingOfferCallerId()) {
        const QString engine = calls_.incomingCallerLabel().value_or(QString()).trimmed();
        if (!engine.isEmpty())
            return engine;
    }
    return QStringLiteral("Unknown");
}

QString InCallController::incomingCallerPicture() const
{
    return inCallPersonText(people_.personOf(incomingCallerId()), "pictureUrl");
}

QString InCallController::incomingTitle() const
{
    // incomingIsGroup is also false when nothing is waiting, so without this test an idle screen
    // would be titled as a one-to-one call.
    if (!calls_.pendingOfferCallerId() && !calls_.groupInviteInviterId())
        return {};
    const bool group = incomingIsGroup(), video = incomingIsVideo();
    if (group)
        return video ? QStringLiteral("Incoming group video call...") : QStringLiteral("Incoming group call...");
    return video ? QStringLiteral("Incoming video call...") : QStringLiteral("Incoming voice call...");
}

void InCallController::answer(bool video)
{
    spawnGuarded(answerCall(video), QStringLiteral("messages.answer"));
}

QCoro::Task<> InCallController::answerCall(bool video)
{
    QPointer<InCallController> self(this);
    // Read once before the first suspension, because accepting may change what is pending and the
    // failure message still has to name the right kind of call.
    const bool group = incomingIsGroup();
    if (!calls_.pendingOfferCallerId() && !group)
        co_return;
    QString failure;
    try {
        if (group)
            co_await calls_.acceptGroupCall(video);
        else
            co_await inCallAccept(calls_, video);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!failure.isEmpty()) {
        // Only locals and a static call are used here, so this is valid even if the controller was
        // destroyed during the wait.
        MessageService::show(
            (group ? QStringLiteral("Failed to join group call: ") : QStringLiteral("Failed to answer call: ")) +
            failure);
        co_return;
    }
    co_await Clock::sleep(kHistoryAfterAnswerMs);
    if (!self)
        co_return;
    // The refresh is spawned on its own, so answerCall finishes without waiting for it. The lambda
    // captures nothing, so its coroutine does not depend on the temporary closure.
    spawnGuarded(ignoreFailure([]() -> QCoro::Task<> { co_await CallHistoryStore::instance().refresh(); }()),
                 QStringLiteral("messages.answer.history"));
}

void InCallController::decline()
{
    if (incomingIsGroup()) {
        spawnGuarded(calls_.declineGroupCall(), QStringLiteral("messages.declineGroup"));
    } else if (calls_.pendingOfferCallerId()) {
        // With neither an invite nor an offer waiting, declining does nothing.
        spawnGuarded(calls_.declineCall(), QStringLiteral("messages.decline"));
    }
}

QString InCallController::participantName(const QString& userId) const
{
    if (const std::optional<QString> label = personLabel(userId))
        return *label;
    const ResolvedCaller cached = CallerIdentityResolver::instance().resolveCached(userId);
    // hasName is tested before the optional name is read; an unresolved caller falls through to
    // the guest name.
    if (cached.hasName())
        return cached.name->trimmed();
    // An id such as "a1b2c3" gives plain "Guest", while "a1b2c3d4" gives "Guest a1b2c3".
    if (userId.size() <= 6)
        return QStringLiteral("Guest");
    return QStringLiteral("Guest ") + userId.left(6);
}

std::optional<QString> InCallController::participantAvatar(const QString& userId) const
{
    // The picture from the connections wins; the cache is asked only when that one is missing or
    // blank.
    const QString own = inCallPersonText(people_.personOf(userId), "pictureUrl");
    if (!own.isEmpty())
        return own;
    const ResolvedCaller cached = CallerIdentityResolver::instance().resolveCached(userId);
    if (cached.hasAvatar())
        return cached.pictureUrl->trimmed();
    return std::nullopt;
}

}  // namespace casoru::messages
