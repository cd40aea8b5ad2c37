/*
 * Plays the demo account's plug on an MQTT broker and answers the broker's login question, both
 * from the devserver's store. A timer drives it: a tick opens a client when none is connected, a
 * successful open subscribes to the owner's socket commands and publishes the present state, and
 * later ticks repeat the alive messages. An arriving command changes the stored socket, then goes
 * out again as a socketstate message and to the device simulator's listeners. The plug signs in
 * with a secret made in the constructor, so the login route has to ask the same bridge object that
 * opened the client.
 */
#include "tools/devserver/mqtt_plug_bridge.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "app/core/spawn.h"
#include "app/services/mqtt_client.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {
namespace {

// Marks the plug's own login; the rest of the name is the owner's id, so "plug:42" speaks for
// owner "42".
const QString kPlugLogin = QStringLiteral("plug:");

// A missing key, another type or a body that is not an object gives an empty text. Integers become
// decimal text, so a socketId of 3 and one of "3" find the same socket.
QString plugBridgeText(const Json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    auto* bridge = new MqttPlugBridge(dev);
    // The broker's question: whose tree may this login use?
    dev.backend().route("POST", "/dev/mqtt/auth", [bridge](const casoru::testing::RecordedRequest& r) {
        const std::optional<QString> tree =
            bridge->treeFor(plugBridgeText(r.json, "username"), plugBridgeText(r.json, "password"));
        if (!tree)
            return casoru::testing::FakeResponse::json(401, Json{{"tree", nullptr}});
        return casoru::testing::FakeResponse::json(200, Json{{"tree", tree->toStdString()}});
    });
});

MqttPlugBridge::MqttPlugBridge(DevServer& dev)
    : QObject(&dev),
      dev_(dev),
      timer_(new QTimer(this)),
      secret_(QUuid::createUuid().toString(QUuid::WithoutBraces) + QUuid::createUuid().toString(QUuid::Id128))
{
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, &MqttPlugBridge::tick);
    timer_->start();
}

MqttPlugBridge::~MqttPlugBridge() = default;

// Finds the bridge because the constructor made it a direct child of dev; null when there is none.
MqttPlugBridge* MqttPlugBridge::of(DevServer& dev)
{
    return dev.findChild<MqttPlugBridge*>(QString(), Qt::FindDirectChildrenOnly);
}

std::optional<QString> MqttPlugBridge::treeFor(const QString& userName, const QString& password) const
{
    // A slash would split the id over two topic levels, and the six-part topics of onCommand would
    // no longer fit.
    if (userName.isEmpty() || password.isEmpty() || userName.contains(QLatin1Char('/')))
        return std::nullopt;
    // A name with the plug prefix is settled in this branch and never reaches the access token
    // check below.
    if (userName.startsWith(kPlugLogin)) {
        const QString owner = userName.mid(kPlugLogin.size());
        if (password == secret_ && !owner.isEmpty() && owner == dev_.store().demoUserId)
            return owner;
        return std::nullopt;
    }
    const std::optional<QString> user = dev_.store().userForAccessToken(password);
    if (user && *user == userName)
        return user;
    return std::nullopt;
}

bool MqttPlugBridge::isConnected() const
{
    return client_ && client_->isConnected();
}

