// The user's devices by family and all together, registration, deep sleep,
// a plug's sockets, the hubs, the infrared devices and the device groups,
// each only for the caller's own account (the family lists also name the
// devices others share with the caller, after its own). The demo account starts with a
// plug, a temperature sensor, a curtain, a flame detector, a hub and an
// infrared remote, and with no groups, so the application creates its
// default ones.
#include <QUuid>

#include "app/shared/models/device_kinds.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace device_routes {

using casoru::testing::RecordedRequest;

// Counted in QString's UTF-16 units after trimming, for device and group names alike. A name of
// 100 units passes; one of 101 is refused with a 400, not cut.
constexpr qsizetype kMaxName = 100;

// Json takes std::string and not QString, so texts pass through here as UTF-8 on their way into a
// row.
std::string s(const QString& text)
{
    return text.toStdString();
}

// The caller, when it asks about its own account (or names none).
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    // The handlers below call this first and turn an empty result into the unauthorized answer, so
    // they only work with a user id that belongs to the access token.
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    // The query may repeat the user id but can't choose another one. Signed in as "u1", a request
    // with userId=u1 or without userId goes on, while userId=u2 gets the same empty result as a
    // request that isn't signed in.
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// The result is a copy, so a caller can keep or change it without touching the device. The
// fallback stands in only when the key is absent; a stored value comes back whatever its type,
// which is why a reader that needs a text still has to check.
Json extraOr(const DevDevice& d, const char* key, const Json& fallback)
{
    const auto it = d.extra.find(key);
    return it == d.extra.end() ? fallback : *it;
}

// Plugs get their own row builder because their sockets live in DevDevice::sockets, outside the
// extra fields that familyRow copies.
Json plugRow(const DevDevice& d)
{
    Json sockets = Json::array();
    for (const DevSocket& k : d.sockets)
        sockets.push_back(Json{{"id", s(k.id)}, {"name", s(k.name)}, {"status", k.status}, {"icon", s(k.icon)}});
    // Until storeAutoUpdateWindow has put a window into the extra fields, a plug reports automatic
    // updates as on, at hour 2. The firmware version goes out under the name "frameworkVersion".
    Json row{{"deviceId", s(d.id)},
             {"deviceName", s(d.name)},
             {"userId", s(d.userId)},
             {"isActive", true},
             {"isAlive", d.alive},
             {"sockets", sockets},
             {"socketCount", d.sockets.size()},
             {"autoUpdateEnabled", extraOr(d, "autoUpdateEnabled", true)},
             {"autoUpdateHour", extraOr(d, "autoUpdateHour", 2)},
             {"frameworkVersion", s(d.firmwareVersion)}};
    // An unknown address leaves the key out of the row. The check must come first: the device is
    // const here, and the const operator[] of the JSON library requires that the key exists.
    if (d.extra.contains("localIP"))
        row["localIP"] = d.extra["localIP"];
    return row;
}

