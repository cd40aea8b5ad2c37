/*
 * Turns hub events into edits of the open thread, the conversation list and the local cache. A
 * connected handler goes through take(), which either runs the matching handle method at once or
 * queues the event until release() replays the queue in order. Messages from peers fan out to
 * list, thread, cache and acknowledgement; confirmations of own sends go through handleSent(),
 * which pairs them with a bubble in the thread, keeps them for a bubble still to come, or hands
 * them to pairInCache(). Hub and database work runs in spawned tasks that hold references into the
 * session, so the session has to outlive them, while the router need not. Typing marks are the one
 * state that expires by timer.
 */
#include "app/features/messages/presentation/dm_event_router.h"

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/dm_reactions.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/message_removal.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/features/messages/presentation/quiet_work.h"
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"
#include "app/observability/message_service.h"
#include "app/platform/haptics.h"
#include "app/services/chat_local_db.h"

namespace casoru::messages {
namespace {

using Json = DmEventRouter::Json;
using Sent = DmEventRouter::Sent;

QString firstText(const Json& map, std::initializer_list<const char*> keys)
{
    return dmValueText(dmFirstField(map, keys));
}

// The trimmed server id of a record, else its id.
QString identifierOf(const Json& record)
{
    return DirectMessageRecord::resolveMessageIdentifier(record);
}

// Missing or blank text gives none before the parser is asked, so a caller can pick its own
// fallback: an edit uses the current time, a pin stores no time.
std::optional<QDateTime> isoTime(const Json& map, std::initializer_list<const char*> keys)
{
    const QString text = firstText(map, keys).trimmed();
    return text.isEmpty() ? std::nullopt : dmParseIsoDateTime(text);
}

}  // namespace

DmEventRouter::DmEventRouter(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                             MessageRemoval& removal, Haptics& haptics, QObject* parent)
    : QObject(parent),
      session_(session),
      list_(list),
      thread_(thread),
      removal_(removal),
      haptics_(haptics),
      typingTimer_(new ClockTimer(this))
{
    // Single shot on purpose: scheduleTypingExpiry() starts it again after a sweep while marks
    // remain, so nothing ticks when nobody is typing.
    typingTimer_->setSingleShot(true);
    typingTimer_->setInterval(kTypingSweepMs);
    connect(typingTimer_, &ClockTimer::timeout, this, &DmEventRouter::sweepTyping);
}

DmEventRouter::~DmEventRouter() = default;

DMSSignalRService::Handlers DmEventRouter::handlers()
{
    // Each handler keeps its key from call to call, so that a screen that
    // hands them to every connect hears each event once.
    const auto bound = [this](const char* key, EventMethod method) {
        // Events enter through take() and not through the handle method itself, because that is
        // where hold() has its effect. A direct call of a handle method is carried out at once
        // even while the router is holding.
        return DMSSignalRService::MessageHandler(this, QString::fromLatin1(key),
                                                 [this, method](const Json& event) { take(method, event); });
    };
    DMSSignalRService::Handlers h;
    h.onDirectMessage = bound("dm.message", &DmEventRouter::handleIncomingMessage);
    // Attachments share the message handler; what tells them apart is the content of the
    // normalized record. Voice has its own handler, because it forces the type and may raise a
    // notice.
    h.onDirectAttachment = bound("dm.attachment", &DmEventRouter::handleIncomingMessage);
    h.onDirectVoice = bound("dm.voice", &DmEventRouter::handleIncomingVoice);
    h.onDirectMessageSent = bound("dm.messageSent", &DmEventRouter::handleMessageSent);
    h.onDirectVoiceSent = bound("dm.voiceSent", &DmEventRouter::handleVoiceSent);
    h.onDirectAttachmentSent = bound("dm.attachmentSent", &DmEventRouter::handleAttachmentSent);
    h.onDirectDelivered = bound("dm.delivered", &DmEventRouter::handleMessageDelivered);
    h.onDirectRead = bound("dm.read", &DmEventRouter::handleMessageRead);
    h.onDirectMessageEdited = bound("dm.edited", &DmEventRouter::handleMessageEdited);
    h.onDirectMessageDeleted = bound("dm.deleted", &DmEventRouter::handleMessageDeleted);
    h.onDirectConversationDeleted = bound("dm.conversationDeleted", &DmEventRouter::handleConversationDeleted);
    h.onDirectReactionChanged = bound("dm.reaction", &DmEventRouter::handleReactionChanged);
    h.onDirectMessagePinned = bound("dm.pinned", &DmEventRouter::handleMessagePinned);
    h.onDirectTyping = bound("dm.typing", &DmEventRouter::handleDirectTyping);
    h.onPresenceChanged = bound("dm.presence", &DmEventRouter::handlePresenceChanged);
    h.onDirectError = bound("dm.error", &DmEventRouter::handleDirectError);
    return h;
}

// Runs the method now, or keeps a copy of the event with its method while the router is holding.
// The copy is needed because the caller's event is only a reference.
void DmEventRouter::take(EventMethod method, const Json& event)
{
    if (!holding_) {
        (this->*method)(event);
        return;
    }
    // With 500 events waiting, the new one is dropped and the older ones stay, so what release()
    // replays is an unbroken run from the start of the hold.
    if (held_.size() >= kMaxHeldEvents) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ an event came while the screen loads and too many wait"));
        return;
    }
    held_.emplace_back(method, event);
}

