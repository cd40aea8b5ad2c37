// What the account shares with its connections (its cameras are in
// camera_routes.cpp). The demo account shares the front door camera and its
// plug with Mia Chen, its
// connected demo person, in the group "Family", once she exists (she is met
// on the first connections request). Mia shares her garage door with the demo account
// from the start: it is listed among the account's garage doors, its id
// among the accessible ones and Mia among the owners.
#include "tools/devserver/demo_cameras.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace sharing_routes {

using casoru::testing::RecordedRequest;

constexpr std::size_t kMaxSharedDevices = 500;
constexpr const char* kMiaEmail = "mia@casoru.test";
// The free plan's number of people an account may share with.
constexpr int kFreeShareLimit = 3;
constexpr qsizetype kMaxGroupName = 100;

std::string s(const QString& text)
{
    return text.toStdString();
}

Json& area(DevServer& dev, const char* name)
{
    Json& a = dev.store().areas[name];
    if (a.is_null())
        a = Json::object();
    return a;
}

QString frontDoorId(const QString& userId)
{
    return QStringLiteral("demo-cam-front-") + userId;
}

// The named groups of the owner's shares: {sharedUserId: [{"groupName", "deviceIds"}]}.
Json& groupsOf(DevServer& dev, const QString& ownerId)
{
    Json& mine = area(dev, "share_groups")[s(ownerId)];
    if (!mine.is_object())
        mine = Json::object();
    return mine;
}

// The owner's shares: {sharedUserId: [device ids]}, in the order made.
Json& sharesOf(DevServer& dev, const QString& ownerId)
{
    // Every area exists before a reference into one is taken: the store's
    // areas sit in one vector, and adding one moves the others.
    area(dev, "shares_seeded");
    area(dev, "share_family_seeded");
    area(dev, "share_groups");
    Json& all = area(dev, "shares");
    Json& mine = all[s(ownerId)];
    if (mine.is_null())
        mine = Json::object();
    if (ownerId == dev.store().demoUserId) {
        Json& seeded = area(dev, "shares_seeded");
        const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kMiaEmail));
        if (mia && !seeded.contains(s(ownerId))) {
            seeded[s(ownerId)] = true;
            mine[s(mia->id)] = Json::array({s(frontDoorId(ownerId)), s(QStringLiteral("demo-plug-") + ownerId)});
        }
        // Mia stands in the group "Family", also in a data file kept from
        // before there were groups.
        Json& family = area(dev, "share_family_seeded");
        const auto shared = mia ? mine.find(s(mia->id)) : mine.end();
        if (shared != mine.end() && !family.contains(s(ownerId))) {
            family[s(ownerId)] = true;
            Json& named = groupsOf(dev, ownerId)[s(mia->id)];
            if (!named.is_array() || named.empty())
                named = Json::array({{{"groupName", "Family"}, {"deviceIds", *shared}}});
        }
    }
    return mine;
}

// Whether the caller may share the device: one of its cameras or devices,
// or a socket of one of its plugs (the page sends a whole plug's sockets
// with it).
bool owns(DevServer& dev, const QString& userId, const QString& deviceId)
{
    for (const Json& c : camerasOf(dev, userId)) {
        if (cameraIdOf(c) == deviceId)
            return true;
    }
    const DevDevice* d = dev.store().editDevice(deviceId);
    if (d)
        return d->userId == userId;
    for (const DevDevice& plug : dev.store().devicesOf(userId, QStringLiteral("Extension"))) {
        for (const DevSocket& k : plug.sockets) {
            if (k.id == deviceId)
                return true;
        }
    }
    return false;
}

QString miasGarageId(const QString& demoUserId)
{
    return QStringLiteral("demo-mia-garage-") + demoUserId;
}

// Mia's garage door, shared with the demo account.
void seedSharedWithDemo(DevServer& dev, const QString& userId)
{
    if (userId.isEmpty() || userId != dev.store().demoUserId)
        return;
    const DevUser* mia = demoPeer(dev);
    if (!mia)
        return;
    const QString miaId = mia->id;
    const QString garage = miasGarageId(userId);
    if (!dev.store().editDevice(garage)) {
        DevDevice d;
        d.id = garage;
        d.userId = miaId;
        d.type = QStringLiteral("GarageDoor");
        d.name = QStringLiteral("Mia's garage door");
        d.extra = Json{{"position", 0}, {"state", "closed"}, {"obstruction", false}, {"batteryCapable", false}};
        dev.store().addDevice(std::move(d));
    }
    Json& ids = sharesOf(dev, miaId)[s(userId)];
    if (!ids.is_array())
        ids = Json::array();
    if (std::find(ids.begin(), ids.end(), Json(s(garage))) == ids.end())
        ids.push_back(s(garage));
}

}  // namespace sharing_routes

