/*
 * Takes deleted messages and conversations out of the open thread, the conversation list and the
 * local cache. Removing one message edits the thread at once and starts guarded background tasks
 * for the cached row and the peer's summary. That summary comes from the open thread when it still
 * has a visible message, otherwise from the cache, and either replaces the list row or removes it.
 * Work that waits on the database runs in static coroutines holding a QPointer to the object,
 * which they test again before touching the list or thread after a wait.
 */
#include "app/features/messages/presentation/message_removal.h"

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/services/chat_local_db.h"

namespace casoru::messages {
namespace {

using Json = MessageRemoval::Json;

// What a record is known by: its server id, else its row id, else its local id.
QString removedMessageIdOf(const Json& record)
{
    // The first id that is not blank wins: a record with messageId " " and id "42" is known as
    // "42". A record with none of the three yields an empty string, which matches no removal
    // because empty ids are turned away earlier.
    for (const char* key : {"messageId", "id", "localId"}) {
        const QString id = textOf(record, key).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

// The strings are taken by value because the coroutine can outlive the caller's arguments; the
// database is held by reference and must outlive the task. A failed delete is logged, not
// rethrown.
QCoro::Task<> removeRowQuietly(ChatLocalDb& db, QString owner, QString id)
{
    std::exception_ptr failure;
    try {
        co_await db.removeMessageRow(owner, id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Failed to delete message ") + id +
                   QStringLiteral(" from cache: ") + describeException(failure));
}

}  // namespace

MessageRemoval::MessageRemoval(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                               QObject* parent)
    : QObject(parent), session_(session), list_(list), thread_(thread)
{}

void MessageRemoval::removeMessageFromState(const QString& rawId, const QString& peer, const QString& source)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        return;
    // Without a signed-in user there is no owner to look up in the cache, but the open thread is
    // still cleaned below.
    if (!session_.currentUserId.isEmpty())
        spawnGuarded(removeRowQuietly(session_.db, session_.currentUserId, id), QStringLiteral("messages.remove"));
    thread_.removeMessages([&id](const Json& record) { return removedMessageIdOf(record) == id; });
    debugPrint(QStringLiteral("[UnifiedMessages] ✅ Removed message ") + id +
               QStringLiteral(" from UI and cache (source=") + source + QLatin1Char(')'));
    // With no peer given, the message is gone from the thread but no summary is recomputed.
    if (peer.isEmpty())
        return;
    spawnGuarded(refreshConversationAfterDeletion(peer), QStringLiteral("messages.summary"));
    if (thread_.chatOpen() && thread_.activePeerId() == peer)
        spawnGuarded(thread_.purgeConversationIfEmpty(peer, thread_.messages()), QStringLiteral("messages.purge"));
}

QCoro::Task<> MessageRemoval::refreshConversationAfterDeletion(QString peer)
{
    // This wrapper is not a coroutine itself: it hands a guarded pointer and its own copy of the
    // peer to the static one, so nothing after a wait depends on a raw `this`.
    return doRefresh(QPointer(this), std::move(peer), true);
}

QCoro::Task<> MessageRemoval::refreshConversationAfterEdit(QString peer)
{
    return doRefresh(QPointer(this), std::move(peer), false);
}

QCoro::Task<> MessageRemoval::doRefresh(QPointer<MessageRemoval> self, QString peer, bool mayRemove)
{
    if (!self || self->session_.currentUserId.isEmpty() || peer.isEmpty())
        co_return;
    // Owner, peer and the database reference are held locally, so the second database call can
    // follow the first without going through `self`.
    const QString owner = self->session_.currentUserId;
    std::optional<Json> last;
    if (self->thread_.chatOpen() && self->thread_.activePeerId() == peer) {
        // The thread is ordered newest first, so the first record not marked deleted is the latest
        // visible one.
        for (const Json& record : self->thread_.messages()) {
            if (!isTrue(record, "isDeleted")) {
                last = record;
                break;
            }
        }
    }
    ChatLocalDb& db = self->session_.db;
    // The cache is asked only when the peer's chat is closed or its loaded messages are all
    // deleted. After an edit, mayRemove is false, so a count of 0 deletes nothing and the list row
    // stays.
    if (!last) {
        int count = 0;
        std::exception_ptr failure;
        try {
            count = co_await db.getMessagesCount(owner, peer);
            if (count == 0 && mayRemove)
                co_await db.deleteConversation(owner, peer);
            else
                last = co_await db.getLastVisibleMessage(owner, peer);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Failed to refresh conversation ") + peer +
                       QStringLiteral(": ") + describeException(failure));
            co_return;
        }
        // The object may have been destroyed during the waits above; list and thread are reachable
        // only through it.
        if (!self)
            co_return;
        if (count == 0) {
            if (!mayRemove)
                co_return;
            self->list_.removeConversation(peer);
            self->list_.updateGlobalUnreadCount();
            co_return;
        }
        if (!last)
            co_return;
    }
    // This points at the list's current entry, so everything needed from it is read before
    // replaceConversation. It is null when the peer has no row; the name then falls back to the
    // peer id, and email and picture to empty strings.
    const Json* existing = self->list_.conversationOf(peer);
    const QString shownName = existing ? textOf(*existing, "displayName") : QString();
    QString body = textOf(*last, "body");
    if (body.isEmpty())
        body = textOf(*last, "text");
    Json summary = Json::object();
    summary["userId"] = peer.toStdString();
    summary["displayName"] =
        self->list_.resolveConversationDisplayName(peer, shownName.isEmpty() ? peer : shownName).toStdString();
    summary["email"] = existing ? textOf(*existing, "email").toStdString() : std::string();
    summary["pictureUrl"] = existing ? textOf(*existing, "pictureUrl").toStdString() : std::string();
    summary["lastMessage"] = body.toStdString();
    summary["lastAt"] =
        dmMessageTimestamp(last->value("timestamp", Json(nullptr))).toString(Qt::ISODateWithMs).toStdString();
    summary["lastOutgoing"] = textOf(*last, "from") == owner;
    summary["lastVoice"] = textOf(*last, "type") == QLatin1String("voice") || !textOf(*last, "audio").isEmpty();
    // An unread value already in the row is carried over, since removing or editing a message here
    // does not recount it; only a row without one asks the list for its count.
    if (existing && dmField(*existing, "unread"))
        summary["unread"] = (*existing)["unread"];
    else
        summary["unread"] = self->list_.unreadCount(peer);
    self->list_.replaceConversation(summary);
    self->list_.persistConversationEntry(summary);
}

QCoro::Task<> MessageRemoval::purgeConversationLocal(QString peer)
{
    return doPurge(QPointer(this), std::move(peer));
}

QCoro::Task<> MessageRemoval::doPurge(QPointer<MessageRemoval> self, QString peer)
{
    if (!self || self->session_.currentUserId.isEmpty() || peer.isEmpty())
        co_return;
    ChatLocalDb& db = self->session_.db;
    std::exception_ptr failure;
    try {
        // The user id is read before the wait, while `self` is known to exist.
        co_await db.deleteConversation(self->session_.currentUserId, peer);
    } catch (...) {
        failure = std::current_exception();
    }
    // The peer has deleted it: it leaves the screen even when the cache
    // could not be cleared.
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ Failed to purge conversation ") + peer +
                   QStringLiteral(": ") + describeException(failure));
    if (!self)
        co_return;
    // Whether this chat is open is noted before the list changes, then used to close it
    // afterwards. The list is saved after the removal so that the stored copy no longer holds the
    // peer.
    const bool wasOpen = self->thread_.chatOpen() && self->thread_.activePeerId() == peer;
    self->list_.removeConversation(peer);
    if (wasOpen)
        self->thread_.closeActiveChat();
    self->list_.persistConversationList(self->list_.conversations());
    self->list_.updateGlobalUnreadCount();
}

bool MessageRemoval::offerConfirmedSend(const QString& kind, const QString& serverId, const QString& to,
                                        const QString& body, const QDateTime& at)
{
    // The checks short-circuit: with no handler installed, or without a server id to delete by,
    // the answer is false and no handler is called.
    return pendingDelete_ && !serverId.isEmpty() && pendingDelete_(kind, serverId, to, body, at);
}

}  // namespace casoru::messages
