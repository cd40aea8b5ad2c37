// The direct-message hub's sending side: "SendMessage" (recipient, text,
// replied-to id) becomes a message that goes back to the sender's
// connections as "DirectMessageSent" and to the recipient's as
// "DirectMessageReceived", so a queued text leaves the application's outbox
// and shows up on the other account.
#include <QUuid>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using Hub = test::FakeSignalRHub;

constexpr const char* kPath = "/ConnectionsChatHub";
constexpr qsizetype kMaxBody = 4000;

QString argumentText(const Hub::Invocation& inv, std::size_t index)
{
    if (!inv.arguments.is_array() || inv.arguments.size() <= index || !inv.arguments[index].is_string())
        return {};
    return QString::fromStdString(inv.arguments[index].get<std::string>());
}

void toUser(DevServer& dev, const QString& userId, const QString& target, const Json& message)
{
    Hub& hub = dev.hub(QString::fromLatin1(kPath));
    for (const Hub::Client& client : hub.clients()) {
        if (dev.hubUser(client).value_or(QString()) == userId)
            hub.invokeClient(target, Json::array({message}), client.connectionId);
    }
}

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    Hub& hub = dev.hub(QString::fromLatin1(kPath));
    hub.onInvoke("SendMessage", [&dev](const Hub::Invocation& inv) {
        QString sender;
        for (const Hub::Client& client : dev.hub(QString::fromLatin1(kPath)).clients()) {
            if (client.connectionId == inv.connectionId)
                sender = dev.hubUser(client).value_or(QString());
        }
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString recipient = argumentText(inv, 0).trimmed();
        const QString body = argumentText(inv, 1);
        const QString replyTo = argumentText(inv, 2);
        if (recipient.isEmpty())
            return Hub::Reply::fail(QStringLiteral("A recipient is required"));
        if (body.trimmed().isEmpty())
            return Hub::Reply::fail(QStringLiteral("A message is required"));
        if (body.size() > kMaxBody)
            return Hub::Reply::fail(QStringLiteral("The message is too long"));

        Json message{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                     {"from", sender.toStdString()},
                     {"to", recipient.toStdString()},
                     {"body", body.toStdString()},
                     {"type", "text"},
                     {"timestamp", dev.store().now().toString(Qt::ISODateWithMs).toStdString()},
                     {"isDelivered", false},
                     {"isRead", false}};
        if (!replyTo.isEmpty())
            message["reply"] = Json{{"id", replyTo.toStdString()}};
        dev.log(QStringLiteral("[devserver] %1: a message to %2").arg(QString::fromLatin1(kPath), recipient));
        toUser(dev, sender, QStringLiteral("DirectMessageSent"), message);
        if (recipient != sender)
            toUser(dev, recipient, QStringLiteral("DirectMessageReceived"), message);
        return Hub::Reply::none();
    });
});

}  // namespace casoru::devserver