void DmEventRouter::release()
{
    // Holding ends and the queue is moved out before the first replay. An event that arrives from
    // inside a replayed handler is then handled at once, and cannot grow the vector this loop
    // walks.
    holding_ = false;
    const std::vector<std::pair<EventMethod, Json>> events = std::exchange(held_, {});
    // A replayed handler can reach code outside the router through signals and the chat objects.
    // Should the router be destroyed on the way, the loop stops before it touches a member; the
    // events themselves are in a local and stay valid.
    QPointer<DmEventRouter> self(this);
    for (const auto& [method, event] : events) {
        (this->*method)(event);
        if (!self)
            return;
    }
}

QString DmEventRouter::otherParty(const Json& event) const
{
    return DirectMessageRecord::extractOtherUserId(event, session_.currentUserId);
}

// --- messages from peers ---------------------------------------------------------------

void DmEventRouter::handleIncomingMessage(const Json& event)
{
    Json record;
    try {
        // Normalizing may throw on a payload of unexpected shape. The event is then logged and
        // dropped here, before list, thread or cache has changed, so no half-applied message
        // remains.
        record = DirectMessageRecord::normalizeMessagePayload(event, thread_.messages());
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ unreadable message: ") + QString::fromUtf8(e.what()));
        return;
    }
    const QString sender = textOf(record, "from");
    if (sender.isEmpty())
        return;
    // The id comes from the raw event, not from the record. Without one the message is still shown
    // and cached, but there is nothing to acknowledge.
    const QString id = DirectMessageRecord::extractMessageId(event);
    list_.upsertConversationFromMessage(sender, record);
    // Unread grows unless this very sender's chat is open: a count of 2 becomes 3 when no chat or
    // another peer's chat is showing. The total is refreshed after the sender's own count, since
    // it has to include it.
    if (!thread_.chatOpen() || thread_.activePeerId() != sender) {
        list_.setUnreadCount(sender, list_.unreadCount(sender) + 1);
        list_.updateGlobalUnreadCount();
    } else {
        showInOpenThread(record, sender, id);
    }
    persistMessageLocally(record);
    if (!id.isEmpty())
        acknowledge(id, false);
}

