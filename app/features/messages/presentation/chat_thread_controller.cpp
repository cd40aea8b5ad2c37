#include "app/features/messages/presentation/chat_thread_controller.h"

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/messages_session.h"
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

}  // namespace

ChatThreadController::ChatThreadController(MessagesSession& session, QObject* parent)
    : QObject(parent), session_(session)
{}

QString ChatThreadController::activePeerId() const
{
    return activeChat_ ? dmValueText(dmField(*activeChat_, "userId")) : QString();
}

void ChatThreadController::resetThread()
{
    ++epoch_;
    messages_.clear();
    itemKeys_.clear();
    entranceKeys_.clear();
    hasMoreOlder_ = true;
    oldestLoadedAt_.reset();
}

void ChatThreadController::syncChatViewState()
{
    if (!activeChat_) {
        session_.chatView.setActiveConversation(false);
        return;
    }
    if (dmField(*activeChat_, "userId"))
        session_.chatView.setActiveConversation(true, activePeerId());
    else
        session_.chatView.setActiveConversation(true);
}

QCoro::Task<> ChatThreadController::openChat(Json conversation)
{
    resetThread();
    activeChat_ = std::move(conversation);
    emit changed();
    syncChatViewState();
    return doOpen(QPointer(this), epoch_, activePeerId());
}

void ChatThreadController::closeActiveChat()
{
    resetThread();
    activeChat_.reset();
    emit changed();
    syncChatViewState();
}

void ChatThreadController::repointActiveChat(Json conversation)
{
    if (!activeChat_ || dmValueText(dmField(conversation, "userId")) != activePeerId())
        return;
    activeChat_ = std::move(conversation);
    emit changed();
}

QCoro::Task<List> ChatThreadController::loadCachedMessages(QString peerId)
{
    return doLoadCached(QPointer(this), epoch_, std::move(peerId));
}

QCoro::Task<List> ChatThreadController::doLoadCached(QPointer<ChatThreadController> self, quint64 epoch, QString peer)
{
    List none;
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
    co_return DirectMessageRecord::dedupCachedMessages(DirectMessageRecord::normalizeCachedOrder(std::move(rows)));
}

QCoro::Task<> ChatThreadController::doOpen(QPointer<ChatThreadController> self, quint64 epoch, QString peer)
{
    if (!self)
        co_return;
    List cached = co_await self->loadCachedMessages(peer);
    if (!self || !self->same(epoch) || cached.empty())
        co_return;
    ChatOutbox& outbox = self->session_.outbox;
    const QString owner = self->session_.currentUserId;
    QHash<QString, QString> states;
    std::exception_ptr failure;
    try {
        states = co_await outbox.statesForThread(owner, peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ outbox states unavailable: ") + describe(failure));
    if (!self || !self->same(epoch))
        co_return;
    for (Json& record : cached) {
        const auto state = states.constFind(dmValueText(dmField(record, "localId")));
        if (state != states.constEnd())
            record["sendStatus"] = state->toStdString();
    }
    self->oldestLoadedAt_ = dmValueText(dmField(cached.back(), "timestamp"));
    self->messages_ = std::move(cached);
    emit self->changed();
}

QCoro::Task<> ChatThreadController::deltaSyncActiveChat()
{
    return doDeltaSync(QPointer(this));
}

QCoro::Task<> ChatThreadController::doDeltaSync(QPointer<ChatThreadController> self)
{
    if (!self || !self->activeChat_ || self->messages_.empty() || !self->session_.hub.isConnected())
        co_return;
    const QString peer = self->activePeerId();
    if (peer.isEmpty())
        co_return;
    const quint64 epoch = self->epoch_;
    // The hub reads a cursor as an instant: always UTC with "Z".
    const QString since = DirectMessageRecord::cursorOf(self->messages_.front());
    DMSSignalRService& hub = self->session_.hub;
    std::vector<Json> page;
    std::exception_ptr failure;
    try {
        page = co_await hub.getMessagesSince(peer, since);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Delta sync failed: ") + describe(failure));
        co_return;
    }
    if (page.empty() || !self || !self->same(epoch))
        co_return;
    List fetched = normalizeAll(page, self->messages_);
    if (fetched.empty())
        co_return;
    self->messages_ = DirectMessageRecord::mergeMessageLists(self->messages_, fetched);
    emit self->changed();
    spawnGuarded(saveQuietly(self->session_.db, self->session_.currentUserId, peer, std::move(fetched)),
                 QStringLiteral("messages.cache"));
}

void ChatThreadController::insertOrUpdateMessage(const Json& record)
{
    DirectMessageRecord::insertOrUpdateMessage(messages_, entranceKeys_, record);
    emit changed();
}

}  // namespace casoru::messages
