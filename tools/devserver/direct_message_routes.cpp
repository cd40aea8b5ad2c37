// The direct-message hub's sending side: "SendMessage" (recipient, text,
// replied-to id) becomes a message that goes back to the sender's
// connections as "DirectMessageSent" and to the recipient's as
// "DirectMessageReceived", so a queued text leaves the application's outbox
// and shows up on the other account. "SendAttachment" (recipient, the
// attachment as JSON text, caption, replied-to id) goes the same way as
// "DirectAttachmentSent" and "DirectAttachmentReceived", with the
// attachment's public fields only. "GetPresence" answers the demo
// account's connection (Mia Chen) as online and every other known user as
// seen an hour ago.
//
// Messages are kept in the store, so history and the conversation list
// agree with what was sent. The demo account starts with 32 messages
// exchanged with Mia Chen over the last day (a photo and a PDF it sent among
// them), her last three unread, and a
// few with three more people;
// GET "/DirectMessage/conversations" lists one row per peer, newest first,
// for the signed-in user only.
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <map>

#include "tools/devserver/demo_attachments.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {
namespace direct_message_routes {

using Hub = casoru::testing::FakeSignalRHub;
using dm::argumentText;
using dm::callerOf;
using dm::field;
using dm::messages;
using dm::text;
using dm::toUser;

constexpr const char* kPath = dm::kHubPath;
// Counted in QString units (UTF-16), so an emoji outside the basic plane takes two of the 4000.
// Applies to message texts and attachment captions alike.
constexpr qsizetype kMaxBody = 4000;
// Counts the ids asked about, including unknown ones; those past the first 100 are left out of the
// answer.
constexpr std::size_t kMaxPresenceIds = 100;
// The demo account's connection (connection_routes.cpp), always online here.
constexpr const char* kOnlineDemoPerson = "mia@casoru.test";

// A few more people the demo account has written with, so its conversation
// list has rows of every kind: an unread question, the user's own last word,
// a call, an older thread.
void seedDemoNeighbours(DevServer& dev, const QString& userId, const QDateTime& start)
{
    struct Line {
        bool fromPeer;
        const char* body;
        int minutes;  // after `start`
        // Shows up in the unread count only for lines from the peer, since the list counts unread
        // messages addressed to the user.
        bool read;
    };
    struct Neighbour {
        const char* first;
        const char* last;
        const char* email;
        std::vector<Line> lines;
    };
    // The minutes decide the order of the conversation list, as `start` is 24 hours ago: Leo's
    // last line at 1380 is an hour old and comes first, Mia's last at 1305 follows, then Ava at
    // 640 and Sam at 210.
    const Neighbour people[] = {
        {"Leo",
         "Park",
         "leo@casoru.test",
         {{false, "Can you check the garage door sensor?", 300, true},
          {true, "Sure, it reported closed all night.", 320, true},
          {true, "Are we still on for Saturday?", 1380, false}}},
        {"Ava",
         "Rossi",
         "ava@casoru.test",
         {{true, "The thermostat schedule looks great.", 600, true}, {false, "Thanks! I copied yours.", 640, true}}},
        {"Sam",
         "Okafor",
         "sam@casoru.test",
         {{false, "Call me when you're free.", 200, true}, {true, "Missed video call", 210, true}}},
    };
    for (const Neighbour& n : people) {
        // An account that already exists under this email is reused, so seeding does not add a
        // second one.
        const DevUser* peer = dev.store().findByLogin(QString::fromLatin1(n.email));
        if (!peer) {
            DevUser u;
            u.firstName = QString::fromLatin1(n.first);
            u.lastName = QString::fromLatin1(n.last);
            u.email = QString::fromLatin1(n.email);
            u.accountName = QString::fromLatin1(n.first).toLower();
            u.language = QStringLiteral("en");
            const std::optional<DevUser> added = dev.store().addUser(u, DevStore::randomPassword());
            // If the account cannot be added, this person is left out with all their lines and the
            // rest are still seeded.
            if (!added)
                continue;
            dev.store().markVerified(added->id);
            // Looked up again by id, so that `peer` points at the store's own entry and not at the
            // returned copy, which ends with this block.
            peer = dev.store().findById(added->id);
        }
        for (const Line& l : n.lines)
            messages(dev).push_back(Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                         {"from", text(l.fromPeer ? peer->id : userId)},
                                         {"to", text(l.fromPeer ? userId : peer->id)},
                                         {"body", l.body},
                                         {"type", "text"},
                                         {"timestamp", text(start.addSecs(l.minutes * 60).toString(Qt::ISODateWithMs))},
                                         {"isDelivered", true},
                                         {"isRead", l.read}});
    }
}

