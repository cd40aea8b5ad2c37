#pragma once
// The demo MCP server: the MCP TypeScript SDK's server
// (tests/support/node/mcp_server.js) on a free loopback port beside the
// devserver, offering "list_my_devices", "list_extensions" and
// "toggle_socket". Its tools act for whoever calls them, through the routes
// below with the caller's own bearer token: "/dev/mcp/plugs" answers the
// caller's plugs and "/dev/mcp/toggle" switches one of their sockets (by id
// or name: {"socketId": "Lamp"}) as the plug itself would, telling the
// caller's device-hub connections. It goes when the server goes.

#include <QString>

#include <functional>

namespace casoru::devserver {

class DevServer;

// Starts it without waiting (the server's start-up goes on meanwhile);
// `ready` gets its endpoint ("http://127.0.0.1:<port>/mcp") once it listens.
// When node or its packages are missing it says so on standard error.
// On `port` when given (one reserveDemoMcpPort found), else on one the
// system picks.
void startDemoMcpServer(DevServer& server, std::function<void(const QString& endpoint)> ready, quint16 port = 0);
// A loopback port free now, so the configuration can name the server
// before it starts; 0 when none could be had.
quint16 reserveDemoMcpPort();

}  // namespace casoru::devserver
