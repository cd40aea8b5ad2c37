// Scheduled direct messages: GET "/messages/schedule" lists the caller's
// schedules (the list bare as the envelope's data, as the service sends it),
// POST adds one {recipientUserId, text, whenUtc} and DELETE "?id=" removes
// one of the caller's own. The demo account starts with one schedule for its
// connection Mia Chen, a day ahead, once she exists.
#include <QUuid>

#include "app/shared/utils/json_read.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace message_schedule_routes {

using casoru::testing::RecordedRequest;

// Keeps a list of schedules per user in the store and lets the caller read, extend and shorten
// only their own. Each handler authorizes first and then works on the reference from schedulesOf,
// so a change to it is a change to the store. Entries are built by makeSchedule for both the demo
// seed and POST, which keeps their shape the same. Nothing here sends a message when its time
// comes; the status stays "Pending".
constexpr qsizetype kMaxText = 4000;
constexpr int kMaxPerUser = 200;
constexpr const char* kDemoRecipient = "mia@casoru.test";

// Per user id: [{"id", "recipientUserId", "text", "whenUtc", "status"}].
Json& schedulesOf(DevServer& dev, const QString& userId)
{
    // Creates the area and the user's list when absent, so a user without schedules gets an empty
    // array, not null.
    Json& area = dev.store().areas["message_schedules"];
    if (!area.is_object())
        area = Json::object();
    Json& mine = area[userId.toStdString()];
    if (!mine.is_array())
        mine = Json::array();
    return mine;
}

// Every call makes a fresh random id, which DELETE later uses to find the entry.
Json makeSchedule(const QString& recipient, const QString& text, const QDateTime& when)
{
    return Json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"recipientUserId", recipient.toStdString()},
                {"text", text.toStdString()},
                {"whenUtc", toIsoUtc(when).toStdString()},
                {"status", "Pending"}};
}

void seedDemo(DevServer& dev, const QString& userId)
{
    if (userId != dev.store().demoUserId)
        return;
    Json& seeded = dev.store().areas["message_schedules_seeded"];
    // The flag is kept apart from the list so that a deleted demo schedule does not return at the
    // next GET.
    if (seeded.is_boolean() && seeded.get<bool>())
        return;
    const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kDemoRecipient));
    if (!mia)
        return;
    // Set only after Mia was found: a GET before she exists leaves the flag unset, and a later one
    // tries again.
    seeded = true;
    schedulesOf(dev, userId)
        .push_back(makeSchedule(mia->id, QStringLiteral("Happy birthday, Mia! 🎂"), dev.store().now().addDays(1)));
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/messages/schedule", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        // Seeding must come before the list is read, or the first answer would lack the demo
        // entry.
        seedDemo(dev, *me);
        return DevServer::ok(schedulesOf(dev, *me));
    });

    dev.backend().route("POST", "/messages/schedule", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString recipient = bodyText(r, "recipientUserId").trimmed();
        const QString text = bodyText(r, "text").trimmed();
        const std::optional<QDateTime> when = parseIsoTime(bodyText(r, "whenUtc").trimmed());
        if (recipient.isEmpty() || !dev.store().findById(recipient))
            return DevServer::fail(400, QStringLiteral("Unknown recipient"));
        // Measured after trimming, in UTF-16 units, so an emoji such as 🎂 counts as two.
        if (text.isEmpty() || text.size() > kMaxText)
            return DevServer::fail(400, QStringLiteral("Message text is required (at most 4000 characters)"));
        if (!when)
            return DevServer::fail(400, QStringLiteral("whenUtc must be an ISO-8601 time"));
        Json& mine = schedulesOf(dev, *me);
        // The list may hold 200 entries: with 199 the new one is accepted, with 200 it is refused.
        if (int(mine.size()) >= kMaxPerUser)
            return DevServer::fail(400, QStringLiteral("Too many scheduled messages"));
        Json schedule = makeSchedule(recipient, text, *when);
        mine.push_back(schedule);
        // The stored entry is returned so that the caller learns its id.
        return DevServer::ok(schedule);
    });

    dev.backend().route("DELETE", "/messages/schedule", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString id = queryText(r, QStringLiteral("id"));
        // Only the caller's list is searched, so another user's id ends in the same 404 as an
        // unknown one.
        Json& mine = schedulesOf(dev, *me);
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            if (QString::fromStdString(it->value("id", std::string())) == id) {
                mine.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("No such schedule"));
    });
});

}  // namespace message_schedule_routes
}  // namespace casoru::devserver
