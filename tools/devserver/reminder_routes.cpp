// The user's reminders: list, create, update and delete, each only for the
// caller's own account. A new demo account starts with two: one due in a few
// minutes and one from yesterday that the backend already processed.
#include <QUuid>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace reminder_routes {

using casoru::testing::RecordedRequest;

// Both limits apply to the trimmed text, in UTF-16 units.
constexpr qsizetype kMaxTitle = 200;
constexpr qsizetype kMaxNote = 2000;

// Brings a time to UTC before writing it, so stored times share one form: 14:00 at +02:00 becomes
// 12:00:00.000Z.
QString iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// The caller's reminders, seeded once for the demo account.
Json& remindersOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["reminders"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = userId.toStdString();
    // Tests for the key, not for an empty list, so a demo account that deletes both starting
    // reminders does not get them back.
    if (!all.contains(key)) {
        Json list = Json::array();
        if (userId == dev.store().demoUserId) {
            // Read once, so the seeded times fit together: the first is due 300 seconds after its
            // creation, the second was created two days ago and due one day ago.
            const QDateTime now = dev.store().now();
            list.push_back(Json{{"Id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                {"UserId", key},
                                {"Title", "Water the plants"},
                                {"Note", "The ferns on the balcony too"},
                                {"AtUtc", iso(now.addSecs(5 * 60)).toStdString()},
                                {"Type", "reminder"},
                                {"Processed", false},
                                {"CreatedDate", iso(now).toStdString()}});
            list.push_back(Json{{"Id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                {"UserId", key},
                                {"Title", "Take the bins out"},
                                {"Note", nullptr},
                                {"AtUtc", iso(now.addDays(-1)).toStdString()},
                                {"Type", "reminder"},
                                {"Processed", true},
                                {"CreatedDate", iso(now.addDays(-2)).toStdString()}});
        }
        // Other accounts get an empty array, which the list route can return as it is.
        all[key] = list;
    }
    return all[key];
}

// The caller, when it asks about its own account.
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    // Leaving userId out is allowed; naming another account gives the same empty result as having
    // no session, and the routes answer unauthorized.
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// The reminder fields of a create or update body; a message when it is not one.
std::optional<QString> readBody(const RecordedRequest& r, Json& into)
{
    // An empty result means success. The checks all come before the first write, so a refused body
    // leaves into untouched.
    if (!r.json.is_object())
        return QStringLiteral("A reminder body is required");
    const QString title = bodyText(r, "Title").trimmed();
    const QString note = bodyText(r, "Note").trimmed();
    const QString at = bodyText(r, "AtUtc");
    const QDateTime when = QDateTime::fromString(at, Qt::ISODateWithMs);
    // An empty text does not parse either, so a time is required on updates as well as on
    // creation.
    if (!when.isValid())
        return QStringLiteral("AtUtc must be an ISO-8601 time");
    if (title.size() > kMaxTitle || note.size() > kMaxNote)
        return QStringLiteral("Title or note is too long");
    // A blank title is not refused but replaced, whereas a blank note becomes null, as in the
    // seeded reminder without one.
    into["Title"] = (title.isEmpty() ? QStringLiteral("Reminder") : title).toStdString();
    into["Note"] = note.isEmpty() ? Json(nullptr) : Json(note.toStdString());
    into["AtUtc"] = iso(when).toStdString();
    into["Type"] = "reminder";
    const auto processed = r.json.find("Processed");
    // A missing or non-boolean value counts as false, so an update that leaves Processed out sets
    // a processed reminder back to unprocessed. The type is tested before get, which would throw
    // on anything but a boolean.
    into["Processed"] = processed != r.json.end() && processed->is_boolean() && processed->get<bool>();
    return std::nullopt;
}

// The id after "/Reminder/" (the path arrives decoded: one segment).
QString idOf(const RecordedRequest& r)
{
    // The prefix is 10 characters long, so "/Reminder/ab12" gives "ab12".
    return r.path.mid(QStringLiteral("/Reminder/").size());
}

// The pointer leads into the list itself and holds only until the list gains or loses an element;
// null when no id matches.
Json* findReminder(Json& list, const QString& id)
{
    for (Json& row : list) {
        if (row.value("Id", std::string()) == id.toStdString())
            return &row;
    }
    return nullptr;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/Reminder/list", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(remindersOf(dev, *user));
    });
    dev.backend().route("POST", "/Reminder", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The id and owner are set here and readBody writes neither, so values for them in the
        // request have no effect.
        Json row{{"Id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                 {"UserId", user->toStdString()}};
        if (const std::optional<QString> bad = readBody(r, row))
            return DevServer::fail(400, *bad);
        row["CreatedDate"] = iso(dev.store().now()).toStdString();
        // On a demo account's first request this call also seeds the list, so the new reminder
        // comes third.
        remindersOf(dev, *user).push_back(row);
        return DevServer::ok(row);
    });
    dev.backend().route("PUT", "/Reminder/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // Searches the caller's own list only, so another account's reminder id is answered as not
        // found.
        Json* row = findReminder(remindersOf(dev, *user), idOf(r));
        if (!row)
            return DevServer::fail(404, QStringLiteral("Reminder not found"));
        // Edits a copy that already holds the id, owner and creation date, which readBody leaves
        // alone. The stored reminder is replaced only once the body has passed.
        Json edited = *row;
        if (const std::optional<QString> bad = readBody(r, edited))
            return DevServer::fail(400, *bad);
        *row = edited;
        return DevServer::ok(*row);
    });
    dev.backend().route("DELETE", "/Reminder/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json& list = remindersOf(dev, *user);
        const std::string id = idOf(r).toStdString();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->value("Id", std::string()) == id) {
                // The iterator is invalid after the erase, so the handler answers right away.
                list.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("Reminder not found"));
    });
});

}  // namespace reminder_routes
}  // namespace casoru::devserver