QStringList devicesSharedWith(DevServer& dev, const QString& userId)
{
    // The demo account's own shares are seeded on first look.
    if (!dev.store().demoUserId.isEmpty())
        sharing_routes::sharesOf(dev, dev.store().demoUserId);
    QStringList out;
    const Json all = sharing_routes::area(dev, "shares");
    for (const auto& [owner, shares] : all.items()) {
        const auto mine = shares.find(sharing_routes::s(userId));
        if (owner == sharing_routes::s(userId) || mine == shares.end() || !mine->is_array())
            continue;
        for (const Json& id : *mine) {
            const QString text = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
            if (!text.isEmpty() && !out.contains(text))
                out << text;
        }
    }
    return out;
}

void shareWebcamsWithDemoPeer(DevServer& dev, const QString& ownerId, const QStringList& cameraIds)
{
    const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(sharing_routes::kMiaEmail));
    if (!mia || ownerId.isEmpty() || ownerId != dev.store().demoUserId)
        return;
    Json& ids = sharing_routes::sharesOf(dev, ownerId)[sharing_routes::s(mia->id)];
    if (!ids.is_array())
        ids = Json::array();
    for (const QString& id : cameraIds) {
        if (std::find(ids.begin(), ids.end(), Json(sharing_routes::s(id))) == ids.end() &&
            ids.size() < sharing_routes::kMaxSharedDevices)
            ids.push_back(sharing_routes::s(id));
    }
}

bool sharesDeviceWith(DevServer& dev, const QString& ownerId, const QString& userId, const QString& deviceId)
{
    const Json& mine = sharing_routes::sharesOf(dev, ownerId);
    const auto it = mine.find(sharing_routes::s(userId));
    return it != mine.end() && it->is_array() &&
        std::find(it->begin(), it->end(), Json(sharing_routes::s(deviceId))) != it->end();
}

QString ownerSharingCamera(DevServer& dev, const QString& userId, const QString& cameraId)
{
    // The demo account's shares are seeded on first look.
    if (!dev.store().demoUserId.isEmpty())
        sharing_routes::sharesOf(dev, dev.store().demoUserId);
    const Json all = sharing_routes::area(dev, "shares");
    for (const auto& [owner, shares] : all.items()) {
        const QString ownerId = QString::fromStdString(owner);
        if (sharesDeviceWith(dev, ownerId, userId, cameraId))
            return ownerId;
    }
    return {};
}

namespace sharing_routes {
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    QObject::connect(&dev, &DevServer::demoDevicesAdded, &dev,
                     [&dev](const QString& userId) { seedSharedWithDemo(dev, userId); });