void DmEventRouter::handleIncomingVoice(const Json& event)
{
    Json record;
    try {
        record = DirectMessageRecord::normalizeMessagePayload(event, thread_.messages());
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ unreadable voice message: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Set after normalizing, so that it overrides whatever type the payload led to, and before the
    // record reaches list, thread and cache, which all get the same type.
    record["type"] = "voice";
    const QString sender = textOf(record, "from");
    if (sender.isEmpty())
        return;
    const QString id = DirectMessageRecord::extractMessageId(event);
    const bool noChat = !thread_.chatOpen();
    list_.upsertConversationFromMessage(sender, record);
    if (noChat || thread_.activePeerId() != sender) {
        list_.setUnreadCount(sender, list_.unreadCount(sender) + 1);
        list_.updateGlobalUnreadCount();
        // The notice is for the case that no chat at all is open. With another peer's chat open,
        // the unread count alone tells of the note.
        if (noChat) {
            const Json* person = list_.personOf(sender);
            // Trimming covers missing name parts: "Ann" with no last name gives "Ann " and then
            // "Ann"; with both parts empty the lone space becomes "", and the unknown-sender text
            // takes over below.
            const QString name = person
                ? (textOf(*person, "firstName") + QLatin1Char(' ') + textOf(*person, "lastName")).trimmed()
                : QString();
            showVoiceNotice(sender, name.isEmpty() ? QString::fromLatin1(kUnknownSender) : name);
        }
    } else {
        showInOpenThread(record, sender, id);
    }
    // Cached like a text even with its chat closed: the opening asks only
    // for what is newer than the cache, so an uncached note would never show.
    persistMessageLocally(record);
    if (!id.isEmpty())
        acknowledge(id, true);
}

void DmEventRouter::showInOpenThread(const Json& record, const QString& sender, const QString& id)
{
    // Asked before the insertion, because the new row changes the thread's extent and with it the
    // answer. Asked afterwards, a reader who was at the bottom could be taken for one who had
    // scrolled away.
    const bool nearBottom = thread_.isNearBottom();
    thread_.insertOrUpdateMessage(record);
    if (nearBottom)
        thread_.scheduleAutoScroll(true);
    else
        thread_.scrollFab().onNewMessageWhileAway();
    if (!id.isEmpty())
        markRead(sender);
}

void DmEventRouter::showVoiceNotice(const QString& sender, const QString& name)
{
    // There is one notice at a time, so a later voice note replaces the peer and name of an
    // earlier one. All three fields are set before the signal, so that a binding never reads a mix
    // of old and new.
    voiceNoticePeer_ = sender;
    voiceNoticeName_ = name;
    voiceNoticeVisible_ = true;
    emit voiceNoticeChanged();
    haptics_.lightImpact();
}

void DmEventRouter::openVoiceNotice()
{
    if (!voiceNoticeVisible_)
        return;
    // Copied first, because dismissVoiceNotice() clears both members.
    const QString peer = voiceNoticePeer_;
    const QString name = voiceNoticeName_;
    dismissVoiceNotice();
    if (!openChat_ || peer.isEmpty())
        return;
    // The opener takes its conversation by value, so it gets a copy of the row and does not depend
    // on the list's pointer staying valid while the chat opens.
    if (const Json* row = list_.conversationOf(peer)) {
        openChat_(*row);
        return;
    }
    const Json* person = list_.personOf(peer);
    // Without a list row the chat opens from an object built here. The first and last name are
    // empty strings when the person is unknown, so the keys are present either way.
    Json minimal = Json::object();
    minimal["userId"] = peer.toStdString();
    minimal["displayName"] = name.toStdString();
    minimal["firstName"] = person ? textOf(*person, "firstName").toStdString() : std::string();
    minimal["lastName"] = person ? textOf(*person, "lastName").toStdString() : std::string();
    openChat_(std::move(minimal));
}

void DmEventRouter::dismissVoiceNotice()
{
    if (!voiceNoticeVisible_)
        return;
    voiceNoticeVisible_ = false;
    voiceNoticeName_.clear();
    voiceNoticePeer_.clear();
    emit voiceNoticeChanged();
}

void DmEventRouter::acknowledge(const QString& id, bool voice)
{
    // The task captures the hub and not the router, so an acknowledgement under way does not
    // depend on the router's lifetime. A failure is caught and logged inside the task; it changes
    // nothing in thread or cache.
    DMSSignalRService& hub = session_.hub;
    spawnGuarded(
        [&hub, id, voice]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await hub.ackReceived(id);
            } catch (...) {
                failure = std::current_exception();
            }
            const QString what = voice ? QStringLiteral("Voice delivery") : QStringLiteral("Delivery");
            if (failure)
                debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to acknowledge ") + what.toLower() +
                           QStringLiteral(": ") + describeException(failure));
            else
                debugPrint(QStringLiteral("[UnifiedMessages] ✅ ") + what + QStringLiteral(" acknowledged for: ") + id);
        },
        QStringLiteral("messages.ack"));
}

