// The local run's demo MCP server: the SDK's server beside the devserver,
// whose tools act on the caller's own account through the devserver, met by
// the application's MCP client with a demo session's token.
#include <gtest/gtest.h>

#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "tests/support/async_test.h"
#include "tools/devserver/demo_mcp_server.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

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
    devserver::startDemoMcpServer(server, [&](const QString& e) { endpoint = e; });
    ASSERT_TRUE(waitUntil([&] { return !endpoint.isEmpty(); }, 15000));
    const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");

    OnDeviceMcpClient client(endpoint, t.token);
    ASSERT_TRUE(runSync(client.initialize(), 20000));
    EXPECT_EQ(runSync(client.listTools(), 20000).size(), 3);
    const McpToolResult listed = runSync(client.callTool("list_extensions", Json::object()), 20000);
    EXPECT_TRUE(listed.content.contains("Living room plug (online): Lamp [1] on")) << listed.content.toStdString();

    ASSERT_TRUE(demoLampOn(server, demo.userId));
    const McpToolResult off = runSync(client.callTool("toggle_socket", {{"id", "Lamp"}, {"on", false}}), 20000);
    EXPECT_FALSE(off.isError) << off.content.toStdString();
    EXPECT_EQ(off.content.toStdString(), "Turned off Lamp.");
    EXPECT_FALSE(demoLampOn(server, demo.userId));
    const McpToolResult toggled = runSync(client.callTool("toggle_socket", {{"id", "1"}}), 20000);
    EXPECT_EQ(toggled.content.toStdString(), "Turned on Lamp.");
    EXPECT_TRUE(demoLampOn(server, demo.userId));

    // A token the devserver no longer knows switches nothing.
    OnDeviceMcpClient stale(endpoint, QStringLiteral("stale-token"));
    ASSERT_TRUE(runSync(stale.initialize(), 20000));
    const McpToolResult refused = runSync(stale.callTool("toggle_socket", {{"id", "Lamp"}}), 20000);
    EXPECT_TRUE(refused.isError);
    EXPECT_TRUE(demoLampOn(server, demo.userId));
}

}  // namespace
