// The messages screen's side of the pushed thread page: the page's
// view-model, the peer's name and profile, the header's menu entries, the
// call view's state, and multi-select with its bulk actions.

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/chat_thread_host.h"
#include "app/features/messages/presentation/conversation_row_text.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru::messages {
namespace {

using Json = UnifiedMessagesScreenState::Json;

// The field's text when it holds a value (absent and null hold none).
std::optional<QString> heldText(const Json& map, const char* key)
{
    // An empty string still counts as held, which matters to the fallbacks built on this: a
    // displayName of "" gives an empty text and not nullopt.
    const Json* field = dmField(map, key);
    if (!field || field->is_null())
        return std::nullopt;
    return dmValueText(field);
}

// Work that is over once it has started: the actions ask the view for a
// choice and carry on from its answer.
QCoro::Task<> started()
{
    // Gives a plain void call the Task return type that the hooks need. The task is complete at
    // once, so awaiting it says nothing about whether the user has answered.
    co_return;
}

}  // namespace

// Connects the parts and fills the hooks. It uses thread_, timeline_, selection_ and actions_
// directly, so all four must have been created before it runs.
void UnifiedMessagesScreenState::setUpThreadPage()
{
    // The thread page reads and drives this state through its host.
    thread_->setThreadHostFactory([this]() -> QObject* { return buildThreadHost(); });
    thread_->setRowFinder([this](const QString& id) { return timeline_->rowOfMessage(id); });
    // The timeline keeps no selected or entrance state of its own through these two tests: it asks
    // selection_ and thread_ by message key. A change in the selection therefore has to be
    // followed by a refresh, which the connection below does.
    timeline_->setSelectionTest([this](const QString& key) { return selection_->contains(key); });
    timeline_->setEntranceTest([this](const QString& key) { return thread_->entranceKeys().contains(key); });
    // The rows are refreshed before changed() goes out, so whoever reacts to that signal finds the
    // timeline already matching the selection. With the thread page pushed, changed() also leads
    // to threadRebuild().
    connect(selection_, &MessageSelection::changed, this, [this] {
        timeline_->refresh();
        emit changed();
    });
    // Keys selected in one chat must not stay selected when another is opened, so closing a chat
    // ends the selection.
    connect(thread_, &ChatThreadController::closed, selection_, &MessageSelection::exit);
    // The hooks capture this local pointer instead of the screen, so the actions object has to
    // live as long as the hooks are called.
    MessageActions* actions = actions_;
    setThreadActionHooks({
        .copyMessages =
            [actions](DirectMessageRecord::List messages) { return actions->copyMessages(std::move(messages)); },
        .forwardMessages =
            [actions](DirectMessageRecord::List messages) {
                // Returns before a target has been chosen. That is why forwardSelected() must not
                // clear the selection when this task completes.
                actions->forwardMessages(messages);
                return started();
            },
        .bulkStarSelected = [actions] { return actions->bulkStarSelected(); },
        .bulkDeleteSelected =
            [actions] {
                actions->bulkDeleteSelected();
                return started();
            },
        .confirmConversationDeletion =
            [actions](Json conversation) {
                // The hook is given the whole conversation summary, while the message actions work
                // from the user id alone.
                actions->confirmConversationDeletion(dmValueText(dmField(conversation, "userId")));
            },
    });
    // Each changed() is passed on to the pushed page, and dropped while none is open. The tick
    // goes up before the signal, so a page reading it in its handler sees the new value.
    connect(this, &UnifiedMessagesScreenState::changed, this, [this] {
        if (!thread_->threadRouteOpen())
            return;
        ++threadRebuildTick_;
        emit threadRebuild();
    });
}

ChatThreadHost* UnifiedMessagesScreenState::buildThreadHost()
{
    // Every call makes a new host and no pointer to it is kept here.
    return new ChatThreadHost(this);
}

QString UnifiedMessagesScreenState::activeChatDisplayName() const
{
    // activeChat() is dereferenced below, so the open chat has to be checked first.
    if (!thread_->chatOpen())
        return QStringLiteral("User");
    const Json& chat = *thread_->activeChat();
    QString name;
    // A held displayName rules out first and last name even when it trims to nothing; the e-mail
    // comes next. Without one, firstName "Ana" and no lastName give "Ana " and, trimmed, "Ana";
    // with both absent the single space trims to "" and the e-mail is tried.
    if (const std::optional<QString> display = heldText(chat, "displayName"))
        name = display->trimmed();
    else
        name = (heldText(chat, "firstName").value_or(QString()) + QLatin1Char(' ') +
                heldText(chat, "lastName").value_or(QString()))
                   .trimmed();
    if (!name.isEmpty())
        return name;
    if (const std::optional<QString> email = heldText(chat, "email"))
        return *email;
    return QStringLiteral("User");
}

