// The messages screen's conversation pane and layout: the pane's rows and
// starred list, the nearby card's peers, the page it shows for the call
// state and the open chat, its title, the view modes and the plus button.

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/conversation_row_text.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"
#include "app/services/call_push_bridge.h"

namespace casoru::messages {
namespace {

using Json = UnifiedMessagesScreenState::Json;

// Pause in milliseconds between the end of openChat() and the scroll to the message in
// openStarredMessage().
constexpr qint64 kStarredScrollDelayMs = 250;

}  // namespace

// Called from the constructor once the models it joins exist. The pane gets callbacks for online,
// typing and deleting rather than values, so refreshPeerRoles is wired to the signals that tell of
// a change: peerActivity here, deletingChanged in the constructor. A peer whose presence is
// unknown counts as offline.
void UnifiedMessagesScreenState::setUpPane()
{
    pane_->setPeerTests(
        [this](const QString& peer) {
            const std::optional<DmPresence> p = presenceOf(peer);
            return p && p->online;
        },
        [this](const QString& peer) { return events_->isPeerTyping(peer); });
    connect(this, &UnifiedMessagesScreenState::peerActivity, pane_, &ConversationPaneModel::refreshPeerRoles);
    connect(thread_, &ChatThreadController::changed, this, [this] {
        pane_->setActivePeer(thread_->chatOpen() ? thread_->activePeerId() : QString());
        emit changed();
    });
    connect(&session_.calls, &CallSource::changed, this, &UnifiedMessagesScreenState::handleCallUpdate,
            Qt::UniqueConnection);
    // A tap on the floating call window brings the call back full screen,
    // also while this screen is already on top.
    connect(&callPushSignals(), &CallPushSignals::minimizedChanged, this, [this](bool minimized) {
        if (minimized || !callMinimized_)
            return;
        // Cleared before syncCallPage(), whose callOnScreen() test would otherwise still see a
        // minimised call and leave the page unmarked.
        callMinimized_ = false;
        emit changed();
        syncCallPage();
    });
    pane_->setDeletingTest([this](const QString& peer) { return actions_ && actions_->isDeletingConversation(peer); });
}

// --- the pane ----------------------------------------------------------------

void UnifiedMessagesScreenState::setShowStarredOnly(bool starred)
{
    // The old mode is compared before it is overwritten. Choosing the starred list again while it
    // shows still reloads it, but emits no change.
    const bool changedMode = showStarredOnly_ != starred;
    showStarredOnly_ = starred;
    // Opening the list reads the stars afresh.
    if (starred)
        starred_->reload();
    if (changedMode)
        emit changed();
}

void UnifiedMessagesScreenState::setConversationSearchQuery(const QString& query)
{
    if (query == conversations_->conversationSearchQuery())
        return;
    pane_->setSearchQuery(query);
    emit changed();
}

void UnifiedMessagesScreenState::handleConversationScroll(double offset, double maxOffset)
{
    ConversationListModel& list = *conversations_;
    // Scrolling calls this over and over; a load already under way or a list with nothing more to
    // fetch must not start another page.
    if (!list.hasMoreConversations() || list.isLoadingConversations() || list.isLoadingMoreConversations())
        return;
    // Overscroll is clamped: offset 1040 with maxOffset 1000 gives -40, which is taken as 0 pixels
    // left.
    const double left = std::max(0.0, maxOffset - offset);
    if (left < kNextPageWithinPx)
        spawnGuarded(list.loadPreviousChats(), QStringLiteral("messages.page"));
}

void UnifiedMessagesScreenState::openConversation(const QString& userId)
{
    // An id outside the list opens nothing. The row is copied into openChat()'s parameter, so
    // later changes to the list do not reach the conversation being opened.
    if (const Json* row = conversations_->conversationOf(userId))
        spawnGuarded(openChat(*row), QStringLiteral("messages.open"));
}

void UnifiedMessagesScreenState::peerBlocked(const QString& userId)
{
    if (userId.isEmpty())
        return;
    // The cached row stays (the server decides what a blocked peer's
    // conversation becomes); what is gone is the row on screen and its
    // share of the unread badge.
    conversations_->removeConversation(userId);
    conversations_->updateGlobalUnreadCount();
    emit changed();
}

void UnifiedMessagesScreenState::openStarredAt(int row)
{
    const std::vector<Json>& entries = starred_->entries();
    if (row < 0 || row >= int(entries.size()))
        return;
    spawnGuarded(openStarredMessage(entries[std::size_t(row)]), QStringLiteral("messages.starred"));
}

// Takes the entry by value, since a reload of the starred list can replace its rows while this
// waits. The chat opens with the peer's listed row, or with a small record built from the id and
// the resolved name; after a short pause the thread scrolls to the message. The screen may be
// destroyed during either wait, so self is tested before the screen is used again.
QCoro::Task<> UnifiedMessagesScreenState::openStarredMessage(Json entry)
{
    QPointer<UnifiedMessagesScreenState> self(this);
    const QString peer = textOf(entry, "otherUserId");
    if (peer.isEmpty())
        co_return;
    Json conversation;
    if (const Json* row = conversations_->conversationOf(peer)) {
        conversation = *row;
    } else {
        conversation = Json{{"userId", peer.toStdString()},
                            {"displayName", conversations_->resolveConversationDisplayName(peer, peer).toStdString()},
                            {"email", ""},
                            {"pictureUrl", ""}};
    }
    showStarredOnly_ = false;
    emit changed();
    co_await openChat(std::move(conversation));
    if (!self)
        co_return;
    const QString messageId = textOf(entry, "messageId");
    if (messageId.isEmpty())
        co_return;
    co_await Clock::sleep(kStarredScrollDelayMs);
    if (!self)
        co_return;
    self->thread_->scrollToMessageById(messageId);
}

void UnifiedMessagesScreenState::unstarAt(int row)
{
    spawnGuarded(doUnstar(QPointer(this), row), QStringLiteral("messages.unstar"));
}

QCoro::Task<> UnifiedMessagesScreenState::doUnstar(QPointer<UnifiedMessagesScreenState> self, int row)
{
    if (!self || row < 0 || row >= self->starred_->count())
        co_return;
    // The id is taken before the wait, because the rows can be replaced while the store works.
    // After a confirmed removal the actions forget the star, the screen updates and the list is
    // read again; on failure none of these steps runs.
    const QString id = textOf(self->starred_->entries()[std::size_t(row)], "messageId");
    const bool removed = co_await self->starred_->unstar(row);
    if (!self || !removed)
        co_return;
    self->actions_->forgetStar(id);
    emit self->changed();
    self->starred_->reload();
}

void UnifiedMessagesScreenState::openLanChat(const QString& userId, const QString& name)
{
    if (userId.isEmpty())
        return;
    // A peer without a name is shown under its user id.
    Json conversation{{"userId", userId.toStdString()},
                      {"displayName", (name.isEmpty() ? userId : name).toStdString()},
                      {"email", ""},
                      {"pictureUrl", ""}};
    spawnGuarded(openChat(std::move(conversation)), QStringLiteral("messages.lan"));
}

void UnifiedMessagesScreenState::startCall(const QString& userId, bool video)
{
    debugPrint(QStringLiteral("[UnifiedMessages] 📞 call ") + userId +
               (video ? QStringLiteral(" (video)") : QStringLiteral(" (voice)")));
    callsTab_->startCall(userId, video);
}

// Joins the calls tab to the rest of the screen: new history becomes the timeline's call rows, a
// deletion refreshes the conversation, and the message actions receive a way to delete a peer's
// call logs without knowing the tab.
void UnifiedMessagesScreenState::setUpCallsTab()
{
    // The open chat's call rows are the merged rows of its peer.
    connect(callsTab_, &CallsTabModel::historyChanged, this, [this] {
        std::vector<Json> rows;
        for (const CallHistoryLog& log : callsTab_->mergedLogs())
            rows.push_back(log.toJson());
        timeline_->setCallLogs(rows);
    });
    callsTab_->setAfterDeletion([this](QString peer) {
        spawnGuarded(removal_->refreshConversationAfterDeletion(std::move(peer)), QStringLiteral("calls.preview"));
    });
    actions_->setCallLogDeleter(
        [tab = QPointer(callsTab_)](QString peer) -> QCoro::Task<MessageActions::CallLogDeletion> {
            MessageActions::CallLogDeletion out;
            // The tab is held through a QPointer, so a call after its end returns an untouched
            // result instead of reaching a deleted object.
            if (!tab)
                co_return out;
            const CallsTabModel::Deletion done = co_await tab->deleteForPeer(std::move(peer));
            out.found = done.total;
            out.deleted = done.deleted;
            co_return out;
        });
}

QString UnifiedMessagesScreenState::callsNotAvailableText()
{
    return QStringLiteral("Calls are not available yet.");
}

QString UnifiedMessagesScreenState::initialOf(const QString& label) const
{
    return avatarInitial(label);
}

bool UnifiedMessagesScreenState::lanActive() const
{
    return session_.calls.hasLanChannel();
}

QVariantList UnifiedMessagesScreenState::lanPeersList() const
{
    QVariantList peers;
    if (!lanActive())
        return peers;
    for (const LanCallPeerInfo& peer : session_.calls.lanPeers())
        peers << QVariantMap{{QStringLiteral("userId"), peer.userId}, {QStringLiteral("name"), peer.name}};
    return peers;
}

// --- the page ------------------------------------------------------------------

bool UnifiedMessagesScreenState::inCall() const
{
    // Unlike callOnScreen(), this does not look at the thread route, so handleBackAttempt() can
    // still minimise a held call while that route is open.
    return session_.calls.holdsCall() && !callMinimized_;
}

bool UnifiedMessagesScreenState::callOnScreen() const
{
    return session_.calls.callUnderWay() && !callMinimized_ && !thread_->threadRouteOpen();
}

bool UnifiedMessagesScreenState::inlineChat() const
{
    return thread_->chatOpen() && !thread_->threadRouteOpen();
}

QString UnifiedMessagesScreenState::pageTitle() const
{
    // An inline chat's name wins over the view mode; without one, a mode other than "calls" gives
    // "Messages".
    if (inlineChat())
        return activeChatDisplayName();
    return viewMode_ == QLatin1String("calls") ? QStringLiteral("Calls") : QStringLiteral("Messages");
}

// Hiding the screen clears the visible mark at once, while showing it sets the mark through
// syncCallPage(), which returns early for a hidden screen.
void UnifiedMessagesScreenState::setShownOnScreen(bool shown)
{
    if (shown == shownOnScreen_)
        return;
    shownOnScreen_ = shown;
    emit shownOnScreenChanged();
    // Another tab over this one: the call is not on screen any more.
    if (!shown && CallPushBridge::isCallPageVisible())
        CallPushBridge::markCallPageVisible(false);
    syncCallPage();
}

void UnifiedMessagesScreenState::syncCallPage()
{
    // This sets the mark but does not clear it; hiding the screen and the destructor do that. The
    // work is put off with a zero delay and the conditions are tested afresh when it runs, since
    // the call may have ended or been minimised, or the screen hidden or destroyed, in between.
    if (!shownOnScreen_ || !callOnScreen() || CallPushBridge::isCallPageVisible())
        return;
    Clock::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->screenAlive_ && self->shownOnScreen_ && self->callOnScreen())
            CallPushBridge::markCallPageVisible(true);
    });
}