void DmEventRouter::markRead(const QString& peer)
{
    // Names the peer, not a message: one call stands for the conversation with that peer.
    DMSSignalRService& hub = session_.hub;
    quietly([&hub, peer]() { return hub.markRead(peer); }, QStringLiteral("MarkRead failed"));
}

// --- confirmations of own sends ----------------------------------------------------------

int DmEventRouter::findUnconfirmed(const std::vector<Json>& thread, Sent kind, const QString& me,
                                   const QString& recipient, const QString& body)
{
    // Returns the first match from the front, so with newest-first order the newest candidate
    // wins. The sender and recipient must match for any kind; an own send to another peer is
    // passed over even when the text is the same.
    for (std::size_t i = 0; i < thread.size(); ++i) {
        const Json& m = thread[i];
        if (textOf(m, "from") != me || textOf(m, "to") != recipient)
            continue;
        const QString id = textOf(m, "id");
        if (kind == Sent::text) {
            // The body wins and "text" is the fallback, so a bubble that carries its words under
            // either key can be matched.
            QString own = textOf(m, "body");
            if (own.isEmpty())
                own = textOf(m, "text");
            if (id.isEmpty() && own == body)
                return int(i);
            continue;
        }
        const char* type = kind == Sent::voice ? "voice" : "attachment";
        // Voice notes and attachments have no body to compare, so the type and a missing server id
        // decide. An id "L7" with localId "L7" still counts as unconfirmed; an id "905" with an
        // empty localId does not.
        if (textOf(m, "type") == QLatin1String(type) && (id.isEmpty() || id == textOf(m, "localId")))
            return int(i);
    }
    return -1;
}

void DmEventRouter::handleMessageSent(const Json& event)
{
    handleSent(event, Sent::text);
}

void DmEventRouter::handleVoiceSent(const Json& event)
{
    handleSent(event, Sent::voice);
}

void DmEventRouter::handleAttachmentSent(const Json& event)
{
    handleSent(event, Sent::attachment);
}

namespace {

// The bubble takes the server's id and what the confirmation says of it.
void confirm(Json& bubble, Sent kind, const QString& serverId, const Json& event, const Json& confirmed)
{
    // Both keys get the server id, because receipts look a row up by "id" while the cache code
    // reads "messageId" first. With the local id cleared as well, findUnconfirmed() no longer
    // accepts this bubble, so one bubble cannot take two confirmations.
    bubble["id"] = serverId.toStdString();
    bubble["messageId"] = serverId.toStdString();
    bubble["localId"] = nullptr;
    // The server's time replaces this computer's stamp, so the row can serve
    // as the cursor of the next "since" read.
    if (dmFirstField(event, {"timestamp", "Timestamp", "createdDate", "CreatedDate", "sentAt", "SentAt"}))
        bubble["timestamp"] = confirmed.value("timestamp", Json(nullptr));
    const Json* delivered = dmField(event, "isDelivered");
    // An attachment keeps the delivery state it already had when the confirmation is silent about
    // it, and gets false only if it had none. Texts and voice notes below are set to false in that
    // case. The early return also leaves an attachment's "isRead" untouched.
    if (kind == Sent::attachment) {
        bubble["sendStatus"] = "sent";
        if (delivered)
            bubble["isDelivered"] = *delivered;
        else if (!dmField(bubble, "isDelivered"))
            bubble["isDelivered"] = false;
        if (const Json* attachment = dmField(confirmed, "attachment"))
            bubble["attachment"] = *attachment;
        return;
    }
    // The hub has the text: a queued copy has gone out.
    if (dmField(bubble, "sendStatus"))
        bubble["sendStatus"] = "sent";
    const Json* read = dmField(event, "isRead");
    bubble["isDelivered"] = delivered ? *delivered : Json(false);
    bubble["isRead"] = read ? *read : Json(false);
}

}  // namespace

