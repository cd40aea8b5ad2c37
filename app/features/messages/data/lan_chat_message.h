#pragma once
// One LAN chat text between two installations on the same network, and its
// wire form: the "payload" of a LAN message envelope whose type is "message".
//
//   {"text": "hi", "clientMsgId": "local-1700000000000", "sentAt": 1700000000000, "to": "<receiver>"}

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

struct LanChatMessage {
    using Json = nlohmann::ordered_json;

    QString from;  // the sender's user id
    QString to;    // the receiver's user id
    QString text;
    QString clientMsgId;  // chosen by the sender, unique per message
    qint64 sentAt = 0;    // ms since the epoch

    // A received payload; from is the sender the LAN layer vouches for and
    // to is this installation's user. None when the payload has no text or
    // no id, or when it is addressed to another user. A "sentAt" that is no
    // integer (nor the text of one) becomes the arrival time.
    static std::optional<LanChatMessage> fromInbound(const QString& fromUserId, const QString& ownUserId,
                                                     const Json& payload);
    Json toPayload() const;
    // The direct-message row the chat database keeps for it.
    Json toStoredRow(bool delivered) const;

    bool operator==(const LanChatMessage&) const = default;
};

}  // namespace casoru

Q_DECLARE_METATYPE(casoru::LanChatMessage)
