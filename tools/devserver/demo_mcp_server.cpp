#include "tools/devserver/demo_mcp_server.h"

#include <QObject>
#include <QTextStream>

#include "tests/support/node_mcp_server.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {

namespace {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// Keeps the child process as long as the server.
class McpServerHolder : public QObject {
public:
    using QObject::QObject;
    casoru::testing::NodeMcpServer sdk;
};

Json mcpPlugRow(const DevDevice& device)
{
    Json sockets = Json::array();
    for (const DevSocket& s : device.sockets)
        sockets.push_back({{"id", s.id.toStdString()}, {"name", s.name.toStdString()}, {"status", s.status}});
    return {{"deviceId", device.id.toStdString()},
            {"deviceName", device.name.toStdString()},
            {"isAlive", device.alive},
            {"sockets", std::move(sockets)}};
}

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/dev/mcp/plugs", [&dev](const RecordedRequest& r) {
        const auto user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user))
            if (!d.sockets.empty())
                rows.push_back(mcpPlugRow(d));
        return DevServer::ok(Json{{"extensions", std::move(rows)}});
    });
    dev.backend().route("POST", "/dev/mcp/toggle", [&dev](const RecordedRequest& r) {
        const auto user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QString wanted = bodyText(r, "socketId").trimmed();
        if (wanted.isEmpty())
            return DevServer::fail(400, QStringLiteral("socketId is required"));
        const auto on = r.json.is_object() ? r.json.find("on") : Json::const_iterator();
        for (const DevDevice& listed : dev.store().devicesOf(*user)) {
            DevDevice* device = dev.store().editDevice(listed.id);
            for (DevSocket& socket : device->sockets) {
                if (socket.id != wanted && socket.name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                socket.status =
                    (r.json.is_object() && on != r.json.end() && on->is_boolean()) ? on->get<bool>() : !socket.status;
                dev.log(QStringLiteral("[devserver] MCP: %1 socket %2 %3")
                            .arg(device->name, socket.name, socket.status ? "on" : "off"));
                dev.markChanged();
                if (DeviceSimulator* simulator = DeviceSimulator::of(dev)) {
                    simulator->announceSocket(*user,
                                              Json{{"deviceId", device->id.toStdString()},
                                                   {"socketId", socket.id.toStdString()},
                                                   {"status", socket.status}});
                }
                return DevServer::ok(
                    nullptr,
                    QStringLiteral("Turned %1 %2.")
                        .arg(socket.status ? QStringLiteral("on") : QStringLiteral("off"), socket.name));
            }
        }
        return DevServer::fail(404, QStringLiteral("No socket %1").arg(wanted));
    });
});

QString startDemoMcpServer(DevServer& server)
{
    auto* holder = new McpServerHolder(&server);
    if (!holder->sdk.start({"--api", server.baseUrl(), "--ca", DevServer::caCertificatePath()})) {
        QTextStream(stderr) << "[devserver] demo MCP server not started: " << holder->sdk.errors() << Qt::endl;
        delete holder;
        return {};
    }
    return holder->sdk.endpoint();
}

}  // namespace casoru::devserver
