/*
 * Builds the messages screen's controllers around one shared session_, wires their signals
 * together and carries the screen from start-up to teardown. Start-up reads the stored sign-in,
 * the profile and the cached lists in that order; then the hub connects and the server's lists
 * load. Hub events are held from construction until the cached rows they may update are in. The
 * longer sequences run in static coroutines that reach the screen through a QPointer and test it
 * after waiting. Later lifecycle and connection changes flush the outbox, catch up the open chat
 * and refresh presence.
 */
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/features/messages/presentation/quiet_work.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/lan_messaging.h"
#include "app/platform/haptics.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = UnifiedMessagesScreenState::Json;

// effectiveRouteArguments() compares this with the top route's name, so that another route's
// arguments are not taken for this screen's.
constexpr const char* kRoute = "/dashboard/messages";

// Reads a field that may come under more than one spelling, such as "firstName" or "FirstName",
// with the keys given in order of preference.
QString firstTextOf(const Json& map, std::initializer_list<const char*> keys)
{
    return dmValueText(dmFirstField(map, keys));
}

// The profile of userId, or none; every failure is only logged.
QCoro::Task<std::optional<Json>> profileOf(QString userId)
{
    ApiRequestOptions options;
    options.query = {{QStringLiteral("userId"), userId}};
    std::optional<Json> profile;
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/user/get"), options);
        // An answer that is not a JSON object also ends as no profile, but without a log entry,
        // since nothing was thrown.
        if (answer.data && answer.data->is_object())
            profile = *answer.data;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Failed to load the profile"), failure);
    co_return profile;
}

}  // namespace

