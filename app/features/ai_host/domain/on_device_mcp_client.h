#pragma once
// The smallest Model Context Protocol client that lets a chat turn on this
// computer use an MCP server's tools: JSON-RPC 2.0 over the streamable HTTP
// transport (one POST per message; the answer is one JSON body or an event
// stream), with the user's access token as the bearer. One client serves
// one turn and is closed at its end.
//
//   OnDeviceMcpClient mcp(QStringLiteral("http://127.0.0.1:8081/mcp"), token);
//   const bool ready = co_await mcp.initialize();              // never throws
//   const QList<McpToolDef> tools = co_await mcp.listTools();  // asked once, then kept
//   const McpToolResult r = co_await mcp.callTool("toggle_socket", {{"id", "s1"}});
//   mcp.close();
//
// The token goes to whatever answers on the endpoint, so only loopback
// ("http://127.0.0.1:<port>/…", "http://[::1]:<port>/…") and https
// endpoints are taken; any other fails every exchange with "MCP: endpoint
// not allowed" before a connection is made. A local key, when given, rides
// as "X-Casoru-Mcp-Key" so that this computer's own server can tell this
// client from a stranger on its port.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/features/ai_host/domain/mcp_types.h"

namespace casoru {

class PinnedHttpClient;

class OnDeviceMcpClient {
public:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kTimeoutMs = 20000;
    static constexpr const char* kProtocolVersion = "2025-03-26";
    // No answer of one exchange comes near it.
    static constexpr qint64 kMaxAnswerBytes = 8 << 20;

    OnDeviceMcpClient(QString endpoint, QString bearerToken, QString localKey = {});
    ~OnDeviceMcpClient();
    OnDeviceMcpClient(const OnDeviceMcpClient&) = delete;
    OnDeviceMcpClient& operator=(const OnDeviceMcpClient&) = delete;

    // True once the handshake was answered; false (with a debug line) on
    // any failure.
    QCoro::Task<bool> initialize();
    // Throw McpException, or TransportError when no answer came in time.
    QCoro::Task<QList<McpToolDef>> listTools();
    QCoro::Task<McpToolResult> callTool(QString name, Json arguments);
    // Lets the HTTP client go; an exchange still out ends with its error.
    void close();

    std::optional<QString> sessionId() const { return sessionId_; }
    // The bound of each exchange (tests shorten it).
    void setTimeoutMs(qint64 ms) { timeoutMs_ = ms; }

    static bool endpointAllowed(const QUrl& endpoint);
    // The JSON-RPC message of an answer body: the object of a JSON body, or
    // from an event stream the message whose id is `id`, else its first
    // object. None when there is none; McpException for a JSON body that
    // does not parse.
    static std::optional<Json> extractMessage(const QByteArray& body, const QByteArray& contentType, qint64 id);

private:
    QCoro::Task<Json> rpc(QString method, std::optional<Json> params);
    QCoro::Task<> notify(QString method);

    QUrl endpoint_;
    QString bearerToken_;
    QString localKey_;
    qint64 timeoutMs_ = kTimeoutMs;
    std::optional<QString> sessionId_;
    qint64 requestCounter_ = 0;
    std::optional<QList<McpToolDef>> toolCache_;
    std::shared_ptr<PinnedHttpClient> http_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
