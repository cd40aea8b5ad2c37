// The direct-message hub's sending side: "SendMessage" (recipient, text,
// replied-to id) becomes a message that goes back to the sender's
// connections as "DirectMessageSent" and to the recipient's as
// "DirectMessageReceived", so a queued text leaves the application's outbox
// and shows up on the other account. "GetPresence" answers the demo
// account's connection (Mia Chen) as online and every other known user as
// seen an hour ago.
#include <QUuid>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using Hub = test::FakeSignalRHub;

constexpr const char* kPath = "/ConnectionsChatHub";
constexpr qsizetype kMaxBody = 4000;
constexpr std::size_t kMaxPresenceIds = 100;
// The demo account's connection (connection_routes.cpp), always online here.
constexpr const char* kOnlineDemoPerson = "mia@casoru.test";

QString callerOf(DevServer& dev, const Hub::Invocation& inv)
{
    for (const Hub::Client& client : dev.hub(QString::fromLatin1(kPath)).clients()) {
        if (client.connectionId == inv.connectionId)
            return dev.hubUser(client).value_or(QString());
    }
    return {};
}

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
        const QString sender = callerOf(dev, inv);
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
    hub.onInvoke("GetPresence", [&dev](const Hub::Invocation& inv) {
        if (callerOf(dev, inv).isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const Json ids = inv.arguments.is_array() && !inv.arguments.empty() ? inv.arguments[0] : Json();
        if (!ids.is_array())
            return Hub::Reply::fail(QStringLiteral("A list of user ids is required"));
        const DevUser* online = dev.store().findByLogin(QString::fromLatin1(kOnlineDemoPerson));
        const QString lastSeen = dev.store().now().addSecs(-3600).toUTC().toString(Qt::ISODateWithMs);
        Json answer = Json::array();
        for (std::size_t i = 0; i < ids.size() && i < kMaxPresenceIds; ++i) {
            if (!ids[i].is_string())
                continue;
            const QString id = QString::fromStdString(ids[i].get<std::string>());
            if (!dev.store().findById(id))
                continue;
            const bool isOnline = online && online->id == id;
            answer.push_back(Json{{"userId", id.toStdString()},
                                  {"online", isOnline},
                                  {"lastSeenIso", isOnline ? Json(nullptr) : Json(lastSeen.toStdString())}});
        }
        return Hub::Reply::value(answer);
    });
});

}  // namespace casoru::devserver
