// Connections between users, the user search and moderation. The demo
// account meets three more people on its first request: Mia Chen is
// connected to it, Leo Park has asked to connect (so the drawer's badge shows
// one request) and Noor Haddad is only found by the search; Spam Bot is
// blocked. Mia has a
// picture, so her calls ring under her face as well as her name.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <algorithm>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace connection_routes {

using casoru::testing::RecordedRequest;

// Answers the HTTP requests for listing, searching, requesting, accepting and removing
// connections, and for blocking and reporting users. Each handler starts with caller(), which
// checks the sign-in and seeds the demo account's data before anything is read. The state lives in
// named JSON areas of the store, reached through area(): one list of connection rows shared by all
// users, a block list per user, the reports, and two marks that keep seeding to a single run. Rows
// hold user ids only; names and pictures are looked up when a reply is built.
constexpr qsizetype kMaxSearch = 200;
// Applies to the details and to the reported text separately, so one report can hold up to 8000
// characters of the two.
constexpr qsizetype kMaxReportText = 4000;

// The constants below fill these fields by position, so a new or moved field means changing each
// of them.
struct Person {
    const char* first;
    const char* last;
    const char* email;
    const char* account;
    const char* phone;
};
// The e-mail address is what idOfUser() searches by. Changing it here makes a store that already
// has the person gain a second one.
constexpr Person kMia{"Mia", "Chen", "mia@casoru.test", "mia", "+447700900201"};
constexpr Person kLeo{"Leo", "Park", "leo@casoru.test", "leo", "+447700900202"};
constexpr Person kNoor{"Noor", "Haddad", "noor@casoru.test", "noor", "+441234567890"};
// Blocked by the demo account, so its blocked list has someone to unblock.
constexpr Person kSpamBot{"Spam", "Bot", "spam.bot@casoru.test", "spambot", "+447700900299"};

std::string text(const QString& s)
{
    return s.toStdString();
}

// The fallback is used only while the area is null, so stored data is never replaced by it. It
// also sets the shape: pass the same kind, array or object, wherever an area is opened.
Json& area(DevServer& dev, const char* name, Json empty)
{
    Json& a = dev.store().areas[name];
    if (a.is_null())
        a = std::move(empty);
    return a;
}

// Connections: [{"id", "from", "to", "status": "Pending" | "Accepted", "since"}].
Json& connections(DevServer& dev)
{
    // One flat list for all accounts, so handlers have to compare "from" and "to" with the caller
    // themselves. "from" is the side that asked.
    return area(dev, "connections", Json::array());
}

// Finds the person by e-mail address or creates them, so repeated calls give the same id. The
// other fields matter only on creation; an existing user is returned unchanged.
QString idOfUser(DevServer& dev, const Person& p)
{
    if (const DevUser* existing = dev.store().findByLogin(QString::fromLatin1(p.email)))
        return existing->id;
    DevUser u;
    u.firstName = QString::fromLatin1(p.first);
    u.lastName = QString::fromLatin1(p.last);
    u.email = QString::fromLatin1(p.email);
    u.accountName = QString::fromLatin1(p.account);
    u.phone = QString::fromLatin1(p.phone);
    u.language = QStringLiteral("en");
    // The random password goes straight into the new account and is neither returned nor logged
    // here.
    const std::optional<DevUser> added = dev.store().addUser(u, DevStore::randomPassword());
    dev.store().markVerified(added->id);
    return added->id;
}