// The controllers receive references to session_ and to controllers built before them. C++
// initialises members in the order the class declares them, not the order written here, so a new
// controller must be declared after those it dereferences.
UnifiedMessagesScreenState::UnifiedMessagesScreenState(QObject* parent)
    : QObject(parent),
      session_{ServiceRegistry::current().get<DMSSignalRService>(),
               ServiceRegistry::current().get<CallSource>(),
               ServiceRegistry::current().get<ChatLocalDb>(),
               ServiceRegistry::current().get<ChatOutbox>(),
               ServiceRegistry::current().get<ChatViewService>(),
               {},
               {},
               {}},
      conversations_(new ConversationListModel(session_, this)),
      thread_(new ChatThreadController(session_, *conversations_, this)),
      removal_(new MessageRemoval(session_, *conversations_, *thread_, this)),
      events_(new DmEventRouter(session_, *conversations_, *thread_, *removal_,
                                ServiceRegistry::current().get<Haptics>(), this)),
      composer_(new ComposerController(
          session_, *conversations_, *thread_, *events_, ServiceRegistry::current().get<LanMessaging>(),
          [this] { return ensureDmsConnected(); }, this)),
      attachments_(new AttachmentSender(
          session_, *conversations_, *thread_, *events_, [this] { return ensureDmsConnected(); }, this)),
      avatars_(new AvatarCache(this)),
      pane_(new ConversationPaneModel(*conversations_, *avatars_, this)),
      starred_(new StarredMessageModel(session_, *conversations_, this)),
      timeline_(new MessageTimelineModel(*thread_, *conversations_, session_, this)),
      selection_(new MessageSelection(this)),
      actions_(new MessageActions(
          session_, *conversations_, *thread_, *removal_, *composer_, *timeline_, *selection_,
          [this] { return ensureDmsConnected(); }, this)),
      voice_(new VoiceNoteController(
          session_, *thread_, *events_, *composer_, [this] { return ensureDmsConnected(); },
          ServiceRegistry::current().get<VoiceNoteRecorderMaker>(), ServiceRegistry::current().get<AudioPlayerMaker>(),
          this)),
      aiHub_(new AiHubLink(session_.db, ServiceRegistry::current().get<AudioPlayerMaker>(), this))
{
    // Made before the console's callback is set, because that callback copies the pointer at that
    // moment; set earlier, it would hold null and the ended call would not refresh the history.
    callsTab_ = new CallsTabModel(CallHistoryStore::instance(), *conversations_, session_.calls, this);
    console_ = new InCallController(session_.calls, *conversations_, this);
    // The call that ended joins the history.
    console_->setOnCallEnded([tab = QPointer(callsTab_)] {
        if (tab)
            tab->scheduleRefresh();
    });
    // Invites name the signed-in user as the screen loaded them.
    console_->setSelfIdentity([this] {
        return InCallController::SelfIdentity{session_.firstName, session_.lastName, {}};
    });
    connect(console_, &InCallController::changed, this, &UnifiedMessagesScreenState::changed);
    setUpCallsTab();
    setUpThreadPage();
    // A message deleted while its attachment uploads stops the upload, so
    // nothing of it reaches the peer afterwards.
    actions_->setUploadCanceller([sender = QPointer(attachments_)](const QString& localId) {
        if (sender && sender->isUploading(localId))
            sender->cancelUpload(localId);
    });
    connect(events_, &DmEventRouter::peerActivity, this, &UnifiedMessagesScreenState::notifyPeerActivity);
    events_->setChatOpener([this](Json conversation) {
        spawnGuarded(openChat(std::move(conversation)), QStringLiteral("messages.open"));
    });
    setUpPane();
    connect(actions_, &MessageActions::deletingChanged, pane_, &ConversationPaneModel::refreshPeerRoles);
    connect(conversations_, &ConversationListModel::countChanged, this, &UnifiedMessagesScreenState::changed);
    connect(conversations_, &QAbstractItemModel::modelReset, this, &UnifiedMessagesScreenState::changed);
    // Closing a chat leads back to the conversation list, even when the calls view was selected.
    // selectViewMode() relies on this running before it stores its own choice.
    connect(thread_, &ChatThreadController::closed, this, [this] {
        if (viewMode_ != QLatin1String("messages")) {
            viewMode_ = QStringLiteral("messages");
            emit changed();
        }
    });
    // Gives the open chat its updated row after a rename. With no chat open, or a peer that has no
    // row in the list, there is nothing to repoint.
    connect(conversations_, &ConversationListModel::renamed, this, [this] {
        if (const Json* row = thread_->chatOpen() ? conversations_->conversationOf(thread_->activePeerId()) : nullptr)
            thread_->repointActiveChat(*row);
    });
    // The hub may already be up (the start-up warm-up connects it) and
    // deliver events while the screen loads the user and the cached lists
    // they update: they wait for the screen instead of going unheard.
    events_->hold();
    // Registered after hold(), never before: an event arriving between the two would otherwise be
    // handled against lists that are still empty. connectHub() lets the held events go.
    session_.hub.addHandlers(events_->handlers());
}

UnifiedMessagesScreenState::~UnifiedMessagesScreenState()
{
    // Recordings and players go before the chat they belong to.
    delete voice_;
    delete aiHub_;
    // Lowered before the signal, so listeners read the new value, and before the call mark is
    // cleared, so a pending syncCallPage() callback cannot raise the mark again.
    screenAlive_ = false;
    emit screenAliveChanged();
    CallPushBridge::markCallPageVisible(false);
    // QObject would drop this connection too, but only in its own destructor; cutting it here
    // keeps handleCallUpdate() from running on a screen that is half torn down.
    disconnect(&session_.calls, nullptr, this, nullptr);
    lifecycle_.reset();
    session_.chatView.setActiveConversation(false);
}

void UnifiedMessagesScreenState::componentComplete()
{
    // Done here rather than in the constructor because qmlEngine() needs an object that QML has
    // already given a context. With autoStart_ off, the owner has to call initState() itself.
    AvatarCache::installProvider(qmlEngine(this));
    if (autoStart_)
        initState();
}

std::optional<DmPresence> UnifiedMessagesScreenState::presenceOf(const QString& userId) const
{
    return events_->presenceOf(userId);
}

