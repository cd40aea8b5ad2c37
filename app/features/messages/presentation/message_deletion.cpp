// Deleting direct messages and conversations: the confirmations, the delete
// for the user or for both sides (REST first, the hub when REST fails with
// anything but 404), the deferred delete of a message still on its way, and
// the conversation delete with the peer's call logs.

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/message_actions.h"
#include "app/features/messages/presentation/message_removal.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = MessageActions::Json;

// The word goes into the deleteForEveryone query value and into the log lines, so the server and
// the log read the same wording.
QString flagText(bool forEveryone)
{
    return forEveryone ? QStringLiteral("true") : QStringLiteral("false");
}

// What a still-sending message will be confirmed as.
QString sendKindOf(const Json& message)
{
    // A filled attachment object decides first, whatever type or audio say; a missing, null or {}
    // attachment falls through to the voice check. The result is compared word for word with the
    // kind of a confirmed send, so both sides must use the same three strings.
    const Json* attachment = dmField(message, "attachment");
    if (attachment && attachment->is_object() && !attachment->empty())
        return QStringLiteral("attachment");
    // Either sign is enough: type "voice", or an audio field with something in it.
    if (textOf(message, "type") == QLatin1String("voice") || !textOf(message, "audio").isEmpty())
        return QStringLiteral("voice");
    return QStringLiteral("text");
}

// What a caught exception amounts to. A status of 0 stands for an ApiException without a code,
// while an empty status means some other exception; the log lines tell "failed (" from "error ("
// by that.
struct Failure {
    std::exception_ptr error;
    std::optional<int> status;  // set for an ApiException
    QString text;
};

// Needs a non-null exception: rethrowing is how its type is recovered, and rethrowing null is
// undefined. Callers check for an error first.
Failure describeFailure(std::exception_ptr error)
{
    // The general description stays in place for anything that is not an ApiException; the
    // catch-all below just ends the rethrow.
    Failure f{error, std::nullopt, describeException(error)};
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        f.status = e.status().value_or(0);
        f.text = e.toString();
    } catch (...) {
    }
    return f;
}

}  // namespace

// --- dialogs ------------------------------------------------------------------------------

void MessageActions::showDeleteConfirmation(const Json& message)
{
    // The dialog gets the key, not the record. Its answer goes to deleteMessage, which looks the
    // message up afresh.
    emit dialogRequested({{QStringLiteral("kind"), QStringLiteral("deleteOwn")},
                          {QStringLiteral("title"), QStringLiteral("Delete Message")},
                          {QStringLiteral("key"), dmMessageKey(message)}});
}

// Asks before removing messages for this user alone; the keys come back through deleteForMe. One
// message gives "Delete message?", three give "Delete 3 messages?", and an empty list opens no
// dialog.
void MessageActions::confirmDeleteForMe(const std::vector<Json>& messages)
{
    if (messages.empty())
        return;
    QStringList keys;
    for (const Json& m : messages)
        keys << dmMessageKey(m);
    emit dialogRequested(
        {{QStringLiteral("kind"), QStringLiteral("deleteForMe")},
         {QStringLiteral("title"),
          messages.size() == 1 ? QStringLiteral("Delete message?")
                               : QStringLiteral("Delete %1 messages?").arg(messages.size())},
         {QStringLiteral("text"), QStringLiteral("This removes the message for you only — the other person keeps it.")},
         {QStringLiteral("keys"), keys}});
}

void MessageActions::bulkDeleteSelected()
{
    const std::vector<Json> messages = selectedMessages();
    // Also keeps the check below honest, since all_of is true for an empty range.
    if (messages.empty())
        return;
    const QString me = session_.currentUserId;
    // One message from the other side is enough to take away the choice of deleting for everyone:
    // with two own messages and one of the peer's, all three are offered for deletion on this side
    // only.
    const bool allMine =
        std::all_of(messages.begin(), messages.end(), [&me](const Json& m) { return textOf(m, "from") == me; });
    if (!allMine) {
        confirmDeleteForMe(messages);
        return;
    }
    // No keys travel with this dialog; deleteSelection reads the selection again when the answer
    // arrives, so the selection has to last until then.
    emit dialogRequested({{QStringLiteral("kind"), QStringLiteral("deleteSelection")},
                          {QStringLiteral("title"), QStringLiteral("Delete %1 message(s)").arg(messages.size())}});
}

void MessageActions::deleteMessage(const QString& key, bool forEveryone)
{
    // The record may have left the open chat while the dialog was up; then nothing happens.
    if (const std::optional<Json> message = messageByKey(key))
        spawnGuarded(performMessageDelete(*message, forEveryone), QStringLiteral("messages.delete"));
}

