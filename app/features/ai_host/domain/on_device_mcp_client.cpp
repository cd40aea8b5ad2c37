/*
 * Sends JSON-RPC requests as HTTP POSTs and turns the answers into tool records. initialize(),
 * listTools() and callTool() all go through rpc(), which checks the endpoint, numbers the request,
 * picks the message out of the body and unwraps its result or error. A session id named in an
 * answer is stored and sent with later requests, which is why initialize() belongs first. The
 * client may be destroyed while an exchange is out, so rpc() holds its own shares of the HTTP
 * client and of the `alive_` flag, and checks the flag before it touches members again.
 */
#include "app/features/ai_host/domain/on_device_mcp_client.h"

#include <QHostAddress>

#include <chrono>
#include <exception>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_text.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// A missing key and a value without a text both give an empty string; callers cannot tell them
// apart.
QString mcpText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    return jsontext::textOf(*it).value_or(QString());
}

// Only numbers match: an id sent as 7 is not matched by the string "7".
bool mcpIdMatches(const Json& message, qint64 id)
{
    const auto it = message.find("id");
    if (it == message.end() || !it->is_number())
        return false;
    // A server may echo 7 as 7.0, which the parser holds as a double.
    if (it->is_number_float())
        return it->get<double>() == static_cast<double>(id);
    // The parser stores integers without a minus sign as unsigned, so this is the usual branch.
    // The check for id >= 0 keeps a negative id from wrapping into a large one.
    if (it->is_number_unsigned())
        return id >= 0 && it->get<quint64>() == static_cast<quint64>(id);
    return it->get<qint64>() == id;
}

// The event stream's messages, one per event, in order.
struct McpEventReader {
    qint64 id;
    // The data of the event being read; empty between events.
    std::string buffer;
    std::optional<Json> chosen;

    void flush()
    {
        if (buffer.empty())
            return;
        // The buffer is cleared whether or not this parses, so a broken event cannot spill into
        // the next one.
        const Json message = parseJsonBounded(std::string_view(buffer));
        buffer.clear();
        if (!message.is_object())
            return;
        // The first object is only a stand-by until the id matches. For id 3, a progress message
        // followed by the answer with id 3 ends with the answer; a later message with another id
        // does not displace it.
        if (!chosen || mcpIdMatches(message, id))
            chosen = message;
    }

    void line(std::string_view text)
    {
        // A blank line ends an event in this format.
        if (text.empty()) {
            flush();
            return;
        }
        // Other fields, such as "event:" or "id:", and comment lines are passed over.
        if (text.substr(0, 5) != "data:")
            return;
        text.remove_prefix(5);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        buffer.append(text);
    }
};

// Built apart from the coroutines: GCC 12 cannot build a braced JSON value
// inside one.
Json mcpInitializeParams()
{
    return Json{{"protocolVersion", OnDeviceMcpClient::kProtocolVersion},
                {"capabilities", Json::object()},
                {"clientInfo", {{"name", "casoru-on-device"}, {"version", "1.0"}}}};
}

Json mcpCallParams(const QString& name, Json arguments)
{
    return Json{{"name", name.toStdString()}, {"arguments", std::move(arguments)}};
}

Json mcpEnvelope(qint64 id, const QString& method)
{
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method.toStdString()}};
}

QByteArray mcpNotification(const QString& method)
{
    // Without an "id" the message is a JSON-RPC notification, to which no response message is due.
    return QByteArray::fromStdString(Json{{"jsonrpc", "2.0"}, {"method", method.toStdString()}}.dump());
}

// In this order on every POST; the session once the server named one.
HttpHeaders mcpHeaders(const QString& bearer, const std::optional<QString>& session, const QString& localKey)
{
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json, text/event-stream")));
    headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + bearer.toUtf8()));
    if (session)
        headers.append(qMakePair(QByteArray("Mcp-Session-Id"), session->toUtf8()));
    if (!localKey.isEmpty())
        headers.append(qMakePair(QByteArray("X-Casoru-Mcp-Key"), localKey.toUtf8()));
    return headers;
}

// Sends and drops the answer (a notification's).
QCoro::Task<> mcpSendOnly(std::shared_ptr<PinnedHttpClient> http, HttpRequest request, HttpSendOptions options)
{
    // The coroutine owns its share of the HTTP client, so the sending does not depend on the
    // OnDeviceMcpClient still existing.
    co_await http->send(std::move(request), options);
}

}  // namespace

