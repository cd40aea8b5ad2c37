// What the demo account lets an AI assistant use through the MCP server:
// three parts of the account (messages and sharing, which may also be acted
// on, and devices, which may only be read), its living room plug (which the
// AI may use) and bedroom climate sensor (which it may not yet), and the
// plug as shared with Mia Chen, whose assistant may not use it until
// allowed. Every switch the application sends is kept.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace mcp_access_routes {

using casoru::testing::RecordedRequest;

// Holds each user's switches in one JSON area of the store and answers reads by laying them over
// built-in defaults. The PUT handlers check the caller, the body and the ownership before they
// write a pair of booleans through mcpOf; the GET handlers read the same tree through mcpFlag,
// which supplies the default when nothing has been kept. A default therefore lives in the handler
// that reads it and is not written to the store. The limit below caps the "own" and "share" maps
// of each user separately.
constexpr std::size_t kMaxMcpEntries = 2000;

// One part of the account. The key is both the name sent to the application and the key under
// "resources" in the kept switches, so renaming one orphans what was kept under the old name.
struct McpResource {
    const char* key;
    const char* label;
    const char* description;
    bool supportsWrite;
};
// The GET handler lists rows in this order, and PUT accepts only keys found here, so a new row
// needs no other change to be listed and switched.
constexpr McpResource kMcpResources[] = {
    {"messages", "Messages", "Read your conversations; acting sends messages for you", true},
    {"sharing", "Sharing", "See who you share with; acting shares and stops sharing devices", true},
    {"devices", "Devices", "See your devices and their state", false},
};

// JSON strings here are std::string, and toStdString gives UTF-8, so names outside ASCII survive.
std::string mcpS(const QString& text)
{
    return text.toStdString();
}

// The user's kept switches: {"resources": {key: {enabled, canWrite}},
// "own": {deviceId: {...}}, "share": {"<userId>|<deviceId>": {...}}}.
Json& mcpOf(DevServer& dev, const QString& userId)
{
    // Indexing creates the area and the user's entry on first use, so even a GET may write to the
    // store. The reference returned points into the store, and changes made through it are kept.
    Json& all = dev.store().areas["mcp_access"];
    if (!all.is_object())
        all = Json::object();
    Json& mine = all[mcpS(userId)];
    // All three maps are created together, which lets callers index "resources", "own" or "share"
    // and find an object there, even for a new user.
    if (!mine.is_object())
        mine = Json{{"resources", Json::object()}, {"own", Json::object()}, {"share", Json::object()}};
    return mine;
}

// The demo account's own devices offered here: the plug and the sensor.
struct McpDevice {
    QString id;
    QString name;
    QString type;
};
// Device ids are built from the user id: for user "u1" the lookups are "demo-plug-u1" and
// "demo-temp-u1". A device that is missing or belongs to someone else is left out, so the list may
// be empty. The plug comes before the sensor.
QList<McpDevice> mcpOwnDevices(DevServer& dev, const QString& userId)
{
    QList<McpDevice> list;
    for (const char* prefix : {"demo-plug-", "demo-temp-"}) {
        const DevDevice* d = dev.store().editDevice(QString::fromLatin1(prefix) + userId);
        if (d && d->userId == userId)
            list.append({d->id, d->name, d->type.toLower()});
    }
    return list;
}

