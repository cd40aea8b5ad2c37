// Access beyond direct shares for the demo account: its home "Demo Home"
// (owned), Leo Park asking to see the living room plug, the lounge curtain
// offered to Mia Chen, Mia's emergency access to the kitchen flame sensor,
// and the invitation "demo-invite" (the plug, view only) until it is
// declined. Per-device levels and validity windows are kept as they are set.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace access_routes {

using casoru::testing::RecordedRequest;

// Compared case-sensitively by both invitation routes, and sent back as the token in the
// invitation itself.
constexpr const char* kDemoInvite = "demo-invite";
// Counts the devices kept for one person in one area. The PUT routes test it before they write, so
// an entry never grows past 2000 devices.
constexpr std::size_t kMaxKeptAccess = 2000;

std::string s(const QString& text)
{
    return text.toStdString();
}

// Converts to UTC before formatting, so that the text ends in "Z" whatever zone the value came in:
// 14:00 at +02:00 gives "12:00:00.000Z" after the date.
std::string isoUtc(const QDateTime& t)
{
    return s(t.toUTC().toString(Qt::ISODateWithMs));
}

// Gives a reference into the store, so what a caller writes through it stays there for later
// requests. A first use finds null and turns it into an empty object, which lets callers use
// contains() and [] by key at once, even on a plain read.
Json& accessArea(DevServer& dev, const char* name)
{
    Json& a = dev.store().areas[name];
    if (a.is_null())
        a = Json::object();
    return a;
}

// The empty test matters when there is no demo account: demoUserId is then empty too, and an empty
// id would otherwise count as the demo user.
bool isDemo(DevServer& dev, const QString& userId)
{
    return !userId.isEmpty() && userId == dev.store().demoUserId;
}

// An account that does not exist gives an empty id. The rows that use it are still sent, with an
// empty user id beside the fixed e-mail address.
QString demoUserIdOf(DevServer& dev, const char* email)
{
    const DevUser* u = dev.store().findByLogin(QString::fromLatin1(email));
    return u ? u->id : QString();
}

// The token of /invitations/<token>[/decline], decoded; empty when the path
// has another shape.
QString inviteToken(const RecordedRequest& r, bool decline)
{
    // Empty parts are skipped, so a leading, doubled or trailing slash does not shift the
    // positions: "/invitations/demo-invite/decline" gives three parts with the token at index 1.
    const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The size is tested first, so parts[2] is read only when there are exactly three parts.
    if (parts.size() != (decline ? 3 : 2) || (decline && parts[2] != QLatin1String("decline")))
        return {};
    return parts[1];
}

// The person and device of a per-device write; an error response when the
// body lacks them or names a device the caller does not own.
std::optional<casoru::testing::FakeResponse> badTarget(DevServer& dev, const QString& me, const RecordedRequest& r)
{
    if (!r.json.is_object())
        return DevServer::fail(400, QStringLiteral("A JSON body is required"));
    // Either field is enough. personKey relies on this test: without it the key could be empty and
    // unrelated writes would land in one entry.
    if (bodyText(r, "sharedUserId").isEmpty() && bodyText(r, "sharedEmail").isEmpty())
        return DevServer::fail(400, QStringLiteral("A person is required"));
    // A device that does not exist and one that belongs to somebody else get the same answer, so
    // the caller cannot tell the two apart.
    const DevDevice* d = dev.store().editDevice(bodyText(r, "deviceId"));
    if (!d || d->userId != me)
        return DevServer::fail(400, QStringLiteral("Only your own devices can be changed"));
    return std::nullopt;
}

QString personKey(const RecordedRequest& r)
{
    const QString id = bodyText(r, "sharedUserId");
    return id.isEmpty() ? bodyText(r, "sharedEmail").toLower() : id;
}

// Walks area, caller, then person, creating the missing objects on the way, and returns the
// person's object, whose keys are device ids. It is a reference into the store, so assigning to it
// is the save. Call it only after badTarget has passed, because it creates entries even if nothing
// is then written.
Json& keptFor(DevServer& dev, const char* area, const QString& me, const RecordedRequest& r)
{
    Json& mine = accessArea(dev, area)[s(me)];
    if (!mine.is_object())
        mine = Json::object();
    Json& person = mine[s(personKey(r))];
    if (!person.is_object())
        person = Json::object();
    return person;
}