void seedDemoMessages(DevServer& dev, const QString& userId)
{
    // The empty check comes first because demoUserId may itself be empty, and two empty ids would
    // compare equal. For every other account this function does nothing.
    if (userId.isEmpty() || userId != dev.store().demoUserId)
        return;
    // The mark of what has been seeded sits in the store next to the messages. Both the
    // conversation list and the history call this function, and the mark lets whichever comes
    // second return without adding the messages again.
    Json& seeded = dev.store().areas["direct_messages_seeded"];
    if (seeded.is_null())
        seeded = Json::object();
    if (seeded.contains(text(userId)))
        return;
    seeded[text(userId)] = true;
    const QString mia = demoPeer(dev)->id;
    static const char* const kLines[] = {
        "Morning! Did the new plug arrive?", "Yes, set it up last night.", "Nice. Is it on the hall light?",
        "On the lamp in the living room.",   "Does the schedule work?",    "It switched on at 7 sharp.",
        "Great, I want one for the heater.", "I'll send you the link.",    "Thanks!"};
    const QDateTime start = dev.store().now().addSecs(-24 * 3600);
    for (int i = 0; i < 30; ++i) {
        // Turns alternate, with Mia on the even numbers, until 27; from there on all three are
        // hers. Message 27 would be the user's by the even rule, so the second condition is what
        // makes her last three come in a row. The same bound sets isRead, which leaves exactly 27,
        // 28 and 29 unread. Spaced 45 minutes apart, the last one falls 1305 minutes after
        // `start`, 2 hours 15 minutes ago.
        const bool fromMia = i % 2 == 0 || i >= 27;
        messages(dev).push_back(Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                     {"from", text(fromMia ? mia : userId)},
                                     {"to", text(fromMia ? userId : mia)},
                                     {"body", kLines[i % 9]},
                                     {"type", "text"},
                                     {"timestamp", text(start.addSecs(i * 45 * 60).toString(Qt::ISODateWithMs))},
                                     {"isDelivered", true},
                                     {"isRead", i < 27}});
    }
    // The demo account sent a photo of the lamp and the plan as a PDF.
    const QString base = dev.baseUrl() + QStringLiteral("/DirectMessage/attachment/");
    const DemoAttachment& photo = demoPhoto();
    const DemoAttachment& plan = demoPlan();
    // The times put both files inside the talk: message 8 is at 360 minutes, the photo at 370, the
    // plan at 372 and message 9 at 405. They are still stored after all 30 texts, so readers must
    // order by timestamp and not by position in the array.
    const struct {
        const char* body;
        QString url;
        const char* fileName;
        const DemoAttachment& file;
        const char* kind;
        int minutes;
    } sent[] = {{"The lamp with the new plug", base + QStringLiteral("demo-photo"), "living-room-lamp.jpg", photo,
                 "image", 8 * 45 + 10},
                {"", base + QStringLiteral("demo-plan"), "living-room-plan.pdf", plan, "file", 8 * 45 + 12}};
    for (const auto& s : sent) {
        Json attachment{{"url", text(s.url)},
                        {"fileName", s.fileName},
                        {"mimeType", s.file.contentType.toStdString()},
                        {"sizeBytes", s.file.bytes.size()},
                        {"kind", s.kind}};
        // Width and height are added only for a file that has a picture size, so their absence
        // means unknown and not zero.
        if (!s.file.size.isEmpty()) {
            attachment["width"] = s.file.size.width();
            attachment["height"] = s.file.size.height();
        }
        messages(dev).push_back(Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                     {"from", text(userId)},
                                     {"to", text(mia)},
                                     {"body", s.body},
                                     {"type", "attachment"},
                                     {"timestamp", text(start.addSecs(s.minutes * 60).toString(Qt::ISODateWithMs))},
                                     {"isDelivered", true},
                                     {"isRead", true},
                                     {"attachment", attachment}});
    }
    seedDemoNeighbours(dev, userId, start);
}