// Strict parsing leaves a malformed endpoint as an invalid URL. Nothing fails here; the first
// rpc() refuses it.
OnDeviceMcpClient::OnDeviceMcpClient(QString endpoint, QString bearerToken, QString localKey)
    : endpoint_(endpoint, QUrl::StrictMode),
      bearerToken_(std::move(bearerToken)),
      localKey_(std::move(localKey)),
      http_(std::make_shared<PinnedHttpClient>())
{}

OnDeviceMcpClient::~OnDeviceMcpClient()
{
    *alive_ = false;
    // Closing comes after the flag is lowered, so an exchange that ends because of it already
    // finds the client gone.
    close();
}

void OnDeviceMcpClient::close()
{
    // Moving the pointer out makes a second close() do nothing and lets later calls see a closed
    // client. Exchanges still out keep the object alive through their own shares.
    const std::shared_ptr<PinnedHttpClient> http = std::move(http_);
    if (!http)
        return;
    // This also runs from the destructor, where an escaping exception would end the program.
    try {
        http->close();
    } catch (...) {
    }
}

bool OnDeviceMcpClient::endpointAllowed(const QUrl& endpoint)
{
    // A URL with a user name or password in it is refused, even with https.
    if (!endpoint.isValid() || endpoint.host().isEmpty() || !endpoint.userInfo().isEmpty())
        return false;
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain HTTP only to this computer, named by address: a name could be
    // made to lead elsewhere.
    const QHostAddress host(endpoint.host());
    // A name such as "localhost" gives a null address, which equals neither, so it is refused like
    // any other host.
    return host == QHostAddress(QHostAddress::LocalHost) || host == QHostAddress(QHostAddress::LocalHostIPv6);
}

std::optional<Json> OnDeviceMcpClient::extractMessage(const QByteArray& body, const QByteArray& contentType, qint64 id)
{
    // Malformed UTF-8 becomes replacement characters rather than a failure.
    const std::string text = QString::fromUtf8(body).toStdString();
    // Looked for inside the value, not compared whole, since parameters such as "; charset=utf-8"
    // may follow.
    if (!contentType.toLower().contains("text/event-stream")) {
        QString why;
        const Json message = parseJsonBounded(std::string_view(text), &why);
        // Text that does not parse throws, while valid JSON of another kind, such as an array,
        // gives no message. The id is not compared for a plain JSON body.
        if (message.is_discarded())
            throw McpException(QStringLiteral("MCP: the answer is not JSON (") + why + u')');
        if (!message.is_object())
            return std::nullopt;
        return message;
    }
    McpEventReader reader{id, {}, std::nullopt};
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        // The last line may lack a line break and still counts.
        if (end == std::string_view::npos) {
            reader.line(rest);
            break;
        }
        reader.line(rest.substr(0, end));
        // "\r\n" has to count as one break; taken as two, it would yield an empty line and end the
        // event after each line. In "ab\r\ncd" the break is at 2 and the next line starts at 4.
        const std::size_t next =
            (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? end + 2 : end + 1;
        rest.remove_prefix(next);
    }
    // The stream may end without a blank line after its last event.
    reader.flush();
    return reader.chosen;
}

QCoro::Task<OnDeviceMcpClient::Json> OnDeviceMcpClient::rpc(QString method, std::optional<Json> params)
{
    // Checked before the headers are built, so the bearer token never goes to a refused endpoint.
    if (!endpointAllowed(endpoint_))
        throw McpException(QStringLiteral("MCP: endpoint not allowed"));
    const std::shared_ptr<PinnedHttpClient> http = http_;
    if (!http)
        throw McpException(QStringLiteral("MCP: the client is closed"));
    const std::shared_ptr<bool> alive = alive_;
    // The first request gets id 1, and a failed exchange uses up its number.
    const qint64 id = ++requestCounter_;

    Json body = mcpEnvelope(id, method);
    if (params)
        body["params"] = std::move(*params);
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = mcpHeaders(bearerToken_, sessionId_, localKey_);
    // Invalid UTF-8 in the arguments is replaced; the default handler of dump() would throw.
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs_);
    options.maxBodyBytes = kMaxAnswerBytes;

    const HttpResponse response = co_await http->send(std::move(request), options);
    // The client may have been destroyed during the await, so this must come before sessionId_ is
    // written.
    if (!*alive)
        throw McpException(QStringLiteral("MCP: the client is closed"));

    const QString session = QString::fromUtf8(response.header("mcp-session-id")).trimmed();
    // Taken before the status is checked, so an HTTP error can also name a session. An answer
    // without the header keeps the earlier one.
    if (!session.isEmpty())
        sessionId_ = session;
    if (response.status < 200 || response.status > 299)
        throw McpException(QStringLiteral("MCP HTTP %1 on %2").arg(response.status).arg(method));
    const std::optional<Json> message = extractMessage(response.body, response.header("content-type"), id);
    if (!message)
        throw McpException(QStringLiteral("MCP: no response message for ") + method);
    // A JSON-RPC error can arrive with a successful HTTP status, so it is looked for separately.
    const auto error = message->find("error");
    if (error != message->end() && error->is_object()) {
        const auto text = error->find("message");
        // An error without a "message" is reported as its whole JSON text.
        const QString detail = text != error->end()
            ? jsontext::textOf(*text).value_or(QString())
            : QString::fromStdString(error->dump(-1, ' ', false, Json::error_handler_t::replace));
        throw McpException(QStringLiteral("MCP error on ") + method + QStringLiteral(": ") + detail);
    }
    const auto result = message->find("result");
    // The callers always get an object to search; for listTools() an answer without a result means
    // no tools.
    if (result == message->end() || !result->is_object())
        co_return Json::object();
    co_return *result;
}

