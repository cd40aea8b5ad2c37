/*
 * Answers the application's device hub as if real plugs were behind it, working on the plugs in
 * the store and keeping no device state of its own. A connecting client first gets a snapshot of
 * its user's plugs and sockets; after that a timer repeats the alive reports. A command resolves
 * its connection to a user, finds a device and socket belonging to that user, edits the stored
 * row, marks the store changed and pushes the result to that user's connections. The two chat hubs
 * mounted here only log who connects.
 */
#include "tools/devserver/device_simulator.h"

#include <QTimer>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using Hub = casoru::testing::FakeSignalRHub;

std::string simulatorString(const QString& text)
{
    return text.toStdString();
}

// The first argument of an invocation as an object (JSON text decoded).
Json argumentObject(const Hub::Invocation& inv)
{
    // Anything that is not an object in the end, such as a missing argument or text that fails to
    // parse, comes back as null. The parse is told not to throw, so bad text turns into a
    // discarded value that the last check rejects.
    if (!inv.arguments.is_array() || inv.arguments.empty())
        return nullptr;
    Json first = inv.arguments.front();
    if (first.is_string())
        first = Json::parse(first.get<std::string>(), nullptr, false);
    return first.is_object() ? first : Json(nullptr);
}

QString simulatorText(const Json& o, const char* key)
{
    // A null value has no keys, so find() gives end() and a failed argumentObject() simply reads
    // as empty text here.
    const auto it = o.find(key);
    if (it == o.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Ids may arrive as numbers: 7 becomes "7", while 7.5 or true becomes empty text.
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

Json socketEvent(const DevDevice& device, const DevSocket& socket)
{
    return Json{
        {"deviceId", simulatorString(device.id)}, {"socketId", simulatorString(socket.id)}, {"status", socket.status}};
}

}  // namespace

// The new simulator is not leaked: its constructor makes the server its QObject parent, which
// deletes it and lets of() find it.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) { new DeviceSimulator(dev); });

DeviceSimulator::DeviceSimulator(DevServer& dev) : QObject(&dev), dev_(dev), timer_(new QTimer(this))
{
    // The hubs are mounted before the timer starts, so the first round comes a full interval after
    // the handlers are in place.
    mountDeviceHub();
    mountChatHub(QStringLiteral("/ConnectionsChatHub"));
    mountChatHub(QStringLiteral("/ChatHub"));
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, &DeviceSimulator::tick);
    timer_->start();
}

DeviceSimulator* DeviceSimulator::of(DevServer& dev)
{
    return dev.findChild<DeviceSimulator*>(QString(), Qt::FindDirectChildrenOnly);
}

QString DeviceSimulator::userOf(const QString& path, const QString& connectionId) const
{
    // Connection ids are looked up among the hub's present clients, so a connection that has
    // already gone gives an empty user, just like one whose token no longer resolves.
    for (const Hub::Client& client : dev_.hub(path).clients()) {
        if (client.connectionId == connectionId)
            return dev_.hubUser(client).value_or(QString());
    }
    return {};
}

void DeviceSimulator::toUser(const QString& userId, const QString& target, const Json& payload)
{
    // The user id must not be empty: a connection without a live user reads as empty text and
    // would match it. The handlers and tick() check for this before they call.
    Hub& hub = dev_.hub(QString::fromLatin1(kDeviceHub));
    for (const Hub::Client& client : hub.clients()) {
        if (dev_.hubUser(client).value_or(QString()) == userId)
            hub.invokeClient(target, Json::array({payload}), client.connectionId);
    }
}

void DeviceSimulator::announceSocket(const QString& userId, const Json& event)
{
    toUser(userId, "updateSocketStatusInfo", event);
}

void DeviceSimulator::pushState(const QString& userId, const QString& connectionId)
{
    // Goes to the one new connection only, since the user's others already have this state. It
    // matters most for the sockets, because tick() repeats the alive reports but not the socket
    // states.
    Hub& hub = dev_.hub(QString::fromLatin1(kDeviceHub));
    // The plugs report over this hub; the other families' live state has
    // hub events of its own.
    for (const DevDevice& device : dev_.store().devicesOf(userId, QStringLiteral("Extension"))) {
        hub.invokeClient("updateExtensionAliveStatusInfo",
                         Json::array({{{"deviceId", simulatorString(device.id)}, {"status", device.alive}}}),
                         connectionId);
        for (const DevSocket& socket : device.sockets)
            hub.invokeClient("updateSocketStatusInfo", Json::array({socketEvent(device, socket)}), connectionId);
    }
}

void DeviceSimulator::tick()
{
    // Users are collected once each because toUser() already reaches all their connections. With
    // two windows and three plugs a round sends 6 reports; without the contains() check it would
    // send 12.
    QStringList users;
    for (const Hub::Client& client : dev_.hub(QString::fromLatin1(kDeviceHub)).clients()) {
        const QString user = dev_.hubUser(client).value_or(QString());
        if (!user.isEmpty() && !users.contains(user))
            users << user;
    }
    for (const QString& user : users) {
        for (const DevDevice& device : dev_.store().devicesOf(user, QStringLiteral("Extension"))) {
            // Only the alive report: a temperature reading under the plug's id
            // would make the dashboard show the plug as a temperature sensor of
            // its own. The demo temperature sensor reports its readings.
            toUser(user, "updateExtensionAliveStatusInfo",
                   Json{{"deviceId", simulatorString(device.id)}, {"status", device.alive}});
        }
    }
}

