// The direct-message hub's live side: "Typing" reaches the other user's
// connections as "DirectTyping", "EditMessage" changes the sender's own
// message and tells both sides ("DirectMessageEdited"). The demo account's
// connection (Mia Chen) answers every text sent to her: the text is
// delivered ("DirectDelivered") and read ("DirectRead"), she types for a
// moment and answers 2 s after it was sent (8 s when it says "later").
#include <QTimer>
#include <QUuid>

#include "tools/devserver/dev_server.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {
namespace direct_message_live_routes {

using Hub = casoru::testing::FakeSignalRHub;
using dm::argumentText;
using dm::callerOf;
using dm::field;
using dm::messages;
using dm::text;
using dm::toUser;

constexpr const char* kPath = dm::kHubPath;
constexpr const char* kDemoPeer = "mia@casoru.test";
constexpr int kDeliveredMs = 400;
constexpr int kReadMs = 900;
constexpr int kTypingMs = 1000;
constexpr int kAnswerMs = 2000;
// A text that says "later" is answered after 8 s, time enough to leave her
// conversation and get the answer as a notice.
constexpr int kLaterAnswerMs = 8000;

const char* const kAnswers[] = {"Sounds good!", "Ha, nice 😄", "Let me check and get back to you.", "On my way.",
                                "Perfect, thanks!"};

// The newest stored message from `from` to `to` with that body.
Json* newestSent(DevServer& dev, const QString& from, const QString& to, const QString& body)
{
    Json* found = nullptr;
    for (Json& m : messages(dev)) {
        if (field(m, "from") == from && field(m, "to") == to && field(m, "body") == body &&
            (!found || field(m, "timestamp") >= field(*found, "timestamp")))
            found = &m;
    }
    return found;
}

// The demo peer takes a text: receipts, typing, then her answer.
void answerAsDemoPeer(DevServer& dev, const QString& sender, const QString& mia, const QString& body)
{
    QTimer::singleShot(kDeliveredMs, &dev, [&dev, sender, mia, body] {
        if (Json* m = newestSent(dev, sender, mia, body)) {
            (*m)["isDelivered"] = true;
            toUser(dev, sender, QStringLiteral("DirectDelivered"),
                   Json{{"messageId", (*m)["id"]}, {"from", text(sender)}, {"to", text(mia)}});
        }
    });
    QTimer::singleShot(kReadMs, &dev, [&dev, sender, mia] {
        for (Json& m : messages(dev)) {
            if (field(m, "from") == sender && field(m, "to") == mia)
                m["isRead"] = true;
        }
        toUser(dev, sender, QStringLiteral("DirectRead"), Json{{"reader", text(mia)}, {"to", text(sender)}});
    });
    QTimer::singleShot(kTypingMs, &dev, [&dev, sender, mia] {
        toUser(dev, sender, QStringLiteral("DirectTyping"), Json{{"from", text(mia)}, {"isTyping", true}});
    });
    const int answerMs = body.contains(QLatin1String("later"), Qt::CaseInsensitive) ? kLaterAnswerMs : kAnswerMs;
    QTimer::singleShot(answerMs, &dev, [&dev, sender, mia] {
        static std::size_t next = 0;
        const char* line = kAnswers[next++ % (sizeof(kAnswers) / sizeof(kAnswers[0]))];
        const Json answer{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                          {"from", text(mia)},
                          {"fromName", "Mia Chen"},
                          {"to", text(sender)},
                          {"body", line},
                          {"type", "text"},
                          {"timestamp", text(dev.store().now().toString(Qt::ISODateWithMs))},
                          {"isDelivered", false},
                          {"isRead", false}};
        messages(dev).push_back(answer);
        toUser(dev, sender, QStringLiteral("DirectTyping"), Json{{"from", text(mia)}, {"isTyping", false}});
        toUser(dev, sender, QStringLiteral("DirectMessageReceived"), answer);
    });
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    Hub& hub = dev.hub(QString::fromLatin1(kPath));
    hub.onInvoke("Typing", [&dev](const Hub::Invocation& inv) {
        const QString sender = callerOf(dev, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString peer = argumentText(inv, 0).trimmed();
        const bool typing = inv.arguments.is_array() && inv.arguments.size() > 1 && inv.arguments[1].is_boolean() &&
            inv.arguments[1].get<bool>();
        if (!peer.isEmpty() && peer != sender)
            toUser(dev, peer, QStringLiteral("DirectTyping"), Json{{"from", text(sender)}, {"isTyping", typing}});
        return Hub::Reply::none();
    });
    hub.onInvoke("EditMessage", [&dev](const Hub::Invocation& inv) {
        const QString sender = callerOf(dev, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString id = argumentText(inv, 0);
        const QString body = argumentText(inv, 1);
        if (body.trimmed().isEmpty())
            return Hub::Reply::fail(QStringLiteral("A message is required"));
        for (Json& m : messages(dev)) {
            if (field(m, "id") != id)
                continue;
            // Only the sender may change the wording.
            if (field(m, "from") != sender)
                return Hub::Reply::fail(QStringLiteral("Only your own messages can be edited"));
            m["body"] = text(body);
            m["isEdited"] = true;
            const Json edited{{"id", text(id)},
                              {"text", text(body)},
                              {"from", m["from"]},
                              {"to", m["to"]},
                              {"editedAt", text(dev.store().now().toUTC().toString(Qt::ISODateWithMs))}};
            toUser(dev, sender, QStringLiteral("DirectMessageEdited"), edited);
            toUser(dev, field(m, "to"), QStringLiteral("DirectMessageEdited"), edited);
            return Hub::Reply::none();
        }
        return Hub::Reply::fail(QStringLiteral("Message not found"));
    });
    // Runs as the text arrives, before the hub keeps it; the answers come later.
    QObject::connect(&hub, &Hub::invoked, &dev, [&dev](const Hub::Invocation& inv) {
        if (inv.target != QLatin1String("SendMessage"))
            return;
        const QString sender = callerOf(dev, inv);
        const QString recipient = argumentText(inv, 0).trimmed();
        const QString body = argumentText(inv, 1);
        const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kDemoPeer));
        if (sender.isEmpty() || body.trimmed().isEmpty() || !mia || recipient != mia->id || sender == mia->id)
            return;
        answerAsDemoPeer(dev, sender, mia->id, body);
    });
});

}  // namespace direct_message_live_routes
}  // namespace casoru::devserver
