/*
 * Runs the open conversation: messages_ holds its records newest first and is fed from the local
 * cache, the hub and live inserts. Opening resets the thread, shows the cache, waits briefly for
 * the hub, merges what is newer and saves it. Scrolling towards the oldest end appends pages, from
 * the cache first and then the server; returning to the newest end trims the list to a window.
 * Coroutines that change the thread carry a QPointer and the epoch they began in, and check both
 * after a wait, so a late answer cannot reach another chat. Code that changes messages_ must
 * signal it, as the key index depends on those signals.
 */
#include "app/features/messages/presentation/chat_thread_controller.h"

#include <QQmlEngine>
#include <QStringList>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = ChatThreadController::Json;
using List = ChatThreadController::List;

QString describe(const std::exception_ptr& failure)
{
    return describeException(failure);
}

// Cache writes are never waited for; a failure is only logged.
QCoro::Task<> saveQuietly(ChatLocalDb& db, QString owner, QString peer, List records)
{
    std::exception_ptr failure;
    try {
        // The strings and records were taken by value and live in this frame until the write ends;
        // the database is a reference and must outlive it.
        co_await db.saveMessages(owner, peer, std::move(records));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to cache messages: ") + describe(failure));
}

// A history answer as records; a payload that cannot be read makes the
// page count as empty.
List normalizeAll(const std::vector<Json>& payloads, const List& thread)
{
    List records;
    records.reserve(payloads.size());
    try {
        for (const Json& payload : payloads)
            records.push_back(DirectMessageRecord::normalizeMessagePayload(payload, thread));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ unreadable history page: ") + QString::fromUtf8(e.what()));
        return {};
    }
    return records;
}

// An identifier equal to the local id means the server has not named the record yet: id "a1" with
// localId "a1" is local, id "77" with localId "a1" is the server's.
bool fromServer(const Json& record)
{
    const QString id = DirectMessageRecord::resolveMessageIdentifier(record);
    return !id.isEmpty() && id != textOf(record, "localId").trimmed();
}

QString uploadIdentity(const Json& record)
{
    const Json* attachment = dmField(record, "attachment");
    return attachment && attachment->is_object() ? textOf(*attachment, "url").trimmed() : QString();
}

// A file sent here keeps its upload's row until the hub's copy replaces it;
// when the echo came first, both reach the cache. They are one message, known
// by the uploaded file's address: the server's row stays, the local ids of
// the rows that give way are returned.
QStringList dropEchoedUploads(List& thread)
{
    // Gathered in a pass of its own, because the server's copy may stand before or after the local
    // row.
    QSet<QString> served;
    for (const Json& record : thread) {
        if (fromServer(record))
            if (const QString url = uploadIdentity(record); !url.isEmpty())
                served.insert(url);
    }
    QStringList gone;
    if (served.isEmpty())
        return gone;
    for (auto it = thread.begin(); it != thread.end();) {
        // With a local row "L1" and a server row "77" of the same address, L1 is erased and "L1"
        // returned, so that the caller can remove it from the cache too.
        if (!fromServer(*it) && served.contains(uploadIdentity(*it))) {
            gone << textOf(*it, "localId");
            it = thread.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

void forgetRows(ChatLocalDb& db, const QString& owner, const QStringList& localIds)
{
    for (const QString& localId : localIds) {
        if (localId.isEmpty())
            continue;
        // Each row is removed in a task of its own that holds copies of the owner and the id, so
        // one failure does not stop the others.
        spawnGuarded(
            [&db, owner, localId]() -> QCoro::Task<> {
                std::exception_ptr failure;
                try {
                    co_await db.removeMessageRow(owner, localId);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure)
                    debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to remove placeholder message: ") +
                               describe(failure));
            },
            QStringLiteral("messages.cache"));
    }
}

// The newest record whose time the server gave: a send still queued or
// failing here carries this computer's clock, and asking "since" that stamp
// would skip what reached the server earlier in the same outage.
const Json* newestFromServer(const List& thread)
{
    // Relies on the list being newest first. The result points into that list and is valid only
    // until the list changes.
    for (const Json& record : thread) {
        if (!fromServer(record))
            continue;
        const QString status = textOf(record, "sendStatus");
        if (status == QLatin1String("queued") || status == QLatin1String("failed") ||
            status == QLatin1String("pending") || status == QLatin1String("sending"))
            continue;
        return &record;
    }
    return nullptr;
}

}  // namespace

ChatThreadController::ChatThreadController(MessagesSession& session, ConversationListModel& list, QObject* parent)
    : QObject(parent), session_(session), list_(list), fab_(new ChatScrollFabController(this))
{
    session_.hub.addConnectionStateHandler({this, &ChatThreadController::onHubState});
    // The key index is trusted while its size matches the list, which cannot reveal a replacement
    // of equal length, so these signals drop it. Inserts are not connected here because
    // insertOrUpdateMessage extends the index itself.
    const auto dropKeys = [this] { keyRanksSize_ = -1; };
    connect(this, &ChatThreadController::changed, this, dropKeys);
    connect(this, &ChatThreadController::messageRemoved, this, dropKeys);
    connect(this, &ChatThreadController::messageUpdated, this, [this](int row) {
        if (keyRanksSize_ < 0 || row < 0 || row >= int(messages_.size()))
            return;
        // Ranks count from the oldest record: row 0 of 5 has rank 5 - 1 - 0 = 4. If the row's key
        // no longer maps to its rank, the update changed the key and the index is dropped.
        if (keyRanks_.value(dmMessageKey(messages_[std::size_t(row)]), -1) != keyRanksSize_ - 1 - row)
            keyRanksSize_ = -1;
    });
}

ChatThreadController::~ChatThreadController()
{
    // A page left on the navigator would drive a state that is gone.
    if (threadRoute_)
        disconnect(threadRoute_, nullptr, this, nullptr);
}

QObject* ChatThreadController::scrollFabObject() const
{
    return fab_;
}

QString ChatThreadController::activePeerId() const
{
    return activeChat_ ? textOf(*activeChat_, "userId") : QString();
}

QString ChatThreadController::activeChatName() const
{
    if (!activeChat_)
        return {};
    const QString peer = activePeerId();
    // The fallback goes from the display name to the e-mail address and then to the peer id, so an
    // open chat with an id has something to show.
    QString fallback = textOf(*activeChat_, "displayName").trimmed();
    if (fallback.isEmpty())
        fallback = textOf(*activeChat_, "email").trimmed();
    return list_.resolveConversationDisplayName(peer, fallback.isEmpty() ? peer : fallback);
}

void ChatThreadController::resetThread()
{
    // Coroutines still running for the previous thread hold the old number and stop at their next
    // check.
    ++epoch_;
    messages_.clear();
    itemKeys_.clear();
    entranceKeys_.clear();
    // Assumed true until an answer decides, while the cache counts as exhausted until a full page
    // has been read from it.
    hasMoreOlder_ = true;
    cacheHasOlder_ = false;
    loadingOlder_ = false;
    oldestLoadedAt_.reset();
    markReadPending_ = false;
    historyUnavailable_ = false;
}

void ChatThreadController::syncChatViewState()
{
    if (!activeChat_) {
        session_.chatView.setActiveConversation(false);
        return;
    }
    // A conversation without a user id still counts as active; it is only reported without a peer.
    if (dmField(*activeChat_, "userId"))
        session_.chatView.setActiveConversation(true, activePeerId());
    else
        session_.chatView.setActiveConversation(true);
}

// --- opening and closing -------------------------------------------------------

QCoro::Task<> ChatThreadController::openChat(Json conversation)
{
    // Comes first, so that the epoch handed to doOpen below is the new one and loads of the
    // previous chat are already cut off.
    resetThread();
    activeChat_ = std::move(conversation);
    const QString peer = activePeerId();
    // A new thread starts at its newest message, wherever the previous one had been scrolled to.
    stickToBottom_ = true;
    if (!peer.isEmpty()) {
        list_.setUnreadCount(peer, 0);
        list_.updateGlobalUnreadCount();
    }
    emit changed();
    syncChatViewState();
    list_.ensureConversationEntry(*activeChat_, std::nullopt, {}, false, ConversationListModel::Unread::reset);
    fab_->reset();
    pushThreadRoute();
    // The work is in a function that gets the QPointer and the epoch as arguments, so it does not
    // depend on this object still existing after a wait.
    return doOpen(QPointer(this), epoch_, peer);
}

QCoro::Task<> ChatThreadController::doOpen(QPointer<ChatThreadController> self, quint64 epoch, QString peer)
{
    if (!self)
        co_return;
    List cached = co_await self->loadCachedMessages(peer);
    if (!self || !self->same(epoch))
        co_return;
    if (!cached.empty()) {
        ChatOutbox& outbox = self->session_.outbox;
        QHash<QString, QString> states;
        std::exception_ptr failure;
        try {
            // The outbox knows how far a send has come, so its state replaces the cached
            // sendStatus of the record with the same local id. If it cannot be read, the cached
            // states are shown.
            states = co_await outbox.statesForThread(self->session_.currentUserId, peer);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ outbox states unavailable: ") + describe(failure));
        if (!self || !self->same(epoch))
            co_return;
        for (Json& record : cached) {
            const auto state = states.constFind(textOf(record, "localId"));
            if (state != states.constEnd())
                record["sendStatus"] = state->toStdString();
        }
        // The last record is the oldest one and becomes the point from which older pages are asked
        // for.
        self->oldestLoadedAt_ = textOf(cached.back(), "timestamp");
        // Copied and not moved, because the newest server record is looked up in cached further
        // down.
        self->messages_ = cached;
        emit self->changed();
    }

    DMSSignalRService& hub = self->session_.hub;
    // Set before the wait, so that whichever comes first, the loop below or onHubState, sends the
    // mark when the hub connects.
    self->markReadPending_ = !peer.isEmpty();
    if (hub.isConnected())
        self->sendMarkRead();
    // Measured on the monotonic clock, so a change of the system time neither shortens nor
    // prolongs the wait. The cached messages are already on screen by now.
    const qint64 deadline = Clock::instance().monotonicMs() + kHubWaitMs;
    while (!hub.isConnected() && Clock::instance().monotonicMs() < deadline) {
        co_await Clock::sleep(kHubPollMs);
        if (!self || !self->same(epoch))
            co_return;
    }
    // onHubState may have sent the mark during the wait; the flag keeps it from going out twice.
    if (hub.isConnected() && self->markReadPending_)
        self->sendMarkRead();

    std::vector<Json> answer;
    bool fetchedOk = false;
    // With a server record in the cache only newer messages are asked for; without one the newest
    // page is.
    const Json* since = newestFromServer(cached);
    const bool delta = since != nullptr;
    if (hub.isConnected() && !peer.isEmpty()) {
        std::exception_ptr failure;
        try {
            if (delta)
                answer = co_await hub.getMessagesSince(peer, DirectMessageRecord::cursorOf(*since));
            else
                answer = co_await hub.getMessages(peer);
            fetchedOk = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to fetch history: ") + describe(failure));
    }
    if (!self || !self->same(epoch))
        co_return;
    const List fetched = normalizeAll(answer, self->messages_);
    // Starts from the list as it is now, not from the cached copy, so messages that arrived live
    // during the waits are kept.
    List merged = self->messages_;
    if (!fetched.empty())
        merged = DirectMessageRecord::mergeMessageLists(merged, fetched);
    // Shortens merged in place, so it has to run before the comparison, the new oldest time and
    // the save, which all use the result.
    forgetRows(self->session_.db, self->session_.currentUserId, dropEchoedUploads(merged));
    const bool changed = !DirectMessageRecord::areMessageListsEqual(self->messages_, merged);
    if (!merged.empty())
        self->oldestLoadedAt_ = textOf(merged.back(), "timestamp");
    // A failed or missing fetch leaves nothing to page from until reopened;
    // a delta says nothing about what lies before.
    self->hasMoreOlder_ = fetchedOk && (delta || int(answer.size()) >= DMSSignalRService::kPageSize);
    // A cache that holds less than a page may be all a failed first read or
    // a chat never opened left behind (live messages only): what lies before
    // it is asked for now, since a short list gives no scroll that would.
    const bool askOlder = delta && fetchedOk && int(merged.size()) < DMSSignalRService::kPageSize;
    if (changed)
        self->messages_ = merged;
    self->historyUnavailable_ = !fetchedOk;
    emit self->changed();
    // Without animation, so the chat opens at its end instead of travelling there.
    self->scheduleAutoScroll(false);
    const QString owner = self->session_.currentUserId;
    if (!merged.empty())
        spawnGuarded(saveQuietly(self->session_.db, owner, peer, merged), QStringLiteral("messages.cache"));
    // Only an answer proves that nothing is left to show.
    if (fetchedOk)
        spawnGuarded(self->purgeConversationIfEmpty(peer, merged), QStringLiteral("messages.purge"));
    if (askOlder)
        spawnGuarded(self->loadOlderMessages(), QStringLiteral("messages.older"));
    if (!hub.isConnected())
        co_return;
    for (const Json& record : fetched) {
        const QString id = textOf(record, "id");
        const Json* delivered = dmField(record, "isDelivered");
        // Only messages from the peer that have an id are acknowledged. A missing or non-boolean
        // isDelivered counts as not delivered.
        if (textOf(record, "from") != peer || id.isEmpty() ||
            (delivered && delivered->is_boolean() && delivered->get<bool>()))
            continue;
        spawnGuarded(doAck(self, epoch, id), QStringLiteral("messages.ack"));
    }
}

QCoro::Task<> ChatThreadController::doAck(QPointer<ChatThreadController> self, quint64 epoch, QString id)
{
    if (!self)
        co_return;
    DMSSignalRService& hub = self->session_.hub;
    std::exception_ptr failure;
    try {
        co_await hub.ackReceived(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Acknowledgement failed: ") + describe(failure));
        co_return;
    }
    if (!self || !self->same(epoch))
        co_return;
    // Searched again by id, since rows may have moved while the acknowledgement was under way.
    for (Json& record : self->messages_) {
        if (textOf(record, "id") == id) {
            record["isDelivered"] = true;
            emit self->changed();
            break;
        }
    }
}

void ChatThreadController::onHubState(bool connected)
{
    // Catches a hub that connects after doOpen stopped waiting, as long as the chat is still open.
    if (connected && markReadPending_ && chatOpen())
        sendMarkRead();
}

void ChatThreadController::sendMarkRead()
{
    const QString peer = activePeerId();
    // Cleared before the request starts, so a connection change in the meantime does not send a
    // second one.
    markReadPending_ = false;
    if (peer.isEmpty())
        return;
    DMSSignalRService& hub = session_.hub;
    // The task holds the hub and a copy of the peer id but not this object, so closing the chat or
    // destroying the controller does not disturb it.
    spawnGuarded(
        [&hub, peer]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await hub.markRead(peer);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                debugPrint(QStringLiteral("[UnifiedMessages] ❌ MarkRead failed: ") + describe(failure));
        },
        QStringLiteral("messages.read"));
}

void ChatThreadController::closeActiveChat()
{
    // The page goes first, with its signal disconnected, so that it cannot call back in here. The
    // chat is emptied before the signals, so listeners and syncChatViewState find none open.
    dismissThreadRoute();
    resetThread();
    activeChat_.reset();
    emit changed();
    emit closed();
    syncChatViewState();
}

void ChatThreadController::repointActiveChat(Json conversation)
{
    // Only the conversation's data is exchanged, and only for the same peer: messages and epoch
    // stay, so loads in progress remain valid.
    if (!activeChat_ || textOf(conversation, "userId") != activePeerId())
        return;
    activeChat_ = std::move(conversation);
    emit changed();
}

// --- the thread page ------------------------------------------------------------------

void ChatThreadController::pushThreadRoute()
{
    if (threadRouteOpen_)
        return;
    // Set at once although the push waits for the event loop, so a second open before then does
    // not push another page.
    threadRouteOpen_ = true;
    Clock::singleShot(0, this, [this] {
        NavigatorState* nav = NavigatorState::root();
        // The chat may have been closed before the timer ran; then no page is pushed and the flag
        // is released.
        if (!chatOpen() || !nav) {
            threadRouteOpen_ = false;
            return;
        }
        // The page is the screen's own: it is pushed with its name, not
        // looked up in the application's route table.
        RouteEntry page;
        page.name = QString::fromLatin1(kThreadRoute);
        page.screen = QStringLiteral("ChatThreadScreen");
        QObject* host = threadHostFactory_ ? threadHostFactory_() : nullptr;
        if (host) {
            // The host reaches QML through the page's arguments; C++ ownership keeps the engine's
            // garbage collector from deleting it.
            QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
            page.screenArgs.insert(QStringLiteral("host"), QVariant::fromValue(host));
        }
        threadRoute_ = nav->push(std::move(page));
        // Without a route nobody has taken over the host, so it is deleted here; otherwise it
        // becomes the route's child and goes with it.
        if (!threadRoute_) {
            delete host;
            threadRouteOpen_ = false;
            return;
        }
        if (host)
            host->setParent(threadRoute_);
        connect(threadRoute_, &Route::finished, this, [this] {
            // Lowered before the chat is closed, so that dismissThreadRoute, called from
            // closeActiveChat, returns at once and pops nothing more.
            threadRouteOpen_ = false;
            threadRoute_.clear();
            // Leaving the thread page closes the chat.
            if (chatOpen())
                closeActiveChat();
        });
    });
}

void ChatThreadController::dismissThreadRoute()
{
    if (!threadRouteOpen_)
        return;
    // Closing from here: the page's leaving must not close the chat again.
    threadRouteOpen_ = false;
    if (threadRoute_)
        disconnect(threadRoute_, nullptr, this, nullptr);
    threadRoute_.clear();
    NavigatorState* nav = NavigatorState::root();
    // Takes off every thread page lying on top and stops at the first page of another name, or
    // when the navigator has nothing left to pop.
    while (nav && nav->top() && nav->top()->name() == QLatin1String(kThreadRoute) && nav->canPop())
        nav->pop();
}

// --- the cache, delta syncs and older pages ---------------------------------------------

QCoro::Task<List> ChatThreadController::loadCachedMessages(QString peerId)
{
    return doLoadCached(QPointer(this), epoch_, std::move(peerId));
}

QCoro::Task<List> ChatThreadController::doLoadCached(QPointer<ChatThreadController> self, quint64 epoch, QString peer)
{
    List none;
    // Cached rows are filed under both the signed-in user and the peer, so without either there is
    // nothing to look up.
    if (!self || self->session_.currentUserId.isEmpty() || peer.isEmpty())
        co_return none;
    ChatLocalDb& db = self->session_.db;
    const QString owner = self->session_.currentUserId;
    List rows;
    std::exception_ptr failure;
    try {
        rows = co_await db.getMessages(owner, peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to load cached messages: ") + describe(failure));
        co_return none;
    }
    if (!self || !self->same(epoch) || rows.empty())
        co_return none;
    // A full first page: older pages come from the cache first.
    self->cacheHasOlder_ = int(rows.size()) >= kWindowRows;
    // The row count was taken before this step, because removing duplicates can shorten a full
    // page and make the cache look exhausted.
    List cached = DirectMessageRecord::dedupCachedMessages(DirectMessageRecord::normalizeCachedOrder(std::move(rows)));
    // The superseded upload rows are also deleted from the database, so the next load does not
    // bring the pair back.
    forgetRows(db, owner, dropEchoedUploads(cached));
    co_return cached;
}

QCoro::Task<> ChatThreadController::deltaSyncActiveChat()
{
    return doDeltaSync(QPointer(this));
}

QCoro::Task<> ChatThreadController::doDeltaSync(QPointer<ChatThreadController> self)
{
    // A chat that opened blank while the hub was down loads here too.
    if (!self || !self->activeChat_ || !self->session_.hub.isConnected())
        co_return;
    const QString peer = self->activePeerId();
    if (peer.isEmpty())
        co_return;
    const quint64 epoch = self->epoch_;
    // With nothing from the server yet, the newest page stands in for "since".
    const Json* newest = newestFromServer(self->messages_);
    // The cursor is made into a string before the wait, because newest points into messages_,
    // which may change meanwhile.
    const std::optional<QString> since =
        newest ? std::optional<QString>(DirectMessageRecord::cursorOf(*newest)) : std::nullopt;
    DMSSignalRService& hub = self->session_.hub;
    std::vector<Json> page;
    std::exception_ptr failure;
    try {
        if (since)
            page = co_await hub.getMessagesSince(peer, *since);
        else
            page = co_await hub.getMessages(peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Delta sync failed: ") + describe(failure));
        co_return;
    }
    if (!self || !self->same(epoch))
        co_return;
    const bool wasUnavailable = self->historyUnavailable_;
    self->historyUnavailable_ = false;
    // Only a newest page tells whether older ones exist; an answer to "since" leaves the earlier
    // finding as it was.
    if (!since) {
        // Older pages follow this newest one.
        self->hasMoreOlder_ = int(page.size()) >= DMSSignalRService::kPageSize;
    }
    if (page.empty()) {
        // No message came, but the unavailable state has just ended and the view has to learn of
        // it.
        if (wasUnavailable)
            emit self->changed();
        co_return;
    }
    List fetched = normalizeAll(page, self->messages_);
    if (fetched.empty())
        co_return;
    // Read before the merge is announced, since the view may then report a new offset for the
    // longer list.
    const bool nearBottom = self->isNearBottom();
    self->messages_ = DirectMessageRecord::mergeMessageLists(self->messages_, fetched);
    forgetRows(self->session_.db, self->session_.currentUserId, dropEchoedUploads(self->messages_));
    emit self->changed();
    if (nearBottom)
        self->scheduleAutoScroll(true);
    // Only the fetched records are written, and they are moved, so this must stay the last use of
    // them.
    spawnGuarded(saveQuietly(self->session_.db, self->session_.currentUserId, peer, std::move(fetched)),
                 QStringLiteral("messages.cache"));
}

QCoro::Task<> ChatThreadController::loadOlderMessages()
{
    return doLoadOlder(QPointer(this));
}

QCoro::Task<> ChatThreadController::doLoadOlder(QPointer<ChatThreadController> self)
{
    // The flag is raised before the first wait, so the many scroll events near the oldest end
    // start one load at a time.
    if (!self || self->loadingOlder_ || !self->hasMoreOlderMessages() || !self->activeChat_)
        co_return;
    const quint64 epoch = self->epoch_;
    self->loadingOlder_ = true;
    emit self->changed();
    const QString peer = self->activePeerId();
    const QString owner = self->session_.currentUserId;

    // What this computer holds comes first: the rows up to the oldest one
    // held, those of its very instant included, less the ones already here.
    if (self->cacheHasOlder_ && !self->messages_.empty() && !owner.isEmpty()) {
        const qint64 upTo = ChatLocalDb::parseTimestamp(self->messages_.back().value("timestamp", Json()));
        // The query includes the oldest instant held, so rows of that instant come back. With 3 of
        // them, 3 more are requested, which leaves room for a full page of new ones after they are
        // filtered out.
        int sameInstant = 0;
        // Walks from the oldest end and stops at the first other time, which suffices because
        // equal times stand together.
        for (auto it = self->messages_.rbegin(); it != self->messages_.rend(); ++it) {
            if (ChatLocalDb::parseTimestamp(it->value("timestamp", Json())) != upTo)
                break;
            ++sameInstant;
        }
        const int asked = kOlderPageRows + sameInstant;
        std::vector<Json> rows;
        std::exception_ptr failure;
        try {
            rows = co_await self->session_.db.getMessagesUpTo(owner, peer, upTo, asked);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Another thread has been opened or this one closed, so loadingOlder_ is no longer this
        // load's to clear.
        if (!self->same(epoch)) {
            emit self->changed();
            co_return;
        }
        if (failure)
            debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to load cached older messages: ") +
                       describe(failure));
        // A short page is the cache's oldest end; the server has the rest.
        if (failure || int(rows.size()) < asked)
            self->cacheHasOlder_ = false;
        List page;
        if (!rows.empty()) {
            for (Json& record :
                 DirectMessageRecord::dedupCachedMessages(DirectMessageRecord::normalizeCachedOrder(std::move(rows)))) {
                const QString key = dmMessageKey(record);
                // Drops the rows already shown. A record without a key cannot be compared and is
                // kept.
                if (!key.isEmpty() && self->rowOfKey(key) >= 0)
                    continue;
                page.push_back(std::move(record));
            }
        }
        if (!page.empty()) {
            self->oldestLoadedAt_ = textOf(page.back(), "timestamp");
            self->messages_.insert(self->messages_.end(), std::make_move_iterator(page.begin()),
                                   std::make_move_iterator(page.end()));
            // The cache had something new, so the server is not asked this time; a later call goes
            // on from the new oldest time.
            self->loadingOlder_ = false;
            emit self->changed();
            co_return;
        }
        // The cache gave nothing new. The load goes on to the server only if that may still hold
        // older messages.
        if (!self->hasMoreOlder_) {
            self->loadingOlder_ = false;
            emit self->changed();
            co_return;
        }
    }

    const std::optional<QString> oldest = self->oldestLoadedAt_;
    DMSSignalRService& hub = self->session_.hub;
    std::vector<Json> answer;
    bool failed = false;
    if (hub.isConnected() && oldest) {
        // cursorOf takes a record, so the stored time is wrapped in one that has only this field.
        const QString cursor = DirectMessageRecord::cursorOf(Json{{"timestamp", oldest->toStdString()}});
        std::exception_ptr failure;
        try {
            answer = co_await hub.getMessagesBefore(peer, cursor);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            failed = true;
            debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to load older messages: ") + describe(failure));
        }
    }
    if (!self)
        co_return;
    if (self->same(epoch)) {
        List page = normalizeAll(answer, self->messages_);
        if (!page.empty()) {
            // The page is put in the thread's order first; only then is its last record the oldest
            // one and can the page simply be appended.
            dmSortNewestFirst(page);
            self->oldestLoadedAt_ = textOf(page.back(), "timestamp");
            // Copied here because the page itself is moved into the cache write that follows.
            self->messages_.insert(self->messages_.end(), page.begin(), page.end());
            // Only the new page: what the thread held before is cached already.
            spawnGuarded(saveQuietly(self->session_.db, owner, peer, std::move(page)),
                         QStringLiteral("messages.cache"));
        } else if (!failed) {
            // A failure is no proof that history has ended: the next scroll
            // asks again.
            self->hasMoreOlder_ = false;
        }
        self->loadingOlder_ = false;
    }
    emit self->changed();
}

QCoro::Task<> ChatThreadController::purgeConversationIfEmpty(QString peerId, List messages)
{
    const QString owner = session_.currentUserId;
    if (owner.isEmpty() || peerId.isEmpty())
        co_return;
    // One record not marked as deleted keeps the conversation. An empty list passes the loop too,
    // so a thread without messages is purged like one whose messages are all deleted.
    for (const Json& record : messages) {
        const Json* deleted = dmField(record, "isDeleted");
        if (!(deleted && deleted->is_boolean() && deleted->get<bool>()))
            co_return;
    }
    QPointer<ChatThreadController> self(this);
    ChatLocalDb& db = session_.db;
    // The database goes first: if this throws, the conversation list is left as it is.
    co_await db.deleteConversation(owner, peerId);
    if (!self)
        co_return;
    self->list_.removeConversation(peerId);
    self->list_.persistConversationList(self->list_.conversations());
    self->list_.updateGlobalUnreadCount();
}

// Finds a row through ranks counted from the oldest record, which do not shift when a message is
// put in front. Of 3 records the newest has rank 2 and row 3 - 1 - 2 = 0; after an insert the same
// rank gives row 4 - 1 - 2 = 1. An unknown key gives -1.
int ChatThreadController::rowOfKey(const QString& key)
{
    const auto count = qsizetype(messages_.size());
    bool fresh = false;
    if (keyRanksSize_ != count) {
        keyRanks_.clear();
        keyRanks_.reserve(count);
        // Oldest first, so the newest record of a key is the one kept.
        for (qsizetype rank = 0; rank < count; ++rank) {
            const QString k = dmMessageKey(messages_[std::size_t(count - 1 - rank)]);
            if (!k.isEmpty())
                keyRanks_.insert(k, rank);
        }
        keyRanksSize_ = count;
        fresh = true;
    }
    const auto it = keyRanks_.constFind(key);
    if (it == keyRanks_.constEnd())
        return -1;
    const int row = int(count - 1 - *it);
    // An index built in this call is taken as it is, which also ends the recursion: the repeat
    // below always builds a new one.
    if (fresh || dmMessageKey(messages_[std::size_t(row)]) == key)
        return row;
    // A record changed its key without a word: read them all again.
    keyRanksSize_ = -1;
    return rowOfKey(key);
}

void ChatThreadController::insertOrUpdateMessage(const Json& record)
{
    const QString key = dmMessageKey(record);
    // A message has arrived, so the thread no longer counts as one whose history could not be had.
    if (historyUnavailable_) {
        historyUnavailable_ = false;
        emit changed();
    }
    const int row = key.isEmpty() ? -1 : rowOfKey(key);
    if (row >= 0) {
        Json& existing = messages_[std::size_t(row)];
        // Field by field, so values that the new record does not carry survive. The new values
        // win, nulls included.
        for (auto it = record.begin(); it != record.end(); ++it)
            existing[it.key()] = it.value();
        emit messageUpdated(row);
        return;
    }
    // Only records newly added here are noted; pages of history do not pass through this method.
    if (!key.isEmpty())
        entranceKeys_.insert(key);
    messages_.insert(messages_.begin(), record);
    // The new record gets the next rank and the others keep theirs, so the index need not be
    // rebuilt. This precedes the signal, whose listeners may look up a row.
    if (keyRanksSize_ >= 0) {
        if (!key.isEmpty())
            keyRanks_.insert(key, keyRanksSize_);
        ++keyRanksSize_;
    }
    emit messageInserted(0);
}

int ChatThreadController::updateFirstMessage(const std::function<bool(const Json&)>& match,
                                             const std::function<void(Json&)>& change)
{
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (!match(messages_[i]))
            continue;
        // The signal follows the change, so listeners read the new content; a caller gets the row,
        // or -1 when nothing matched.
        change(messages_[i]);
        emit messageUpdated(int(i));
        return int(i);
    }
    return -1;
}

void ChatThreadController::updateMessageAt(int row, const std::function<void(Json&)>& change)
{
    if (row < 0 || row >= int(messages_.size()))
        return;
    change(messages_[std::size_t(row)]);
    emit messageUpdated(row);
}

int ChatThreadController::updateMessages(const std::function<bool(const Json&)>& match,
                                         const std::function<void(Json&)>& change)
{
    int changed = 0;
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (!match(messages_[i]))
            continue;
        change(messages_[i]);
        ++changed;
        emit messageUpdated(int(i));
    }
    return changed;
}

int ChatThreadController::removeMessages(const std::function<bool(const Json&)>& match)
{
    int removed = 0;
    // Goes from the last row to the first so that each announced row is right when it is sent:
    // removing rows 2 and 4 reports 4, then 2, whereas forwards the second would have become row
    // 3.
    for (std::size_t i = messages_.size(); i-- > 0;) {
        if (!match(messages_[i]))
            continue;
        messages_.erase(messages_.begin() + std::ptrdiff_t(i));
        ++removed;
        emit messageRemoved(int(i));
    }
    return removed;
}

// --- scrolling -------------------------------------------------------------------------

void ChatThreadController::handleMessageScroll(double offset, double viewportHeight, double maxOffset)
{
    // From the first report on there is a view to scroll; until then scrollToBottom and
    // scrollToMessageById do nothing.
    hasPosition_ = true;
    offset_ = offset;
    // Scrolling away from the newest messages stops the automatic following, and coming back
    // resumes it.
    stickToBottom_ = isNearBottom();
    fab_->updateScroll(offset, viewportHeight);
    // The difference is what is left to the oldest end: offset 4900 of 5000 leaves 100 px.
    // Trimming is the other branch, so one event does not both extend and shorten the list.
    if (hasMoreOlderMessages() && !loadingOlder_ && chatOpen() && maxOffset - offset < kLoadOlderWithinPx)
        spawnGuarded(loadOlderMessages(), QStringLiteral("messages.older"));
    else if (isNearBottom())
        shrinkToWindow();
}

void ChatThreadController::shrinkToWindow()
{
    // A page of slack, so that scrolling about the window's edge does not
    // drop and read the same page over and over.
    if (loadingOlder_ || !chatOpen() || int(messages_.size()) <= kWindowRows + kOlderPageRows)
        return;
    const QString owner = session_.currentUserId;
    const QString peer = activePeerId();
    // Without an owner and a peer the dropped rows could not be written to the cache, so the list
    // keeps its length.
    if (owner.isEmpty() || peer.isEmpty())
        return;
    // The records are moved out, which leaves empty ones behind; the erase must follow before
    // anything reads the list.
    List beyond(std::make_move_iterator(messages_.begin() + kWindowRows), std::make_move_iterator(messages_.end()));
    messages_.erase(messages_.begin() + kWindowRows, messages_.end());
    // The paging position moves back to the new last row, and the cache is marked as holding more;
    // otherwise the next older load would skip the rows just dropped or go to the server for them.
    oldestLoadedAt_ = textOf(messages_.back(), "timestamp");
    cacheHasOlder_ = true;
    // They page in again from the cache; writing them once more makes sure
    // it holds them as they were last shown.
    spawnGuarded(saveQuietly(session_.db, owner, peer, std::move(beyond)), QStringLiteral("messages.cache"));
    emit changed();
}

void ChatThreadController::scheduleAutoScroll(bool animate)
{
    if (!stickToBottom_)
        return;
    // Requests made in the same turn are joined, and one that wants animation is enough: false
    // followed by true gives a single animated scroll.
    if (animate)
        autoScrollAnimate_ = true;
    if (autoScrollScheduled_)
        return;
    autoScrollScheduled_ = true;
    Clock::singleShot(0, this, [this] {
        autoScrollScheduled_ = false;
        const bool animated = autoScrollAnimate_;
        autoScrollAnimate_ = false;
        // Asked again, because the reader may have scrolled away between the request and the
        // timer.
        if (stickToBottom_)
            scrollToBottom(animated);
    });
}

bool ChatThreadController::scrollToBottom(bool animate)
{
    if (!hasPosition_)
        return false;
    emit scrollToBottomRequested(animate);
    return true;
}

void ChatThreadController::scrollMessagesToBottom()
{
    // After the delay the usual rule still applies, so nothing moves if the reader has left the
    // newest messages.
    Clock::singleShot(100, this, [this] { scheduleAutoScroll(true); });
}

void ChatThreadController::scrollToMessageById(const QString& id, bool afterJump)
{
    if (id.isEmpty() || !hasPosition_)
        return;
    // When a finder is set it alone decides: an id it does not know leads to no scrolling, and the
    // item keys are not consulted.
    if (rowFinder_) {
        if (const std::optional<int> row = rowFinder_(id))
            emit revealRowRequested(*row, 0.35, 320);
        return;
    }
    const QString key = itemKeys_.keyFor(id);
    if (key.isEmpty())
        return;
    if (const std::optional<int> row = itemKeys_.rowOf(key)) {
        emit revealRowRequested(*row, 0.35, 320);
        return;
    }
    // The second pass ends here, so there is at most one estimated jump and no endless repetition.
    if (afterJump)
        return;
    const int position = DirectMessageRecord::findMessageIndexForKey(messages_, key);
    if (position < 0)
        return;
    // The row is not known to the view, so its place is estimated from its position: the 12th
    // index asks for 12 times kEstimatedBubblePx. The repeat then aims exactly if the jump has
    // made the row known.
    emit scrollToOffsetRequested(position * kEstimatedBubblePx, 360);
    scrollToMessageById(id, true);
}

}  // namespace casoru::messages