// The handlers hold dev by reference, so the server has to outlive the routes registered on its
// backend.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/homes", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json homes = Json::array();
        // Other signed-in users get an empty list, not an error. The same holds for the demo-only
        // rows of the routes below.
        if (isDemo(dev, *me))
            homes.push_back(Json{{"id", s(QStringLiteral("home-") + *me)}, {"name", "Demo Home"}, {"role", "owner"}});
        return DevServer::ok(homes);
    });

    dev.backend().route("GET", "/access/requests/incoming", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        if (isDemo(dev, *me)) {
            // Built anew for each call and not stored, so the request stays "pending" however
            // often it is read. The resource id follows the same "demo-plug-<user id>" pattern as
            // the device in the invitation.
            rows.push_back(Json{{"id", "req-leo-plug"},
                                {"resourceId", s(QStringLiteral("demo-plug-") + *me)},
                                {"resourceName", "Living room plug"},
                                {"requesterEmail", "leo@casoru.test"},
                                {"requesterName", "Leo Park"},
                                {"requesterUserId", s(demoUserIdOf(dev, "leo@casoru.test"))},
                                {"requestedAccess", "view"},
                                {"status", "pending"}});
        }
        return DevServer::ok(rows);
    });

    // Still asks for a valid token, so a signed-out client sees 401 here as on the other routes
    // and not an empty list.
    dev.backend().route("GET", "/access/requests/outgoing", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json::array());
    });

    dev.backend().route("GET", "/ownership/incoming", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json::array());
    });

    dev.backend().route("GET", "/ownership/outgoing", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        if (isDemo(dev, *me)) {
            rows.push_back(Json{{"id", "transfer-curtain-mia"},
                                {"resourceId", s(QStringLiteral("demo-curtain-") + *me)},
                                {"resourceName", "Lounge curtain"},
                                {"fromEmail", "demo@casoru.test"},
                                {"toEmail", "mia@casoru.test"},
                                {"toUserId", s(demoUserIdOf(dev, "mia@casoru.test"))},
                                {"status", "pending"}});
        }
        return DevServer::ok(rows);
    });

    dev.backend().route("GET", "/access/emergency/active", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        if (isDemo(dev, *me)) {
            // The end is worked out from the store's clock at each call, so it is two days ahead
            // every time and the access does not run out while the server is up.
            rows.push_back(Json{{"resourceId", s(QStringLiteral("demo-flame-") + *me)},
                                {"resourceName", "Kitchen flame sensor"},
                                {"granteeUserId", s(demoUserIdOf(dev, "mia@casoru.test"))},
                                {"granteeEmail", "mia@casoru.test"},
                                {"reason", "Checking the kitchen while we are away"},
                                {"expiresAtUtc", isoUtc(dev.store().now().addDays(2))}});
        }
        return DevServer::ok(rows);
    });

    dev.backend().route("GET", "/invitations/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString token = inviteToken(r, false);
        // Declines are kept by user id, so one user's decline leaves the invitation open to the
        // others.
        const bool declined = accessArea(dev, "invitations_declined").contains(s(*me));
        // A path of another shape gives an empty token and fails the first test. Without a demo
        // account there is no plug to offer, so that case gets the same 404.
        if (token != QLatin1String(kDemoInvite) || declined || dev.store().demoUserId.isEmpty())
            return DevServer::fail(404, QStringLiteral("Invitation not found or no longer valid"));
        // The device id is built from the demo user's id, not the caller's, because the plug on
        // offer belongs to the demo account.
        return DevServer::ok(
            Json{{"id", "inv-demo"},
                 {"token", kDemoInvite},
                 {"code", "482913"},
                 {"proposedAccessLevel", "view"},
                 {"channel", "link"},
                 {"deviceIds", Json::array({s(QStringLiteral("demo-plug-") + dev.store().demoUserId)})},
                 {"expiresAt", isoUtc(dev.store().now().addDays(3))}});
    });

    dev.backend().route("POST", "/invitations/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString token = inviteToken(r, true);
        Json& declined = accessArea(dev, "invitations_declined");
        // A second decline by the same user finds the first one and gets 404, as a GET after
        // declining does.
        if (token != QLatin1String(kDemoInvite) || declined.contains(s(*me)))
            return DevServer::fail(404, QStringLiteral("Invitation not found or no longer valid"));
        declined[s(*me)] = true;
        if (dev.log)
            dev.log(QStringLiteral("[devserver] invitation %1 declined").arg(token));
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/Sharing/access-level", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        // The checks come before keptFor, so a refused target leaves no empty entries in the
        // store.
        if (std::optional<casoru::testing::FakeResponse> bad = badTarget(dev, *me, r))
            return *bad;
        const QString level = bodyText(r, "accessLevel");
        // The match is exact: "View" or an empty level is refused.
        if (level != QLatin1String("view") && level != QLatin1String("control"))
            return DevServer::fail(400, QStringLiteral("accessLevel must be view or control"));
        Json& person = keptFor(dev, "access_levels", *me, r);
        if (person.size() >= kMaxKeptAccess)
            return DevServer::fail(400, QStringLiteral("Too many devices"));
        // Keyed by device, so a later write replaces the earlier level.
        person[s(bodyText(r, "deviceId"))] = s(level);
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/Sharing/expiry", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        if (std::optional<casoru::testing::FakeResponse> bad = badTarget(dev, *me, r))
            return *bad;
        // Only the presence of both keys is required. The values are kept as sent, null included,
        // and are not parsed as times here.
        if (!r.json.contains("validFromUtc") || !r.json.contains("expiresAtUtc"))
            return DevServer::fail(400, QStringLiteral("validFromUtc and expiresAtUtc are required"));
        // Windows have an area of their own, so setting one leaves the device's access level
        // untouched, and the other way round.
        Json& person = keptFor(dev, "access_windows", *me, r);
        if (person.size() >= kMaxKeptAccess)
            return DevServer::fail(400, QStringLiteral("Too many devices"));
        person[s(bodyText(r, "deviceId"))] =
            Json{{"validFromUtc", r.json["validFromUtc"]}, {"expiresAtUtc", r.json["expiresAtUtc"]}};
        return DevServer::ok();
    });
});

}  // namespace access_routes
}  // namespace casoru::devserver