void MessageActions::deleteForMe(const QStringList& keys)
{
    // Side by side, not one after another.
    for (const QString& key : keys)
        if (const std::optional<Json> message = messageByKey(key))
            spawnGuarded(performMessageDelete(*message, false), QStringLiteral("messages.delete"));
    // Does not wait for the deletes. They work on their own copies of the records, so clearing the
    // selection cannot take anything from them.
    if (selectionMode())
        exitSelectionMode();
}

void MessageActions::deleteSelection(bool forEveryone)
{
    // The selection is copied here, so a change to it while the deletes run does not alter what is
    // deleted.
    spawnGuarded(bulkDelete(selectedMessages(), forEveryone), QStringLiteral("messages.delete"));
}

// An ordinary function, not a coroutine: it wraps this in a QPointer and moves the arguments into
// a static coroutine. The coroutine then holds a guard it can test after a wait, not a bare this.
// The other public delete tasks follow the same pattern.
QCoro::Task<> MessageActions::bulkDelete(std::vector<Json> messages, bool forEveryone)
{
    return doBulkDelete(QPointer(this), std::move(messages), forEveryone);
}

QCoro::Task<> MessageActions::doBulkDelete(QPointer<MessageActions> self, std::vector<Json> messages, bool forEveryone)
{
    // One at a time, in the given order. A REST or hub call that fails is dealt with inside the
    // single delete, so the loop goes on with the next message.
    for (Json& m : messages) {
        if (!self)
            co_return;
        co_await self->performMessageDelete(std::move(m), forEveryone);
    }
    // Selection mode lasts until the final delete has finished.
    if (self)
        self->exitSelectionMode();
}

// --- one message ---------------------------------------------------------------------------

QCoro::Task<> MessageActions::deleteMessageViaApi(QString userId, QString serverId, bool forEveryone)
{
    // Static and fed by value, so a request under way does not depend on the actions still
    // existing. The options live in the coroutine's frame until the request ends.
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    options.query = {{QStringLiteral("userId"), userId},
                     {QStringLiteral("messageId"), serverId},
                     {QStringLiteral("deleteForEveryone"), flagText(forEveryone)}};
    co_await ApiClient::request(QStringLiteral("/DirectMessage/message"), options);
}

// A bubble may be known by its server id or by the local id it was sent under, so both are
// removed; equal ids are handled once. Source "api-deleteForMe" becomes "api-deleteForMe-local"
// for the second call.
void MessageActions::removeEverywhere(const QString& serverId, const QString& localId, const QString& peer,
                                      const QString& source)
{
    removal_.removeMessageFromState(serverId, peer, source);
    if (!localId.isEmpty() && localId != serverId)
        removal_.removeMessageFromState(localId, peer, source + QStringLiteral("-local"));
}

QCoro::Task<> MessageActions::performMessageDelete(Json message, bool forEveryone)
{
    return doPerformDelete(QPointer(this), std::move(message), forEveryone);
}

