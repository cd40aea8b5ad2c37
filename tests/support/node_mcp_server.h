#pragma once
// The MCP server of the official TypeScript SDK (tests/support/node/
// mcp_server.js) in a child process on a free loopback port: an
// implementation of the protocol that is not ours.
//
//   NodeMcpServer sdk;
//   ASSERT_TRUE(sdk.start({"--token", "T"}));
//   OnDeviceMcpClient client(sdk.endpoint(), "T");     // http://127.0.0.1:<port>/mcp

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#include <nlohmann/json.hpp>

namespace casoru::testing {

class NodeMcpServer {
public:
    NodeMcpServer() = default;
    ~NodeMcpServer();
    NodeMcpServer(const NodeMcpServer&) = delete;
    NodeMcpServer& operator=(const NodeMcpServer&) = delete;

    // Starts it with the script's arguments; false (with the reason in
    // errors()) when node, the packages or the listener are missing.
    bool start(const QStringList& arguments = {});
    void stop();

    quint16 port() const { return port_; }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(port_); }
    QString errors() const { return QString::fromUtf8(errors_); }
    // Each tools/call the server got so far: {"name": …, "arguments": {…}}.
    QList<nlohmann::ordered_json> calls();

private:
    std::unique_ptr<QProcess> process_;
    QByteArray errors_;
    quint16 port_ = 0;
    QByteArray out_;
    QList<nlohmann::ordered_json> calls_;
};

}  // namespace casoru::testing