void DmEventRouter::handleSent(const Json& event, Sent kind)
{
    Json confirmed;
    try {
        confirmed = DirectMessageRecord::normalizeMessagePayload(event, thread_.messages());
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ unreadable confirmation: ") + QString::fromUtf8(e.what()));
        return;
    }
    const QString recipient = textOf(confirmed, "to");
    const QString serverId = DirectMessageRecord::extractMessageId(event);
    const QString body = textOf(confirmed, "body");
    const QString me = session_.currentUserId;
    // A send the user deleted while it was on its way (a text, a voice note
    // or an attachment) is deleted on the server now; its bubble is gone,
    // so there is nothing to pair.
    if (!serverId.isEmpty()) {
        // The removal code is asked before any pairing. If it claims the confirmation, the method
        // ends here, so a deleted send is neither put into the waiting list nor written to the
        // cache again.
        const QDateTime at = dmMessageTimestamp(confirmed.value("timestamp", Json(nullptr)));
        const QString kindName = kind == Sent::text ? QStringLiteral("text")
            : kind == Sent::voice                   ? QStringLiteral("voice")
                                                    : QStringLiteral("attachment");
        if (removal_.offerConfirmedSend(kindName, serverId, recipient, body, at))
            return;
    }
    // Pairing needs both the server id to give and the recipient to search by; a confirmation
    // without either changes nothing.
    if (!serverId.isEmpty() && !recipient.isEmpty()) {
        // Holds its own copies of the event and the record, because it may wait in unpairedEchoes_
        // long after this call has returned.
        Echo echo{kind, recipient, body, serverId, event, confirmed};
        if (thread_.chatOpen() && thread_.activePeerId() == recipient) {
            // The hub may confirm a text before it has answered its send,
            // so before the bubble exists: that bubble takes it when added.
            if (!applyEcho(echo) && kind == Sent::text) {
                unpairedEchoes_.push_back(std::move(echo));
                // Bounds the waiting list: the 21st entry pushes out the oldest, so confirmations
                // whose bubble never comes do not pile up.
                if (unpairedEchoes_.size() > kMaxUnpairedEchoes)
                    unpairedEchoes_.erase(unpairedEchoes_.begin());
            }
        } else if (!me.isEmpty()) {
            // Its chat is closed: the placeholder row in the cache gives way
            // to the server's copy.
            Json copy = confirmed;
            // Works on a copy because confirm() writes to its first argument while it reads the
            // time and attachment from the last one.
            confirm(copy, kind, serverId, event, confirmed);
            spawnGuarded(pairInCache(QPointer(this), kind, recipient, body, std::move(copy)),
                         QStringLiteral("messages.pair"));
        }
    }
}

// Gives the confirmation to its bubble in the open thread, then brings the cache in line. False
// means no bubble matched and nothing was changed, so the caller may keep the echo for later.
bool DmEventRouter::applyEcho(const Echo& echo)
{
    const QString me = session_.currentUserId;
    const int row = findUnconfirmed(thread_.messages(), echo.kind, me, echo.recipient, echo.body);
    if (row < 0)
        return false;
    // Read before the update, because confirm() sets "localId" to null and the placeholder's key
    // in the cache would be lost.
    const QString formerLocalId = textOf(thread_.messages()[std::size_t(row)], "localId");
    thread_.updateMessageAt(row, [&](Json& m) { confirm(m, echo.kind, echo.serverId, echo.event, echo.confirmed); });
    // The placeholder row is removed here explicitly: persistMessageLocally() below sees a bubble
    // without a local id and so would not remove it.
    if (!formerLocalId.isEmpty() && formerLocalId != echo.serverId && !me.isEmpty()) {
        ChatLocalDb& db = session_.db;
        quietly([&db, me, formerLocalId]() { return db.removeMessageRow(me, formerLocalId); },
                QStringLiteral("Failed to remove placeholder message"));
    }
    persistMessageLocally(thread_.messages()[std::size_t(row)]);
    return true;
}

// Must run after the new bubble is in the thread. Echoes are tried in order of arrival, and those
// for other peers stay. With two waiting "ok" echoes and one new "ok" bubble, the first echo takes
// the bubble and the second finds none left, so it waits for the next.
void DmEventRouter::adoptEarlyConfirmations()
{
    if (!thread_.chatOpen())
        return;
    const QString peer = thread_.activePeerId();
    for (auto it = unpairedEchoes_.begin(); it != unpairedEchoes_.end();) {
        if (it->recipient == peer && applyEcho(*it))
            it = unpairedEchoes_.erase(it);
        else
            ++it;
    }
}

