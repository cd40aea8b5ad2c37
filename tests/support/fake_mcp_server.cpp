/*
 * Registers a single POST handler on the backend and dispatches each request body by its "method"
 * string through a map of scripts, so a test changes an answer by swapping a map entry, not a
 * route. The constructor fills the map with defaults. Received messages are not stored here but
 * read back from the backend's log. The backend is held by reference and must outlive this object,
 * because the destructor still calls it.
 */
#include "tests/support/fake_mcp_server.h"

namespace casoru::testing {

FakeMcpServer::FakeMcpServer(FakeBackend& backend, QString path) : backend_(backend), path_(std::move(path))
{
    on(QStringLiteral("initialize"), [](const Json& m) {
        return json(resultFor(m,
                              {{"protocolVersion", "2025-03-26"},
                               {"capabilities", {{"tools", Json::object()}}},
                               {"serverInfo", {{"name", "fake-mcp"}, {"version", "1"}}}}),
                    {{"Mcp-Session-Id", "s1"}});
    });
    on(QStringLiteral("notifications/initialized"), [](const Json&) {
        FakeResponse r;
        r.status = 202;
        return r;
    });
    on(QStringLiteral("tools/list"), [this](const Json& m) { return json(resultFor(m, {{"tools", tools}})); });
    on(QStringLiteral("tools/call"), [](const Json& m) {
        const std::string name = m.value("params", Json::object()).value("name", "");
        return json(resultFor(m, {{"content", Json::array({{{"type", "text"}, {"text", "called " + name}}})}}));
    });
    // The lambda captures this, and the script is looked up when a request arrives, so on() takes
    // effect for the next request even after construction.
    backend_.route(QStringLiteral("POST"), path_, [this](const RecordedRequest& r) {
        FakeResponse answer;
        // Checked before the lookup, so silence also covers methods that have a script.
        if (silent_) {
            answer.hang = true;
            return answer;
        }
        // A body that is not an object, such as a batch array, gives an empty method name and
        // normally ends in the -32601 answer with a null id.
        const std::string method = r.json.is_object() ? r.json.value("method", "") : "";
        const auto script = scripts_.constFind(QString::fromStdString(method));
        if (script == scripts_.constEnd())
            return json({{"jsonrpc", "2.0"},
                         {"id", r.json.is_object() ? r.json.value("id", Json()) : Json()},
                         {"error", {{"code", -32601}, {"message", "Method not found"}}}});
        return (*script)(r.json);
    });
}

FakeMcpServer::~FakeMcpServer()
{
    backend_.removeRoute(QStringLiteral("POST"), path_);
}

void FakeMcpServer::on(const QString& method, Script script)
{
    scripts_[method] = std::move(script);
}

QList<Json> FakeMcpServer::messages() const
{
    QList<Json> out;
    for (const RecordedRequest& r : requests())
        out.append(r.json);
    return out;
}

Json FakeMcpServer::resultFor(const Json& message, Json result)
{
    // The id is copied as it came, number or string, because the client matches answers to calls
    // by it; a missing id becomes null.
    return {{"jsonrpc", "2.0"},
            {"id", message.is_object() ? message.value("id", Json()) : Json()},
            {"result", std::move(result)}};
}

FakeResponse FakeMcpServer::json(const Json& body, QMap<QByteArray, QByteArray> headers)
{
    FakeResponse r = FakeResponse::json(200, body);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        r.headers[it.key()] = it.value();
    return r;
}

QByteArray FakeMcpServer::event(const Json& message)
{
    // dump() without an indent gives one line and escapes newlines inside strings, so one data
    // line holds the whole message.
    return "event: message\ndata: " + QByteArray::fromStdString(message.dump()) + "\n\n";
}

FakeResponse FakeMcpServer::sse(const QByteArray& stream, QMap<QByteArray, QByteArray> headers)
{
    FakeResponse r = FakeResponse::text(200, stream, "text/event-stream");
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        r.headers[it.key()] = it.value();
    return r;
}

}  // namespace casoru::testing