void MqttPlugBridge::tick()
{
    const QString owner = dev_.store().demoUserId;
    if (dev_.mqttUrl.isEmpty() || owner.isEmpty())
        return;
    if (isConnected()) {
        for (const DevDevice& device : dev_.store().devicesOf(owner)) {
            client_->publish(QStringLiteral("casoru/u/%1/device/%2/alive").arg(owner, device.id),
                             QByteArray::fromStdString(Json{{"status", device.alive}}.dump()), 1, false);
        }
        return;
    }
    // An open may outlast the timer's interval; without this flag the next tick would replace the
    // client that is still connecting.
    if (connecting_)
        return;
    connecting_ = true;
    owner_ = owner;
    MqttClient::Options o;
    o.url = dev_.mqttUrl;
    // A fresh id for each attempt, since a broker drops an older connection that uses the same
    // client id.
    o.clientId = QStringLiteral("plug-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    o.userName = kPlugLogin + owner;
    o.password = secret_;
    client_ = std::make_unique<MqttClient>(o);
    connect(client_.get(), &MqttClient::messageArrived, this, &MqttPlugBridge::onCommand);
    MqttClient* client = client_.get();
    spawnGuarded(
        [self = QPointer<MqttPlugBridge>(this), client]() -> QCoro::Task<> {
            auto opening = client->open();
            const QString error = co_await opening;
            // While the open was awaited, the bridge may have gone or taken another client. self
            // is tested first because client_ belongs to it.
            if (!self || self->client_.get() != client)
                co_return;
            // Cleared after a failed open too, so that the next tick tries again with a new
            // client.
            self->connecting_ = false;
            if (error.isEmpty())
                self->onConnected();
        },
        QStringLiteral("devserver.mqtt"));
}

void MqttPlugBridge::onConnected()
{
    dev_.log(QStringLiteral("[devserver] demo plug connected to the MQTT broker"));
    client_->subscribe(QStringLiteral("casoru/u/%1/cmd/+/socket").arg(owner_), 1);
    for (const DevDevice& device : dev_.store().devicesOf(owner_)) {
        client_->publish(QStringLiteral("casoru/u/%1/device/%2/alive").arg(owner_, device.id),
                         QByteArray::fromStdString(Json{{"status", device.alive}}.dump()), 1, false);
        publishSockets(device.id);
    }
}

void MqttPlugBridge::publishSockets(const QString& deviceId)
{
    DevDevice* device = dev_.store().editDevice(deviceId);
    if (!device || !isConnected())
        return;
    for (const DevSocket& socket : device->sockets) {
        client_->publish(
            QStringLiteral("casoru/u/%1/device/%2/socketstate").arg(device->userId, device->id),
            QByteArray::fromStdString(Json{{"id", socket.id.toStdString()}, {"status", socket.status}}.dump()), 1,
            false);
    }
}

void MqttPlugBridge::onCommand(const QString& topic, const QByteArray& payload)
{
    // casoru/u/<owner>/cmd/<plug>/socket
    const QStringList parts = topic.split(QLatin1Char('/'));
    // "casoru/u/42/cmd/p1/socket" gives "42" as parts[2] and "p1" as parts[4]. The size is tested
    // first, which keeps the indexes in range.
    if (parts.size() != 6 || parts[2] != owner_ || parts[3] != QLatin1String("cmd") ||
        parts[5] != QLatin1String("socket"))
        return;
    // With exceptions off, malformed text gives a discarded value, which fails the is_object test.
    const Json command = Json::parse(payload.toStdString(), nullptr, false);
    if (!command.is_object())
        return;
    DevDevice* device = dev_.store().editDevice(parts[4]);
    if (!device || device->userId != owner_)
        return;
    DevSocket* socket = device->socket(plugBridgeText(command, "socketId"));
    const auto status = command.find("status");
    // Only a JSON true or false switches the socket; 1 or "on" is ignored.
    if (!socket || status == command.end() || !status->is_boolean())
        return;
    socket->status = status->get<bool>();
    dev_.log(QStringLiteral("[devserver] %1 socket %2 %3 (MQTT)")
                 .arg(device->name, socket->name, socket->status ? "on" : "off"));
    dev_.markChanged();
    const Json event{
        {"deviceId", device->id.toStdString()}, {"socketId", socket->id.toStdString()}, {"status", socket->status}};
    client_->publish(
        QStringLiteral("casoru/u/%1/device/%2/socketstate").arg(owner_, device->id),
        QByteArray::fromStdString(Json{{"id", socket->id.toStdString()}, {"status", socket->status}}.dump()), 1, false);
    // The device hub's listeners hear it too.
    if (DeviceSimulator* hub = DeviceSimulator::of(dev_))
        hub->announceSocket(owner_, event);
}

}  // namespace casoru::devserver
