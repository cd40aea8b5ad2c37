#pragma once
// Direct texts between two installations on the same local network, without
// the backend. The LAN call layer binds a transport while its signalling
// runs and hands over every signed text a peer posts; each text sent or
// received is kept in the chat database as an ordinary direct message and a
// received one is announced to the messages screen.
//
//   LanMessaging lan(db);                              // the composition root owns one
//   lan.bind(myUserId, transport);                     // LAN signalling started
//   co_await lan.sendText("local-1700000000000", "hi", peerId);   // LanMessagingInactive when unbound
//   connect(&lan, &LanMessaging::inbound, screen, &Screen::onLanText);
//   co_await lan.handleInbound(senderId, payload);     // from the LAN layer
//   lan.unbind();
//
// A text is kept before it is sent, as not delivered, and marked delivered
// once the peer took it; a failed send stays undelivered and its error
// reaches the caller. A message id seen before (sent or received since the
// program started) is dropped, and storage failures never reach callers.
//
// The sender of a received text is who the LAN layer says posted it, which
// is only as trustworthy as the shared LAN key: any holder of the key can
// claim any user id. A text addressed to another user is dropped.

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <stdexcept>

#include "app/features/messages/data/lan_chat_message.h"
#include "app/services/lan/lan_chat_transport.h"

namespace casoru {

class ChatLocalDb;

// sendText without a bound transport; what() is "LAN messaging not active".
class LanMessagingInactive : public std::logic_error {
public:
    LanMessagingInactive() : std::logic_error("LAN messaging not active") {}
};

class LanMessaging : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
public:
    using Json = LanChatMessage::Json;

    explicit LanMessaging(ChatLocalDb& db, QObject* parent = nullptr);
    ~LanMessaging() override;

    void bind(QString ownUserId, std::shared_ptr<LanChatTransport> transport);
    // Drops the transport; the own id and the seen ids stay.
    void unbind();
    bool isActive() const { return bool(transport_); }
    QString ownUserId() const { return ownUserId_; }
    bool hasSeen(const QString& clientMsgId) const { return seen_.contains(clientMsgId); }

    // Keeps the text, hands it to the peer and answers clientMsgId. Fails
    // with LanMessagingInactive (nothing kept), std::invalid_argument for an
    // empty id, text or receiver, or the transport's error.
    QCoro::Task<QString> sendText(QString clientMsgId, QString text, QString toUserId);
    QCoro::Task<> handleInbound(QString fromUserId, Json payload);

signals:
    // The transport came or went, or a text arrived.
    void changed();
    void inbound(const casoru::LanChatMessage& message);

private:
    QCoro::Task<> store(LanChatMessage message, bool outgoing);

    ChatLocalDb& db_;
    std::shared_ptr<LanChatTransport> transport_;
    QString ownUserId_;
    QSet<QString> seen_;
};

}  // namespace casoru