QObject* UnifiedMessagesScreenState::composerObject() const
{
    return composer_;
}

void UnifiedMessagesScreenState::startReplyAt(int row)
{
    const Json record = timeline_->recordAt(row);
    if (!record.is_object())
        return;
    // Editing and replying exclude each other in the composer, so a running edit is cancelled
    // before the reply is set.
    if (composer_->isEditing())
        composer_->cancelEditMessage();
    composer_->setReplyTo(record);
}

QString UnifiedMessagesScreenState::replyBannerName(const QVariantMap& reference) const
{
    const QString from = reference.value(QStringLiteral("from")).toString();
    if (from.isEmpty())
        return QStringLiteral("User");
    return ConversationListModel::formatPersonName(conversations_->personOf(from), from);
}

QString UnifiedMessagesScreenState::editBannerText(const QString& text)
{
    return MessageTimelineModel::editBannerText(text);
}

QObject* UnifiedMessagesScreenState::eventsObject() const
{
    return events_;
}

void UnifiedMessagesScreenState::setWindow(QQuickWindow* window)
{
    if (window_ == window)
        return;
    // The old window's observer goes first, so no state change from it arrives once window_ has
    // moved on. A null window leaves the screen without an observer.
    lifecycle_.reset();
    window_ = window;
    if (window_) {
        lifecycle_ = std::make_unique<AppLifecycleObserver>(window_);
        connect(lifecycle_.get(), &AppLifecycleObserver::stateChanged, this,
                &UnifiedMessagesScreenState::didChangeAppLifecycleState);
    }
    emit windowChanged();
}

void UnifiedMessagesScreenState::setRouteArguments(const QVariant& arguments)
{
    // Marked even when the value is equal: arguments set explicitly, empty ones included, take
    // precedence over those of the navigator's route.
    routeArgumentsSet_ = true;
    if (routeArguments_ == arguments)
        return;
    routeArguments_ = arguments;
    emit routeArgumentsChanged();
}

QVariant UnifiedMessagesScreenState::effectiveRouteArguments() const
{
    // Explicit arguments win; otherwise the top route's count, provided it is this screen's route.
    // In the remaining cases the result is an invalid QVariant, which doRouteArguments() treats as
    // nothing to open.
    if (routeArgumentsSet_)
        return routeArguments_;
    NavigatorState* nav = NavigatorState::root();
    Route* top = nav ? nav->top() : nullptr;
    if (top && top->name() == QLatin1String(kRoute))
        return top->arguments();
    return {};
}

// --- start-up ------------------------------------------------------------------

void UnifiedMessagesScreenState::initState()
{
    // A second call is ignored, so the automatic start and a manual one cannot both run the
    // start-up sequence.
    if (started_)
        return;
    started_ = true;
    spawnGuarded(init(), QStringLiteral("messages.init"));
}

QCoro::Task<> UnifiedMessagesScreenState::init()
{
    return doInit(QPointer(this));
}

void UnifiedMessagesScreenState::replaceByLogin()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushReplacementNamed(QStringLiteral("/login"));
}