bool UnifiedMessagesScreenState::isPeerTyping(const QString& userId) const
{
    return events_->isPeerTyping(userId);
}

QVariantMap UnifiedMessagesScreenState::peerProfile() const
{
    if (!thread_->chatOpen())
        return {};
    const Json& chat = *thread_->activeChat();
    const QString name = activeChatDisplayName();
    const ChatThreadSubtitle presence = chatThreadSubtitle(presenceOf(thread_->activePeerId()), false);
    // A subtitle of another kind leaves the sheet's presence text empty, while "online" is taken
    // from the subtitle whatever its kind.
    const bool shown = presence.kind == ChatThreadSubtitleKind::presence;
    return {{QStringLiteral("name"), name},
            {QStringLiteral("email"), dmValueText(dmField(chat, "email")).trimmed()},
            {QStringLiteral("avatarSource"), avatars_->imageSource(dmValueText(dmField(chat, "pictureUrl")).trimmed())},
            {QStringLiteral("initial"), avatarInitial(name)},
            {QStringLiteral("presence"), shown ? presence.text : QString()},
            {QStringLiteral("online"), presence.isOnline()}};
}

void UnifiedMessagesScreenState::showPeerProfileSheet()
{
    if (!thread_->chatOpen() || !screenAlive_)
        return;
    // The signal carries a finished map, so a sheet already showing does not follow later changes
    // to the chat or the presence.
    emit peerProfileRequested(peerProfile());
}

void UnifiedMessagesScreenState::openStarredFromThread()
{
    // Leaving the page closes the chat, as the user's own back would.
    if (thread_->chatOpen())
        thread_->closeActiveChat();
    // The mode is set before the filter, so anything that reacts to setShowStarredOnly() already
    // reads "messages".
    viewMode_ = QStringLiteral("messages");
    setShowStarredOnly(true);
    emit changed();
}

void UnifiedMessagesScreenState::confirmActiveChatDeletion()
{
    if (!thread_->chatOpen())
        return;
    // An unset hook is an empty std::function, and calling that would throw
    // std::bad_function_call. The selection actions below make the same check.
    if (!threadHooks_.confirmConversationDeletion) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ deleting conversations is not available"));
        return;
    }
    threadHooks_.confirmConversationDeletion(*thread_->activeChat());
}

bool UnifiedMessagesScreenState::callViewShowing() const
{
    return session_.calls.callUnderWay() && !callMinimized_;
}

void UnifiedMessagesScreenState::minimizeCall()
{
    // A repeated request ends here, so neither the signal nor the bridge call is issued twice for
    // one minimise.
    if (callMinimized_)
        return;
    // callViewShowing() reads this flag, so it has to be set before changed() makes the view ask
    // again.
    callMinimized_ = true;
    emit changed();
    // The floating call window shows the call from now on.
    CallPushBridge::minimizeCall();
}

void UnifiedMessagesScreenState::endCall()
{
    // The view cannot await a task, so the work is started here and runs on by itself.
    spawnGuarded(runEndCall(), QStringLiteral("messages.endCall"));
}