// A row of any other family: its id, its name under the family's name key
// and its own fields.
Json familyRow(const DevDevice& d, const QString& nameKey, bool withDeviceId)
{
    // The name key differs by family: with nameKey "temperatureName", a sensor called "Attic"
    // gives "temperatureName": "Attic".
    Json row{
        {"id", s(d.id)}, {s(nameKey), s(d.name)}, {"userId", s(d.userId)}, {"isActive", true}, {"isAlive", d.alive}};
    if (withDeviceId)
        row["deviceId"] = s(d.id);
    // These come last, so an extra field with the same key as one set above replaces its value. An
    // extra "isAlive", for example, would win over DevDevice::alive.
    for (auto it = d.extra.begin(); it != d.extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

// withDeviceId: the rows carry their id as "deviceId" too, as the hubs'
// do (their readers know no "id").
void listFamily(DevServer& dev, const QString& restName, const QString& listKey, const QString& nameKey,
                bool withDeviceId = false)
{
    // The handler runs long after this function has returned, so it captures the texts by value.
    // The server is captured by reference and must outlive its routes.
    dev.backend().route("GET", "/" + restName + "/getByUserId",
                        [&dev, restName, listKey, nameKey, withDeviceId](const RecordedRequest& r) {
                            const std::optional<QString> user = caller(dev, r);
                            if (!user)
                                return DevServer::unauthorized();
                            Json rows = Json::array();
                            // The family is matched by the route's own first word, so restName has
                            // to equal the type stored in the device, apart from letter case.
                            for (const DevDevice& d : dev.store().devicesOf(*user, restName))
                                rows.push_back(familyRow(d, nameKey, withDeviceId));
                            // What others share with the caller follows, under its owner's id.
                            for (const QString& id : devicesSharedWith(dev, *user)) {
                                // The shared ids cover all families and may name a device that is
                                // gone. The null check and the type comparison keep such ids, and
                                // shared devices of other families, out of this list.
                                const DevDevice* d = dev.store().editDevice(id);
                                if (d && d->type.compare(restName, Qt::CaseInsensitive) == 0)
                                    rows.push_back(familyRow(*d, nameKey, withDeviceId));
                            }
                            return DevServer::ok(Json{{s(listKey), rows}});
                        });
}

// Gives the caller's own list inside the store's areas, creating it empty on first use and
// replacing a value of the wrong type. Changes through the reference are changes to the store.
// Don't hold it while another user's list is added: an ordered_json object keeps its members in a
// vector, so a new key can move them.
Json& groupsOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["deviceGroups"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = userId.toStdString();
    if (!all.contains(key) || !all[key].is_array())
        all[key] = Json::array();
    return all[key];
}

// The group id and what follows it in "/DeviceGroup/<id>[/control]".
std::pair<QString, QString> groupPathOf(const RecordedRequest& r)
{
    // Cuts by length and doesn't check the prefix, so it relies on the route pattern having
    // matched. "/DeviceGroup/ab12/control" gives {"ab12", "control"}, "/DeviceGroup/ab12" gives
    // {"ab12", ""}, and a further slash stays in the second part.
    const QString rest = r.path.mid(QStringLiteral("/DeviceGroup/").size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {rest, QString()};
    return {rest.left(slash), rest.mid(slash + 1)};
}

// Searches just the list it is given, so with groupsOf another account's group looks the same as a
// missing one. The pointer leads into that array and is good only until a group is added or
// erased.
Json* findGroup(Json& groups, const QString& id)
{
    for (Json& g : groups) {
        if (g.value("Id", std::string()) == id.toStdString())
            return &g;
    }
    return nullptr;
}

// Member ids of a body: texts that name the caller's own devices or those
// shared with it.
std::optional<Json> memberIds(DevServer& dev, const QString& userId, const Json& ids)
{
    // An empty result means a malformed list, which the group routes answer with a 400. It differs
    // from an empty array, which is a valid group without members.
    if (!ids.is_array())
        return std::nullopt;
    Json out = Json::array();
    for (const Json& id : ids) {
        // One entry that isn't a text refuses the whole list, whereas a text that names no usable
        // device is just left out below.
        if (!id.is_string())
            return std::nullopt;
        const DevDevice* d = dev.store().editDevice(QString::fromStdString(id.get<std::string>()));
        const bool usable = d && (d->userId == userId || devicesSharedWith(dev, userId).contains(d->id));
        if (usable && !out.contains(id))
            out.push_back(id);
    }
    return out;
}

// Registers the handlers on the server's backend. Each handler looks up its data in the store anew
// for every request, so no device or group pointer is kept between requests.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/extension/getByUserId", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Extension")))
            rows.push_back(plugRow(d));
        return DevServer::ok(Json{{"extensions", rows}});
    });
    listFamily(dev, QStringLiteral("Temperature"), QStringLiteral("temperatures"), QStringLiteral("temperatureName"));
    listFamily(dev, QStringLiteral("VoiceHub"), QStringLiteral("voiceHubs"), QStringLiteral("voiceHubName"));
    for (CoverKind k : kCoverKinds)
        listFamily(dev, restName(k), listKey(k), nameKey(k));
    for (DetectorKind k : kDetectorKinds)
        listFamily(dev, restName(k), listKey(k), nameKey(k));
    // The hub kind is passed over because the separate call below lists hubs, with "deviceName" as
    // their name key and the additional "deviceId".
    for (int i = 0; i < kSensorKindCount; ++i) {
        const SensorKind k = sensorKindAt(i);
        if (k != SensorKind::hub)
            listFamily(dev, restName(k), listKey(k), lowerFirst(restName(k)) + QStringLiteral("Name"));
    }
    // The hubs: with or without the user id in the query.
    listFamily(dev, QStringLiteral("Hub"), QStringLiteral("hubs"), QStringLiteral("deviceName"), true);

    // Every device of the account with its type, which the hub settings read
    // their hubs from.
    dev.backend().route("GET", "/device/getByUserId", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user)) {
            // The device's own firmwareVersion wins; the extra field of that name is used only
            // when the first is empty and the second is a text. With "" and an extra "2.1" the row
            // says "2.1"; with neither it says "".
            const Json kept = extraOr(d, "firmwareVersion", "");
            const QString firmware = !d.firmwareVersion.isEmpty() ? d.firmwareVersion
                : kept.is_string()                                ? QString::fromStdString(kept.get<std::string>())
                                                                  : QString();
            rows.push_back(Json{{"deviceId", s(d.id)},
                                {"deviceType", s(d.type)},
                                {"deviceName", s(d.name)},
                                {"isOnline", d.alive},
                                {"frameworkVersion", s(firmware)}});
        }
        return DevServer::ok(Json{{"devices", rows}});
    });

    dev.backend().route("GET", "/socket/getByExtensionId", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // editDevice finds devices of any account, so the owner has to be compared here. A foreign
        // plug gets the same 404 as an unknown one, which doesn't reveal that the id exists.
        const DevDevice* plug = dev.store().editDevice(queryText(r, QStringLiteral("extensionId")));
        if (!plug || plug->userId != *user)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        Json rows = Json::array();
        for (const DevSocket& k : plug->sockets)
            rows.push_back(Json{{"socketId", s(k.id)},
                                {"socketName", s(k.name)},
                                {"pinNumber", k.pin},
                                {"icon", s(k.icon)},
                                {"status", k.status}});
        return DevServer::ok(Json{{"sockets", rows}});
    });

    dev.backend().route("GET", "/IR/devices", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("IR")))
            rows.push_back(Json{{"id", s(d.id)},
                                {"label", s(d.name)},
                                {"brand", extraOr(d, "brand", "")},
                                {"deviceType", extraOr(d, "deviceType", "")},
                                {"controllerId", extraOr(d, "controllerId", "")}});
        // This answer is the bare array, unlike the other device lists, which wrap their rows in
        // an object under a list key.
        return DevServer::ok(rows);
    });

    dev.backend().route("POST", "/Device/register", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString name = bodyText(r, "DeviceName").trimmed();
        const QString type = bodyText(r, "DeviceType").trimmed();
        // Trimming comes first, so a name of blanks counts as empty. The type is limited to 40
        // units but not compared with the known families; a device of another type is still stored
        // and shows up in "/device/getByUserId".
        if (name.isEmpty() || name.size() > kMaxName || type.isEmpty() || type.size() > 40)
            return DevServer::fail(400, QStringLiteral("A device name and type are required"));
        DevDevice d;
        d.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        d.userId = *user;
        d.type = type;
        d.name = name;
        d.alive = false;  // until it is provisioned
        // addDevice takes its parameter by value and gets a copy, so d.id can still be read for
        // the answer.
        dev.store().addDevice(d);
        return DevServer::ok(Json{{"deviceId", s(d.id)}, {"deviceToken", s(DevStore::randomToken(24))}});
    });

    dev.backend().route("PUT", "/Device/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The pattern catches every PUT below "/Device/", but only paths with this ending are
        // served. The device itself is named by the query and not by the path.
        if (!r.path.endsWith(QLatin1String("/updateDeepSleep"), Qt::CaseInsensitive))
            return DevServer::fail(404, QStringLiteral("Not found"));
        DevDevice* d = dev.store().editDevice(queryText(r, QStringLiteral("deviceId")));
        if (!d || d->userId != *user)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        // On a body that isn't an object, find gives end(). The checks below run from left to
        // right and return before the iterator is dereferenced.
        const auto enabled = r.json.find("DeepSleepEnabled");
        if (!r.json.is_object() || enabled == r.json.end() || !enabled->is_boolean())
            return DevServer::fail(400, QStringLiteral("DeepSleepEnabled must be true or false"));
        // Kept among the extra fields, so familyRow includes all three in the device's family
        // list. The two numbers fall back to 30 and 5 when the body leaves them out.
        d->extra["deepSleepEnabled"] = *enabled;
        d->extra["sleepIntervalMinutes"] = r.json.value("SleepIntervalMinutes", 30);
        d->extra["offlineThresholdMinutes"] = r.json.value("OfflineThresholdMinutes", 5);
        return DevServer::ok();
    });

    // --- device groups -------------------------------------------------------
    dev.backend().route("GET", "/DeviceGroup", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // A caller without groups gets an empty array, since groupsOf creates the list on the way.
        return DevServer::ok(groupsOf(dev, *user));
    });
    dev.backend().route("POST", "/DeviceGroup", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString name = bodyText(r, "Name").trimmed();
        if (name.isEmpty() || name.size() > kMaxName)
            return DevServer::fail(400, QStringLiteral("A group name is required"));
        // The library's value() throws on anything but an object, hence the test before it.
        // Leaving out "DeviceIds" is allowed and makes a group without members.
        const std::optional<Json> members =
            memberIds(dev, *user, r.json.is_object() ? r.json.value("DeviceIds", Json::array()) : Json::array());
        if (!members)
            return DevServer::fail(400, QStringLiteral("DeviceIds must be a list of device ids"));
        // The capitalised keys are also the stored form: findGroup, the delete loop and the
        // switching read "Id", "DeviceIds" and "Name" back in this spelling. An overlong icon or
        // colour is cut, while an overlong name has already been refused.
        Json group{{"Id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                   {"Name", s(name)},
                   {"Icon", s(bodyText(r, "Icon").left(64))},
                   {"Color", s(bodyText(r, "Color").left(32))},
                   {"DeviceIds", *members},
                   {"CanControl", true}};
        groupsOf(dev, *user).push_back(group);
        return DevServer::ok(group);
    });
    dev.backend().route("PUT", "/DeviceGroup/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const auto [id, rest] = groupPathOf(r);
        // A path with a further part, such as "/DeviceGroup/ab12/control", isn't an edit and ends
        // in the 404.
        Json* group = rest.isEmpty() ? findGroup(groupsOf(dev, *user), id) : nullptr;
        if (!group)
            return DevServer::fail(404, QStringLiteral("Group not found"));
        if (!r.json.is_object())
            return DevServer::fail(400, QStringLiteral("A group body is required"));
        // The changes go into a copy that replaces the group only after every check has passed. A
        // body with a good "Name" but "DeviceIds": 5 gets a 400 and leaves the old name in place.
        Json edited = *group;
        if (r.json.contains("Name")) {
            const QString name = bodyText(r, "Name").trimmed();
            if (name.isEmpty() || name.size() > kMaxName)
                return DevServer::fail(400, QStringLiteral("A group name is required"));
            edited["Name"] = s(name);
        }
        if (r.json.contains("DeviceIds")) {
            // The new list replaces the old members and isn't added to them; an empty array clears
            // the group.
            const std::optional<Json> members = memberIds(dev, *user, r.json["DeviceIds"]);
            if (!members)
                return DevServer::fail(400, QStringLiteral("DeviceIds must be a list of device ids"));
            edited["DeviceIds"] = *members;
        }
        *group = edited;
        return DevServer::ok(*group);
    });
    dev.backend().route("DELETE", "/DeviceGroup/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const auto [id, rest] = groupPathOf(r);
        Json& groups = groupsOf(dev, *user);
        // With a further path part the loop doesn't run at all and the request ends in the 404.
        // Erasing invalidates the iterator, so the handler returns right after it.
        for (auto it = groups.begin(); rest.isEmpty() && it != groups.end(); ++it) {
            if (it->value("Id", std::string()) == id.toStdString()) {
                groups.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("Group not found"));
    });
    // Switching a group sets every socket of its plugs.
    dev.backend().route("POST", "/DeviceGroup/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const auto [id, rest] = groupPathOf(r);
        Json* group = rest == QLatin1String("control") ? findGroup(groupsOf(dev, *user), id) : nullptr;
        if (!group)
            return DevServer::fail(404, QStringLiteral("Group not found"));
        const QString action = bodyText(r, "Action");
        // Compared exactly, so "On" or "toggle" is refused before any socket changes.
        if (action != QLatin1String("on") && action != QLatin1String("off"))
            return DevServer::fail(400, QStringLiteral("Action must be on or off"));
        int switched = 0;
        // The conversion to a text below throws on any other type. It relies on memberIds having
        // let only texts into a stored group.
        for (const Json& member : group->value("DeviceIds", Json::array())) {
            DevDevice* d = dev.store().editDevice(QString::fromStdString(member.get<std::string>()));
            // A group can still hold the id of a deleted device, and memberIds also admits shared
            // ones. Both are passed over here: only the caller's own devices are switched.
            if (!d || d->userId != *user)
                continue;
            // Counts the sockets set, including those already in the wanted state. A group with
            // plugs of 3 and 1 sockets and a sensor without any answers "switched": 4.
            for (DevSocket& k : d->sockets) {
                k.status = action == QLatin1String("on");
                ++switched;
            }
        }
        dev.log(QStringLiteral("[devserver] group %1 %2 (%3 sockets)")
                    .arg(QString::fromStdString(group->value("Name", std::string())), action)
                    .arg(switched));
        return DevServer::ok(Json{{"switched", switched}});
    });
});

}  // namespace device_routes
}  // namespace casoru::devserver