// Finds the placeholder row in the cache and puts the confirmed copy in its place. The arguments
// are taken by value, since a coroutine's references could dangle once it suspends. If no row
// matches, the cache is left alone.
QCoro::Task<> DmEventRouter::pairInCache(QPointer<DmEventRouter> self, Sent kind, QString recipient, QString body,
                                         Json confirmed)
{
    if (!self)
        co_return;
    // Everything needed from the router is read before the first co_await. After that it may be
    // gone, and neither it nor `self` is used again.
    const QString me = self->session_.currentUserId;
    ChatLocalDb& db = self->session_.db;
    std::vector<Json> rows;
    std::exception_ptr failure;
    try {
        rows = co_await db.getMessages(me, recipient);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("Failed to read the cache for a confirmation"), failure);
        co_return;
    }
    // Only rows that never had a server id stand for an unconfirmed send.
    std::vector<Json> unconfirmed;
    for (Json row : rows) {
        const QString localId = textOf(row, "localId");
        const QString messageId = textOf(row, "messageId");
        // A row with localId "L7" is kept when its messageId is "" or "L7", and skipped when it is
        // "905". Equal ids do occur, because persistMessageLocally() fills an empty messageId from
        // "id", which may be the local id.
        if (localId.isEmpty() || (!messageId.isEmpty() && messageId != localId))
            continue;
        // findUnconfirmed() accepts a text only with an empty id, so a local id standing in that
        // field is blanked. This touches the copy used for matching, not the row in the database.
        if (textOf(row, "id") == localId)
            row["id"] = "";
        unconfirmed.push_back(std::move(row));
    }
    const int match = findUnconfirmed(unconfirmed, kind, me, recipient, body);
    if (match < 0)
        co_return;
    const QString localId = textOf(unconfirmed[std::size_t(match)], "localId");
    try {
        // Removal comes first and shares the try block with the save: if it throws, the confirmed
        // copy is not saved, and the cache does not end up with placeholder and message side by
        // side.
        co_await db.removeMessageRow(me, localId);
        co_await db.saveMessage(me, confirmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Failed to replace placeholder message"), failure);
}

// --- receipts, edits, deletions ----------------------------------------------------------

void DmEventRouter::handleMessageDelivered(const Json& event)
{
    const QString id = DirectMessageRecord::extractMessageId(event);
    if (id.isEmpty()) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ DirectDelivered event has no messageId"));
        return;
    }
    // The thread and the cache are updated independently. A message that is not in the open thread
    // still has its cached status changed, as long as a user is signed in.
    thread_.updateFirstMessage([&id](const Json& m) { return textOf(m, "id") == id; },
                               [](Json& m) { m["isDelivered"] = true; });
    const QString me = session_.currentUserId;
    if (me.isEmpty())
        return;
    ChatLocalDb& db = session_.db;
    quietly([&db, me, id]() { return db.updateMessageStatus(me, id); }, QStringLiteral("Failed to cache delivery"));
}

void DmEventRouter::handleMessageRead(const Json& event)
{
    // The receipt names a reader, not a message, so it applies to the user's own unread rows
    // throughout the thread open with that reader.
    const QString reader = DirectMessageRecord::extractUserId(event);
    if (reader.isEmpty() || !thread_.chatOpen() || thread_.activePeerId() != reader)
        return;
    const QString me = session_.currentUserId;
    // Rows already read stay as they are: a receipt touches only what it changes.
    thread_.updateMessages([&me](const Json& m) { return textOf(m, "from") == me && !isTrue(m, "isRead"); },
                           [](Json& m) { m["isRead"] = true; });
}