QCoro::Task<> UnifiedMessagesScreenState::runEndCall()
{
    constexpr qint64 kHistoryAfterEndMs = 800;
    // The screen may be destroyed while the coroutine is suspended; this pointer then turns null
    // and is tested before going on.
    QPointer<UnifiedMessagesScreenState> self(this);
    QString failure;
    try {
        co_await session_.calls.endCall();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed hang-up is reported and the history is not fetched. This branch uses no member of
    // the screen, so it needs no test of self.
    if (!failure.isEmpty()) {
        MessageService::show(QStringLiteral("Failed to end call: ") + failure);
        co_return;
    }
    co_await Clock::sleep(kHistoryAfterEndMs);
    // The screen may have gone during the 800 ms wait, and the refresh is then skipped.
    if (!self)
        co_return;
    co_await ignoreFailure([]() -> QCoro::Task<> { co_await CallHistoryStore::instance().refresh(); }());
}

namespace {
// Finds the first row whose userId equals the peer, or null when there is no peer or no match. The
// result points into rows, so it must not be kept past a change to that vector.
const nlohmann::ordered_json* unifiedCallPeerSummary(const std::vector<nlohmann::ordered_json>& rows,
                                                     const std::optional<QString>& peer)
{
    if (!peer)
        return nullptr;
    for (const nlohmann::ordered_json& row : rows) {
        const auto id = row.find("userId");
        // The type is tested before get<std::string>(), which throws on a value that is not a
        // string. A row with a numeric userId simply never matches.
        if (id != row.end() && id->is_string() && QString::fromStdString(id->get<std::string>()) == *peer)
            return &row;
    }
    return nullptr;
}

QString unifiedCallPeerField(const nlohmann::ordered_json* row, const char* key)
{
    // Accepting a null row lets callPeerPicture() pass on the result of the search unchecked: no
    // row, no such key and a non-string value all give an empty string.
    if (!row)
        return {};
    const auto it = row->find(key);
    return it != row->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

QString UnifiedMessagesScreenState::callPeerName() const
{
    const std::optional<QString> peer = session_.calls.activePeerId();
    if (!peer || peer->isEmpty())
        return QStringLiteral("User");
    const auto* row = unifiedCallPeerSummary(conversations_->conversations(), peer);
    QString label = row ? ConversationListModel::resolvePersonLabel(unifiedCallPeerField(row, "email"),
                                                                    unifiedCallPeerField(row, "displayName"))
                        : QString();
    // "Unknown" is the label's placeholder and is treated like no label. A peer missing from the
    // list thus goes into the last step with "User" as the fallback.
    if (label.isEmpty() || label == QLatin1String("Unknown"))
        label = QStringLiteral("User");
    // A connection's own name comes first, as in the list's rows.
    return conversations_->resolveConversationDisplayName(*peer, label);
}

QString UnifiedMessagesScreenState::callPeerPicture() const
{
    return unifiedCallPeerField(unifiedCallPeerSummary(conversations_->conversations(), session_.calls.activePeerId()),
                                "pictureUrl");
}

QVariantMap UnifiedMessagesScreenState::callPeopleNames() const
{
    QVariantMap names;
    for (const nlohmann::ordered_json& row : conversations_->conversations()) {
        const QString id = unifiedCallPeerField(&row, "userId");
        if (id.isEmpty())
            continue;
        QString label = ConversationListModel::resolvePersonLabel(unifiedCallPeerField(&row, "email"),
                                                                  unifiedCallPeerField(&row, "displayName"));
        // Here the placeholder becomes empty, not "User" as in callPeerName(), so a person without
        // a name is left out of the map.
        if (label == QLatin1String("Unknown"))
            label.clear();
        // Asked even with an empty label, since a connection's own name can still supply one.
        label = conversations_->resolveConversationDisplayName(id, label);
        if (!label.isEmpty())
            names.insert(id, label);
    }
    return names;
}

QVariantMap UnifiedMessagesScreenState::callPeoplePictures() const
{
    QVariantMap pictures;
    for (const nlohmann::ordered_json& row : conversations_->conversations()) {
        const QString id = unifiedCallPeerField(&row, "userId");
        const QString picture = unifiedCallPeerField(&row, "pictureUrl");
        // People without a picture get no entry. If an id occurs in several rows, the last one
        // with a picture wins, because insert() replaces the earlier value.
        if (!id.isEmpty() && !picture.isEmpty())
            pictures.insert(id, picture);
    }
    return pictures;
}

void UnifiedMessagesScreenState::markCallViewShown()
{
    if (CallPushBridge::isCallPageVisible())
        return;
    // Two minimised states have to agree: the screen's own flag, through callViewShowing(), and
    // the bridge's. Either one keeps the page from being marked visible.
    if (callViewShowing() && !CallPushBridge::isMinimised())
        CallPushBridge::markCallPageVisible(true);
}

void UnifiedMessagesScreenState::showCallTypeDialog(const QString& peerId, const QString& peerLabel)
{
    callsTab_->showCallTypeDialog(peerId, peerLabel);
}

// --- multi-select ---------------------------------------------------------------------

void UnifiedMessagesScreenState::enterSelectionMode(const Json& message)
{
    // The selection holds keys, not records. Entering, toggling and selectedMessages() must all
    // derive them with dmMessageKey(), or a selected message would not be found again.
    selection_->enter(dmMessageKey(message));
}

void UnifiedMessagesScreenState::toggleMessageSelection(const Json& message)
{
    selection_->toggle(dmMessageKey(message));
}

void UnifiedMessagesScreenState::exitSelectionMode()
{
    if (screenAlive_)
        selection_->exit();
}

DirectMessageRecord::List UnifiedMessagesScreenState::selectedMessages() const
{
    DirectMessageRecord::List picked;
    if (selection_->count() == 0)
        return picked;
    // The order comes from the thread's list, not from the order of selecting. A selected key
    // whose message has left the list is passed over, so the result can be shorter than
    // selection_->count().
    for (const Json& message : thread_->messages())
        if (selection_->contains(dmMessageKey(message)))
            picked.push_back(message);
    return picked;
}

void UnifiedMessagesScreenState::enterSelectionAt(int row)
{
    const Json record = timeline_->recordAt(row);
    // A row for which the timeline gives no object is ignored.
    if (record.is_object())
        enterSelectionMode(record);
}

void UnifiedMessagesScreenState::toggleSelectionAt(int row)
{
    const Json record = timeline_->recordAt(row);
    // A toggle counts only while selecting is under way; starting it is left to
    // enterSelectionAt().
    if (record.is_object() && selection_->isActive())
        toggleMessageSelection(record);
}

// Static with a guarded pointer, because the work may outlast the screen. The outcome is logged
// either way, and self is tested after the await.
QCoro::Task<> UnifiedMessagesScreenState::runSelectionAction(QPointer<UnifiedMessagesScreenState> self,
                                                             QCoro::Task<> work, bool exitAfter, QString what)
{
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ ") + what + QStringLiteral(": ") + describeException(failure));
    // After a failure the selection stays, so the user can try again without picking the messages
    // anew.
    if (self && exitAfter && !failure)
        self->exitSelectionMode();
}

void UnifiedMessagesScreenState::copySelected()
{
    if (selection_->count() == 0)
        return;
    if (!threadHooks_.copyMessages) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ copying messages is not available"));
        return;
    }
    // The messages are collected before the task is awaited, so a later change to the selection
    // does not alter what is copied. True ends the selection once copying has succeeded.
    spawnGuarded(runSelectionAction(QPointer(this), threadHooks_.copyMessages(selectedMessages()), true,
                                    QStringLiteral("Copy failed")),
                 QStringLiteral("messages.copy"));
}

void UnifiedMessagesScreenState::forwardSelected()
{
    if (selection_->count() == 0)
        return;
    if (!threadHooks_.forwardMessages) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ forwarding messages is not available"));
        return;
    }
    // False keeps the selection: the forward hook's task completes as soon as the view has been
    // asked, and true would clear the selection before the user answers.
    spawnGuarded(runSelectionAction(QPointer(this), threadHooks_.forwardMessages(selectedMessages()), false,
                                    QStringLiteral("Forward failed")),
                 QStringLiteral("messages.forward"));
}

void UnifiedMessagesScreenState::starSelected()
{
    if (selection_->count() == 0)
        return;
    if (!threadHooks_.bulkStarSelected) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ starring messages is not available"));
        return;
    }
    // This hook is given no messages, and the selection is not ended from here.
    spawnGuarded(
        runSelectionAction(QPointer(this), threadHooks_.bulkStarSelected(), false, QStringLiteral("Star failed")),
        QStringLiteral("messages.star"));
}

void UnifiedMessagesScreenState::deleteSelected()
{
    if (selection_->count() == 0)
        return;
    if (!threadHooks_.bulkDeleteSelected) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ deleting messages is not available"));
        return;
    }
    // As with forwarding, the task is over before the user's choice, so its completion does not
    // mean that anything was deleted and must not end the selection.
    spawnGuarded(
        runSelectionAction(QPointer(this), threadHooks_.bulkDeleteSelected(), false, QStringLiteral("Delete failed")),
        QStringLiteral("messages.delete"));
}

void UnifiedMessagesScreenState::entranceDone(const QString& key)
{
    // Goes to thread_ because it holds the entrance keys that the timeline's entrance test looks
    // up.
    thread_->entranceFinished(key);
}

}  // namespace casoru::messages