// A drawn portrait: head and shoulders on a soft background.
QByteArray demoPortrait()
{
    // Shapes painted later cover earlier ones, so the order is part of the drawing: shoulders,
    // hair, face, then eyes and mouth.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0x9f, 0xd8, 0xcf));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3b, 0x5b, 0x8c));
    // Reaches down to y = 328 on an image 256 high, so the lower part is cut off and only the
    // rounded top shows as shoulders.
    p.drawEllipse(QRectF(38, 178, 180, 150));  // shoulders
    p.setBrush(QColor(0x2b, 0x1d, 0x16));
    p.drawEllipse(QRectF(70, 42, 116, 136));  // hair
    p.setBrush(QColor(0xf1, 0xc9, 0xa5));
    // Lies inside the hair ellipse and leaves a rim of it: 16 pixels on the left and right, 20 at
    // the top and 12 at the bottom.
    p.drawEllipse(QRectF(86, 62, 84, 104));  // face
    p.setBrush(QColor(0x2b, 0x1d, 0x16));
    // The two eyes are centred on x = 112.5 and 143.5, evenly about the middle of the image at
    // 128.
    p.drawEllipse(QRectF(108, 104, 9, 9));
    p.drawEllipse(QRectF(139, 104, 9, 9));
    p.setPen(QPen(QColor(0xb5, 0x55, 0x5a), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree from three o'clock, with negative values
    // running clockwise. This goes from 20 to 160 degrees below the horizontal, which draws a
    // smile.
    p.drawArc(QRectF(112, 120, 32, 22), -20 * 16, -140 * 16);
    // Ends painting before the image is encoded.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 88);
    return out;
}

void givePortrait(DevServer& dev, const QString& userId)
{
    DevUser* u = dev.store().editUser(userId);
    // Does nothing for an unknown user or one who already has a picture, so an existing picture
    // and its address stay.
    if (!u || !u->pictureUrl.isEmpty())
        return;
    u->picture = demoPortrait();
    // Only the path is stored; userJson() puts the server's base address in front. A full address
    // here would get it twice.
    u->pictureUrl = QStringLiteral("/media/pictures/%1-%2.jpg").arg(u->id, DevStore::randomToken(6));
}

// Appends without looking for an existing row between the two users. The callers see to that: the
// request route asks relation() first, and seedDemo() runs once per account.
void addConnection(DevServer& dev, const QString& from, const QString& to, const char* status)
{
    connections(dev).push_back(Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                    {"from", text(from)},
                                    {"to", text(to)},
                                    {"status", status},
                                    {"since", text(dev.store().now().toString(Qt::ISODateWithMs))}});
}

// The demo account's people, made once.
void seedDemo(DevServer& dev, const QString& userId)
{
    // Ordinary accounts leave here. The empty test also covers a store without a demo user, where
    // two empty ids would compare equal.
    if (userId.isEmpty() || userId != dev.store().demoUserId)
        return;
    Json& seeded = area(dev, "connections_seeded", Json::object());
    if (seeded.contains(text(userId)))
        return;
    // The mark is kept in the store next to the data, so a seeded connection that is later removed
    // does not come back with the next request.
    seeded[text(userId)] = true;
    const QString mia = idOfUser(dev, kMia);
    givePortrait(dev, mia);
    addConnection(dev, mia, userId, "Accepted");
    // The demo account is on the "to" side, which makes this an incoming request that it can
    // accept.
    addConnection(dev, idOfUser(dev, kLeo), userId, "Pending");
    // Called only for its effect of creating the user; without a connection row the search shows
    // no status for them.
    idOfUser(dev, kNoor);
}

// Returns the stored list itself, adding an empty one on first use, so callers can loop, add and
// erase without a null check.
Json& blockedOf(DevServer& dev, const QString& userId)
{
    Json& all = area(dev, "blocked", Json::object());
    if (!all.contains(text(userId)))
        all[text(userId)] = Json::array();
    return all[text(userId)];
}

// Once per demo account (a data file kept from before gains it too); an
// unblock stays unblocked on the next run.
void seedDemoBlocked(DevServer& dev, const QString& userId)
{
    if (userId.isEmpty() || userId != dev.store().demoUserId)
        return;
    Json& seeded = area(dev, "blocked_seeded", Json::object());
    if (seeded.contains(text(userId)))
        return;
    seeded[text(userId)] = true;
    // Held as Json so that std::find can compare it with the list's elements directly.
    const Json bot = text(idOfUser(dev, kSpamBot));
    Json& list = blockedOf(dev, userId);
    // The id may already be in the list of a store that was filled before this mark existed; the
    // test keeps it from appearing twice.
    if (std::find(list.begin(), list.end(), bot) == list.end())
        list.push_back(bot);
}

// Handlers here use this instead of authorizedUser(), so that whichever request comes first finds
// the seeded data. Later calls stop at the marks.
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    std::optional<QString> user = dev.authorizedUser(r);
    if (user) {
        seedDemo(dev, *user);
        seedDemoBlocked(dev, *user);
    }
    return user;
}