// Anything other than a real boolean under the key counts as not kept and gives the fallback, as
// does a value that is not an object. A kept false is returned as false, not replaced by the
// fallback.
bool mcpFlag(const Json& kept, const char* key, bool fallback)
{
    const auto it = kept.is_object() ? kept.find(key) : kept.end();
    return it != kept.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// An empty result means Mia's account does not exist; my-shares then lists nothing.
QString mcpMiaId(DevServer& dev)
{
    const DevUser* mia = dev.store().findByLogin(QStringLiteral("mia@casoru.test"));
    return mia ? mia->id : QString();
}

// The body's "enabled" and "canWrite", both booleans; none when either is not.
std::optional<Json> mcpSwitches(const RecordedRequest& r)
{
    if (!r.json.is_object())
        return std::nullopt;
    const auto e = r.json.find("enabled");
    const auto w = r.json.find("canWrite");
    // Strict on type: 1 or "true" is refused like a missing field, so mcpFlag later finds true
    // booleans in what was stored.
    if (e == r.json.end() || w == r.json.end() || !e->is_boolean() || !w->is_boolean())
        return std::nullopt;
    // Only these two values are copied, so other fields of the body do not reach the store.
    return Json{{"enabled", *e}, {"canWrite", *w}};
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/mcp-access/resources", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const Json& kept = mcpOf(dev, *me)["resources"];
        Json rows = Json::array();
        for (const McpResource& res : kMcpResources) {
            const auto it = kept.find(res.key);
            // An empty object stands in for a part never switched, and mcpFlag then gives the
            // defaults: enabled, but not allowed to act.
            const Json k = it != kept.end() ? *it : Json::object();
            // The reported canWrite is masked by supportsWrite. If {enabled: true, canWrite: true}
            // was kept for "devices", the row still says canWrite false, while the same pair for
            // "messages" says true.
            rows.push_back(Json{{"resource", res.key},
                                {"label", res.label},
                                {"description", res.description},
                                {"supportsWrite", res.supportsWrite},
                                {"enabled", mcpFlag(k, "enabled", true)},
                                {"canWrite", res.supportsWrite && mcpFlag(k, "canWrite", false)}});
        }
        return DevServer::ok(Json{{"resources", rows}});
    });

    dev.backend().route("GET", "/shareabledevices/my-devices", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const McpDevice& d : mcpOwnDevices(dev, *me))
            rows.push_back(Json{{"id", mcpS(d.id)}, {"name", mcpS(d.name)}, {"type", mcpS(d.type)}});
        return DevServer::ok(Json{{"devices", rows}});
    });

    dev.backend().route("GET", "/mcp-access/eligible-devices", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        // Keyed by device id alone, since the map already belongs to one user.
        const Json& kept = mcpOf(dev, *me)["own"];
        Json rows = Json::array();
        for (const McpDevice& d : mcpOwnDevices(dev, *me)) {
            const auto it = kept.find(mcpS(d.id));
            // The plug may be used from the start; the sensor only once allowed.
            const bool byDefault = d.id.startsWith(QLatin1String("demo-plug-"));
            const Json k = it != kept.end() ? *it : Json::object();
            // With nothing kept, the plug falls back to true and is listed, and the sensor falls
            // back to false and is skipped. After a PUT the kept value decides for either one, so
            // a plug switched off disappears from this list.
            if (!mcpFlag(k, "enabled", byDefault))
                continue;
            rows.push_back(Json{{"deviceId", mcpS(d.id)},
                                {"canWrite", mcpFlag(k, "canWrite", false)},
                                {"source", "own"},
                                {"ownerUserId", mcpS(*me)}});
        }
        return DevServer::ok(Json{{"devices", rows}});
    });

    dev.backend().route("GET", "/mcp-access/my-shares", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json rows = Json::array();
        const QString mia = mcpMiaId(dev);
        const QString plug = QStringLiteral("demo-plug-") + *me;
        // The share is composed here on each request rather than read from a list of shares: it
        // appears only for the demo account, and only while both Mia and the plug exist.
        if (*me == dev.store().demoUserId && !mia.isEmpty() && dev.store().editDevice(plug)) {
            const Json& kept = mcpOf(dev, *me)["share"];
            // The key must be built exactly as the share PUT builds it, person first and then
            // device, such as "u7|demo-plug-u1"; otherwise the kept switches would not be found.
            const auto it = kept.find(mcpS(mia + QLatin1Char('|') + plug));
            const Json k = it != kept.end() ? *it : Json::object();
            rows.push_back(Json{{"sharedUserId", mcpS(mia)},
                                {"sharedEmail", "mia@casoru.test"},
                                {"deviceId", mcpS(plug)},
                                {"mcpEnabled", mcpFlag(k, "enabled", false)},
                                {"mcpCanWrite", mcpFlag(k, "canWrite", false)}});
        }
        return DevServer::ok(Json{{"shares", rows}});
    });

    dev.backend().route("PUT", "/mcp-access/resource", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const std::optional<Json> switches = mcpSwitches(r);
        const QString key = bodyText(r, "resource");
        const bool known = std::any_of(std::begin(kMcpResources), std::end(kMcpResources),
                                       [&](const McpResource& res) { return key == QLatin1String(res.key); });
        // Checked before the write because indexing with an unknown key would add it, and because
        // switches may be dereferenced only when it holds a value.
        if (!switches || !known)
            return DevServer::fail(400, QStringLiteral("resource, enabled and canWrite are required"));
        mcpOf(dev, *me)["resources"][mcpS(key)] = *switches;
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/mcp-access/own", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const std::optional<Json> switches = mcpSwitches(r);
        const DevDevice* d = dev.store().editDevice(bodyText(r, "deviceId"));
        // The device is looked up among all devices, so ownership is compared here. An unknown
        // device and another user's device get the same answer.
        if (!switches || !d || d->userId != *me)
            return DevServer::fail(400, QStringLiteral("One of your devices, enabled and canWrite are required"));
        Json& own = mcpOf(dev, *me)["own"];
        // The limit stops new keys only. With 2000 entries kept, a device already among them can
        // still be switched, while one more device is refused.
        if (own.size() >= kMaxMcpEntries && !own.contains(mcpS(d->id)))
            return DevServer::fail(400, QStringLiteral("Too many devices"));
        own[mcpS(d->id)] = *switches;
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/mcp-access/share", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        const std::optional<Json> switches = mcpSwitches(r);
        const QString who = bodyText(r, "sharedUserId");
        const DevDevice* d = dev.store().editDevice(bodyText(r, "deviceId"));
        if (!switches || who.isEmpty() || !d || d->userId != *me)
            return DevServer::fail(400,
                                   QStringLiteral("A person, one of your devices, enabled and canWrite are required"));
        Json& share = mcpOf(dev, *me)["share"];
        // The id comes from the device that was found, not from the body's text.
        const std::string key = mcpS(who + QLatin1Char('|') + d->id);
        if (share.size() >= kMaxMcpEntries && !share.contains(key))
            return DevServer::fail(400, QStringLiteral("Too many shares"));
        // Replaces the earlier pair as a whole; the two switches are not merged one by one.
        share[key] = *switches;
        return DevServer::ok();
    });
});

}  // namespace mcp_access_routes
}  // namespace casoru::devserver
