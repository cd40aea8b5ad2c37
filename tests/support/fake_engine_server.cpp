/*
 * Runs a small HTTP server on a loopback port that answers in both Ollama's native form and the
 * OpenAI form. onReadable gathers bytes per socket until a request is whole, records it and hands
 * it to replyFor, which prefers a one-time script, then a standing one, then the built-in routes.
 * A FakeEngineReply only describes an answer; send and sendPieces write it out, with waits taken
 * from Clock. The built-in routes share the models and loaded lists, so a pull, a delete or a chat
 * changes what later requests see.
 */
#include "tests/support/fake_engine_server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>

#include "app/core/clock.h"

namespace casoru::testing {

// Named after the file: the support library builds in unity batches.
namespace fake_engine_server {

using Json = FakeEngineServer::Json;

// A request body past this is no chat; the connection is refused with 413.
constexpr qsizetype kMaxRequestBody = 16 * 1024 * 1024;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QByteArray jsonBytes(const Json& j)
{
    return QByteArray::fromStdString(j.dump());
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A non-object, a missing key and a value that is not a string all give an empty string, so
// callers need only isEmpty() and no lookup throws on odd input.
QString textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// "stream" as the engines read it: absent gives the route's own default.
bool streamWanted(const Json& body, bool byDefault)
{
    if (!body.is_object())
        return byDefault;
    const auto it = body.find("stream");
    // A "stream" that is not a boolean, such as null or the text "true", counts as absent.
    return it != body.end() && it->is_boolean() ? it->get<bool>() : byDefault;
}

// Content is either plain text or a list of typed parts. Only the "text" parts count, joined by a
// space: a text "a", an image and a text "b" give "a b". Null or anything else gives an empty
// string.
QString contentText(const Json& content)
{
    if (content.is_string())
        return QString::fromStdString(content.get<std::string>());
    QStringList parts;
    if (content.is_array()) {
        for (const Json& part : content) {
            if (textOf(part, "type") == QLatin1String("text"))
                parts.append(textOf(part, "text"));
        }
    }
    return parts.join(QLatin1Char(' '));
}

// A streamed answer comes a word at a time, each but the first with the
// space before it, so the pieces join to the whole text.
QStringList wordPieces(const QString& answer)
{
    QStringList out;
    for (const QString& word : answer.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(out.isEmpty() ? word : QStringLiteral(" ") + word);
    // An empty answer still yields one empty piece, so a streamed reply has a content line ahead
    // of its closing one.
    if (out.isEmpty())
        out.append(QString());
    return out;
}

bool offersTool(const Json& tools, const QString& name)
{
    if (!tools.is_array())
        return false;
    for (const Json& tool : tools) {
        const Json function = tool.is_object() ? tool.value("function", Json()) : Json();
        // The name may sit inside a "function" object or directly on the tool; either one counts
        // as an offer.
        if (textOf(function, "name") == name || textOf(tool, "name") == name)
            return true;
    }
    return false;
}

QString isoNow()
{
    return Clock::instance().now().toString(Qt::ISODateWithMs);
}

QByteArray digestOf(const QString& name)
{
    return QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Ollama's native error body; the OpenAI-style routes wrap it in an object.
FakeEngineReply ollamaError(int status, const QString& message)
{
    return FakeEngineReply::json(status, Json{{"error", utf8(message)}});
}

FakeEngineReply openAiError(int status, const QString& message, const char* type)
{
    return FakeEngineReply::json(
        status,
        Json{{"error", Json{{"message", utf8(message)}, {"type", type}, {"param", nullptr}, {"code", nullptr}}}});
}

// A wait on the clock; none at all is a turn of the event loop, so an
// answer needs no clock advanced when nothing asked it to wait.
void later(qint64 ms, QTcpSocket* socket, std::function<void()> fn)
{
    // The socket is the context of the queued call, so the call is dropped if the socket is
    // destroyed first.
    if (ms <= 0)
        QMetaObject::invokeMethod(socket, std::move(fn), Qt::QueuedConnection);
    else
        Clock::singleShot(ms, socket, std::move(fn));
}

}  // namespace fake_engine_server

using namespace fake_engine_server;

// The zero status never reaches the wire: send returns on silent before it writes a head, and the
// connection stays open.
FakeEngineReply FakeEngineReply::silence()
{
    FakeEngineReply r;
    r.status = 0;
    r.silent = true;
    return r;
}

FakeEngineReply FakeEngineReply::json(int status, const Json& body)
{
    FakeEngineReply r;
    r.status = status;
    r.body = jsonBytes(body);
    return r;
}

FakeEngineReply FakeEngineReply::completion(const QString& content, const Json& toolCalls)
{
    Json message{{"role", "assistant"}, {"content", content.toStdString()}};
    if (!toolCalls.is_null())
        message["tool_calls"] = toolCalls;
    return json(200,
                Json{{"id", "chatcmpl-scripted"},
                     {"object", "chat.completion"},
                     {"choices",
                      Json::array({Json{{"index", 0},
                                        {"message", std::move(message)},
                                        {"finish_reason", toolCalls.is_null() ? "stop" : "tool_calls"}}})}});
}

// Each line becomes one piece, and having pieces is what makes send stream the reply. An empty
// list leaves none, so the reply goes out as a plain, empty body.
FakeEngineReply FakeEngineReply::ndjson(const QList<Json>& lines, qint64 gapMs)
{
    FakeEngineReply r;
    r.contentType = "application/x-ndjson";
    r.gapMs = gapMs;
    for (const Json& line : lines)
        r.pieces.append(jsonBytes(line) + '\n');
    return r;
}

FakeEngineReply FakeEngineReply::sse(const QList<Json>& events, qint64 gapMs, bool done)
{
    FakeEngineReply r;
    r.contentType = "text/event-stream";
    r.gapMs = gapMs;
    for (const Json& event : events)
        r.pieces.append("data: " + jsonBytes(event) + "\n\n");
    // The closing marker is a piece like the others and counts for droppedAfter: two events and
    // the marker make three pieces.
    if (done)
        r.pieces.append("data: [DONE]\n\n");
    return r;
}

FakeEngineReply FakeEngineReply::delayedBy(qint64 ms) const
{
    FakeEngineReply r = *this;
    r.delayMs = ms;
    return r;
}

FakeEngineReply FakeEngineReply::withoutLength() const
{
    FakeEngineReply r = *this;
    r.noLength = true;
    return r;
}

FakeEngineReply FakeEngineReply::breakingLines() const
{
    FakeEngineReply r = *this;
    r.breakLines = true;
    return r;
}

// The count is in pieces as they stand before breakingLines halves them. 0 aborts right after the
// head, and 2 lets two pieces out first. A reply with a plain body has no pieces, so the count
// does not touch it.
FakeEngineReply FakeEngineReply::droppedAfter(int pieceCount) const
{
    FakeEngineReply r = *this;
    r.dropAfter = pieceCount;
    return r;
}

FakeEngineServer::FakeEngineServer() : server_(new QTcpServer(this))
{
    // The default answer tells a tool result from a user's question by the role of the last
    // message, so a test can see from the text alone which of the two the engine was given.
    answer = [](const Json& messages) {
        if (messages.is_array() && !messages.empty() && textOf(messages.back(), "role") == QLatin1String("tool"))
            return QStringLiteral("Tool answered: ") + contentText(messages.back().value("content", Json()));
        return QStringLiteral("You said: ") + lastUserText(messages);
    };
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide;
    // port() reads back the choice.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // A half-read request must go with its socket. The map is keyed by pointer, and a
                // later socket at the same address would otherwise start with the old bytes.
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeEngineServer::~FakeEngineServer() = default;

quint16 FakeEngineServer::port() const
{
    return server_->serverPort();
}

QString FakeEngineServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeEngineServer::script(const QByteArray& method, const QByteArray& path, FakeEngineReply reply)
{
    script(method, path, [reply = std::move(reply)](const FakeEngineRequest&) { return reply; });
}

void FakeEngineServer::script(const QByteArray& method, const QByteArray& path, Handler handler)
{
    // The key is method, space, path, as in "POST /api/chat". Setting the standing handler leaves
    // queued one-time replies in place, and those are still served first.
    scripts_[method + ' ' + path].standing = std::move(handler);
}

void FakeEngineServer::scriptNext(const QByteArray& method, const QByteArray& path, FakeEngineReply reply)
{
    scripts_[method + ' ' + path].next.append(std::move(reply));
}

void FakeEngineServer::unscript(const QByteArray& method, const QByteArray& path)
{
    // Removes the standing handler and any queued replies together, after which the built-in route
    // answers again.
    scripts_.remove(method + ' ' + path);
}

QList<FakeEngineRequest> FakeEngineServer::requestsOn(const QByteArray& method, const QByteArray& path) const
{
    QList<FakeEngineRequest> out;
    for (const FakeEngineRequest& r : requests_) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

// Counts requests of every method on the path, unlike requestsOn. Both see only what arrived while
// recording was on.
int FakeEngineServer::requestsTo(const QByteArray& path) const
{
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const FakeEngineRequest& r) { return r.path == path; }));
}

QList<FakeEngineServer::Json> FakeEngineServer::chatBodies() const
{
    QList<Json> bodies;
    for (const FakeEngineRequest& r : requestsOn("POST", "/v1/chat/completions"))
        bodies.append(r.json);
    return bodies;
}

QString FakeEngineServer::lastUserText(const Json& messages)
{
    if (!messages.is_array())
        return {};
    // The search runs from the end, so assistant and tool messages after the last user message are
    // passed over.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        // The role test also proves that the message is an object, which value() needs, since it
        // throws on any other type.
        if (textOf(*it, "role") == QLatin1String("user"))
            return contentText(it->value("content", Json()));
    }
    return {};
}

FakeEngineReply FakeEngineServer::replyFor(const FakeEngineRequest& request)
{
    // The request path has already lost its query string, so a script for "/api/tags" also catches
    // "/api/tags?x=1".
    const auto scripted = scripts_.find(request.method + ' ' + request.path);
    if (scripted != scripts_.end()) {
        // Taking the reply uses it up. Two queued replies and a standing handler give the first,
        // the second, and then the handler for every later request.
        if (!scripted->next.isEmpty())
            return scripted->next.takeFirst();
        if (scripted->standing)
            return scripted->standing(request);
    }
    return engineReply(request);
}

FakeEngineReply FakeEngineServer::engineReply(const FakeEngineRequest& r)
{
    const bool post = r.method == "POST";
    const bool jsonBody = r.json.is_object();
    // This check lets the POST handlers below call value() on the body, which throws when the body
    // is not an object. The delete route is not covered by it and reads its body through textOf
    // alone.
    if (post && !jsonBody &&
        (r.path == "/api/generate" || r.path == "/api/chat" || r.path == "/api/pull" ||
         r.path == "/v1/chat/completions"))
        return ollamaError(400, QStringLiteral("invalid JSON body"));
    if (r.method == "GET" && r.path == "/api/tags") {
        Json list = Json::array();
        for (const QString& m : models)
            list.push_back({{"name", utf8(m)},
                            {"model", utf8(m)},
                            {"modified_at", utf8(isoNow())},
                            {"size", 1'000'000'000},
                            {"digest", digestOf(m).toStdString()},
                            {"details", {{"format", "gguf"}, {"family", "llama"}}}});
        return FakeEngineReply::json(200, Json{{"models", list}});
    }
    if (r.method == "GET" && r.path == "/api/ps") {
        Json list = Json::array();
        for (const QString& m : loaded)
            list.push_back({{"name", utf8(m)},
                            {"model", utf8(m)},
                            {"size", 1'000'000'000},
                            {"digest", digestOf(m).toStdString()},
                            {"expires_at", "2318-01-01T00:00:00Z"},
                            {"size_vram", 0}});
        return FakeEngineReply::json(200, Json{{"models", list}});
    }
    if (r.method == "GET" && r.path == "/v1/models") {
        Json list = Json::array();
        for (const QString& m : models)
            list.push_back({{"id", utf8(m)}, {"object", "model"}, {"created", 1700000000}, {"owned_by", "library"}});
        return FakeEngineReply::json(200, Json{{"object", "list"}, {"data", list}});
    }
    if (post && r.path == "/api/generate")
        return generateReply(r);
    if (post && r.path == "/api/chat")
        return chatReply(r, true);
    if (post && r.path == "/v1/chat/completions")
        return chatReply(r, false);
    if (post && r.path == "/api/pull")
        return pullReply(r);
    if (r.method == "DELETE" && r.path == "/api/delete")
        return deleteReply(r);
    if (r.method == "GET" && r.path == "/") {
        FakeEngineReply running{200, "Ollama is running"};
        running.contentType = "text/plain; charset=utf-8";
        return running;
    }
    return FakeEngineReply::json(404, Json{{"error", "not found"}});
}

// Removing before appending keeps each model in the list once, with the latest used at the end. A
// keep_alive of 0, "0" or "0s" leaves it out; an absent one arrives as null and keeps the model
// loaded, as does -1 or "5m".
void FakeEngineServer::keepLoaded(const QString& model, const Json& keepAlive)
{
    const bool unload = (keepAlive.is_number() && keepAlive.get<double>() == 0) ||
        (keepAlive.is_string() && (keepAlive == "0" || keepAlive == "0s"));
    loaded.removeAll(model);
    if (!unload)
        loaded.append(model);
}

FakeEngineReply FakeEngineServer::generateReply(const FakeEngineRequest& r)
{
    const QString model = textOf(r.json, "model");
    if (model.isEmpty())
        return ollamaError(400, QStringLiteral("model is required"));
    if (!models.contains(model))
        return ollamaError(404, QStringLiteral("model '%1' not found").arg(model));
    const Json keepAlive = r.json.value("keep_alive", Json());
    // Must come before the prompt-less branch, which reads the loaded list to choose its
    // done_reason: a keep_alive of 0 has taken the model out by then and gives "unload".
    keepLoaded(model, keepAlive);
    const QString prompt = textOf(r.json, "prompt");
    const Json head{{"model", utf8(model)}, {"created_at", utf8(isoNow())}};
    if (prompt.isEmpty()) {
        // A prompt-less generate only loads or unloads the model.
        Json body = head;
        body["response"] = "";
        body["done"] = true;
        body["done_reason"] = loaded.contains(model) ? "load" : "unload";
        return FakeEngineReply::json(200, body);
    }
    // The prompt is wrapped as a single user message, so the same answer function serves both
    // generate and chat.
    const QString said = answer(Json::array({Json{{"role", "user"}, {"content", utf8(prompt)}}}));
    Json last = head;
    // This closing object has two uses: in a stream it ends the lines with an empty response, and
    // without streaming it is the whole reply and is given the full text.
    last["response"] = "";
    last["done"] = true;
    last["done_reason"] = "stop";
    if (!streamWanted(r.json, true)) {
        last["response"] = utf8(said);
        return FakeEngineReply::json(200, last);
    }
    QList<Json> lines;
    for (const QString& word : wordPieces(said)) {
        Json line = head;
        line["response"] = utf8(word);
        line["done"] = false;
        lines.append(line);
    }
    lines.append(last);
    return FakeEngineReply::ndjson(lines, streamGapMs);
}

// Serves both chat routes. The model check, the tool rule and the text are worked out once, and
// only the errors, the default for streaming and the shape of the reply depend on ollamaChat.
FakeEngineReply FakeEngineServer::chatReply(const FakeEngineRequest& r, bool ollamaChat)
{
    const QString model = textOf(r.json, "model");
    if (model.isEmpty())
        return ollamaChat ? ollamaError(400, QStringLiteral("model is required"))
                          : openAiError(400, QStringLiteral("model is required"), "invalid_request_error");
    if (!models.contains(model)) {
        const QString missing = QStringLiteral("model \"%1\" not found, try pulling it first").arg(model);
        return ollamaChat ? ollamaError(404, missing) : openAiError(404, missing, "api_error");
    }
    keepLoaded(model, r.json.value("keep_alive", Json()));
    const Json messages = r.json.value("messages", Json::array());
    const bool lastIsUser =
        messages.is_array() && !messages.empty() && textOf(messages.back(), "role") == QLatin1String("user");
    const QString asked = lastUserText(messages);
    const FakeToolRule* rule = nullptr;
    // Rules apply only when the user spoke last. Once the client sends back a tool result, the
    // last role is "tool" and the turn ends in text; without this test the same question would
    // call the tool again on every round.
    if (lastIsUser) {
        for (const FakeToolRule& candidate : toolRules) {
            // The first rule that fits wins, so the order of toolRules matters. A rule whose tool
            // the request does not offer is skipped, even if its words match.
            if (asked.contains(candidate.whenAsked, Qt::CaseInsensitive) &&
                offersTool(r.json.value("tools", Json()), candidate.tool)) {
                rule = &candidate;
                break;
            }
        }
    }
    // There are three outcomes: a rule with inText writes the call as JSON into the content, any
    // other rule leaves the text empty for a structured call, and with no rule answer() supplies
    // the text. So answer() is not run when a rule fits.
    QString said;
    if (rule && rule->inText)
        said = QString::fromStdString(Json{{"name", utf8(rule->tool)}, {"arguments", rule->arguments}}.dump());
    else if (!rule)
        said = answer(messages);
    const bool structuredCall = rule && !rule->inText;
    // With no "stream" in the body, the Ollama route streams and the OpenAI route does not.
    const bool stream = streamWanted(r.json, ollamaChat);
    // Both routes draw on one counter, so call ids do not repeat within a server: the first chat
    // gets call_1, the next call_2. Requests refused above use up no number.
    const quint64 turn = ++chatTurns_;
    const QString callId = QStringLiteral("call_%1").arg(turn);

    if (ollamaChat) {
        const Json head{{"model", utf8(model)}, {"created_at", utf8(isoNow())}};
        Json done = head;
        done["message"] = {{"role", "assistant"}, {"content", ""}};
        done["done_reason"] = "stop";
        done["done"] = true;
        // Built even when no rule fits, with an empty name, but put into the reply only for a
        // structured call. The arguments stay a JSON object here, where the OpenAI form below
        // sends them as text.
        Json call = Json::array({Json{{"function",
                                       {{"name", utf8(rule ? rule->tool : QString())},
                                        {"arguments", rule ? rule->arguments : Json::object()}}}}});
        if (!stream) {
            done["message"]["content"] = utf8(said);
            if (structuredCall)
                done["message"]["tool_calls"] = call;
            return FakeEngineReply::json(200, done);
        }
        QList<Json> lines;
        if (structuredCall) {
            Json line = head;
            line["message"] = {{"role", "assistant"}, {"content", ""}, {"tool_calls", call}};
            line["done"] = false;
            lines.append(line);
        } else {
            for (const QString& word : wordPieces(said)) {
                Json line = head;
                line["message"] = {{"role", "assistant"}, {"content", utf8(word)}};
                line["done"] = false;
                lines.append(line);
            }
        }
        // The closing object follows the content in both cases; in a stream its own message stays
        // empty, so the text is not sent twice.
        lines.append(done);
        return FakeEngineReply::ndjson(lines, streamGapMs);
    }

    // The OpenAI chat completions form: tool arguments travel as JSON text.
    const Json openAiCall{{"id", utf8(callId)},
                          {"type", "function"},
                          {"function",
                           {{"name", utf8(rule ? rule->tool : QString())},
                            {"arguments", (rule ? rule->arguments : Json::object()).dump()}}}};
    const std::string id = "chatcmpl-" + std::to_string(turn);
    // Whole seconds from the shared Clock: 1700000000999 ms gives 1700000000. It is read once, so
    // all chunks of one answer carry the same time.
    const qint64 created = Clock::instance().nowMs() / 1000;
    const char* finish = structuredCall ? "tool_calls" : "stop";
    if (!stream) {
        Json message{{"role", "assistant"}, {"content", utf8(said)}};
        if (structuredCall)
            message["tool_calls"] = Json::array({openAiCall});
        return FakeEngineReply::json(
            200,
            Json{{"id", id},
                 {"object", "chat.completion"},
                 {"created", created},
                 {"model", utf8(model)},
                 {"choices", Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", finish}}})},
                 {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}}});
    }
    auto chunk = [&](Json delta, Json finishReason) {
        return Json{{"id", id},
                    {"object", "chat.completion.chunk"},
                    {"created", created},
                    {"model", utf8(model)},
                    {"choices", Json::array({Json{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}})}};
    };
    QList<Json> events;
    if (structuredCall) {
        Json call = openAiCall;
        // Clients put streamed tool calls together by index, so the delta form needs one; the
        // whole message above goes without.
        call["index"] = 0;
        events.append(chunk({{"role", "assistant"}, {"content", ""}, {"tool_calls", Json::array({call})}}, nullptr));
    } else {
        for (const QString& word : wordPieces(said))
            events.append(chunk({{"role", "assistant"}, {"content", utf8(word)}}, nullptr));
    }
    // The finish reason comes in a chunk of its own with an empty delta; all chunks before it
    // carry null there.
    events.append(chunk(Json::object(), finish));
    return FakeEngineReply::sse(events, streamGapMs);
}

FakeEngineReply FakeEngineServer::pullReply(const FakeEngineRequest& r)
{
    QString model = textOf(r.json, "model");
    if (model.isEmpty())
        model = textOf(r.json, "name");
    if (model.isEmpty())
        return ollamaError(400, QStringLiteral("model is required"));
    const bool stream = streamWanted(r.json, true);
    const auto found =
        std::find_if(pullable.begin(), pullable.end(), [&](const FakePullable& p) { return p.name == model; });
    const QString missing = QStringLiteral("pull model manifest: file does not exist");
    // A model that is already installed can be pulled without being listed in pullable: it skips
    // the download lines and still ends in success.
    if (found == pullable.end() && !models.contains(model)) {
        if (!stream)
            return ollamaError(500, missing);
        // A streamed pull has already said 200 when the manifest turns out
        // missing: the failure is a line of its own.
        return FakeEngineReply::ndjson({Json{{"status", "pulling manifest"}}, Json{{"error", utf8(missing)}}});
    }
    QList<Json> lines{Json{{"status", "pulling manifest"}}};
    qint64 stepMs = 0;
    if (found != pullable.end() && !models.contains(model)) {
        const FakePullable p = *found;
        // At least one step, because the count is a divisor below. The loop includes both ends, so
        // 4 steps over 100 bytes give five lines: 0, 25, 50, 75 and 100. Multiplying before
        // dividing makes the last line equal the total even when the steps do not divide evenly:
        // 10 bytes in 3 steps give 0, 3, 6 and 10.
        const int steps = std::max(1, p.steps);
        stepMs = p.stepMs;
        const std::string digest = "sha256:" + digestOf(model).toStdString();
        const std::string label = "pulling " + digestOf(model).left(12).toStdString();
        for (int k = 0; k <= steps; ++k)
            lines.append(Json{{"status", label},
                              {"digest", digest},
                              {"total", p.totalBytes},
                              {"completed", p.totalBytes * k / steps}});
    }
    lines.append(Json{{"status", "verifying sha256 digest"}});
    lines.append(Json{{"status", "writing manifest"}});
    lines.append(Json{{"status", "success"}});
    // The callback runs after this function has returned, perhaps much later, so it holds a
    // guarded pointer. It checks the list again because another pull of the same model may have
    // finished in the meantime.
    QPointer<FakeEngineServer> self(this);
    auto install = [self, model] {
        if (self && !self->models.contains(model))
            self->models.append(model);
    };
    FakeEngineReply reply;
    if (stream) {
        reply = FakeEngineReply::ndjson(lines, stepMs);
    } else {
        // Not streamed: the one answer comes when the whole pull is done.
        reply = FakeEngineReply::json(200, Json{{"status", "success"}});
        // Matches the time the streamed form would take, one gap between each pair of lines: 4
        // steps make 9 lines and so 8 gaps. With nothing to download, stepMs is 0 and the answer
        // is immediate.
        reply.delayMs = stepMs * (lines.size() - 1);
    }
    // The model joins the list only when the answer has been written to its end. Until then
    // /api/tags does not show it, and a client that hangs up during a streamed pull leaves it
    // uninstalled.
    reply.finished = install;
    return reply;
}

FakeEngineReply FakeEngineServer::deleteReply(const FakeEngineRequest& r)
{
    QString model = textOf(r.json, "model");
    if (model.isEmpty())
        model = textOf(r.json, "name");
    if (model.isEmpty())
        return ollamaError(400, QStringLiteral("model is required"));
    if (!models.contains(model))
        return ollamaError(404, QStringLiteral("model '%1' not found").arg(model));
    models.removeAll(model);
    loaded.removeAll(model);
    FakeEngineReply done{200, {}};
    // An empty content type makes send leave the header out, so the reply is a bare 200 with a
    // length of 0.
    done.contentType.clear();
    return done;
}

void FakeEngineServer::onReadable(QTcpSocket* socket)
{
    // A request may arrive in several parts, and each call reads the head again from the start of
    // the buffer. The reference is into the map, so it must not be used after the entry is
    // removed; the body is copied out before that.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    FakeEngineRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Without a Content-Length the request counts as having no body.
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Names are stored in lower case, so lookups such as "expect" work however the client
        // writes them. Trimming the value also takes off the carriage return left by splitting at
        // the newline.
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.insert(name, value);
        if (name == "content-length")
            length = value.toLongLong();
    }
    // Judged from the head alone, before waiting for the body, so an oversized request is refused
    // without being buffered whole. It is neither recorded nor announced.
    if (length < 0 || length > kMaxRequestBody) {
        pending_.remove(socket);
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The 4 is the blank line that ends the head: with headEnd at 100 and a length of 20, the
    // request is whole at 124 bytes.
    if (buffer.size() < headEnd + 4 + length) {
        // This branch can run again for every part of the body that arrives, so the property on
        // the socket keeps the interim answer to one.
        if (request.header("expect").toLower() == "100-continue" && !socket->property("continued").toBool()) {
            socket->setProperty("continued", true);
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    }
    // value() gives an empty string where a malformed request line is short; such a request
    // matches no built-in route and ends in the 404.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype query = target.indexOf('?');
    request.path = query < 0 ? target : target.left(query);
    request.body = buffer.mid(headEnd + 4, length);
    pending_.remove(socket);
    if (!request.body.isEmpty())
        request.json =
            Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    // A body that is not valid JSON becomes null, so handlers and tests see an ordinary value and
    // the is_object() checks turn it away.
    if (request.json.is_discarded())
        request.json = nullptr;
    if (recording)
        requests_.append(request);
    // Emitted before replyFor, so a directly connected slot can still script the answer to this
    // same request.
    emit received(request);
    // The socket is read no further: one request a connection, as the
    // replies close it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    send(QPointer<QTcpSocket>(socket), replyFor(request));
}

void FakeEngineServer::send(QPointer<QTcpSocket> socket, FakeEngineReply reply)
{
    if (reply.silent)
        return;
    // The delay and the gaps between pieces outlast this call, so the reply is shared by the
    // callbacks that write it.
    auto shared = std::make_shared<FakeEngineReply>(std::move(reply));
    // Each piece is cut in two, so a client gets lines in parts: 5 bytes become 2 and 3. The drop
    // count doubles with them, so a drop after 2 pieces becomes one after 4 halves and falls at
    // the same byte.
    if (shared->breakLines) {
        QList<QByteArray> halves;
        for (const QByteArray& piece : shared->pieces) {
            halves.append(piece.left(piece.size() / 2));
            halves.append(piece.mid(piece.size() / 2));
        }
        shared->pieces = halves;
        if (shared->dropAfter >= 0)
            shared->dropAfter *= 2;
    }
    auto respond = [this, socket, shared] {
        // The client may have gone during the delay; the guarded pointer is then null and the
        // finished callback is not run.
        if (!socket)
            return;
        const bool streamedBody = !shared->pieces.isEmpty();
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(shared->status) + ' ' + reasonPhrase(shared->status) + "\r\n";
        if (!shared->contentType.isEmpty())
            head += "Content-Type: " + shared->contentType + "\r\n";
        // With noLength neither header is sent, and the client can tell the end of the body only
        // by the connection closing.
        if (!shared->noLength)
            head += streamedBody ? QByteArray("Transfer-Encoding: chunked\r\n")
                                 : "Content-Length: " + QByteArray::number(shared->body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (streamedBody) {
            sendPieces(socket, shared, 0);
            return;
        }
        socket->write(shared->body);
        socket->disconnectFromHost();
        if (shared->finished)
            shared->finished();
    };
    if (shared->delayMs > 0)
        Clock::singleShot(shared->delayMs, socket, respond);
    else
        respond();
}

void FakeEngineServer::sendPieces(QPointer<QTcpSocket> socket, std::shared_ptr<FakeEngineReply> reply, int index)
{
    if (!socket)
        return;
    // Tested before the end of the list, so a drop count equal to the number of pieces sends them
    // all and still cuts the body short of its final chunk. The flush comes first because abort()
    // discards whatever is still buffered.
    if (index == reply->dropAfter) {
        socket->flush();
        socket->abort();
        return;
    }
    if (index == reply->pieces.size()) {
        // The zero-length chunk ends a chunked body; a body without a length ends with the close
        // alone.
        if (!reply->noLength)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        if (reply->finished)
            reply->finished();
        return;
    }
    const QByteArray& piece = reply->pieces.at(index);
    // Chunk sizes are in hexadecimal, so 26 bytes are announced as 1a. An empty piece, such as the
    // first half of a one-byte piece, is not written, since a chunk of size 0 would end the body
    // early.
    if (reply->noLength)
        socket->write(piece);
    else if (!piece.isEmpty())
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    socket->flush();
    // The body ends with its last piece, not a gap later.
    if (index + 1 == reply->pieces.size() && reply->dropAfter != index + 1) {
        sendPieces(socket, reply, index + 1);
        return;
    }
    // Also reached when a drop is due right after the last piece: the abort then comes a gap
    // later, or one turn of the event loop later when the gap is 0.
    later(reply->gapMs, socket, [this, socket, reply, index] { sendPieces(socket, reply, index + 1); });
}

}  // namespace casoru::testing