void DmEventRouter::handleMessageEdited(const Json& event)
{
    const QString id = textOf(event, "id");
    if (id.isEmpty())
        return;
    const QString text = textOf(event, "text");
    // An absent or unreadable edit time becomes the current time. It goes to the cache alone; the
    // bubble just gets the edited mark.
    const QDateTime editedAt = isoTime(event, {"editedAt", "EditedAt"}).value_or(Clock::instance().now());
    thread_.updateFirstMessage([&id](const Json& m) { return textOf(m, "id") == id; },
                               [&text](Json& m) {
                                   // Both keys carry the text, and they must change together, or
                                   // code that reads the other key would still show the old words.
                                   m["body"] = text.toStdString();
                                   m["text"] = text.toStdString();
                                   m["isEdited"] = true;
                               });
    const QString me = session_.currentUserId;
    if (!me.isEmpty()) {
        ChatLocalDb& db = session_.db;
        quietly([&db, me, id, text, editedAt]() { return db.updateMessageContent(me, id, text, editedAt); },
                QStringLiteral("Failed to cache edit"));
    }
    const QString other = otherParty(event);
    // The conversation's summary may quote the edited message, so it is refreshed whether or not
    // that chat is open.
    if (!other.isEmpty())
        spawnGuarded(removal_.refreshConversationAfterEdit(other), QStringLiteral("messages.summary"));
}

void DmEventRouter::handleMessageDeleted(const Json& event)
{
    const QString id = DirectMessageRecord::extractMessageId(event);
    if (id.isEmpty()) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ DirectMessageDeleted event missing message identifier"));
        return;
    }
    removal_.removeMessageFromState(id, otherParty(event), QStringLiteral("DirectMessageDeleted"));
}

void DmEventRouter::handleConversationDeleted(const Json& event)
{
    const QString other = otherParty(event);
    if (!other.isEmpty())
        spawnGuarded(removal_.purgeConversationLocal(other), QStringLiteral("messages.purge"));
}

void DmEventRouter::handleReactionChanged(const Json& event)
{
    const QString id = textOf(event, "id").trimmed();
    if (id.isEmpty())
        return;
    // Parsed once, so the cache and the bubble get the same value. The cache is written before the
    // check for the open chat, because a reaction in a closed chat has to be there when it opens.
    const Json reactions = dmParseReactions(event.value("reactions", Json(nullptr)));
    const QString me = session_.currentUserId;
    if (!me.isEmpty()) {
        ChatLocalDb& db = session_.db;
        quietly([&db, me, id, reactions]() { return db.updateMessageReactions(me, id, reactions); },
                QStringLiteral("Failed to cache reactions"));
    }
    const QString other = otherParty(event);
    if (other.isEmpty() || !thread_.chatOpen() || thread_.activePeerId() != other)
        return;
    thread_.updateFirstMessage([&id](const Json& m) { return identifierOf(m) == id; },
                               [&reactions](Json& m) { m["reactions"] = reactions; });
}

void DmEventRouter::handleMessagePinned(const Json& event)
{
    const QString id = textOf(event, "id").trimmed();
    if (id.isEmpty())
        return;
    const bool pinned = isTrue(event, "pinned");
    // Time and user are taken only from a pin. For an unpin both stay empty even if the event
    // carries them, and the bubble's two fields become null below, so no trace of the earlier pin
    // remains.
    const std::optional<QDateTime> at = pinned ? isoTime(event, {"pinnedAt"}) : std::nullopt;
    const QString byText = textOf(event, "byUserId");
    const std::optional<QString> by = pinned && !byText.isEmpty() ? std::optional<QString>(byText) : std::nullopt;
    const QString me = session_.currentUserId;
    if (!me.isEmpty()) {
        ChatLocalDb& db = session_.db;
        quietly([&db, me, id, pinned, at, by]() { return db.updateMessagePinned(me, id, pinned, at, by); },
                QStringLiteral("Failed to cache pin state"));
    }
    const QString other = otherParty(event);
    if (other.isEmpty() || !thread_.chatOpen() || thread_.activePeerId() != other)
        return;
    thread_.updateFirstMessage([&id](const Json& m) { return identifierOf(m) == id; },
                               [&](Json& m) {
                                   m["isPinned"] = pinned;
                                   m["pinnedAt"] = at ? Json(at->toString(Qt::ISODateWithMs).toStdString()) : Json();
                                   m["pinnedByUserId"] = by ? Json(by->toStdString()) : Json();
                               });
}

// --- typing and presence -----------------------------------------------------------------

void DmEventRouter::handleDirectTyping(const Json& event)
{
    const QString peer = textOf(event, "from");
    if (peer.isEmpty())
        return;
    // A repeated signal moves the end forward: one at 0 s lasts until 5 s, another at 3 s makes it
    // 8 s. A signal that typing stopped removes the mark at once.
    if (isTrue(event, "isTyping"))
        typingUntil_.insert(peer, Clock::instance().now().addMSecs(kTypingMarkMs));
    else
        typingUntil_.remove(peer);
    notifyPeerActivity();
    scheduleTypingExpiry();
}