QCoro::Task<> MessageActions::doPerformDelete(QPointer<MessageActions> self, Json message, bool forEveryone)
{
    if (!self)
        co_return;
    // The ids and the peer are read before the first wait, so the steps after it need the actions
    // just for state and connections.
    const QString me = self->session_.currentUserId;
    const QString serverId = serverIdOf(message);
    const QString localId = textOf(message, "localId").trimmed();
    const QString plainId = textOf(message, "id").trimmed();
    const QString peer = DirectMessageRecord::extractOtherUserId(message, me);

    if (serverId.isEmpty()) {
        // Without a local or plain id there is no bubble to name and nothing to stop, so not even
        // a pending delete is queued.
        if (localId.isEmpty() && plainId.isEmpty()) {
            debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Unable to delete message - missing identifier"));
            co_return;
        }
        // Still on its way: what has not left yet is stopped, what reaches
        // the server anyway is deleted there when it is confirmed.
        self->queuePendingDelete(message, forEveryone);
        // The pending delete is recorded before the cancel starts, so a confirmation that
        // overtakes the cancel still finds it. The cancel is not awaited, which lets the bubble go
        // without delay.
        if (localId.startsWith(QLatin1String("obx-"))) {
            ChatOutbox& outbox = self->session_.outbox;
            spawnGuarded(
                [&outbox, localId]() -> QCoro::Task<> {
                    std::exception_ptr failure;
                    try {
                        co_await outbox.cancel(localId);
                    } catch (...) {
                        // A failed cancel is logged and no more; the queued pending delete remains
                        // to catch the message if it is sent after all.
                        failure = std::current_exception();
                    }
                    if (failure)
                        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Failed to take ") + localId +
                                   QStringLiteral(" out of the outbox: ") + describeException(failure));
                },
                QStringLiteral("messages.outbox"));
        }
        // The canceller is an empty function until one is set, and calling an empty std::function
        // throws. It is offered any local id, whatever the kind of message.
        if (!localId.isEmpty() && self->cancelUpload_)
            self->cancelUpload_(localId);
        if (!localId.isEmpty())
            self->removal_.removeMessageFromState(localId, peer, QStringLiteral("local-delete"));
        // With localId "obx-1" and id "local-7" both are removed; when the two are equal the first
        // call has done it.
        if (!plainId.isEmpty() && plainId != localId)
            self->removal_.removeMessageFromState(plainId, peer, QStringLiteral("local-delete-legacy"));
        // There is no server id to send yet, so the REST call is left to onConfirmedSend.
        co_return;
    }

    const QString flag = flagText(forEveryone);
    const QString source = forEveryone ? QStringLiteral("api-deleteForEveryone") : QStringLiteral("api-deleteForMe");
    // co_await is not allowed inside a catch handler and the hub fallback has to wait, so the
    // exception is carried out of the handler and examined below.
    std::exception_ptr error;
    try {
        co_await deleteMessageViaApi(me, serverId, forEveryone);
    } catch (...) {
        error = std::current_exception();
    }
    // The screen may have closed during the request. The server's answer then changes nothing
    // here, and no fallback is tried.
    if (!self)
        co_return;
    // Unlike a message still being sent, a confirmed one stays on screen until the server has
    // accepted the delete.
    if (!error) {
        self->removeEverywhere(serverId, localId, peer, source);
        co_return;
    }
    const Failure api = describeFailure(error);
    // Counts as done: the local copies go and the hub is not asked. An ApiException without a code
    // has status 0 and so takes the fallback.
    if (api.status == 404) {
        // The server no longer has it.
        self->removal_.removeMessageFromState(serverId, peer, QStringLiteral("api-delete-notfound"));
        if (!localId.isEmpty() && localId != serverId)
            self->removal_.removeMessageFromState(localId, peer, QStringLiteral("api-delete-notfound-local"));
        co_return;
    }
    debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ API delete ") +
               (api.status ? QStringLiteral("failed (") : QStringLiteral("error (")) + flag + QStringLiteral("): ") +
               api.text);
    // Reached for every REST failure but 404, for example a 500 or a request that got no answer.
    // If no connection comes up, the message stays in the thread and the user is told.
    const bool connected = co_await self->ensureConnected_();
    if (!self)
        co_return;
    if (!connected) {
        MessageService::show(QString::fromUtf8(kDeleteOffline));
        co_return;
    }
    DMSSignalRService& hub = self->session_.hub;
    std::exception_ptr hubError;
    try {
        co_await hub.deleteMessage(serverId, forEveryone);
    } catch (...) {
        hubError = std::current_exception();
    }
    if (!self)
        co_return;
    // Both routes have failed, so nothing is removed and the user can try again.
    if (hubError) {
        const QString why = describeException(hubError);
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to delete message: ") + why);
        MessageService::show(QString::fromUtf8(kDeleteFailed) + why);
        co_return;
    }
    debugPrint(QStringLiteral("[UnifiedMessages] ✅ Message delete (") + flag + QStringLiteral(") requested"));
    // The hub call returning without an exception is enough to remove the message. The source
    // lacks the "api-" prefix, which tells the two routes apart.
    self->removeEverywhere(serverId, localId, peer,
                           forEveryone ? QStringLiteral("deleteForEveryone") : QStringLiteral("deleteForMe"));
}

// --- deferred deletes -----------------------------------------------------------------------

