// The address book: list, create, update and delete, each only for the
// caller's own account. A new demo account starts with two entries.
#include <QUuid>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace contact_routes {

using casoru::testing::RecordedRequest;

// Keeps contacts as JSON in the dev server's store, one array per user id, and serves them over
// four routes. Each handler first resolves the account through caller, then works on the array
// that contactsOf returns by reference, so edits land in the store directly. POST and PUT pass the
// body through readBody and change the stored list only once it has accepted every field.
constexpr qsizetype kMaxField = 200;

std::string text(const QString& s)
{
    return s.toStdString();
}

Json entry(const QString& userId, const QString& name, const QString& email, const QString& phone, const QDateTime& at)
{
    return Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                {"userId", text(userId)},
                {"name", text(name)},
                {"email", text(email)},
                {"phone", text(phone)},
                {"resourceName", nullptr},
                {"label", nullptr},
                {"createdDate", text(at.toString(Qt::ISODateWithMs))}};
}

// The demo entries are added only while the user has no key yet. Deleting both leaves an empty
// array under that key, so they don't come back on the next request.
Json& contactsOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["contacts"];
    // A null or otherwise non-object area is replaced here, because the key lookups below need an
    // object.
    if (!all.is_object())
        all = Json::object();
    const std::string key = text(userId);
    if (!all.contains(key)) {
        Json list = Json::array();
        if (userId == dev.store().demoUserId) {
            const QDateTime now = dev.store().now();
            list.push_back(entry(userId, QStringLiteral("Grandma Rose"), QStringLiteral("rose@example.org"),
                                 QStringLiteral("+447700900301"), now.addDays(-30)));
            list.push_back(
                entry(userId, QStringLiteral("Plumber"), QString(), QStringLiteral("+447700900302"), now.addDays(-3)));
        }
        all[key] = list;
    }
    return all[key];
}

std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    // The userId parameter is optional: without it the authorized user is taken, while another
    // account's id ends as unauthorized in the handlers.
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// Returns the error message, or nullopt on success. Fields are written one by one, so a failure
// can leave earlier ones changed: with a good name and a 201-character email, the name is already
// in the target. Callers must pass a row that isn't stored yet.
std::optional<QString> readBody(const RecordedRequest& r, Json& into)
{
    if (!r.json.is_object())
        return QStringLiteral("A contact body is required");
    for (const char* key : {"name", "email", "phone"}) {
        const QString v = bodyText(r, key).trimmed();
        // Measured after trimming, so surrounding spaces don't count; exactly 200 passes.
        if (v.size() > kMaxField)
            return QStringLiteral("A contact field is too long");
        into[key] = text(v);
    }
    return std::nullopt;
}

QString idOf(const RecordedRequest& r)
{
    // Cuts the fixed prefix: "/contacts/abc" gives "abc".
    return r.path.mid(QStringLiteral("/contacts/").size());
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/contacts", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const Json& list = contactsOf(dev, *user);
        return DevServer::ok(Json{{"total", list.size()}, {"items", list}});
    });
    dev.backend().route("POST", "/contacts", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The id, owner and creation date come from the server; readBody overwrites only name,
        // email and phone.
        Json row = entry(*user, {}, {}, {}, dev.store().now());
        if (const std::optional<QString> bad = readBody(r, row))
            return DevServer::fail(400, *bad);
        contactsOf(dev, *user).push_back(row);
        return DevServer::ok(row);
    });
    dev.backend().route("PUT", "/contacts/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        for (Json& row : contactsOf(dev, *user)) {
            if (row.value("id", std::string()) != text(idOf(r)))
                continue;
            // Edited as a copy, so a body refused halfway leaves the stored contact as it was.
            Json edited = row;
            if (const std::optional<QString> bad = readBody(r, edited))
                return DevServer::fail(400, *bad);
            row = edited;
            return DevServer::ok(row);
        }
        return DevServer::fail(404, QStringLiteral("Contact not found"));
    });
    dev.backend().route("DELETE", "/contacts/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json& list = contactsOf(dev, *user);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->value("id", std::string()) == text(idOf(r))) {
                // Erasing invalidates the iterator, so the handler must return here rather than go
                // on looping.
                list.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("Contact not found"));
    });
});

}  // namespace contact_routes
}  // namespace casoru::devserver
