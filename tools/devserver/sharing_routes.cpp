// What the account shares with its connections (its cameras are in
// camera_routes.cpp). The demo account shares the front door camera and its
// plug with Mia Chen, its
// connected demo person, once she exists (she is met on the first
// connections request).
#include "tools/devserver/demo_cameras.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::RecordedRequest;

constexpr std::size_t kMaxSharedDevices = 500;
constexpr const char* kMiaEmail = "mia@casoru.test";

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

// The owner's shares: {sharedUserId: [device ids]}, in the order made.
Json& sharesOf(DevServer& dev, const QString& ownerId)
{
    // Both areas exist before a reference into one is taken: the store's
    // areas sit in one vector, and adding one moves the others.
    area(dev, "shares_seeded");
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
    }
    return mine;
}

// Whether the caller may share the device: one of its cameras or devices.
bool owns(DevServer& dev, const QString& userId, const QString& deviceId)
{
    for (const Json& c : camerasOf(dev, userId)) {
        if (cameraIdOf(c) == deviceId)
            return true;
    }
    const DevDevice* d = dev.store().editDevice(deviceId);
    return d && d->userId == userId;
}

}  // namespace

void shareWebcamsWithDemoPeer(DevServer& dev, const QString& ownerId, const QStringList& cameraIds)
{
    const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kMiaEmail));
    if (!mia || ownerId.isEmpty() || ownerId != dev.store().demoUserId)
        return;
    Json& ids = sharesOf(dev, ownerId)[s(mia->id)];
    if (!ids.is_array())
        ids = Json::array();
    for (const QString& id : cameraIds) {
        if (std::find(ids.begin(), ids.end(), Json(s(id))) == ids.end() && ids.size() < kMaxSharedDevices)
            ids.push_back(s(id));
    }
}

bool sharesDeviceWith(DevServer& dev, const QString& ownerId, const QString& userId, const QString& deviceId)
{
    const Json& mine = sharesOf(dev, ownerId);
    const auto it = mine.find(s(userId));
    return it != mine.end() && it->is_array() && std::find(it->begin(), it->end(), Json(s(deviceId))) != it->end();
}

QString ownerSharingCamera(DevServer& dev, const QString& userId, const QString& cameraId)
{
    // The demo account's shares are seeded on first look.
    if (!dev.store().demoUserId.isEmpty())
        sharesOf(dev, dev.store().demoUserId);
    const Json all = area(dev, "shares");
    for (const auto& [owner, shares] : all.items()) {
        const QString ownerId = QString::fromStdString(owner);
        if (sharesDeviceWith(dev, ownerId, userId, cameraId))
            return ownerId;
    }
    return {};
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/Sharing/my-shares", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const auto& [who, devices] : sharesOf(dev, *me).items())
            rows.push_back(Json{{"sharedUserId", who}, {"deviceIds", devices}});
        return DevServer::ok(rows);
    });

    dev.backend().route("PUT", "/Sharing/share", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const QString who = bodyText(r, "sharedUserId").trimmed();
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
        const QString who = bodyText(r, "sharedUserId").trimmed();
        if (who.isEmpty())
            return DevServer::fail(400, QStringLiteral("A person to stop sharing with is required"));
        sharesOf(dev, *me).erase(s(who));
        return DevServer::ok();
    });
});

}  // namespace casoru::devserver