void DeviceSimulator::mountDeviceHub()
{
    const QString path = QString::fromLatin1(kDeviceHub);
    Hub& hub = dev_.hub(path);
    connect(&hub, &Hub::clientConnected, this, [this, path](const QString& connectionId) {
        const QString user = userOf(path, connectionId);
        const DevUser* u = dev_.store().findById(user);
        dev_.log(QStringLiteral("[devserver] %1: %2 connected").arg(path, u ? u->email : user));
        // Without a user there is nothing to look up, so the client gets no snapshot.
        if (!user.isEmpty())
            pushState(user, connectionId);
    });

    // The plug switches the socket and reports its new state to every
    // connection of its owner, the caller's included.
    hub.onInvoke("ChangeSocketStatus", [this, path](const Hub::Invocation& inv) {
        const QString user = userOf(path, inv.connectionId);
        const Json command = argumentObject(inv);
        // The returned pointer leads to the stored device, so the assignment to the socket below
        // changes the store itself. Someone else's device gets the same answer as one that does
        // not exist.
        DevDevice* device = dev_.store().editDevice(simulatorText(command, "deviceId"));
        if (user.isEmpty() || !device || device->userId != user)
            return Hub::Reply::fail(QStringLiteral("Device not found"));
        DevSocket* socket = device->socket(simulatorText(command, "socketId"));
        if (!socket)
            return Hub::Reply::fail(QStringLiteral("Socket not found"));
        const auto status = command.find("status");
        if (status == command.end() || !status->is_boolean())
            return Hub::Reply::fail(QStringLiteral("The status must be true or false"));
        socket->status = status->get<bool>();
        // The echo is built while the device and socket pointers are fresh; nothing after
        // markChanged() reads them again. The caller learns the new state from this push, as the
        // reply itself carries no value.
        const Json echo = socketEvent(*device, *socket);
        dev_.log(QStringLiteral("[devserver] %1 socket %2 %3")
                     .arg(device->name, socket->name, socket->status ? "on" : "off"));
        dev_.markChanged();
        toUser(user, "updateSocketStatusInfo", echo);
        return Hub::Reply::none();
    });

    hub.onInvoke("UpdateSocketRequest", [this, path](const Hub::Invocation& inv) {
        const QString user = userOf(path, inv.connectionId);
        const Json edit = argumentObject(inv);
        DevDevice* device = dev_.store().editDevice(simulatorText(edit, "deviceId"));
        if (user.isEmpty() || !device || device->userId != user)
            return Hub::Reply::fail(QStringLiteral("Device not found"));
        DevSocket* socket = device->socket(simulatorText(edit, "socketId"));
        if (!socket)
            return Hub::Reply::fail(QStringLiteral("Socket not found"));
        // Each field is optional: a missing or blank name keeps the old one, and a longer one is
        // cut to 64 characters. A status that is not a boolean is skipped here, whereas
        // ChangeSocketStatus refuses it.
        if (const QString name = simulatorText(edit, "socketName").trimmed(); !name.isEmpty())
            socket->name = name.left(64);
        if (const QString icon = simulatorText(edit, "icon"); !icon.isEmpty())
            socket->icon = icon.left(64);
        if (const auto status = edit.find("status"); status != edit.end() && status->is_boolean())
            socket->status = status->get<bool>();
        // The echo carries the ids and the status, not the new name or icon.
        const Json echo = socketEvent(*device, *socket);
        dev_.markChanged();
        toUser(user, "updateSocketStatusInfo", echo);
        return Hub::Reply::none();
    });

    // A restart: offline at once, back a few seconds later.
    hub.onInvoke("RestartDeviceRequest", [this, path](const Hub::Invocation& inv) {
        const QString user = userOf(path, inv.connectionId);
        DevDevice* device = dev_.store().editDevice(simulatorText(argumentObject(inv), "deviceId"));
        if (user.isEmpty() || !device || device->userId != user)
            return Hub::Reply::fail(QStringLiteral("Device not found"));
        // Only the id is kept for the delayed step, not the device pointer, because the store may
        // change within the three seconds.
        const QString id = device->id;
        toUser(user, "updateExtensionAliveStatusInfo", Json{{"deviceId", simulatorString(id)}, {"status", false}});
        // The device is looked up again, so one removed meanwhile sends nothing. The stored alive
        // flag was never touched by the restart, and its current value is what gets reported. With
        // this object as the timer's context, the callback is dropped if the simulator is
        // destroyed first.
        QTimer::singleShot(3000, this, [this, user, id] {
            if (const DevDevice* d = dev_.store().editDevice(id))
                toUser(user, "updateExtensionAliveStatusInfo",
                       Json{{"deviceId", simulatorString(id)}, {"status", d->alive}});
        });
        return Hub::Reply::none();
    });

    // The infrared listening belongs to the infrared routes.
}

void DeviceSimulator::mountChatHub(const QString& path)
{
    // No invocation handlers are added here; those for direct messages are registered on the same
    // path by the direct-message routes.
    Hub& hub = dev_.hub(path);
    connect(&hub, &Hub::clientConnected, this, [this, path](const QString& connectionId) {
        const QString user = userOf(path, connectionId);
        const DevUser* u = dev_.store().findById(user);
        dev_.log(QStringLiteral("[devserver] %1: %2 connected").arg(path, u ? u->email : user));
    });
}

}  // namespace casoru::devserver