void MessageActions::queuePendingDelete(const Json& message, bool forEveryone)
{
    PendingDelete entry;
    entry.kind = sendKindOf(message);
    entry.to = textOf(message, "to");
    entry.body = textOf(message, "body");
    if (entry.body.isEmpty())
        entry.body = textOf(message, "text");
    // A missing or null timestamp falls back to createdDate. With neither field the time is
    // invalid, and matchPendingDelete passes over such an entry.
    const Json* time = dmField(message, "timestamp");
    if (!time || time->is_null())
        time = dmField(message, "createdDate");
    entry.timestamp = time ? dmMessageTimestamp(*time) : QDateTime();
    entry.deleteForEveryone = forEveryone;
    // The key is "local:obx-1" when there is a local id, otherwise "sig:" with recipient, wording
    // and time joined by "|", so deleting the same bubble twice gives the same key.
    const QString localId = textOf(message, "localId").trimmed();
    const QString key = !localId.isEmpty() ? QStringLiteral("local:") + localId
                                           : QStringLiteral("sig:") + entry.to + QLatin1Char('|') + entry.body +
            QLatin1Char('|') + entry.timestamp.toString(Qt::ISODateWithMs);
    // A repeated delete keeps its place in the order and overwrites the entry, so the latest
    // forEveryone choice counts. pendingOrder_ and pendingDeletes_ must hold the same keys, each
    // once.
    if (!pendingDeletes_.contains(key))
        pendingOrder_.push_back(key);
    pendingDeletes_.insert(key, entry);
}

std::optional<QString> MessageActions::matchPendingDelete(const QString& kind, const QString& to, const QString& body,
                                                          const QDateTime& at) const
{
    if (!at.isValid())
        return std::nullopt;
    // Oldest first, because the hash has no order of its own: of two equal texts, the one deleted
    // first is matched first.
    for (const QString& key : pendingOrder_) {
        const PendingDelete& entry = pendingDeletes_[key];
        if (entry.kind != kind || entry.to != to || !entry.timestamp.isValid())
            continue;
        // A voice note's wording is whatever the server makes of it; a text
        // and a caption must be the same.
        if (kind == QLatin1String("text") && entry.body != body)
            continue;
        // Captions are compared without surrounding spaces, while a text has to be identical.
        if (kind == QLatin1String("attachment") && entry.body.trimmed() != body.trimmed())
            continue;
        // Positive when the confirmation is later than the bubble. A text stamped 9 s later gives
        // 9000 and matches; at 12 s it does not, but an attachment still does, up to 130 s. A
        // confirmation stamped up to 10 s earlier is accepted for every kind, which leaves room
        // for clocks that differ.
        const qint64 delta = entry.timestamp.msecsTo(at);
        const qint64 after = kind == QLatin1String("attachment") ? kPendingAttachmentMatchMs : kPendingMatchMs;
        if (delta >= -kPendingMatchMs && delta <= after)
            return key;
    }
    return std::nullopt;
}

// Returns true when the confirmed message was one the user had already deleted, and starts its
// delete on the server; false leaves the message alone.
bool MessageActions::onConfirmedSend(const QString& kind, const QString& serverId, const QString& to,
                                     const QString& body, const QDateTime& at)
{
    const std::optional<QString> key = matchPendingDelete(kind, to, body, at);
    if (!key)
        return false;
    // Copied out before the entry goes. The entry is used up before the delete starts, so a second
    // confirmation cannot match it again, and two equal texts deleted in a row each use their own
    // entry.
    const bool forEveryone = pendingDeletes_.value(*key).deleteForEveryone;
    pendingDeletes_.remove(*key);
    pendingOrder_.erase(std::remove(pendingOrder_.begin(), pendingOrder_.end(), *key), pendingOrder_.end());
    spawnGuarded(executePendingDelete(serverId, forEveryone), QStringLiteral("messages.pending"));
    return true;
}

QCoro::Task<> MessageActions::executePendingDelete(QString serverId, bool forEveryone)
{
    return doExecutePending(QPointer(this), std::move(serverId), forEveryone);
}

// Same route as a normal delete, REST and then the hub, but nothing is removed from the screen
// because the bubble went when the delete was queued. Failures are therefore logged without a
// notice.
QCoro::Task<> MessageActions::doExecutePending(QPointer<MessageActions> self, QString serverId, bool forEveryone)
{
    if (!self || serverId.isEmpty())
        co_return;
    const QString flag = flagText(forEveryone);
    std::exception_ptr error;
    try {
        co_await deleteMessageViaApi(self->session_.currentUserId, serverId, forEveryone);
    } catch (...) {
        error = std::current_exception();
    }
    // Success needs no further step, and without the actions there is no connection to fall back
    // on.
    if (!error || !self)
        co_return;
    const Failure api = describeFailure(error);
    if (api.status == 404)
        co_return;
    debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Pending delete API ") +
               (api.status ? QStringLiteral("failed (") : QStringLiteral("error (")) + flag + QStringLiteral("): ") +
               api.text);
    const bool connected = co_await self->ensureConnected_();
    if (!self || !connected)
        co_return;
    DMSSignalRService& hub = self->session_.hub;
    std::exception_ptr hubError;
    try {
        co_await hub.deleteMessage(serverId, forEveryone);
    } catch (...) {
        hubError = std::current_exception();
    }
    // Nothing after the hub call touches the actions, so they are not checked again here.
    if (hubError)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Pending delete via SignalR failed: ") +
                   describeException(hubError));
}