// Builds one row of the conversation list from the newest message and the count the route has
// gathered. A peer without an account still gets a row, with an empty name and email and no
// picture, so old messages do not vanish from the list.
Json userSummary(DevServer& dev, const QString& me, const QString& peer, const Json& last, int unread)
{
    const DevUser* u = dev.store().findById(peer);
    // The trim removes the joining space when either name is empty.
    const QString name = u ? (u->firstName + QLatin1Char(' ') + u->lastName).trimmed() : QString();
    return Json{
        {"OtherUserId", text(peer)},
        {"DisplayName", text(name)},
        {"Email", u ? text(u->email) : std::string()},
        {"PictureUrl", u && !u->pictureUrl.isEmpty() ? Json(text(dev.baseUrl() + u->pictureUrl)) : Json(nullptr)},
        {"LastMessage", last.value("body", std::string())},
        {"LastMessageAt", last["timestamp"]},
        {"LastMessageOutgoing", field(last, "from") == me},
        {"LastMessageVoice", field(last, "type") == QLatin1String("voice")},
        {"UnreadCount", unread}};
}

// A file this server keeps is stored under the address it had when it was
// sent; the server listens on another port each run, so the message goes out
// with the file's address on this run's.
Json withThisRunsAddresses(DevServer& dev, Json m)
{
    // The message is taken by value, so the new address goes into the copy that is sent and the
    // stored row keeps the old one. Messages without an attachment pass through unchanged.
    if (!m.contains("attachment") || !m["attachment"].is_object())
        return m;
    Json& attachment = m["attachment"];
    const QUrl stored(field(attachment, "url"));
    QUrl here(dev.baseUrl());
    // The port is left out of the comparison on purpose, since it is the part that differs between
    // runs. An address on another host, or outside the attachment path, is not this server's and
    // stays as it was sent.
    if (!stored.isValid() || stored.host() != here.host() ||
        !stored.path().startsWith(QLatin1String("/DirectMessage/attachment/")))
        return m;
    here.setPath(stored.path());
    attachment["url"] = text(here.toString());
    return m;
}

// The caller's messages with peer, newest first.
// Deleted "for me" by that user (message_action_routes.cpp).
bool hiddenFrom(const Json& m, const QString& userId)
{
    // A missing or malformed list hides nothing. The other person's view is not affected, as the
    // list names the users who hid the message.
    const auto hidden = m.find("hiddenFor");
    return hidden != m.end() && hidden->is_array() &&
        std::find(hidden->begin(), hidden->end(), Json(userId.toStdString())) != hidden->end();
}

std::vector<Json> historyOf(DevServer& dev, const QString& me, const QString& peer)
{
    // Both directions of the conversation are taken, and messages the caller has hidden are left
    // out before any limit is applied, so they do not use up places in a page.
    std::vector<Json> out;
    for (const Json& m : messages(dev)) {
        if (hiddenFrom(m, me))
            continue;
        const QString a = field(m, "from"), b = field(m, "to");
        if ((a == me && b == peer) || (a == peer && b == me))
            out.push_back(withThisRunsAddresses(dev, m));
    }
    // Timestamps are compared as text, which gives the order in time only while all of them are
    // written in the same ISO form and offset. New code that stores messages has to format the
    // time in the same way as here.
    std::sort(out.begin(), out.end(),
              [](const Json& x, const Json& y) { return field(x, "timestamp") > field(y, "timestamp"); });
    return out;
}

