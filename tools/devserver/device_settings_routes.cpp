// A device's own settings: renaming a plug, the automatic firmware update
// window of every family, deleting a device, and editing or deleting one
// socket of a plug; each only for the caller's own devices.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace device_settings_routes {

using casoru::testing::RecordedRequest;

constexpr qsizetype kMaxName = 100;

// The family word of an update or delete path and the query key that names
// the device in a delete.
struct Family {
    const char* kind;   // "/<kind>/updateAutoUpdate"
    const char* type;   // DevDevice::type
    const char* idKey;  // delete query
};

// Cameras are not listed: their rows live in the camera store, whose own
// routes answer "/Cameras/delete" and "/Cameras/updateAutoUpdate" (the
// routing ignores case, so a second route here would replace those).
constexpr Family kFamilies[] = {
    {"Extension", "Extension", "deviceId"},
    {"Temperature", "Temperature", "temperatureId"},
    {"FlameDetector", "FlameDetector", "flameDetectorId"},
    {"GasDetector", "GasDetector", "gasDetectorId"},
    {"SmokeDetector", "SmokeDetector", "smokeDetectorId"},
    {"Curtain", "Curtain", "curtainId"},
    {"GarageDoor", "GarageDoor", "garageDoorId"},
    {"Window", "Window", "windowId"},
    {"DoorRail", "DoorRail", "doorRailId"},
    {"Blind", "Blind", "blindId"},
    {"VoiceHub", "VoiceHub", "voiceHubId"},
};

// The caller's own device named by the query value `key`, or null.
DevDevice* ownDevice(DevServer& dev, const RecordedRequest& r, const QString& key, QString* user)
{
    const std::optional<QString> caller = dev.authorizedUser(r);
    if (!caller)
        return nullptr;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *caller)
        return nullptr;
    DevDevice* d = dev.store().editDevice(queryText(r, key));
    if (!d || d->userId != *caller)
        return nullptr;
    if (user)
        *user = *caller;
    return d;
}

casoru::testing::FakeResponse notFound(DevServer& dev, const RecordedRequest& r)
{
    return dev.authorizedUser(r) ? DevServer::fail(404, QStringLiteral("Device not found")) : DevServer::unauthorized();
}

void installFamily(DevServer& dev, const Family& f)
{
    const QString type = QString::fromLatin1(f.type);
    dev.backend().route("PUT", QStringLiteral("/%1/updateAutoUpdate").arg(QLatin1String(f.kind)),
                        [&dev, type](const RecordedRequest& r) {
                            DevDevice* d = ownDevice(dev, r, QStringLiteral("deviceId"), nullptr);
                            if (!d || d->type.compare(type, Qt::CaseInsensitive) != 0)
                                return notFound(dev, r);
                            if (!storeAutoUpdateWindow(r, d->extra))
                                return DevServer::fail(
                                    400, QStringLiteral("AutoUpdateEnabled and an hour 0..23 are required"));
                            dev.markChanged();
                            return DevServer::ok();
                        });
    // The plug's delete path is spelled in lower case.
    const QString deletePath = type == QLatin1String("Extension")
        ? QStringLiteral("/extension/delete")
        : QStringLiteral("/%1/delete").arg(QLatin1String(f.kind));
    const QString idKey = QString::fromLatin1(f.idKey);
    dev.backend().route("DELETE", deletePath, [&dev, type, idKey](const RecordedRequest& r) {
        DevDevice* d = ownDevice(dev, r, idKey, nullptr);
        if (!d || d->type.compare(type, Qt::CaseInsensitive) != 0)
            return notFound(dev, r);
        dev.log(QStringLiteral("[devserver] %1 deleted").arg(d->name));
        dev.store().removeDevice(d->id);
        dev.markChanged();
        return DevServer::ok();
    });
}

}  // namespace device_settings_routes

bool storeAutoUpdateWindow(const device_settings_routes::RecordedRequest& r, Json& device)
{
    const auto enabled = r.json.is_object() ? r.json.find("AutoUpdateEnabled") : r.json.end();
    const auto hour = r.json.is_object() ? r.json.find("AutoUpdateHour") : r.json.end();
    if (enabled == r.json.end() || !enabled->is_boolean() || hour == r.json.end() || !hour->is_number_integer() ||
        hour->get<int>() < 0 || hour->get<int>() > 23)
        return false;
    device["autoUpdateEnabled"] = *enabled;
    device["autoUpdateHour"] = *hour;
    if (const auto offset = r.json.find("TimeZoneOffsetMinutes"); offset != r.json.end() && offset->is_number_integer())
        device["timeZoneOffsetMinutes"] = *offset;
    return true;
}

namespace device_settings_routes {
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    for (const Family& f : kFamilies)
        installFamily(dev, f);

    dev.backend().route("PUT", "/Extension/update", [&dev](const RecordedRequest& r) {
        DevDevice* d = ownDevice(dev, r, QStringLiteral("deviceId"), nullptr);
        if (!d || d->type != QLatin1String("Extension"))
            return notFound(dev, r);
        const QString name = bodyText(r, "DeviceName").trimmed();
        if (name.isEmpty() || name.size() > kMaxName)
            return DevServer::fail(400, QStringLiteral("A device name is required"));
        d->name = name;
        // The other members describe the plug's network; an empty one keeps what is known.
        if (const QString ip = bodyText(r, "LocalIP").trimmed(); !ip.isEmpty())
            d->extra["localIP"] = ip.toStdString();
        if (const QString version = bodyText(r, "FrameworkVersion").trimmed(); !version.isEmpty())
            d->firmwareVersion = version.left(32);
        dev.markChanged();
        return DevServer::ok();
    });

    dev.backend().route("PUT", "/socket/update", [&dev](const RecordedRequest& r) {
        QString user;
        DevDevice* d = ownDevice(dev, r, QStringLiteral("extensionId"), &user);
        if (!d)
            return notFound(dev, r);
        DevSocket* socket = d->socket(queryText(r, QStringLiteral("socketid")));
        if (!socket)
            return DevServer::fail(404, QStringLiteral("Socket not found"));
        const QString name = bodyText(r, "SocketName").trimmed();
        if (name.isEmpty() || name.size() > 64)
            return DevServer::fail(400, QStringLiteral("A socket name is required"));
        socket->name = name;
        if (const QString icon = bodyText(r, "Icon").trimmed(); !icon.isEmpty())
            socket->icon = icon.left(64);
        if (const auto status = r.json.find("Status"); status != r.json.end() && status->is_boolean())
            socket->status = status->get<bool>();
        dev.markChanged();
        return DevServer::ok();
    });

    dev.backend().route("DELETE", "/socket/delete", [&dev](const RecordedRequest& r) {
        DevDevice* d = ownDevice(dev, r, QStringLiteral("extensionId"), nullptr);
        if (!d)
            return notFound(dev, r);
        const QString socketId = queryText(r, QStringLiteral("socketid"));
        const auto erased = std::erase_if(d->sockets, [&](const DevSocket& k) { return k.id == socketId; });
        if (erased == 0)
            return DevServer::fail(404, QStringLiteral("Socket not found"));
        dev.markChanged();
        return DevServer::ok();
    });
});
}  // namespace device_settings_routes

}  // namespace casoru::devserver
