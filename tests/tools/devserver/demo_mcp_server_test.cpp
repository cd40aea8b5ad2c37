// The local run's demo MCP server: the SDK's server beside the devserver,
// whose tools act on the caller's own account through the devserver, met by
// the application's MCP client with a demo session's token; and the
// application's own MCP server (casoru_mcp) doing the same against it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QUuid>

#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"
#include "tools/devserver/demo_mcp_server.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives two MCP servers with the app's client: the demo one, and the casoru_mcp Python package
// run as a child process. Each test creates a session in the store, gives its token to the client
// and judges a switch twice, by the tool's reply and by this function, which reads the Lamp from
// the store, so a reply that only claims a change fails. A missing Lamp is recorded as a failure
// and read as off. The servers differ on a stale token: the first accepts initialize and fails the
// tool call, the second already refuses initialize.
bool demoLampOn(devserver::DevServer& server, const QString& userId)
{
    for (const devserver::DevDevice& d : server.store().devicesOf(userId))
        for (const devserver::DevSocket& s : d.sockets)
            if (s.name == QLatin1String("Lamp"))
                return s.status;
    ADD_FAILURE() << "no Lamp socket";
    return false;
}

TEST(DemoMcpServer, ItsToolsSwitchTheCallersLampThroughTheDevserver)
{
    devserver::DevServer server;
    server.log = [](const QString&) {};
    const devserver::DemoAccount demo = server.createDemoAccount();
    QString endpoint;
    // No port is passed, so the address is known only once the callback has filled in endpoint.
    devserver::startDemoMcpServer(server, [&](const QString& e) { endpoint = e; });
    ASSERT_TRUE(waitUntil([&] { return !endpoint.isEmpty(); }, 15000));
    const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");

    OnDeviceMcpClient client(endpoint, t.token);
    ASSERT_TRUE(runSync(client.initialize(), 20000));
    EXPECT_EQ(runSync(client.listTools(), 20000).size(), 3);
    const McpToolResult listed = runSync(client.callTool("list_extensions", Json::object()), 20000);
    // The "[1]" is the socket's id, which a later call passes in place of the name.
    EXPECT_TRUE(listed.content.contains("Living room plug (online): Lamp [1] on")) << listed.content.toStdString();

    // The lamp has to be on first, or turning it off would prove nothing.
    ASSERT_TRUE(demoLampOn(server, demo.userId));
    const McpToolResult off = runSync(client.callTool("toggle_socket", {{"id", "Lamp"}, {"on", false}}), 20000);
    EXPECT_FALSE(off.isError) << off.content.toStdString();
    EXPECT_EQ(off.content.toStdString(), "Turned off Lamp.");
    EXPECT_FALSE(demoLampOn(server, demo.userId));
    // Without "on" the tool flips the current state: the lamp was just turned off, so this turns
    // it on.
    const McpToolResult toggled = runSync(client.callTool("toggle_socket", {{"id", "1"}}), 20000);
    EXPECT_EQ(toggled.content.toStdString(), "Turned on Lamp.");
    EXPECT_TRUE(demoLampOn(server, demo.userId));

    // A token the devserver no longer knows switches nothing.
    OnDeviceMcpClient stale(endpoint, QStringLiteral("stale-token"));
    ASSERT_TRUE(runSync(stale.initialize(), 20000));
    const McpToolResult refused = runSync(stale.callTool("toggle_socket", {{"id", "Lamp"}}), 20000);
    EXPECT_TRUE(refused.isError);
    // The refused call had no "on" either, so had it gone through, the lamp would now be off.
    EXPECT_TRUE(demoLampOn(server, demo.userId));
}

TEST(DemoMcpServer, OurOwnServerChecksTheTokenAndSwitchesTheLampThroughTheDevserver)
{
    devserver::DevServer server;
    server.log = [](const QString&) {};
    const devserver::DemoAccount demo = server.createDemoAccount();
    const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");

    // Borrows a free port from the system and releases it again, so that the child process can
    // bind it.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(free.serverPort());
    free.close();
    // A fresh key for each run, given to the server through its environment and to the client as
    // its third argument.
    const QString key = QUuid::createUuid().toString(QUuid::Id128);
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", sourcePath("/assets/local_mcp/src"));
    // The package is read from the source tree, which gets no caches.
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    env.insert("MCP_HOST", "127.0.0.1");
    env.insert("MCP_PORT", port);
    env.insert("CASORU_MCP_KEY", key);
    env.insert("CASORU_API_BASE", server.baseUrl());
    env.insert("CASORU_MCP_CA_FILE", devserver::DevServer::caCertificatePath());
    // A value inherited from the shell running the tests must not change how the child behaves.
    env.remove("CASORU_JWT_KEY");
    // The environment has to be set before start(), which hands it to the child.
    python.setProcessEnvironment(env);
    python.start("python3", {"-m", "casoru_mcp"});
    // Also stops waiting when the process has ended, so a failed start is reported at once with
    // its error output instead of after 15 seconds.
    ASSERT_TRUE(waitUntil([&] { return python.canReadLine() || python.state() == QProcess::NotRunning; }, 15000));
    ASSERT_TRUE(python.readLine().contains("listening")) << python.readAllStandardError().toStdString();
    const QString endpoint = "http://127.0.0.1:" + port + "/mcp";

    OnDeviceMcpClient client(endpoint, t.token, key);
    ASSERT_TRUE(runSync(client.initialize(), 20000));
    ASSERT_TRUE(demoLampOn(server, demo.userId));
    const McpToolResult off = runSync(client.callTool("toggle_socket", {{"id", "Lamp"}, {"on", false}}), 20000);
    EXPECT_EQ(off.content.toStdString(), "Turned off Lamp.");
    EXPECT_FALSE(demoLampOn(server, demo.userId));
    const McpToolResult listed = runSync(client.callTool("list_my_devices", Json::object()), 20000);
    // Listed after the switch, so the text has to show the new state, "off".
    EXPECT_TRUE(listed.content.contains("Living room plug (online): Lamp [1] off")) << listed.content.toStdString();

    // A token the devserver does not know is refused before any tool runs.
    OnDeviceMcpClient stale(endpoint, QStringLiteral("stale-token"), key);
    EXPECT_FALSE(runSync(stale.initialize(), 20000));
    python.terminate();
    // The server has to end by itself when asked, within five seconds and with exit code 0.
    EXPECT_TRUE(python.waitForFinished(5000));
    EXPECT_EQ(python.exitCode(), 0);
}

}  // namespace
