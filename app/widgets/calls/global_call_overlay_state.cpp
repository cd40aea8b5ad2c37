/*
 * Keeps the call engine and the message hub started for whoever is signed in, and feeds the card
 * for incoming calls. The constructor, two timers and the app-ready signal lead to
 * ensureInitialized, where initialising_ lets one start run at a time; checkSession decides
 * whether a changed session needs a new start. Engine changes pass through handleChange, which
 * sets the card's flags and looks up the caller, while hub messages are counted and may become
 * notices. Accepting a call opens the call console once the engine has taken the call. Coroutines
 * that use the overlay after a wait check a QPointer first, as it may be gone by then.
 */
#include "app/widgets/calls/global_call_overlay_state.h"

#include "app/shared/services/app_link_service.h"

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_lifecycle.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/incoming_call_notification_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/utils/json_text.h"

namespace casoru {
namespace {

// Held in the service registry, apart from the overlay object. While the probe is empty, no
// conversation counts as open.
struct OverlayThreadView {
    GlobalCallOverlayState::ThreadViewProbe probe;
};

void overlayLog(const QString& line)
{
    debugPrint(QStringLiteral("[GlobalCallOverlay] ") + line);
}

// The text of the first entry of keys that is present and not null.
std::optional<QString> overlayFirstText(const nlohmann::ordered_json& map, std::initializer_list<const char*> keys)
{
    if (!map.is_object())
        return std::nullopt;
    for (const char* k : keys) {
        auto it = map.find(k);
        // The first key that is present and not null decides, even if its text is empty: {"from":
        // "", "senderId": "7"} never gets as far as "senderId".
        if (it != map.end() && !it->is_null())
            return jsontext::textOf(*it);
    }
    return std::nullopt;
}

bool overlayHasToken(const SessionRecord& session)
{
    // A missing token and an empty one both mean that nobody is signed in.
    return session.token && !session.token->isEmpty();
}

}  // namespace

GlobalCallOverlayState::GlobalCallOverlayState(QObject* parent)
    : QObject(parent),
      engine_(&CallManager::instance()),
      hub_(&DMSSignalRService::instance()),
      sessionWait_(new ClockTimer(this)),
      errorRetry_(new ClockTimer(this))
{
    sessionWait_->setInterval(kSessionWaitMs);
    errorRetry_->setInterval(kErrorRetryMs);
    connect(sessionWait_, &ClockTimer::timeout, this, &GlobalCallOverlayState::onSessionTick);
    connect(errorRetry_, &ClockTimer::timeout, this, [this] {
        if (!initialising_)
            spawnGuarded(ensureInitialized(), QStringLiteral("overlay.start"));
    });
    connect(engine_.data(), &CallManager::changed, this, &GlobalCallOverlayState::handleChange);
    // An offer may already be waiting when the overlay is built, and the signal tells of later
    // changes alone.
    handleChange();
    // Looks for a session every 5 s for the overlay's whole life: the first
    // one starts the engine and the hub, and so does every later one.
    sessionWait_->start();
    // A start tried before the app is ready gives up in ensureInitialized. This signal tries again
    // at once instead of waiting for the next session tick.
    connect(&AppLinkService::instance(), &AppLinkService::appReady, this, [this] {
        if (!initialising_)
            spawnGuarded(ensureInitialized(), QStringLiteral("overlay.start"));
    });
    spawnGuarded(ensureInitialized(), QStringLiteral("overlay.start"));
}

GlobalCallOverlayState::~GlobalCallOverlayState()
{
    // A destructor cannot wait, so the disconnect is spawned and runs on without the overlay.
    if (hub_)
        spawnGuarded(hub_->disconnect(), QStringLiteral("overlay.hub.close"));
}

void GlobalCallOverlayState::setWindow(QWindow* window)
{
    if (window == window_)
        return;
    window_ = window;
    // Without a window there is no observer, and handleIncomingMessage then skips its foreground
    // test.
    lifecycle_ = window ? std::make_unique<AppLifecycleObserver>(window) : nullptr;
    emit windowChanged();
}

void GlobalCallOverlayState::setThreadViewProbe(ThreadViewProbe probe)
{
    ServiceRegistry::current().state<OverlayThreadView>().probe = std::move(probe);
}

bool GlobalCallOverlayState::sessionWaitActive() const
{
    return sessionWait_->isActive();
}

bool GlobalCallOverlayState::errorRetryActive() const
{
    return errorRetry_->isActive();
}

void GlobalCallOverlayState::onSessionTick()
{
    if (!initialising_)
        spawnGuarded(checkSession(), QStringLiteral("overlay.session"));
}

QCoro::Task<> GlobalCallOverlayState::checkSession()
{
    QPointer<GlobalCallOverlayState> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    // Another trigger may have begun a start while the session was being read; that start reads
    // the session for itself.
    if (!self || self->initialising_)
        co_return;
    if (!overlayHasToken(session)) {
        // Acts on the first tick without a token and not on the following ones, so the hub's state
        // is noted once per sign-out. started_ stays true; sessionGone_ is what calls for a new
        // start later.
        if (self->started_ && !self->sessionGone_) {
            self->sessionGone_ = true;
            // Nobody let the signed-out account's call hub go: the next
            // session must not find it still connected.
            self->releaseBeforeStart_ =
                self->engine_ && (self->engine_->hubConnected() || self->engine_->hubConnecting());
        }
        co_return;
    }
    if (!self->started_) {
        // A failed start has its own 6 s retry.
        if (!self->errorRetry_->isActive())
            co_await self->ensureInitialized();
        co_return;
    }
    // Two cases need a new start: a token for another user, and a token after a sign-out, even
    // when the same user comes back.
    if (self->sessionGone_ || session.userId != self->startedFor_)
        co_await self->ensureInitialized();
}

// Reads the session, lets go of an old connection if one was noted, then starts the engine and the
// hub and records for whom. A failure is logged and left to the retry timer.
QCoro::Task<> GlobalCallOverlayState::ensureInitialized()
{
    if (initialising_)
        co_return;
    // Set before the first wait, so a second trigger in that time returns at once. An early return
    // that left it set would block later starts, since the triggers test it too.
    initialising_ = true;
    QPointer<GlobalCallOverlayState> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    if (!overlayHasToken(session) || !self->engine_ || !self->hub_) {
        self->initialising_ = false;
        co_return;
    }
    // The splash checks a stored session first: started before it has
    // decided, the engine's requests with a stale token would sign the user
    // out under the splash, which then never hands over.
    if (!AppLinkService::instance().isAppReady()) {
        self->initialising_ = false;
        co_return;
    }
    if (self->releaseBeforeStart_) {
        // Cleared before the waits: a release that fails is logged and not repeated, and the start
        // below goes ahead.
        self->releaseBeforeStart_ = false;
        try {
            co_await self->engine_->reconnectForAccountSwitch();
            if (self && self->hub_)
                co_await self->hub_->disconnect();
        } catch (...) {
            overlayLog(QStringLiteral("release error: ") + describeException(std::current_exception()));
        }
        if (!self)
            co_return;
    }
    self->sessionGone_ = false;

    DMSSignalRService::Handlers handlers;
    handlers.onDirectMessage = {self.data(), &GlobalCallOverlayState::onDirectMessage};
    handlers.onConnectionState = {self.data(), &GlobalCallOverlayState::onHubState};
    std::exception_ptr failure;
    // Both start at once; each is awaited whatever the other does.
    QCoro::Task<> engineStart = self->engine_->initialize();
    // A QCoro task runs from its creation to its first suspension, so both are under way before
    // the first co_await.
    QCoro::Task<> hubStart = self->hub_->connect(std::move(handlers));
    try {
        co_await engineStart;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await hubStart;
    } catch (...) {
        // If both fail, the engine's exception is the one kept and logged.
        if (!failure)
            failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        self->errorRetry_->stop();
        self->started_ = true;
        // The user read at the beginning is stored, not whoever is signed in now. If the account
        // changed during the start, checkSession sees the difference on its next tick and starts
        // again.
        self->startedFor_ = session.userId;
    } else {
        overlayLog(QStringLiteral("initialize error: ") + describeException(failure));
        // A retry timer that is already running is left to run on.
        if (!self->errorRetry_->isActive())
            self->errorRetry_->start();
    }
    self->initialising_ = false;
}

void GlobalCallOverlayState::onHubState(bool connected)
{
    overlayLog(QStringLiteral("DMS SignalR connected: ") +
               (connected ? QStringLiteral("true") : QStringLiteral("false")));
}

void GlobalCallOverlayState::onDirectMessage(const Json& message)
{
    handleIncomingMessage(message);
}

void GlobalCallOverlayState::handleIncomingMessage(const Json& message)
{
    // The count comes before the tests below, so a message that leads to no notice is still
    // counted.
    const QString senderId = overlayFirstText(message, {"from", "fromUserId", "senderId"}).value_or(QString());
    // Counted here only until a messages screen keeps the count.
    UnreadService::instance().countDirectMessageFrom(senderId);
    if (senderId.isEmpty())
        return;
    // The probe is looked up for each message, so one set after the overlay was built is used as
    // well.
    const auto& probe = ServiceRegistry::current().state<OverlayThreadView>().probe;
    // The user is reading that conversation already.
    if (probe && probe(senderId))
        return;
    // Notices from here are for an app in the foreground. In other states the message is counted
    // and nothing is shown.
    if (lifecycle_ && lifecycle_->current() != AppLifecycleState::resumed)
        return;
    const QString name =
        overlayFirstText(message, {"fromName", "senderName", "displayName", "name"}).value_or(QString()).trimmed();
    const QString body = overlayFirstText(message, {"body", "text", "message"}).value_or(QString());
    // A notice that cannot be shown is only a lost notice: logged here, it
    // never reaches the guard for uncaught errors.
    spawnGuarded(
        [body, senderId, name]() -> QCoro::Task<> {
            try {
                co_await IncomingCallNotificationService::instance().showDirectMessage(body, senderId, name);
            } catch (...) {
                overlayLog(QStringLiteral("DM notice failed: ") + describeException(std::current_exception()));
            }
        },
        QStringLiteral("overlay.dm.notice"));
}

// Brings the card in line with the engine on each change signal. The caller is looked up once per
// offer, while a change that leaves the offer's caller the same starts no second lookup.
void GlobalCallOverlayState::handleChange()
{
    const bool hasOffer = engine_ && engine_->pendingOffer().has_value();
    if (!hasOffer) {
        // Forgetting the caller here means that a second call from the same person is looked up
        // afresh.
        resolvingCallerId_.clear();
        avatarUrl_.clear();
    } else if (engine_->pendingOffer()->from != resolvingCallerId_) {
        resolvingCallerId_ = engine_->pendingOffer()->from;
        // Emptied before the lookup, so the new caller is not shown with the previous caller's
        // picture.
        avatarUrl_.clear();
        spawnGuarded(resolveIncomingCaller(resolvingCallerId_), QStringLiteral("overlay.caller"));
    }
    offerShown_ = hasOffer;
    groupShown_ = engine_ && engine_->incomingGroupInvite().has_value();
    emit changed();
}

// The id is taken by value: the member passed in may already name another caller when the answer
// arrives.
QCoro::Task<> GlobalCallOverlayState::resolveIncomingCaller(QString callerId)
{
    QPointer<GlobalCallOverlayState> self(this);
    ResolvedCaller found;
    try {
        found = co_await CallerIdentityResolver::instance().resolve(callerId);
    } catch (...) {
        // The card keeps the engine's label and the initials.
        co_return;
    }
    if (!self || !self->engine_)
        co_return;
    // Done before the offer is checked, so a late answer still gives the engine a name for this
    // peer.
    if (found.hasName())
        self->engine_->registerPeerLabel(callerId, found.name);
    // A slow answer for a caller who is no longer ringing paints nothing.
    const auto& offer = self->engine_->pendingOffer();
    if (!offer || offer->from != callerId)
        co_return;
    self->avatarUrl_ = found.hasAvatar() ? found.pictureUrl->trimmed() : QString();
    emit self->changed();
}

QString GlobalCallOverlayState::callerLabel() const
{
    if (!engine_)
        return {};
    // Without a label from the engine the card shows the raw id. An offer comes before a group
    // invite here, in video() and in the two buttons, so the card and its actions concern the same
    // call.
    if (const auto& offer = engine_->pendingOffer())
        return engine_->incomingCallerLabel().value_or(offer->from);
    if (const auto& invite = engine_->incomingGroupInvite()) {
        // A label known to the engine comes first, then the names sent with the invite, then the
        // inviter's id.
        if (auto label = engine_->peerLabelFor(invite->inviterId))
            return *label;
        // The two names are asked for in separate calls because overlayFirstText stops at a value
        // that is present but empty. With {"inviterName": "", "callerName": "Guest"} this gives
        // "Guest", where one call with both keys would give an empty text.
        if (auto name = overlayFirstText(invite->roomInfo, {"inviterName"}); name && !name->isEmpty())
            return *name;
        if (auto name = overlayFirstText(invite->roomInfo, {"callerName"}); name && !name->isEmpty())
            return *name;
        return invite->inviterId;
    }
    return {};
}

bool GlobalCallOverlayState::video() const
{
    if (!engine_)
        return false;
    if (engine_->pendingOffer())
        return engine_->incomingOfferHasVideo();
    if (const auto& invite = engine_->incomingGroupInvite())
        return groupInviteIsVideo(invite->roomInfo);
    return false;
}

bool GlobalCallOverlayState::groupInviteIsVideo(const Json& roomInfo)
{
    if (!roomInfo.is_object())
        return false;
    // The first key with a value decides and the rest are not read: {"video": false, "callType":
    // "video"} is not a video call.
    for (const char* key : {"video", "isVideo", "callType"}) {
        auto it = roomInfo.find(key);
        if (it == roomInfo.end() || it->is_null())
            continue;
        if (it->is_boolean())
            return it->get<bool>();
        // Text is compared without regard to case: "Video" and "TRUE" give true, "audio" gives
        // false.
        const QString text = jsontext::textOf(*it).value_or(QString()).toLower();
        return text == QLatin1String("true") || text == QLatin1String("video");
    }
    return false;
}

void GlobalCallOverlayState::accept()
{
    if (!engine_)
        return;
    // Returning after the offer leaves a group invite that waits at the same time untouched.
    if (engine_->pendingOffer()) {
        spawnGuarded(acceptIncoming(), QStringLiteral("overlay.accept"));
        return;
    }
    if (engine_->incomingGroupInvite())
        spawnGuarded(acceptGroupInvite(), QStringLiteral("overlay.accept"));
}

void GlobalCallOverlayState::decline()
{
    if (!engine_)
        return;
    if (engine_->pendingOffer()) {
        spawnGuarded(engine_->declineCall(), QStringLiteral("overlay.decline"));
        return;
    }
    if (engine_->incomingGroupInvite())
        spawnGuarded(engine_->declineGroupCall(), QStringLiteral("overlay.decline"));
}

QCoro::Task<> GlobalCallOverlayState::acceptGroupInvite()
{
    if (!engine_ || !engine_->incomingGroupInvite())
        co_return;
    QPointer<GlobalCallOverlayState> self(this);
    // Read before the wait, while the invite is still there; video() answers false once there is
    // none.
    const bool isVideo = video();
    try {
        QPointer<CallManager> engine = engine_;
        co_await engine->acceptGroupCall(isVideo);
        if (!self)
            co_return;
        // Reached after a successful accept alone. An exception skips it, so a failed accept opens
        // no console.
        self->openCallConsole();
    } catch (...) {
        overlayLog(QStringLiteral("accept group call failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> GlobalCallOverlayState::acceptIncoming()
{
    if (!engine_ || !engine_->pendingOffer())
        co_return;
    QPointer<GlobalCallOverlayState> self(this);
    // Taken from the offer before acceptCall, since the offer may be gone after the wait.
    const bool video = engine_->incomingOfferHasVideo();
    // This desktop asks for no camera or microphone permission.
    overlayLog(QStringLiteral("Skipping permission check on desktop platform"));
    try {
        QPointer<CallManager> engine = engine_;
        co_await engine->acceptCall(video);
        if (!self)
            co_return;
        self->openCallConsole();
    } catch (...) {
        // The engine has said "Call failed to connect"; the card stays while
        // the offer does.
        overlayLog(QStringLiteral("accept call failed: ") + describeException(std::current_exception()));
    }
}

void GlobalCallOverlayState::openCallConsole()
{
    // Comes before the test below, so the alert is silenced even when a console request is already
    // running.
    if (engine_)
        engine_->stopIncomingAlert();
    if (consoleOpening_)
        return;
    // Holds back a second request until the first has ended, for example after two quick accepts.
    consoleOpening_ = true;
    spawnGuarded(
        [self = QPointer<GlobalCallOverlayState>(this)]() -> QCoro::Task<> {
            // Caught here so that a failed request still clears the flag and still reaches the
            // page request at the end.
            try {
                co_await CallPushBridge::ensureCallConsoleVisible();
            } catch (...) {
                overlayLog(QStringLiteral("console request failed: ") + describeException(std::current_exception()));
            }
            if (self)
                self->consoleOpening_ = false;
            // Made whether the request above worked or failed, and even when the overlay is gone,
            // since it uses no member.
            CallPushBridge::requestIncomingCallPage();
        },
        QStringLiteral("overlay.console"));
}

}  // namespace casoru