    dev.backend().route("GET", "/Sharing/accessible-device-ids", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json ids = Json::array();
        for (const QString& id : devicesSharedWith(dev, *me))
            ids.push_back(s(id));
        return DevServer::ok(Json{{"deviceIds", ids}});
    });

    // Every account is on the free plan: it may share with three people.
    dev.backend().route("GET", "/Sharing/usage-stats", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const int used = static_cast<int>(sharesOf(dev, *me).size());
        return DevServer::ok(Json{{"shares", {{"used", used}, {"limit", kFreeShareLimit}}}, {"planKey", "free"}});
    });

    dev.backend().route("GET", "/Sharing/my-shares", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        // The shares first: their first look seeds the demo groups too.
        const Json shares = sharesOf(dev, *me);
        const Json groups = groupsOf(dev, *me);
        for (const auto& [who, devices] : shares.items()) {
            const DevUser* u = dev.store().findById(QString::fromStdString(who));
            const auto named = groups.find(who);
            rows.push_back(Json{{"sharedUserId", who},
                                {"sharedEmail", u ? s(u->email) : std::string()},
                                {"deviceIds", devices},
                                {"groups", named != groups.end() ? *named : Json::array()}});
        }
        return DevServer::ok(rows);
    });

    // A share by e-mail in two steps: the code goes to the owner (printed
    // here, as the other codes are), and the share is made once it comes back.
    dev.backend().route("POST", "/Sharing/share/request-code", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString email = bodyText(r, "sharedEmail").trimmed();
        const DevUser* who = email.isEmpty() ? nullptr : dev.store().findByLogin(email);
        if (!who)
            return DevServer::fail(404, QStringLiteral("No account uses that e-mail address."));
        if (who->id == *me)
            return DevServer::fail(400, QStringLiteral("You cannot share with yourself."));
        const auto devices = r.json.is_object() ? r.json.find("deviceIds") : r.json.end();
        if (!r.json.is_object() || devices == r.json.end() || !devices->is_array() || devices->empty() ||
            devices->size() > kMaxSharedDevices)
            return DevServer::fail(400, QStringLiteral("deviceIds must list the devices to share"));
        Json ids = Json::array();
        for (const Json& id : *devices) {
            if (!id.is_string() || !owns(dev, *me, QString::fromStdString(id.get<std::string>())))
                return DevServer::fail(400, QStringLiteral("Only your own devices can be shared"));
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        const DevUser* owner = dev.store().findById(*me);
        const QString id = DevStore::randomToken(12);
        area(dev, "share_confirmations")[s(id)] =
            Json{{"owner", s(*me)},
                 {"who", s(who->id)},
                 {"deviceIds", ids},
                 {"groupName", s(bodyText(r, "groupName").trimmed().left(kMaxGroupName))}};
        dev.store().issueCode(QStringLiteral("share confirmation"), *me);
        return DevServer::ok(Json{{"confirmationId", s(id)}, {"sentTo", owner ? s(owner->email) : std::string()}});
    });

    dev.backend().route("POST", "/Sharing/share/confirm", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json& pending = area(dev, "share_confirmations");
        const std::string id = s(bodyText(r, "confirmationId"));
        const auto it = pending.find(id);
        if (it == pending.end() || it->value("owner", std::string()) != s(*me))
            return DevServer::fail(404, QStringLiteral("This share was not started. Start it again."));
        if (!dev.store().consumeCode(QStringLiteral("share confirmation"), *me, bodyText(r, "code")))
            return DevServer::fail(400, QStringLiteral("That code is not valid or has expired."));
        const Json started = *it;
        pending.erase(id);
        const std::string who = started.value("who", std::string());
        Json& ids = sharesOf(dev, *me)[who];
        if (!ids.is_array())
            ids = Json::array();
        for (const Json& d : started["deviceIds"]) {
            if (std::find(ids.begin(), ids.end(), d) == ids.end() && ids.size() < kMaxSharedDevices)
                ids.push_back(d);
        }
        const std::string group = started.value("groupName", std::string());
        if (!group.empty()) {
            Json& named = groupsOf(dev, *me)[who];
            if (!named.is_array())
                named = Json::array();
            named.push_back(Json{{"groupName", group}, {"deviceIds", started["deviceIds"]}});
        }
        dev.log(QStringLiteral("[devserver] %1 shares %2 devices with %3")
                    .arg(*me)
                    .arg(started["deviceIds"].size())
                    .arg(QString::fromStdString(who)));
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/Sharing/share", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        QString who = bodyText(r, "sharedUserId").trimmed();
        // A person may be named by e-mail alone.
        if (who.isEmpty()) {
            const QString email = bodyText(r, "sharedEmail").trimmed();
            const DevUser* u = email.isEmpty() ? nullptr : dev.store().findByLogin(email);
            who = u ? u->id : QString();
        }
        if (who.isEmpty() || who == *me || !dev.store().findById(who))
            return DevServer::fail(400, QStringLiteral("A person to share with is required"));
        const auto devices = r.json.is_object() ? r.json.find("deviceIds") : r.json.end();
        if (!r.json.is_object() || devices == r.json.end() || !devices->is_array() || devices->empty() ||
            devices->size() > kMaxSharedDevices)
            return DevServer::fail(400, QStringLiteral("deviceIds must list the devices to share"));
        Json ids = Json::array();
        for (const Json& id : *devices) {
            if (!id.is_string() || !owns(dev, *me, QString::fromStdString(id.get<std::string>())))
                return DevServer::fail(400, QStringLiteral("Only your own devices can be shared"));
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        sharesOf(dev, *me)[s(who)] = std::move(ids);
        return DevServer::ok();
    });

    dev.backend().route("DELETE", "/Sharing/share", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        QString who = bodyText(r, "sharedUserId").trimmed();
        // A person may be named by e-mail alone.
        if (who.isEmpty()) {
            const QString email = bodyText(r, "sharedEmail").trimmed();
            const DevUser* u = email.isEmpty() ? nullptr : dev.store().findByLogin(email);
            who = u ? u->id : QString();
        }
        if (who.isEmpty())
            return DevServer::fail(400, QStringLiteral("A person to stop sharing with is required"));
        sharesOf(dev, *me).erase(s(who));
        groupsOf(dev, *me).erase(s(who));
        return DevServer::ok();
    });
});
}  // namespace sharing_routes

}  // namespace casoru::devserver
