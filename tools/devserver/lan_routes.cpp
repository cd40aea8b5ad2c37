// The account's LAN key ("/account/lan-key", made on first ask and kept in
// the data file) and the demo plug's own address on the local network: a
// plain-HTTP device on loopback that switches its sockets only for requests
// signed with the demo account's key, then tells the hub and the broker.
#include <QRandomGenerator>

#include "app/shared/utils/json_read.h"
#include "tests/support/fake_lan_device.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"
#include "tools/devserver/lan_routes.h"
#include "tools/devserver/mqtt_plug_bridge.h"

namespace casoru::devserver {
namespace lan_routes {

using casoru::testing::LanAnswer;
using casoru::testing::LanRequest;

QString randomBase64(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64());
}

// The user's pair, made when asked for the first time.
Json lanKeyOf(DevServer& dev, const QString& userId, bool create)
{
    Json& all = dev.store().areas["lanKeys"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = userId.toStdString();
    if (!all.contains(key) && create) {
        all[key] = Json{{"pskId", "lan-" + randomBase64(6).replace('+', 'A').replace('/', 'B').toStdString()},
                        {"psk", randomBase64(32).toStdString()}};
        dev.markChanged();
    }
    return all.contains(key) ? all[key] : Json();
}

// The demo plug's own socket list, as the plug reports it (GET "/socket").
LanAnswer listSockets(DevServer& dev)
{
    const QString owner = dev.store().demoUserId;
    Json rows = Json::array();
    for (const DevDevice& d : dev.store().devicesOf(owner, QStringLiteral("Extension"))) {
        if (!d.id.startsWith(QLatin1String("demo-plug-")))
            continue;
        for (const DevSocket& k : d.sockets)
            rows.push_back(Json{{"socketId", k.id.toStdString()},
                                {"socketName", k.name.toStdString()},
                                {"pin", k.pin},
                                {"status", k.status}});
    }
    return LanAnswer::withStatus(200, QByteArray::fromStdString(rows.dump()));
}

LanAnswer switchSocket(DevServer& dev, const LanRequest& r)
{
    const bool list = r.method == QLatin1String("GET") && r.path == QLatin1String("/socket");
    if (!list && (r.method != QLatin1String("POST") || r.path != QLatin1String("/status")))
        return LanAnswer::withStatus(404);
    if (!r.authorized)
        return LanAnswer::withStatus(401, R"({"error":"unauthorized"})");
    if (list)
        return listSockets(dev);
    const QString owner = dev.store().demoUserId;
    // The extension detail page talks to the plug itself and names no device.
    QString deviceId = jsonread::strOr(r.json, {"deviceId"});
    if (deviceId.isEmpty())
        deviceId = QStringLiteral("demo-plug-") + owner;
    DevDevice* device = dev.store().editDevice(deviceId);
    const auto status = r.json.is_object() ? r.json.find("status") : r.json.end();
    if (!device || device->userId != owner || status == r.json.end() || !status->is_boolean())
        return LanAnswer::withStatus(400, R"({"error":"bad command"})");
    DevSocket* socket = device->socket(jsonread::strOr(r.json, {"socketId"}));
    if (!socket)
        return LanAnswer::withStatus(400, R"({"error":"no such socket"})");
    socket->status = status->get<bool>();
    dev.log(QStringLiteral("[devserver] %1 socket %2 %3 (LAN)")
                .arg(device->name, socket->name, socket->status ? "on" : "off"));
    dev.markChanged();
    const Json event{
        {"deviceId", device->id.toStdString()}, {"socketId", socket->id.toStdString()}, {"status", socket->status}};
    if (DeviceSimulator* hub = DeviceSimulator::of(dev))
        hub->announceSocket(owner, event);
    if (MqttPlugBridge* broker = MqttPlugBridge::of(dev))
        broker->publishSockets(device->id);
    return LanAnswer::withStatus(200, QByteArray::fromStdString(event.dump()));
}

}  // namespace lan_routes

Json demoLanKey(DevServer& dev, const QString& userId)
{
    return lan_routes::lanKeyOf(dev, userId, true);
}

namespace lan_routes {
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/account/lan-key", [&dev](const casoru::testing::RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Bare, as the backend answers it: no envelope.
        return casoru::testing::FakeResponse::json(200, lanKeyOf(dev, *user, true));
    });

    auto* plug = new casoru::testing::FakeLanDevice(QHostAddress::LocalHost, &dev);
    plug->setKeySource([&dev]() -> std::optional<std::pair<QString, QString>> {
        const Json key = lanKeyOf(dev, dev.store().demoUserId, false);
        if (!key.is_object())
            return std::nullopt;
        return std::make_pair(QString::fromStdString(key.value("pskId", "")),
                              QString::fromStdString(key.value("psk", "")));
    });
    plug->setHandler([&dev, plug](const LanRequest& r) {
        // The plug answers its reachability check with a signed answer.
        if (r.path == QLatin1String("/ping"))
            return plug->pingAnswer(r);
        return switchSocket(dev, r);
    });
    // The requests are not kept: a long-running server must not.
    QObject::connect(plug, &casoru::testing::FakeLanDevice::requestReceived, plug, [plug] { plug->clearRequests(); });
    if (plug->isListening())
        dev.lanPlugHost = plug->host();
});
}  // namespace lan_routes

}  // namespace casoru::devserver