QCoro::Task<> UnifiedMessagesScreenState::doInit(QPointer<UnifiedMessagesScreenState> self)
{
    if (!self)
        co_return;
    // A call already running when the screen opens is bound at once.
    self->console_->handleCallUpdate();

    const SessionRecord stored = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = stored.userId.value_or(QString());
    if (userId.isEmpty()) {
        self->replaceByLogin();
        co_return;
    }
    // Stored before the other loads because they depend on it: while it is empty, flushOutbox()
    // returns at once and the starred list reads nothing.
    self->session_.currentUserId = userId;
    emit self->changed();

    const std::optional<Json> profile = co_await profileOf(userId);
    if (!self)
        co_return;
    if (profile) {
        self->session_.firstName = firstTextOf(*profile, {"firstName", "FirstName"});
        self->session_.lastName = firstTextOf(*profile, {"lastName", "LastName"});
    }
    // Cleared whether or not the profile arrived; a failed profile request costs the names, not
    // the screen.
    self->isInitializing_ = false;
    emit self->changed();
    if (!self->routeArgumentsHandled_) {
        // Set before the task is spawned, so the arguments are acted on once. The task is not
        // awaited here and runs alongside the cached loads below.
        self->routeArgumentsHandled_ = true;
        spawnGuarded(self->handleRouteArguments(), QStringLiteral("messages.route"));
    }

    co_await self->conversations_->loadCachedConnections();
    if (!self)
        co_return;
    std::vector<Json> cached = co_await self->conversations_->loadCachedConversations(userId);
    if (!self)
        co_return;
    if (!cached.empty())
        self->conversations_->setConversations(std::move(cached));

    // setUpPane() has already made this connection. The unique flag keeps it single; a second one
    // would run handleCallUpdate() twice for each change.
    connect(&self->session_.calls, &CallSource::changed, self.data(), &UnifiedMessagesScreenState::handleCallUpdate,
            Qt::UniqueConnection);
    // The history names its peers from the connections loaded above.
    spawnGuarded(self->callsTab_->loadStoredCallHistory(), QStringLiteral("messages.calls"));
    // Started after the cached conversations are in place, because connectHub() begins by
    // releasing the held events onto them.
    spawnGuarded(connectHub(self), QStringLiteral("messages.hub"));
    spawnGuarded(self->aiHub_->connectAiSignalR(), QStringLiteral("messages.ai"));

    ChatLocalDb& db = self->session_.db;
    QSet<QString> starred;
    std::exception_ptr failure;
    try {
        starred = co_await db.getStarredMessageIds(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        logFailure(QStringLiteral("Failed to load starred messages"), failure);
    } else {
        self->actions_->setStarredIds(std::move(starred));
        emit self->changed();
    }

    // The server's side of the list, all at once; each handles its failures.
    auto contacts = self->conversations_->loadUserContacts();
    auto chats = self->conversations_->loadPreviousChats(true);
    auto people = self->conversations_->loadAllConnections();
    // QCoro tasks start running when they are created, so the three loads are already under way.
    // These awaits take about as long as the slowest load, not the sum, and self is not touched
    // again until they have ended.
    co_await contacts;
    co_await chats;
    co_await people;
    if (!self)
        co_return;
    // Comes last because the ids are read from the list just loaded. If the hub is not connected
    // by now this asks nothing, and handleConnectionState() asks once it is.
    co_await self->fetchPresenceForConversations();
}

QCoro::Task<> UnifiedMessagesScreenState::connectHub(QPointer<UnifiedMessagesScreenState> self)
{
    if (!self)
        co_return;
    // What came while the screen loaded, in order, before anything newer.
    self->events_->release();
    // Tested again because release() hands events to handlers before it returns.
    if (!self)
        co_return;
    DMSSignalRService::Handlers handlers = self->events_->handlers();
    // The constructor registered the router's handlers without this one; connection changes are
    // reported to the screen from here on.
    handlers.onConnectionState = {self.data(), &UnifiedMessagesScreenState::handleConnectionState};
    DMSSignalRService& hub = self->session_.hub;
    std::exception_ptr failure;
    try {
        co_await hub.connect(std::move(handlers));
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen runs on its cache; the state handler catches up later.
    if (failure)
        logFailure(QStringLiteral("Direct-message hub unavailable"), failure);
}

// True means the hub reports a connection at the end: a connect() that returns without throwing is
// still checked. After the wait only locals are used, the hub reference among them, so the result
// does not depend on the screen's members.
QCoro::Task<bool> UnifiedMessagesScreenState::ensureDmsConnected()
{
    DMSSignalRService& hub = session_.hub;
    if (hub.isConnected())
        co_return true;
    bool threw = false;
    try {
        co_await hub.connect();
    } catch (...) {
        threw = true;
    }
    co_return !threw && hub.isConnected();
}

// --- route arguments -------------------------------------------------------------

QCoro::Task<> UnifiedMessagesScreenState::handleRouteArguments()
{
    return doRouteArguments(QPointer(this));
}

QCoro::Task<> UnifiedMessagesScreenState::doRouteArguments(QPointer<UnifiedMessagesScreenState> self)
{
    if (!self)
        co_return;
    const QVariant arguments = self->effectiveRouteArguments();
    if (arguments.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariant wanted = arguments.toMap().value(QStringLiteral("openUserId"));
    const QString peer = wanted.isNull() ? QString() : wanted.toString();
    // An open chat is not replaced by the one the route asks for.
    if (peer.isEmpty() || self->thread_->chatOpen())
        co_return;

    co_await Clock::sleep(kRouteArgumentDelayMs);
    if (!self)
        co_return;
    // The sources are tried from the nearest outwards: a listed conversation, a known connection,
    // then the server's profile. If the profile cannot be had either, no chat opens.
    if (const Json* row = self->conversations_->conversationOf(peer)) {
        co_await self->openChat(*row);
        co_return;
    }
    if (const Json* person = self->conversations_->connectionOf(peer)) {
        co_await self->openChat(*person);
        co_return;
    }
    const std::optional<Json> profile = co_await profileOf(peer);
    if (!self || !profile)
        co_return;
    const QString first = firstTextOf(*profile, {"firstName", "FirstName"});
    const QString last = firstTextOf(*profile, {"lastName", "LastName"});
    const QString email = firstTextOf(*profile, {"email", "Email"});
    // Trimming covers a single name: "Ann" and an empty last name give "Ann " and then "Ann". With
    // both empty, only the joining space is trimmed away and the email is used.
    QString display = (first + QLatin1Char(' ') + last).trimmed();
    if (display.isEmpty())
        display = email;
    Json conversation = Json::object();
    conversation["userId"] = peer.toStdString();
    conversation["firstName"] = first.toStdString();
    conversation["lastName"] = last.toStdString();
    conversation["email"] = email.toStdString();
    conversation["displayName"] = display.toStdString();
    conversation["pictureUrl"] = firstTextOf(*profile, {"pictureUrl", "PictureUrl"}).toStdString();
    auto opening = self->openChat(std::move(conversation));
    co_await opening;
}

QCoro::Task<> UnifiedMessagesScreenState::openChat(Json conversation)
{
    // The peer is read before the conversation is moved away. The chat starts opening, the
    // presence request runs beside it, and the caller receives the opening task alone, so a slow
    // presence answer does not hold up the chat.
    const QString peer = dmValueText(dmField(conversation, "userId"));
    QCoro::Task<> opening = thread_->openChat(std::move(conversation));
    if (!peer.isEmpty())
        spawnGuarded(fetchPresence({peer}), QStringLiteral("messages.presence"));
    return opening;
}

void UnifiedMessagesScreenState::openConversationAt(int row)
{
    const std::vector<Json>& rows = conversations_->conversations();
    if (row < 0 || row >= int(rows.size()))
        return;
    spawnGuarded(openChat(rows[std::size_t(row)]), QStringLiteral("messages.open"));
}

void UnifiedMessagesScreenState::handleListScroll(double offset)
{
    // An offset of 50 still hides the search and 51 shows it. Scroll events that stay on one side
    // of the limit emit nothing.
    const bool show = offset > 50;
    if (show == showConversationSearch_)
        return;
    showConversationSearch_ = show;
    emit changed();
}

// --- lifecycle and connection ----------------------------------------------------

void UnifiedMessagesScreenState::flushOutbox()
{
    // Before the stored sign-in has been read there is no user whose outbox could be flushed.
    if (session_.currentUserId.isEmpty())
        return;
    quietly(session_.outbox.flush(session_.currentUserId), QStringLiteral("Outbox flush failed"));
}

void UnifiedMessagesScreenState::deltaSync()
{
    spawnGuarded(thread_->deltaSyncActiveChat(), QStringLiteral("messages.delta"));
}

void UnifiedMessagesScreenState::didChangeAppLifecycleState(AppLifecycleState state)
{
    // The previous state decides whether to sync: paused to resumed flushes the outbox and catches
    // up the open chat, while inactive to resumed does neither. The first state reported has no
    // predecessor and does not sync.
    const std::optional<AppLifecycleState> previous = lastLifecycleState_;
    lastLifecycleState_ = state;
    if (state == AppLifecycleState::resumed && previous &&
        (*previous == AppLifecycleState::paused || *previous == AppLifecycleState::hidden ||
         *previous == AppLifecycleState::detached)) {
        flushOutbox();
        deltaSync();
    }
    // Leaving and coming back while the call is minimised both rebuild the
    // minimised call's view.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::inactive ||
        state == AppLifecycleState::resumed)
        console_->autoDetachPip();
}

void UnifiedMessagesScreenState::handleConnectionState(bool connected)
{
    if (!connected)
        return;
    flushOutbox();
    deltaSync();
    spawnGuarded(fetchPresenceForConversations(), QStringLiteral("messages.presence"));
    // The open chat's peer is asked for separately, since it may have no row in the list or fall
    // beyond the limit on ids in one request.
    const QString peer = thread_->activePeerId();
    if (thread_->chatOpen() && !peer.isEmpty())
        spawnGuarded(fetchPresence({peer}), QStringLiteral("messages.presence"));
}

void UnifiedMessagesScreenState::handleCallUpdate()
{
    // The console binds the streams and emits the screen's update.
    console_->handleCallUpdate();
    // Runs after the console has taken in the change. It marks the call page as visible if the
    // call is now on screen.
    syncCallPage();
}

// --- presence --------------------------------------------------------------------

QCoro::Task<> UnifiedMessagesScreenState::fetchPresenceForConversations()
{
    return fetchPresence(conversations_->conversationUserIds());
}

QCoro::Task<> UnifiedMessagesScreenState::fetchPresence(QStringList userIds)
{
    return doFetchPresence(QPointer(this), std::move(userIds));
}

QCoro::Task<> UnifiedMessagesScreenState::doFetchPresence(QPointer<UnifiedMessagesScreenState> self,
                                                          QStringList userIds)
{
    if (!self)
        co_return;
    QStringList ids;
    QSet<QString> seen;
    // Empty and repeated ids are dropped and the order is kept: "7", "", "7", "9" becomes "7",
    // "9". The limit counts the ids kept, so in a long list the earliest ones are asked for.
    for (const QString& id : userIds) {
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids << id;
        if (ids.size() == kMaxPresenceIds)
            break;
    }
    DMSSignalRService& hub = self->session_.hub;
    if (ids.isEmpty() || !hub.isConnected())
        co_return;
    std::vector<Json> answer;
    bool failed = false;
    try {
        answer = co_await hub.getPresence(ids);
    } catch (...) {
        failed = true;
    }
    // A failed or empty answer leaves the recorded presence as it was, with no log entry and no
    // signal.
    if (failed || !self || answer.empty())
        co_return;
    for (const Json& entry : answer) {
        if (const std::optional<DmPresence> presence = dmParsePresence(entry))
            self->events_->recordPresence(*presence);
    }
    // One notification follows the whole batch, so the pane refreshes its rows once rather than
    // for each peer. Entries that do not parse are skipped without stopping the rest.
    self->notifyPeerActivity();
}

void UnifiedMessagesScreenState::notifyPeerActivity()
{
    // Counted up before the signal, so whoever reads the tick in response already sees the new
    // value.
    ++peerActivityTick_;
    emit peerActivity();
}

}  // namespace casoru::messages
