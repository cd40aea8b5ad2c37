#include "app/features/messages/data/lan_chat_message.h"

#include "app/core/clock.h"

namespace casoru {
namespace {

using Json = LanChatMessage::Json;

// A scalar in its text form; anything else (absent, null, lists, objects) is empty.
QString payloadText(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end())
        return {};
    const Json& v = *it;
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer() || v.is_number_float() || v.is_boolean())
        return QString::fromStdString(v.dump());
    return {};
}

qint64 sentAtOf(const Json& payload)
{
    const auto it = payload.find("sentAt");
    if (it != payload.end()) {
        if (it->is_number_integer())
            return it->get<qint64>();
        bool ok = false;
        const qint64 parsed = payloadText(payload, "sentAt").trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return Clock::instance().nowMs();
}

}  // namespace

std::optional<LanChatMessage> LanChatMessage::fromInbound(const QString& fromUserId, const QString& ownUserId,
                                                          const Json& payload)
{
    if (!payload.is_object() || fromUserId.isEmpty())
        return std::nullopt;
    LanChatMessage m;
    m.text = payloadText(payload, "text");
    m.clientMsgId = payloadText(payload, "clientMsgId");
    if (m.text.isEmpty() || m.clientMsgId.isEmpty())
        return std::nullopt;
    // Anyone holding the LAN key can post here; a text meant for another
    // user of this network is not ours to keep.
    const QString addressedTo = payloadText(payload, "to");
    if (!addressedTo.isEmpty() && !ownUserId.isEmpty() && addressedTo != ownUserId)
        return std::nullopt;
    m.from = fromUserId;
    m.to = ownUserId;
    m.sentAt = sentAtOf(payload);
    return m;
}

Json LanChatMessage::toPayload() const
{
    return Json{{"text", text.toStdString()},
                {"clientMsgId", clientMsgId.toStdString()},
                {"sentAt", sentAt},
                {"to", to.toStdString()}};
}

Json LanChatMessage::toStoredRow(bool delivered) const
{
    return Json{{"from", from.toStdString()},
                {"to", to.toStdString()},
                {"body", text.toStdString()},
                {"type", "text"},
                {"timestamp", sentAt},
                {"isDelivered", delivered},
                {"isRead", false},
                {"messageId", clientMsgId.toStdString()},
                {"localId", clientMsgId.toStdString()},
                {"transport", "lan"}};
}

}  // namespace casoru