// The same five keys come back whether or not the user exists. An unknown id gives null for all
// but "userId", so a row pointing to a missing user can still be listed.
Json userJson(DevServer& dev, const QString& id)
{
    const DevUser* u = dev.store().findById(id);
    if (!u)
        return Json{{"userId", text(id)},
                    {"email", nullptr},
                    {"firstName", nullptr},
                    {"lastName", nullptr},
                    {"pictureUrl", nullptr}};
    const auto orNull = [](const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(text(s)); };
    return Json{{"userId", text(u->id)},
                {"email", orNull(u->email)},
                {"firstName", orNull(u->firstName)},
                {"lastName", orNull(u->lastName)},
                {"pictureUrl", u->pictureUrl.isEmpty() ? Json(nullptr) : Json(text(dev.baseUrl() + u->pictureUrl))}};
}

// A missing key reads as an empty string, so a comparison with a real id or status simply fails.
QString field(const Json& row, const char* key)
{
    return QString::fromStdString(row.value(key, std::string()));
}

// Searches the rows of all users and does not look at who asks; the caller has to check that the
// row is theirs.
Json* findConnection(DevServer& dev, const QString& id)
{
    for (Json& c : connections(dev)) {
        if (field(c, "id") == id)
            return &c;
    }
    return nullptr;
}

// The relation between the caller and another user, seen from the caller.
std::pair<QString, QString> relation(DevServer& dev, const QString& me, const QString& other)
{
    // Takes the first row that joins the two users in either direction. The request route refuses
    // a second row for a pair, so the first is enough.
    for (const Json& c : connections(dev)) {
        const QString from = field(c, "from"), to = field(c, "to");
        if (!((from == me && to == other) || (from == other && to == me)))
            continue;
        const QString id = field(c, "id");
        if (field(c, "status") == QLatin1String("Accepted"))
            return {QStringLiteral("Connected"), id};
        // A pending row reads differently from each side: if A asked B, A sees "Outgoing" and B
        // sees "Incoming". An accepted one is "Connected" for both.
        return {from == me ? QStringLiteral("Outgoing") : QStringLiteral("Incoming"), id};
    }
    // Two empty strings mean no relation. The request route tests for this, and the search turns
    // both into null.
    return {};
}

bool matches(const DevUser& u, const QString& q)
{
    // A leading "@" is dropped, and a lone "@" then matches nobody; without the test below, an
    // empty needle would be contained in every name.
    const QString needle = q.startsWith(QLatin1Char('@')) ? q.mid(1) : q;
    if (needle.isEmpty())
        return false;
    const QString name = u.firstName + QLatin1Char(' ') + u.lastName;
    // E-mail, phone and full name match on any part, the account name only as a whole. So
    // "@spambot" finds that account by its handle, while "spamb" finds nothing.
    return u.email.contains(needle, Qt::CaseInsensitive) || u.phone.contains(needle) ||
        u.accountName.compare(needle, Qt::CaseInsensitive) == 0 || name.contains(needle, Qt::CaseInsensitive);
}

