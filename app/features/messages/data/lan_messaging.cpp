#include "app/features/messages/data/lan_messaging.h"

#include <QPointer>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/services/chat_local_db.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// The chat database's failures stay here: a text that could not be cached
// is still sent or announced.
QCoro::Task<> saveRow(ChatLocalDb& db, QString owner, LanChatMessage::Json row)
{
    auto save = db.saveMessage(std::move(owner), std::move(row));
    co_await save;
}

QCoro::Task<> markDelivered(ChatLocalDb& db, QString owner, QString rowId)
{
    auto update = db.updateMessageStatus(std::move(owner), std::move(rowId));
    co_await update;
}

}  // namespace

LanMessaging::LanMessaging(ChatLocalDb& db, QObject* parent) : QObject(parent), db_(db)
{
    qRegisterMetaType<LanChatMessage>();
}

LanMessaging::~LanMessaging() = default;

void LanMessaging::bind(QString ownUserId, std::shared_ptr<LanChatTransport> transport)
{
    ownUserId_ = std::move(ownUserId);
    transport_ = std::move(transport);
    emit changed();
}

void LanMessaging::unbind()
{
    transport_.reset();
    emit changed();
}

QCoro::Task<QString> LanMessaging::sendText(QString clientMsgId, QString text, QString toUserId)
{
    // Held for the whole send, so an unbind meanwhile cannot pull it away.
    const std::shared_ptr<LanChatTransport> transport = transport_;
    if (!transport)
        throw LanMessagingInactive();
    if (clientMsgId.isEmpty() || text.isEmpty() || toUserId.isEmpty())
        throw std::invalid_argument("a LAN text needs its id, its text and its receiver");

    LanChatMessage message;
    message.from = ownUserId_;
    message.to = toUserId;
    message.text = text;
    message.clientMsgId = clientMsgId;
    message.sentAt = Clock::instance().nowMs();
    const QString owner = ownUserId_.isEmpty() ? message.from : ownUserId_;
    ChatLocalDb& db = db_;

    auto keep = store(message, true);
    co_await keep;
    auto send = transport->send(toUserId, message.toPayload());
    co_await send;
    auto delivered = ignoreFailure(markDelivered(db, owner, clientMsgId));
    co_await delivered;
    co_return clientMsgId;
}

QCoro::Task<> LanMessaging::handleInbound(QString fromUserId, Json payload)
{
    std::optional<LanChatMessage> message = LanChatMessage::fromInbound(fromUserId, ownUserId_, payload);
    if (!message)
        co_return;
    // Texts sent from here are in the set too, so an echo of one is dropped.
    if (seen_.contains(message->clientMsgId))
        co_return;
    QPointer<LanMessaging> self(this);
    auto keep = store(*message, false);
    co_await keep;
    if (!self)
        co_return;
    emit inbound(*message);
    emit changed();
}

QCoro::Task<> LanMessaging::store(LanChatMessage message, bool outgoing)
{
    // Recorded before the write is awaited, so a copy arriving meanwhile is
    // already a duplicate.
    seen_.insert(message.clientMsgId);
    QString owner = ownUserId_;
    if (owner.isEmpty())
        owner = outgoing ? message.from : message.to;
    // Outgoing texts count as delivered only once the peer took them.
    auto save = ignoreFailure(saveRow(db_, owner, message.toStoredRow(!outgoing)));
    co_await save;
}

}  // namespace casoru
