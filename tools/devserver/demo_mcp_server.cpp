/*
 * Runs the demo MCP server as a Node child process and gives it the two HTTP routes its tools call
 * back into. The child reports its port as a JSON line on standard output, which is turned into
 * the endpoint handed to the caller's callback. Both routes look up the user from the bearer token
 * first and then work only on that user's devices in the store. A toggle changes the stored
 * socket, then tells the device simulator, if there is one, so that connected clients hear of it.
 */
#include "tools/devserver/demo_mcp_server.h"

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextStream>

#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {

namespace demo_mcp_server {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// The child process, as long as the server: it ends when its standard
// input closes.
class McpServerProcess : public QObject {
public:
    explicit McpServerProcess(QObject* parent) : QObject(parent), process_(new QProcess(this)) {}

    // Closing standard input asks the child to end by itself. It gets 3 s for that before it is
    // killed, so shutting down waits about 6 s at most.
    ~McpServerProcess() override
    {
        if (process_->state() == QProcess::NotRunning)
            return;
        process_->closeWriteChannel();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }

    void start(const QStringList& arguments, std::function<void(const QString&)> ready)
    {
        const QString dir = casoru::testing::sourcePath("/tests/support/node");
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        // The package file is checked up front so that a missing npm install gives one plain
        // message; `ready` is then not called.
        if (node.isEmpty() || !QFile::exists(dir + "/node_modules/@modelcontextprotocol/sdk/package.json")) {
            QTextStream(stderr) << "[devserver] demo MCP server not started: node or the npm packages are missing"
                                << Qt::endl;
            return;
        }
        connect(process_, &QProcess::readyReadStandardOutput, this, [this, ready = std::move(ready)] {
            out_ += process_->readAllStandardOutput();
            qsizetype end = -1;
            while ((end = out_.indexOf('\n')) >= 0) {
                const Json line = Json::parse(out_.left(end).toStdString(), nullptr, false);
                out_.remove(0, end + 1);
                if (line.is_object() && line.value("event", "") == "listening" && ready)
                    ready(QStringLiteral("http://127.0.0.1:%1/mcp").arg(line.value("port", 0)));
            }
        });
        // Only standard output carries the protocol lines; the child's errors go straight to this
        // process's standard error.
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(node, QStringList{dir + "/mcp_server.js"} + arguments);
    }

private:
    QProcess* process_;
    QByteArray out_;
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

}  // namespace demo_mcp_server

namespace demo_mcp_server {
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
        // Either a socket's id or its name will do, the name without regard to case. The first
        // match in the order of the caller's devices wins, so an id such as "1", which several
        // plugs may use, reaches only the first of them.
        const QString wanted = bodyText(r, "socketId").trimmed();
        if (wanted.isEmpty())
            return DevServer::fail(400, QStringLiteral("socketId is required"));
        const auto on = r.json.is_object() ? r.json.find("on") : Json::const_iterator();
        for (const DevDevice& listed : dev.store().devicesOf(*user)) {
            // The change has to be made on the store's own device, which editDevice gives, not on
            // the listed one.
            DevDevice* device = dev.store().editDevice(listed.id);
            for (DevSocket& socket : device->sockets) {
                if (socket.id != wanted && socket.name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                // A boolean "on" sets the state, so repeating the same call changes nothing. When
                // it is missing or of another type the socket flips: {"socketId": "lamp"} on a lit
                // Lamp answers "Turned off Lamp." The object check comes first because `on` is no
                // usable iterator for other bodies.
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
        // Another user's socket ends here as well, just like one that does not exist.
        return DevServer::fail(404, QStringLiteral("No socket %1").arg(wanted));
    });
});
}  // namespace demo_mcp_server

void startDemoMcpServer(DevServer& server, std::function<void(const QString& endpoint)> ready, quint16 port)
{
    // Owned by the server through its QObject parent, so no pointer has to be kept to end the
    // child.
    auto* child = new demo_mcp_server::McpServerProcess(&server);
    QStringList arguments{"--api", server.baseUrl(), "--ca", DevServer::caCertificatePath()};
    if (port != 0)
        arguments << "--port" << QString::number(port);
    child->start(arguments, std::move(ready));
}

// The probe stops listening on return, so the port is free but not held: another program could
// take it before the MCP server does.
quint16 reserveDemoMcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

}  // namespace casoru::devserver