// An ISO-8601 instant of a cursor; invalid when it is none.
QDateTime cursorTime(const Hub::Invocation& inv, std::size_t index)
{
    // A missing argument, one that is not text and text that does not parse all give an invalid
    // time, which the history handler turns into one error.
    if (!inv.arguments.is_array() || inv.arguments.size() <= index || !inv.arguments[index].is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(inv.arguments[index].get<std::string>()), Qt::ISODateWithMs);
}

// Cursors are compared as times and not as text, so a cursor written with another UTC offset than
// the stored timestamps still works.
QDateTime timeOf(const Json& m)
{
    return QDateTime::fromString(field(m, "timestamp"), Qt::ISODateWithMs);
}

// The handlers keep a reference to the server and look up messages and users afresh on each call,
// so they hold no rows between calls.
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
        // The trimmed text only decides whether the message is blank; what is stored and sent
        // keeps its spaces, and the length check counts them too.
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
        // Only the id of the replied-to message is kept, without checking that such a message
        // exists.
        if (!replyTo.isEmpty())
            message["reply"] = Json{{"id", replyTo.toStdString()}};
        // Stored before it is pushed, so a client that asks for history as soon as it gets the
        // push finds the message there.
        messages(dev).push_back(message);
        dev.log(QStringLiteral("[devserver] %1: a message to %2").arg(QString::fromLatin1(kPath), recipient));
        toUser(dev, sender, QStringLiteral("DirectMessageSent"), message);
        // A message to oneself goes out once, as the sent copy; without this check the same
        // connections would get it a second time as received.
        if (recipient != sender)
            toUser(dev, recipient, QStringLiteral("DirectMessageReceived"), message);
        return Hub::Reply::none();
    });
    hub.onInvoke("SendAttachment", [&dev](const Hub::Invocation& inv) {
        const QString sender = callerOf(dev, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString recipient = argumentText(inv, 0).trimmed();
        // The parse does not throw: a missing argument or broken JSON gives a discarded value,
        // which is no object and fails the address check below. The caption, unlike a message
        // text, may be empty.
        const Json given = Json::parse(argumentText(inv, 1).toStdString(), nullptr, false);
        const QString caption = argumentText(inv, 2);
        const QString replyTo = argumentText(inv, 3);
        if (recipient.isEmpty())
            return Hub::Reply::fail(QStringLiteral("A recipient is required"));
        if (!given.is_object() || !given.contains("url") || !given["url"].is_string() ||
            QString::fromStdString(given["url"].get<std::string>()).trimmed().isEmpty())
            return Hub::Reply::fail(QStringLiteral("The attachment needs its address"));
        if (caption.size() > kMaxBody)
            return Hub::Reply::fail(QStringLiteral("The caption is too long"));
        // Copies the listed keys and nothing else, so further fields the client put into its JSON
        // do not reach the recipient or the store. A null value is treated as absent. A new
        // attachment field has to be added to this list to get through.
        Json attachment = Json::object();
        for (const char* key :
             {"url", "fileName", "mimeType", "sizeBytes", "kind", "width", "height", "durationMs", "thumbnailUrl"})
            if (given.contains(key) && !given[key].is_null())
                attachment[key] = given[key];
        Json message{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                     {"from", sender.toStdString()},
                     {"to", recipient.toStdString()},
                     {"body", caption.toStdString()},
                     {"type", "attachment"},
                     {"timestamp", dev.store().now().toString(Qt::ISODateWithMs).toStdString()},
                     {"isDelivered", false},
                     {"isRead", false},
                     {"attachment", attachment}};
        if (!replyTo.isEmpty())
            message["reply"] = Json{{"id", replyTo.toStdString()}};
        messages(dev).push_back(message);
        dev.log(QStringLiteral("[devserver] %1: an attachment to %2").arg(QString::fromLatin1(kPath), recipient));
        toUser(dev, sender, QStringLiteral("DirectAttachmentSent"), message);
        if (recipient != sender)
            toUser(dev, recipient, QStringLiteral("DirectAttachmentReceived"), message);
        return Hub::Reply::none();
    });
    dev.backend().route("GET", "/DirectMessage/conversations", [&dev](const casoru::testing::RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        // The userId in the query must be the signed-in user; it cannot be used to read someone
        // else's list and gets the same answer as a missing sign-in.
        if (!me || r.query.queryItemValue(QStringLiteral("userId")) != *me)
            return DevServer::unauthorized();
        // Seeds before reading, so the demo account's very first request already shows its
        // conversations.
        seedDemoMessages(dev, *me);
        bool fromOk = false, toOk = false;
        const int from = r.query.queryItemValue(QStringLiteral("from")).toInt(&fromOk);
        const int to = r.query.queryItemValue(QStringLiteral("to")).toInt(&toOk);
        if (!fromOk || !toOk || from < 0 || to < from)
            return DevServer::fail(400, QStringLiteral("from and to must be a range of rows"));
        // The newest message and the unread count of each peer.
        std::map<QString, std::pair<Json, int>> byPeer;
        for (const Json& m : messages(dev)) {
            const QString a = field(m, "from"), b = field(m, "to");
            if ((a != *me && b != *me) || hiddenFrom(m, *me))
                continue;
            // The peer is whichever side is not the caller. A new entry starts as a null message
            // with a count of 0, and the null marks that no message has been seen for this peer
            // yet. A message to oneself is filed under the caller's own id.
            auto& [last, unread] = byPeer[a == *me ? b : a];
            // With equal timestamps the message stored later wins.
            if (last.is_null() || field(m, "timestamp") >= field(last, "timestamp"))
                last = m;
            if (b == *me && !m.value("isRead", false))
                ++unread;
        }
        std::vector<Json> rows;
        for (const auto& [peer, entry] : byPeer)
            rows.push_back(userSummary(dev, *me, peer, entry.first, entry.second));
        std::sort(rows.begin(), rows.end(),
                  [](const Json& x, const Json& y) { return field(x, "LastMessageAt") > field(y, "LastMessageAt"); });
        Json page = Json::array();
        // Both ends are included: from=0 and to=19 give up to 20 rows. A range that starts past
        // the last row gives an empty page, while `total` still tells the full number of
        // conversations.
        for (int i = from; i <= to && i < int(rows.size()); ++i)
            page.push_back(rows[std::size_t(i)]);
        return DevServer::ok(Json{{"total", rows.size()}, {"conversations", page}});
    });

    // History: the newest n, what is newer than a time, n older than a time.
    const auto history = [&dev](const Hub::Invocation& inv, const char* kind) {
        // Shared by the three history calls, whose arguments differ: newest takes peer and count,
        // since takes peer and time, before takes peer, count and time.
        const QString me = callerOf(dev, inv);
        if (me.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        seedDemoMessages(dev, me);
        const QString peer = argumentText(inv, 0);
        const std::string which(kind);
        // Used when no whole number is given. A given count is clamped to 0 to 200, so 500 becomes
        // 200 and -5 becomes 0, which returns nothing.
        std::size_t limit = 200;
        QDateTime at;
        if (which == "newest" && inv.arguments.size() > 1 && inv.arguments[1].is_number_integer())
            limit = std::size_t(std::clamp<std::int64_t>(inv.arguments[1].get<std::int64_t>(), 0, 200));
        if (which == "since")
            at = cursorTime(inv, 1);
        if (which == "before") {
            if (inv.arguments.size() > 1 && inv.arguments[1].is_number_integer())
                limit = std::size_t(std::clamp<std::int64_t>(inv.arguments[1].get<std::int64_t>(), 0, 200));
            at = cursorTime(inv, 2);
        }
        // The newest messages need no cursor; for the other two a missing or unreadable time is
        // refused, as comparing with an invalid time would give a meaningless page.
        if (which != "newest" && !at.isValid())
            return Hub::Reply::fail(QStringLiteral("A time is required"));
        Json out = Json::array();
        for (const Json& m : historyOf(dev, me, peer)) {
            // Counts the messages already taken, not those looked at. For "before" 10:00 with a
            // count of 2, messages of 11:00 and 10:00 are skipped, 09:00 and 08:00 are returned
            // and 07:00 is not. "since" has no limit, so a client catching up misses nothing in
            // between.
            if (out.size() >= limit && which != "since")
                break;
            // The cursor's own instant is excluded in both directions, so a client can pass the
            // time of the last message it holds without getting that message again.
            if (which == "since" && timeOf(m) <= at)
                continue;
            if (which == "before" && timeOf(m) >= at)
                continue;
            out.push_back(m);
        }
        return Hub::Reply::value(out);
    };
    // Each handler takes its own copy of the lambda, because the local one is gone once this
    // registration returns.
    hub.onInvoke("GetMessages", [history](const Hub::Invocation& inv) { return history(inv, "newest"); });
    hub.onInvoke("GetMessagesSince", [history](const Hub::Invocation& inv) { return history(inv, "since"); });
    hub.onInvoke("GetMessagesBefore", [history](const Hub::Invocation& inv) { return history(inv, "before"); });
    hub.onInvoke("MarkRead", [&dev](const Hub::Invocation& inv) {
        const QString me = callerOf(dev, inv);
        const QString peer = argumentText(inv, 0);
        for (Json& m : messages(dev)) {
            // Only messages from the peer to the caller are marked, so nobody can mark their own
            // sent messages as read. A caller without a live user changes nothing and still gets
            // the empty reply.
            if (!me.isEmpty() && field(m, "from") == peer && field(m, "to") == me)
                m["isRead"] = true;
        }
        return Hub::Reply::none();
    });
    hub.onInvoke("AcknowledgeReceived", [&dev](const Hub::Invocation& inv) {
        const QString me = callerOf(dev, inv);
        const QString id = argumentText(inv, 0);
        for (Json& m : messages(dev)) {
            // Only the recipient can confirm delivery; the id alone is not enough.
            if (!me.isEmpty() && field(m, "id") == id && field(m, "to") == me)
                m["isDelivered"] = true;
        }
        return Hub::Reply::none();
    });

    hub.onInvoke("GetPresence", [&dev](const Hub::Invocation& inv) {
        if (callerOf(dev, inv).isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const Json ids = inv.arguments.is_array() && !inv.arguments.empty() ? inv.arguments[0] : Json();
        if (!ids.is_array())
            return Hub::Reply::fail(QStringLiteral("A list of user ids is required"));
        // May be null when the demo person has no account; then everyone known counts as offline.
        const DevUser* online = dev.store().findByLogin(QString::fromLatin1(kOnlineDemoPerson));
        const QString lastSeen = dev.store().now().addSecs(-3600).toUTC().toString(Qt::ISODateWithMs);
        Json answer = Json::array();
        for (std::size_t i = 0; i < ids.size() && i < kMaxPresenceIds; ++i) {
            if (!ids[i].is_string())
                continue;
            const QString id = QString::fromStdString(ids[i].get<std::string>());
            // Unknown ids are left out instead of reported offline, so the answer can be shorter
            // than the question and has to be matched by userId, not by position.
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

}  // namespace direct_message_routes
}  // namespace casoru::devserver