void UnifiedMessagesScreenState::selectViewMode(const QString& mode)
{
    // Choosing the current mode again matters only while a chat is open: it then closes the chat.
    if (mode == viewMode_ && !thread_->chatOpen())
        return;
    // Closing the chat pops its page and tells the chat view service that
    // no conversation is on screen.
    if (thread_->chatOpen())
        thread_->closeActiveChat();
    // Set after the close: the constructor's handler for the thread's closed signal puts the mode
    // back to "messages", which would undo a choice of "calls" made any earlier.
    viewMode_ = mode;
    thread_->syncChatViewState();
    emit changed();
}

void UnifiedMessagesScreenState::handlePlusPressed()
{
    if (viewMode_ == QLatin1String("calls"))
        emit newCallRequested();
    else
        emit newConversationRequested();
}

void UnifiedMessagesScreenState::startConversationWith(const QVariantMap& person)
{
    Json record = Json::object();
    // Values are flattened to text, so a number 7 from QML is stored as "7". A person without a
    // userId starts nothing and leaves the view mode as it was.
    for (auto it = person.constBegin(); it != person.constEnd(); ++it)
        record[it.key().toStdString()] = it.value().toString().toStdString();
    if (textOf(record, "userId").isEmpty())
        return;
    spawnGuarded(openChat(std::move(record)), QStringLiteral("messages.newConversation"));
    // Not through selectViewMode: that would close the chat just opened.
    viewMode_ = QStringLiteral("messages");
    emit changed();
}

void UnifiedMessagesScreenState::closeActiveChat()
{
    if (thread_->chatOpen())
        thread_->closeActiveChat();
}

bool UnifiedMessagesScreenState::handleBackAttempt()
{
    // False means back was not used here; true means it was spent on minimising the call.
    if (!inCall())
        return false;
    minimizeCall();
    return true;
}

}  // namespace casoru::messages