// The id between "/connections/" and an optional "/accept".
QString connectionIdOf(const RecordedRequest& r, const QString& suffix = {})
{
    // With the suffix, "/connections/42/accept" becomes "42/accept" and then "42". A path that
    // lacks the suffix gives an empty id, which the accept route answers with 404.
    QString rest = r.path.mid(QStringLiteral("/connections/").size());
    if (!suffix.isEmpty()) {
        if (!rest.endsWith(suffix))
            return {};
        rest.chop(suffix.size());
    }
    return rest;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/connections/list", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // Lower-cased first, so "Connected" is accepted as well; a missing type is refused instead
        // of listing everything.
        const QString type = queryText(r, QStringLiteral("type")).toLower();
        if (type != QLatin1String("connected") && type != QLatin1String("outgoing") &&
            type != QLatin1String("incoming"))
            return DevServer::fail(400, QStringLiteral("type must be connected, outgoing or incoming"));
        Json rows = Json::array();
        for (const Json& c : connections(dev)) {
            const QString from = field(c, "from"), to = field(c, "to");
            const bool accepted = field(c, "status") == QLatin1String("Accepted");
            // Stays empty when the row is not the caller's or does not fit the asked type, and
            // such rows are skipped below. Otherwise it is the person on the far side, whichever
            // of "from" and "to" that is.
            QString other;
            if (type == QLatin1String("connected") && accepted && (from == *me || to == *me))
                other = from == *me ? to : from;
            else if (type == QLatin1String("outgoing") && !accepted && from == *me)
                other = to;
            else if (type == QLatin1String("incoming") && !accepted && to == *me)
                other = from;
            if (other.isEmpty())
                continue;
            rows.push_back(Json{{"connectionId", c["id"]}, {"status", c["status"]}, {"user", userJson(dev, other)}});
        }
        return DevServer::ok(Json{{"data", rows}});
    });

    dev.backend().route("GET", "/connections/search", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        const QString q = queryText(r, QStringLiteral("q")).trimmed();
        if (q.isEmpty() || q.size() > kMaxSearch)
            return DevServer::fail(400, QStringLiteral("Enter an e-mail address, a phone number or a handle"));
        Json hits = Json::array();
        for (const DevUser* u : dev.store().allUsers()) {
            // Leaves the caller out of their own results.
            if (u->id == *me || !matches(*u, q))
                continue;
            const auto [status, connectionId] = relation(dev, *me, u->id);
            const auto orNull = [](const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(text(s)); };
            hits.push_back(Json{{"userId", text(u->id)},
                                {"email", orNull(u->email)},
                                {"phone", orNull(u->phone)},
                                {"firstName", orNull(u->firstName)},
                                {"lastName", orNull(u->lastName)},
                                {"accountName", orNull(u->accountName)},
                                {"status", orNull(status)},
                                {"connectionId", orNull(connectionId)},
                                {"pictureUrl", userJson(dev, u->id)["pictureUrl"]}});
        }
        return DevServer::ok(Json{{"data", hits}});
    });

    // Exact paths before the prefix routes: the first matching route answers.
    dev.backend().route("POST", "/connections/request", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        const DevUser* target = dev.store().findByLogin(bodyText(r, "targetEmail"));
        if (!target)
            return DevServer::fail(404, QStringLiteral("No user has that e-mail address"));
        if (target->id == *me)
            return DevServer::fail(400, QStringLiteral("You cannot connect to yourself"));
        // Refuses on any existing row, pending ones and those from the other side included.
        // Someone who has already been asked has to accept that request; asking back gives 409.
        if (!relation(dev, *me, target->id).first.isEmpty())
            return DevServer::fail(409, QStringLiteral("A connection with this user already exists"));
        addConnection(dev, *me, target->id, "Pending");
        dev.log(QStringLiteral("[devserver] connection requested by %1 to %2").arg(*me, target->id));
        return DevServer::ok();
    });

    dev.backend().route("POST", "/connections/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // Only the addressee can accept, and only while the row is pending. An unknown id, someone
        // else's request and a second accept all get the same 404.
        Json* c = findConnection(dev, connectionIdOf(r, QStringLiteral("/accept")));
        if (!c || field(*c, "to") != *me || field(*c, "status") != QLatin1String("Pending"))
            return DevServer::fail(404, QStringLiteral("No such request"));
        (*c)["status"] = "Accepted";
        return DevServer::ok();
    });

    dev.backend().route("DELETE", "/connections/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        Json& all = connections(dev);
        const QString id = connectionIdOf(r);
        for (auto it = all.begin(); it != all.end(); ++it) {
            // Either side may remove the row in any state, so this one route ends a connection,
            // declines a request and withdraws one.
            if (field(*it, "id") == id && (field(*it, "from") == *me || field(*it, "to") == *me)) {
                all.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("No such connection"));
    });

    dev.backend().route("POST", "/Report/block", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        const QString target = bodyText(r, "userId").trimmed();
        if (target.isEmpty() || target == *me)
            return DevServer::fail(400, QStringLiteral("A user to block is required"));
        Json& list = blockedOf(dev, *me);
        // Blocking the same user twice succeeds and leaves one entry, which lets the unblock route
        // erase a single element.
        if (std::find(list.begin(), list.end(), Json(text(target))) == list.end())
            list.push_back(text(target));
        return DevServer::ok();
    });

    dev.backend().route("DELETE", "/Report/block/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // Made a Json string for the comparison with the list's elements.
        const Json target = text(r.path.mid(QStringLiteral("/Report/block/").size()));
        Json& list = blockedOf(dev, *me);
        const auto it = std::find(list.begin(), list.end(), target);
        // Unlike blocking, a repeated unblock is an error, because the entry is already gone.
        if (it == list.end())
            return DevServer::fail(404, QStringLiteral("That user is not blocked"));
        list.erase(it);
        return DevServer::ok();
    });

    dev.backend().route("GET", "/Report/blocked", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const Json& id : blockedOf(dev, *me)) {
            const QString userId = QString::fromStdString(id.get<std::string>());
            // The block route does not check that the user exists, so this can be null; the row is
            // then listed with an empty name and e-mail.
            const DevUser* u = dev.store().findById(userId);
            const Json user = userJson(dev, userId);
            // Missing values are empty strings here, not null as in userJson(), so the null
            // picture is converted as well.
            rows.push_back(Json{{"userId", text(userId)},
                                {"name", u ? text((u->firstName + QLatin1Char(' ') + u->lastName).trimmed()) : ""},
                                {"email", u ? text(u->email) : ""},
                                {"pictureUrl", user["pictureUrl"].is_null() ? Json("") : user["pictureUrl"]}});
        }
        return DevServer::ok(rows);
    });

    dev.backend().route("POST", "/Report", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = caller(dev, r);
        if (!me)
            return DevServer::unauthorized();
        // Compared exactly, without lower-casing: "User" is refused, unlike the type of the
        // connection list.
        const QString targetType = bodyText(r, "targetType");
        const QString reason = bodyText(r, "reason");
        if (targetType != QLatin1String("user") && targetType != QLatin1String("ai"))
            return DevServer::fail(400, QStringLiteral("targetType must be user or ai"));
        if (reason.isEmpty())
            return DevServer::fail(400, QStringLiteral("A reason is required"));
        const QString details = bodyText(r, "details");
        const QString reported = bodyText(r, "reportedText");
        // Each text is measured alone and a longer one is refused, not cut, so a stored report
        // holds the full text that was sent.
        if (details.size() > kMaxReportText || reported.size() > kMaxReportText)
            return DevServer::fail(400, QStringLiteral("The report is too long"));
        area(dev, "reports", Json::array())
            .push_back(Json{{"from", text(*me)},
                            {"targetType", text(targetType)},
                            {"targetId", text(bodyText(r, "targetId"))},
                            {"reason", text(reason)},
                            {"details", text(details)},
                            {"reportedText", text(reported)},
                            {"at", text(dev.store().now().toString(Qt::ISODateWithMs))}});
        // The log line carries only the target type and the reason; the texts stay in the stored
        // report.
        dev.log(QStringLiteral("[devserver] report about a %1 (%2)").arg(targetType, reason));
        return DevServer::ok();
    });
});

}  // namespace connection_routes
}  // namespace casoru::devserver