QCoro::Task<> OnDeviceMcpClient::notify(QString method)
{
    // Where rpc() would throw, a closed client or refused endpoint is passed over in silence. No
    // member is used after the await, so the flag is not needed here.
    const std::shared_ptr<PinnedHttpClient> http = http_;
    if (!http || !endpointAllowed(endpoint_))
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = mcpHeaders(bearerToken_, sessionId_, localKey_);
    request.body = mcpNotification(method);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs_);
    options.maxBodyBytes = kMaxAnswerBytes;
    co_await ignoreFailure(mcpSendOnly(http, std::move(request), options));
}

QCoro::Task<bool> OnDeviceMcpClient::initialize()
{
    const std::shared_ptr<bool> alive = alive_;
    QString failure;
    // Success has its own flag instead of being read from an empty failure text.
    bool answered = false;
    try {
        co_await rpc(QStringLiteral("initialize"), mcpInitializeParams());
        answered = true;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!answered) {
        debugPrint(QStringLiteral("[OnDeviceMcp] initialize failed: ") + failure);
        co_return false;
    }
    // notify() reads members, so the client must still exist.
    if (!*alive)
        co_return false;
    // Sent only after the server answered; its failure does not change the result.
    co_await notify(QStringLiteral("notifications/initialized"));
    co_return true;
}

QCoro::Task<QList<McpToolDef>> OnDeviceMcpClient::listTools()
{
    // An empty list is kept as well and not asked for again. A failed request throws before
    // anything is kept, so the next call asks anew.
    if (toolCache_)
        co_return *toolCache_;
    const std::shared_ptr<bool> alive = alive_;
    const Json result = co_await rpc(QStringLiteral("tools/list"), std::nullopt);
    QList<McpToolDef> tools;
    const auto list = result.find("tools");
    if (list != result.end() && list->is_array()) {
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            McpToolDef tool{mcpText(entry, "name"), mcpText(entry, "description"), Json::object()};
            const auto schema = entry.find("inputSchema");
            // Without an object here the empty one set above remains.
            if (schema != entry.end() && schema->is_object())
                tool.parameters = *schema;
            const auto notes = entry.find("annotations");
            if (notes != entry.end() && notes->is_object()) {
                const auto hint = notes->find("destructiveHint");
                tool.destructive = hint != notes->end() && hint->is_boolean() && hint->get<bool>();
            }
            tools.append(std::move(tool));
        }
    }
    // The list is returned from the local copy, since the cache may be gone with the client.
    if (*alive)
        toolCache_ = tools;
    co_return tools;
}

QCoro::Task<McpToolResult> OnDeviceMcpClient::callTool(QString name, Json arguments)
{
    // Null, an array or a plain value is sent as an empty object.
    if (!arguments.is_object())
        arguments = Json::object();
    const Json params = mcpCallParams(name, std::move(arguments));
    const Json result = co_await rpc(QStringLiteral("tools/call"), params);
    McpToolResult answer;
    const auto isError = result.find("isError");
    // A tool's own failure comes back in the answer, whereas a JSON-RPC error has already thrown
    // in rpc().
    answer.isError = isError != result.end() && isError->is_boolean() && isError->get<bool>();
    const auto content = result.find("content");
    if (content != result.end() && content->is_array()) {
        for (const Json& part : *content) {
            if (!part.is_object())
                continue;
            const auto type = part.find("type");
            // The type is tested first because get<std::string>() throws on anything but a string.
            // Given an image, then the texts "a" and "b", the content is "a".
            if (type == part.end() || !type->is_string() || type->get<std::string>() != "text")
                continue;
            answer.content = mcpText(part, "text");
            break;
        }
    }
    co_return answer;
}

}  // namespace casoru
