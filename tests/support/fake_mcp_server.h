#pragma once
// A scripted MCP server (streamable HTTP) on the fake backend: every POST to
// its path is one JSON-RPC message, answered by the script for its method.
// By default "initialize" answers with the session id "s1", the
// notification with 202, "tools/list" with tools() and "tools/call" with
// the text "called <name>".
//
//   FakeMcpServer mcp(backend);                       // https://localhost:<port>/mcp
//   mcp.on("tools/list", [](const Json& m) { return FakeMcpServer::sse(
//       FakeMcpServer::event(Json{{"jsonrpc", "2.0"}, {"method", "notifications/progress"}}) +
//       FakeMcpServer::event(FakeMcpServer::resultFor(m, {{"tools", Json::array()}}))); });
//   ... mcp.messages() : what the client sent, in order
//
// The requests keep their headers in the backend's log (requestsTo("POST", path)).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "tests/support/fake_backend.h"

namespace casoru::testing {

class FakeMcpServer {
public:
    using Script = std::function<FakeResponse(const Json& message)>;

    explicit FakeMcpServer(FakeBackend& backend, QString path = QStringLiteral("/mcp"));
    ~FakeMcpServer();

    QString endpoint() const { return backend_.baseUrl() + path_; }
    // Replaces the script of one method ("initialize", "tools/list", ...).
    void on(const QString& method, Script script);
    // Every answer from now on is withheld.
    void goSilent() { silent_ = true; }

    // The JSON-RPC messages received, in order.
    QList<Json> messages() const;
    QList<RecordedRequest> requests() const { return backend_.requestsTo(QStringLiteral("POST"), path_); }

    Json tools = Json::array();

    // {"jsonrpc":"2.0","id":<the message's id>,"result":result}
    static Json resultFor(const Json& message, Json result);
    static FakeResponse json(const Json& body, QMap<QByteArray, QByteArray> headers = {});
    // One event of a stream: "data: <json>" and a blank line.
    static QByteArray event(const Json& message);
    static FakeResponse sse(const QByteArray& stream, QMap<QByteArray, QByteArray> headers = {});

private:
    FakeBackend& backend_;
    QString path_;
    QMap<QString, Script> scripts_;
    bool silent_ = false;
};

}  // namespace casoru::testing