void DmEventRouter::scheduleTypingExpiry()
{
    // Each call starts the wait afresh, so signals less than a second apart put the sweep off.
    // That does not prolong a mark, since isPeerTyping() compares the time itself.
    typingTimer_->stop();
    if (!typingUntil_.isEmpty())
        typingTimer_->start();
}

void DmEventRouter::sweepTyping()
{
    // One time is used for the whole pass. A mark that ends exactly now is erased here and already
    // counts as not typing in isPeerTyping(), so the two agree at the boundary. Listeners are told
    // once, however many marks expired.
    const QDateTime now = Clock::instance().now();
    bool removed = false;
    for (auto it = typingUntil_.begin(); it != typingUntil_.end();) {
        if (*it <= now) {
            it = typingUntil_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        notifyPeerActivity();
    scheduleTypingExpiry();
}

bool DmEventRouter::isPeerTyping(const QString& userId) const
{
    const auto it = typingUntil_.constFind(userId);
    return it != typingUntil_.constEnd() && *it > Clock::instance().now();
}

void DmEventRouter::handlePresenceChanged(const Json& event)
{
    if (const std::optional<DmPresence> presence = dmParsePresence(event)) {
        presence_.insert(presence->userId, *presence);
        notifyPeerActivity();
    }
}

std::optional<DmPresence> DmEventRouter::presenceOf(const QString& userId) const
{
    const auto it = presence_.constFind(userId);
    if (it == presence_.constEnd())
        return std::nullopt;
    return *it;
}

void DmEventRouter::recordPresence(const DmPresence& presence)
{
    // Stores without a signal, unlike handlePresenceChanged(); a caller that wants the header and
    // rows to follow must see to that itself.
    presence_.insert(presence.userId, presence);
}

void DmEventRouter::notifyPeerActivity()
{
    // Counted up before the signal, so a slot that reads the tick gets the new value.
    ++peerActivityTick_;
    emit peerActivity();
}

void DmEventRouter::handleDirectError(const Json& event)
{
    const QString error = textOf(event, "error").trimmed();
    if (error.isEmpty())
        return;
    debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ DirectError: ") + error);
    MessageService::show(error);
}

// --- the cache ---------------------------------------------------------------------------

void DmEventRouter::persistMessageLocally(const Json& message)
{
    const QString me = session_.currentUserId;
    // The cache is kept per user, so without a signed-in user nothing can be stored; a record
    // naming neither sender nor recipient belongs to no conversation.
    if (me.isEmpty() || (textOf(message, "from").isEmpty() && textOf(message, "to").isEmpty()))
        return;
    Json copy = message;
    QString messageId = textOf(message, "messageId").trimmed();
    // The cached copy gets the trimmed "id" when it has no messageId. For a bubble not yet
    // confirmed this may be its local id, which pairInCache() allows for.
    if (messageId.isEmpty())
        messageId = textOf(message, "id").trimmed();
    copy["messageId"] = messageId.toStdString();
    const QString localId = textOf(message, "localId").trimmed();
    ChatLocalDb& db = session_.db;
    spawnGuarded(
        [&db, me, copy = std::move(copy), localId, messageId]() -> QCoro::Task<> {
            std::exception_ptr failure;
            // With localId "L7" and messageId "905" the row under "L7" is removed before the save.
            // When the two are equal the row is still the placeholder itself and must stay.
            if (!localId.isEmpty() && !messageId.isEmpty() && localId != messageId) {
                try {
                    co_await db.removeMessageRow(me, localId);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure)
                    logFailure(QStringLiteral("Failed to remove placeholder message"), failure);
                // A failed removal is logged but does not stop the save. The reset keeps that old
                // failure from being reported again as a failed save.
                failure = nullptr;
            }
            try {
                co_await db.saveMessage(me, copy);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                logFailure(QStringLiteral("Failed to cache message locally"), failure);
        },
        QStringLiteral("messages.cache"));
}

}  // namespace casoru::messages