// --- conversations ----------------------------------------------------------------------------

void MessageActions::confirmConversationDeletion(const QString& userId)
{
    if (userId.trimmed().isEmpty())
        return;
    // The trimmed id is what comes back with the answer, and it matches the trimmed form used
    // while deleting.
    emit conversationDeletionRequested(userId.trimmed());
}

void MessageActions::deleteConversationOf(const QString& userId, bool forEveryone)
{
    // The row is copied because the list can change during the waits. For a peer without a row, a
    // record with just the userId is enough for the delete to run.
    const Json* row = list_.conversationOf(userId);
    Json summary = row ? *row : Json{{"userId", userId.toStdString()}};
    spawnGuarded(deleteConversation(std::move(summary), forEveryone), QStringLiteral("messages.conversation"));
}

QCoro::Task<> MessageActions::deleteConversation(Json summary, bool forEveryone)
{
    return doDeleteConversation(QPointer(this), std::move(summary), forEveryone);
}

QCoro::Task<> MessageActions::doDeleteConversation(QPointer<MessageActions> self, Json summary, bool forEveryone)
{
    if (!self)
        co_return;
    const QString peer = textOf(summary, "userId").trimmed();
    const QString me = self->session_.currentUserId;
    // A peer already being deleted is refused. The id is inserted before the first wait, so a
    // second request made during the first one stops here.
    if (peer.isEmpty() || me.isEmpty() || self->deletingConversations_.contains(peer))
        co_return;
    self->deletingConversations_.insert(peer);
    emit self->deletingChanged(peer);

    ChatLocalDb& db = self->session_.db;
    bool failed = false;
    CallLogDeletion logs;
    // The server goes first: if its request throws, the local database, the list and the open chat
    // are still untouched. Any exception in this block leads to the failure notice; there is no
    // hub fallback for conversations.
    try {
        ApiRequestOptions options;
        options.method = QStringLiteral("DELETE");
        options.query = {{QStringLiteral("userId"), me},
                         {QStringLiteral("otherUserId"), peer},
                         {QStringLiteral("deleteForEveryone"), flagText(forEveryone)}};
        co_await ApiClient::request(QStringLiteral("/DirectMessage/conversation"), options);
        if (!self)
            co_return;
        co_await db.deleteConversation(me, peer);
        if (!self)
            co_return;
        ConversationListModel& list = self->list_;
        ChatThreadController& thread = self->thread_;
        // Closes the chat just when it is open with this peer; a chat open with someone else
        // stays.
        const bool wasOpen = thread.chatOpen() && thread.activePeerId() == peer;
        list.removeConversation(peer);
        list.forgetServerRow();
        // Closing pops the chat's page.
        if (wasOpen)
            thread.closeActiveChat();
        // Saved and counted after the row is gone, so neither the stored list nor the unread total
        // still includes it.
        list.persistConversationList(list.conversations());
        list.updateGlobalUnreadCount();
        // Hiding removes the call history with the peer as well.
        if (self->deleteCallLogs_)
            logs = co_await self->deleteCallLogs_(peer);
        if (!self)
            co_return;
    } catch (...) {
        failed = true;
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Conversation delete failed: ") +
                   describeException(std::current_exception()));
    }
    // The one exit that skips the clean-up below, as the set it would clear is gone with the
    // actions.
    if (!self)
        co_return;
    if (failed) {
        MessageService::show(QString::fromUtf8(kConversationFailed));
    } else {
        QString notice = forEveryone ? QStringLiteral("Conversation deleted") : QStringLiteral("Conversation hidden");
        // With 3 logs found, 3 deleted gives "and call logs deleted", 1 gives "some call logs
        // removed" and 0 gives "could not be removed". With none found, or no deleter set, the
        // notice does not mention calls.
        if (logs.found > 0) {
            if (logs.deleted >= logs.found)
                notice += QStringLiteral(" and call logs deleted");
            else if (logs.deleted > 0)
                notice += QStringLiteral("; some call logs removed");
            else
                notice += QStringLiteral("; call logs could not be removed");
        }
        MessageService::show(notice);
    }
    // Runs after success and failure alike; otherwise the spinner would stay and the check at the
    // top would refuse another try.
    self->deletingConversations_.remove(peer);
    emit self->deletingChanged(peer);
}

}  // namespace casoru::messages
