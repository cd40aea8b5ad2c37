/*
 * Answers a chat turn with a language model on this computer, and returns none when the caller has
 * to look elsewhere. askLocal and tryAsk both enter ask, which races a spawned turn against a time
 * limit; the turn goes through engineAnswer and, unless the in-app edge runner answers first, on
 * to run. There findLlm picks the model, and chat requests alternate with tool calls, with replies
 * and results appended to one message list that is sent again in full. That list and the set of
 * used tools live in the coroutine, so two turns do not share them. The MCP client has to
 * initialize before its tools are listed, and the list has to exist before the first request that
 * offers tools.
 */
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"

#include <QMap>
#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/client_action_bridge.h"
#include "app/features/ai_host/data/edge_chat_runner.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/data/model_key.h"
#include "app/features/ai_host/domain/model_inventory.h"
#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "app/features/ai_host/domain/tool_confirmer.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/observability/app_errors.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {

namespace {

using LoopJson = nlohmann::ordered_json;

// firstToolCapable looks for these as substrings of a lower-cased model id, so entries have to be
// lower case. Their order does not affect the result, because the first matching id wins, not the
// first matching family.
const QStringList& toolFamilies()
{
    static const QStringList families{"qwen2.5",      "qwen3",   "qwen2",  "llama3.1",    "llama-3.1", "llama3.2",
                                      "llama-3.2",    "mistral", "hermes", "functionary", "hammer",    "command-r",
                                      "firefunction", "gorilla", "watt",   "xlam"};
    return families;
}

// relevantTools picks these even at score zero, as long as the server lists them. The names are
// compared exactly, including case, and they use up places under the cap.
const QStringList& coreTools()
{
    static const QStringList core{"list_my_devices", "list_extensions", "toggle_socket"};
    return core;
}

// Links a part of a tool's name to words a user may write. `key` is searched in the lower-cased
// tool name and `keywords` in the lower-cased text, so both have to be lower case.
struct ScoringGroup {
    QString key;
    QStringList keywords;
};

// A tool can belong to several groups, since a key matches anywhere in its name, and it then earns
// points from each. Keywords are substrings too; " ir " carries its spaces so that it does not
// match inside a longer word.
const QList<ScoringGroup>& scoringGroups()
{
    static const QList<ScoringGroup> groups{
        {"socket",
         {"light", "lamp", "plug", "switch", "outlet", "heater", "fan", "turn", "power", "socket", "extension",
          "device", "on", "off", "toggle"}},
        {"extension", {"light", "lamp", "plug", "outlet", "heater", "fan", "power", "socket", "extension", "device"}},
        {"temperature", {"temperature", "temp", "hot", "cold", "degree", "thermostat", "climate", "heat", "humidity"}},
        {"ir", {"tv", "remote", "channel", "volume", "infrared", "projector", " ir ", "air conditioner"}},
        {"camera", {"camera", "cctv", "stream", "video", "footage", "feed", "watch"}},
        {"controller", {"hub", "controller", "diagnos", "heal", "status", "reboot", "offline", "online", "log"}},
        {"chat", {"message", "chat", "text", "reply", "conversation", "send a"}},
        {"call", {"call", "ring", "dial", "phone", "voip"}},
        {"contact", {"contact", "connection", "friend", "people"}},
        {"user", {"user", "search", "find someone"}},
        {"share", {"share", "grant", "access", "permission"}},
        {"wallet", {"wallet", "balance", "money", "credit", "fund"}},
        {"product", {"product", "buy", "shop", "store", "price", "catalog"}},
        {"reminder", {"reminder", "remind", "schedule", "todo"}},
        {"entitle", {"plan", "subscription", "entitle", "premium", "tier"}},
    };
    return groups;
}

// Strings come back without their JSON quotes and null becomes empty, which lets callers pass a
// null default for a missing field and test for an empty result. Other values become their JSON
// text, so an id of 7 reads as "7".
QString loopText(const LoopJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

std::string loopUtf8(const QString& text)
{
    return text.toStdString();
}

// Only the names of the arguments reach the log: their values may be a
// person, an address or a message.
QString argumentKeys(const LoopJson& arguments)
{
    QStringList keys;
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            keys << QString::fromStdString(it.key());
    }
    return keys.join(QStringLiteral(", "));
}

// Reads two list shapes: a "models" array, where an entry's "name" is preferred over its "id", and
// a "data" array, where just "id" counts. If "models" is an array, "data" is not read, even when
// "models" is empty.
QStringList modelIdsOf(const LoopJson& body)
{
    QStringList ids;
    if (!body.is_object())
        return ids;
    auto idOf = [](const LoopJson& entry, bool nameFirst) -> QString {
        // A bare string in the array is taken as the id itself.
        if (!entry.is_object())
            return loopText(entry);
        if (nameFirst) {
            const auto name = entry.find("name");
            if (name != entry.end() && name->is_string())
                return loopText(*name);
        }
        const auto id = entry.find("id");
        return id != entry.end() && id->is_string() ? loopText(*id) : QString();
    };
    const auto models = body.find("models");
    const auto data = body.find("data");
    if (models != body.end() && models->is_array()) {
        for (const LoopJson& e : *models)
            ids << idOf(e, true);
    } else if (data != body.end() && data->is_array()) {
        for (const LoopJson& e : *data)
            ids << idOf(e, false);
    }
    // Entries without a usable id came back as empty strings. Removing them lets findLlm treat an
    // empty list as an engine with no model.
    ids.removeAll(QString());
    return ids;
}

// Splits a saved key into engine id and model id. The edge engine is turned down because
// engineAnswer handles it through EdgeChatRunner, before findLlm probes the others.
std::optional<std::pair<QString, QString>> preferredModel(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    const int cut = key->indexOf(QLatin1String(kModelKeySeparator));
    // Covers both a missing separator (-1) and a key that starts with it (0), which would leave
    // the engine id empty.
    if (cut <= 0)
        return std::nullopt;
    const QString engine = key->left(cut);
    // The 2 has to equal the length of kModelKeySeparator; a separator of another length needs a
    // change here as well.
    const QString model = key->mid(cut + 2);
    if (engine == engineId(ModelEngine::edge) || model.isEmpty())
        return std::nullopt;
    return std::make_pair(engine, model);
}

// Maps engine id to model id. A preference that is unset or does not hold a JSON object gives an
// empty map, and findLlm then goes by model family.
QMap<QString, QString> keepWarmModels()
{
    QMap<QString, QString> keep;
    const QString stored =
        PreferencesStore::instance().getString(QString::fromLatin1(KeepWarmTable::kPreferenceKey)).value_or(QString());
    const LoopJson table = parseJsonBounded(stored.toUtf8());
    if (!table.is_object())
        return keep;
    for (auto it = table.begin(); it != table.end(); ++it)
        keep.insert(QString::fromStdString(it.key()), loopText(it.value()));
    return keep;
}

// Closes the client on whichever path leaves the scope, including an exception from a chat
// request. It holds a reference, so the client has to be declared before it and outlive it.
class McpClientCloser {
public:
    explicit McpClientCloser(OnDeviceMcpClient& client) : client_(client) {}
    ~McpClientCloser() { client_.close(); }
    McpClientCloser(const McpClientCloser&) = delete;
    McpClientCloser& operator=(const McpClientCloser&) = delete;

private:
    OnDeviceMcpClient& client_;
};

}  // namespace

QString LocalMcpToolLoop::noToolsPrompt()
{
    return QStringLiteral(
        "You are the CaSORU assistant, running on the user's own local AI. Answer the user briefly and clearly.");
}

// Names all the tools, although their full schemas may be sent for just some of them. The promise
// that any of them can be called holds because run looks a called name up in the whole list, not
// in the offered part.
QString LocalMcpToolLoop::toolsPrompt(const QList<McpToolDef>& all)
{
    return QStringLiteral(
               "You are the CaSORU assistant. You control the user's smart-home devices and account through TOOLS, "
               "and you can act on the app itself (navigate, theme, settings) through skills. Call a tool whenever "
               "it helps; emit ONE tool call at a time as valid JSON with real arguments; after the result comes "
               "back, answer the user briefly and clearly.\n"
               "You can call ANY of these tools by name even if its full description is not shown right now "
               "\u2014 just emit the JSON call and it will run:\n") +
        capabilitiesMenu(all);
}

QString LocalMcpToolLoop::capabilitiesMenu(const QList<McpToolDef>& all)
{
    QStringList names;
    for (const McpToolDef& t : all)
        names << t.name;
    return names.join(QStringLiteral(", "));
}

// The engine's own order decides: for "gemma:2b" then "qwen3:8b" the result is "qwen3:8b", in its
// original spelling. With no match, findLlm takes the first id.
std::optional<QString> LocalMcpToolLoop::firstToolCapable(const QStringList& ids)
{
    for (const QString& id : ids) {
        const QString lower = id.toLower();
        for (const QString& family : toolFamilies()) {
            if (lower.contains(family))
                return id;
        }
    }
    return std::nullopt;
}

// Reads the size in billions of parameters from the model's name, with the first pattern that
// matches. "llama3.2:3b" gives 3 and a cap of 9, "qwen2.5:7b" gives 7 and a cap of 12, and
// "smollm:360m" gives 0.36 and a cap of 6.
int LocalMcpToolLoop::capFor(const QString& model)
{
    static const QRegularExpression effective(QStringLiteral("e(\\d)b"));
    // The closing word boundary keeps a suffix such as "4bit" from being read as a size of 4.
    static const QRegularExpression billions(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*b\\b"));
    static const QRegularExpression millions(QStringLiteral("(\\d+)\\s*m\\b"));
    const QString lower = model.toLower();
    std::optional<double> size;
    if (const QRegularExpressionMatch m = effective.match(lower); m.hasMatch())
        size = m.captured(1).toDouble();
    else if (const QRegularExpressionMatch b = billions.match(lower); b.hasMatch())
        size = b.captured(1).toDouble();
    else if (const QRegularExpressionMatch k = millions.match(lower); k.hasMatch())
        size = k.captured(1).toDouble() / 1000.0;
    // A name that tells no size gets a middle value rather than the smallest or largest.
    if (!size)
        return 10;
    // The limits are 2 and 4: below 2 gives 6, from 2 up to but not including 4 gives 9, and 4
    // itself already gives 12.
    if (*size < 2)
        return 6;
    if (*size >= 4)
        return 12;
    return 9;
}

// The cap bounds the scored tools alone. Tools that are always kept go in first and may exceed it;
// in that case no scored tool is added.
QList<McpToolDef> LocalMcpToolLoop::relevantTools(const QList<McpToolDef>& all, const QString& text,
                                                  const QSet<QString>& used, int cap)
{
    // With room for everything there is no scoring, and the list keeps its order.
    if (cap >= all.size())
        return all;
    const QString lowerText = text.toLower();
    QStringList words;
    for (const QString& w : lowerText.split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts)) {
        // Words of one or two characters would match inside almost any description, so they are
        // dropped, and a repeated word counts once.
        if (w.size() > 2 && !words.contains(w))
            words << w;
    }
    QList<McpToolDef> picked;
    QSet<QString> taken;
    // Later passes may meet a tool that is already picked; checking the name keeps its schema from
    // being sent twice.
    auto take = [&](const McpToolDef& t) {
        if (taken.contains(t.name))
            return;
        taken.insert(t.name);
        picked.append(t);
    };
    for (const McpToolDef& t : all) {
        // A tool called in an earlier round stays on offer, so the model still has its schema when
        // it wants to call it again.
        if (ClientActionBridge::isClientTool(t.name) || used.contains(t.name))
            take(t);
    }
    for (const McpToolDef& t : all) {
        if (coreTools().contains(t.name))
            take(t);
    }
    // Each distinct word of the text found in the name or description adds 2, and each matching
    // group adds 2 more. For "turn on the lamp" and a tool "set_socket_timer" described as "Sets a
    // timer", no word matches, but the name contains "socket" and the text "lamp", so the score is
    // 2.
    auto score = [&](const McpToolDef& t) {
        const QString name = t.name.toLower();
        const QString haystack = name + QLatin1Char(' ') + t.description.toLower();
        int s = 0;
        for (const QString& w : words) {
            if (haystack.contains(w))
                s += 2;
        }
        for (const ScoringGroup& g : scoringGroups()) {
            if (!name.contains(g.key))
                continue;
            for (const QString& k : g.keywords) {
                if (lowerText.contains(k)) {
                    s += 2;
                    // One keyword is enough for a group; without the break a group with many
                    // synonyms would outweigh direct word matches.
                    break;
                }
            }
        }
        return s;
    };
    QList<std::pair<int, int>> ranked;  // (score, index in all)
    for (int i = 0; i < all.size(); ++i)
        ranked.append({score(all[i]), i});
    // Equal scores keep the server's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Counting starts from the tools already picked: with a cap of 9 and 4 picked, at most 5
    // scored tools follow.
    int scored = int(picked.size());
    for (const auto& [s, i] : ranked) {
        if (scored >= cap)
            break;
        // The list is sorted downwards, so nothing after the first zero can score. Fewer tools
        // than the cap may therefore be sent.
        if (s <= 0)
            break;
        // Skipped before the counter moves, so a tool that was kept anyway does not use a second
        // place.
        if (taken.contains(all[i].name))
            continue;
        take(all[i]);
        ++scored;
    }
    return picked;
}

// Wraps a tool in the function format of OpenAI-style chat requests. Long descriptions are cut to
// kMaxDescription characters to keep the request small.
LoopJson LocalMcpToolLoop::toOpenAiTool(const McpToolDef& tool)
{
    const QString description =
        tool.description.size() > kMaxDescription ? tool.description.left(kMaxDescription) : tool.description;
    // A tool without a schema still gets an object schema with no properties, so the "parameters"
    // field is never null or missing.
    LoopJson parameters = tool.parameters.is_object() && !tool.parameters.empty()
        ? tool.parameters
        : LoopJson{{"type", "object"}, {"properties", LoopJson::object()}};
    return LoopJson{{"type", "function"},
                    {"function",
                     {{"name", loopUtf8(tool.name)},
                      {"description", loopUtf8(description)},
                      {"parameters", std::move(parameters)}}}};
}

// Engines send arguments either as an object or as a string that holds JSON, and both end up as an
// object. Everything else, such as null, a list or text that does not parse, becomes an empty
// object, so the call goes ahead without arguments.
LoopJson LocalMcpToolLoop::parseArgs(const LoopJson& value)
{
    if (value.is_object())
        return value;
    if (value.is_string()) {
        const QString text = loopText(value);
        if (!text.trimmed().isEmpty()) {
            const LoopJson parsed = parseJsonBounded(text.toUtf8());
            if (parsed.is_object())
                return parsed;
        }
    }
    return LoopJson::object();
}

// Reads the "tool_calls" array of a reply. Entries with no function name are skipped rather than
// failing the turn, and a missing field gives an empty list.
QList<LocalMcpToolLoop::ToolCall> LocalMcpToolLoop::structuredCalls(const LoopJson& value)
{
    QList<ToolCall> calls;
    if (!value.is_array())
        return calls;
    for (const LoopJson& e : value) {
        if (!e.is_object())
            continue;
        const auto f = e.find("function");
        const LoopJson function = f != e.end() && f->is_object() ? *f : LoopJson::object();
        const QString name = loopText(function.value("name", LoopJson()));
        if (name.isEmpty())
            continue;
        // A missing id stays empty, and run then leaves "tool_call_id" out of the answer to this
        // call.
        calls.append({name, parseArgs(function.value("arguments", LoopJson())), loopText(e.value("id", LoopJson()))});
    }
    return calls;
}

// Finds calls that a model wrote as JSON inside its ordinary text, in the order they appear. The
// same call written twice is returned twice.
QList<LocalMcpToolLoop::ToolCall> LocalMcpToolLoop::extractTextToolCalls(const QString& content,
                                                                         const QSet<QString>& known)
{
    QList<ToolCall> calls;
    if (content.isEmpty())
        return calls;
    // Matches an object with at most one level of braces inside it. A deeper one such as
    // {"function":{"name":"x","arguments":{}}} fails at its outer brace, and the search then
    // matches the inner object, which holds the name and arguments by itself.
    static const QRegularExpression object(QStringLiteral("\\{(?:[^{}]|\\{[^{}]*\\})*\\}"));
    for (QRegularExpressionMatchIterator it = object.globalMatch(content); it.hasNext();) {
        const LoopJson o = parseJsonBounded(it.next().captured(0).toUtf8());
        if (!o.is_object())
            continue;
        const auto fn = o.find("function");
        const bool nested = fn != o.end() && fn->is_object();
        const LoopJson& f = nested ? *fn : o;
        QString name = loopText(f.value("name", LoopJson()));
        // Covers the form where "function" is the tool's name and not an object.
        if (name.isEmpty() && fn != o.end() && fn->is_string())
            name = loopText(*fn);
        // Replies may contain JSON that is no call at all, so an object counts only if it names a
        // tool of this turn.
        if (!known.contains(name))
            continue;
        LoopJson raw = LoopJson::object();
        // The first of "arguments", "parameters" and "args" that is present wins, even if its
        // value turns out to be unusable.
        if (f.contains("arguments"))
            raw = f["arguments"];
        else if (o.contains("parameters"))
            raw = o["parameters"];
        else if (o.contains("args"))
            raw = o["args"];
        calls.append({name, parseArgs(raw), QString()});
    }
    return calls;
}

// Asks the engines one after another, in the order of HostDiscovery::engines(). One that fails,
// answers with another status than 200 or lists no model is passed over; the first that lists a
// model ends the search. Within that engine the saved default comes first, then the keep-warm
// model, then the family match.
QCoro::Task<std::optional<LocalMcpToolLoop::LlmChoice>> LocalMcpToolLoop::findLlm()
{
    const QMap<QString, QString> keep = keepWarmModels();
    std::optional<std::pair<QString, QString>> preferred;
    // A saved default that cannot be read counts as no default and does not stop the search.
    try {
        const std::optional<QString> key = co_await ModelInventoryService::savedDefaultKey();
        preferred = preferredModel(key);
    } catch (const std::exception&) {
    }
    PinnedHttpClient http;
    for (const LocalEngine& engine : HostDiscovery::engines()) {
        HttpRequest request;
        request.url = engine.probeUrl;
        HttpSendOptions options;
        options.timeout = std::chrono::milliseconds(kProbeLimitMs);
        options.maxBodyBytes = HostDiscovery::kMaxProbeBody;
        HttpResponse response;
        bool answered = true;
        try {
            response = co_await http.send(request, options);
        } catch (const std::exception&) {
            answered = false;
        }
        if (!answered || response.status != 200)
            continue;
        const QStringList ids = modelIdsOf(parseJsonBounded(response.body));
        if (ids.isEmpty())
            continue;
        // The saved model counts only on its own engine; an earlier engine that lists any model
        // has already ended the search.
        if (preferred && preferred->first == engine.id) {
            for (const QString& id : ids) {
                // The saved name may lack a tag: "llama3" accepts "llama3:8b", while the colon
                // keeps it from accepting "llama3.1:8b".
                if (id == preferred->second || id.startsWith(preferred->second + QLatin1Char(':')))
                    co_return LlmChoice{engine.chatUrl, id};
            }
        }
        const QString kept = keep.value(engine.id);
        // A keep-warm model that the engine no longer lists is ignored.
        if (!kept.isEmpty() && ids.contains(kept))
            co_return LlmChoice{engine.chatUrl, kept};
        // first() is valid here because an empty list was skipped above.
        co_return LlmChoice{engine.chatUrl, firstToolCapable(ids).value_or(ids.first())};
    }
    co_return std::nullopt;
}

// Sends one request without streaming and returns the first choice's message, which is always a
// JSON object. A status other than 200 or an unexpected shape throws. The parameters are taken by
// value, so they outlive the suspension, and moving from them leaves the caller's message list
// intact.
QCoro::Task<LoopJson> LocalMcpToolLoop::chat(LlmChoice llm, LoopJson messages, LoopJson tools)
{
    HttpRequest request;
    request.method = "POST";
    request.url = llm.chatUrl;
    request.headers = {{"Content-Type", "application/json"}};
    // By default dump throws on invalid UTF-8; the replace handler swaps the bad bytes so that one
    // odd character does not end the turn.
    request.body = QByteArray::fromStdString(LoopJson{
        {"model", loopUtf8(llm.model)},
        {"messages", std::move(messages)},
        {"tools", std::move(tools)},
        {"stream", false}}.dump(-1, ' ', false, LoopJson::error_handler_t::replace));
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kChatLimitMs);
    options.maxBodyBytes = kMaxChatBody;
    PinnedHttpClient http;
    const HttpResponse response = co_await http.send(std::move(request), options);
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("local LLM HTTP %1").arg(response.status).toStdString());
    // Malformed UTF-8 is replaced before the text is read as JSON.
    const LoopJson body = parseJsonBounded(QString::fromUtf8(response.body).toUtf8());
    if (body.is_object()) {
        const auto choices = body.find("choices");
        if (choices != body.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
            const auto message = (*choices)[0].find("message");
            if (message != (*choices)[0].end() && message->is_object())
                co_return *message;
        }
    }
    throw std::runtime_error("local LLM: malformed response");
}

// Runs the whole exchange with the chosen model. It returns none when there is no engine, no
// token, no ready MCP server or an empty tool list; failed chat requests throw and are left to
// ask. Without a url it makes a single request with no tools.
QCoro::Task<std::optional<QString>> LocalMcpToolLoop::run(std::optional<QString> url, QString text)
{
    const std::optional<LlmChoice> llm = co_await findLlm();
    if (!llm) {
        debugPrint(QStringLiteral("[LocalMcpLoop] no local LLM engine/model found \u2192 cloud fallback"));
        AppErrors::message(QStringLiteral("no local AI engine reachable, used cloud"),
                           QStringLiteral("local_mcp.no_engine"), ReportLevel::info);
        co_return std::nullopt;
    }
    // Relies on chat returning an object, since value() throws on anything else. A reply with just
    // whitespace, or with tool calls and no text, gives none.
    auto contentOf = [](const LoopJson& reply) -> std::optional<QString> {
        const QString content = loopText(reply.value("content", LoopJson())).trimmed();
        if (content.isEmpty())
            return std::nullopt;
        return content;
    };
    // This path needs neither a session token nor an MCP client, so it comes before both.
    if (!url || url->isEmpty()) {
        const LoopJson messages = LoopJson::array({LoopJson{{"role", "system"}, {"content", loopUtf8(noToolsPrompt())}},
                                                   LoopJson{{"role", "user"}, {"content", loopUtf8(text)}}});
        const LoopJson reply = co_await chat(*llm, messages, LoopJson::array());
        co_return contentOf(reply);
    }
    const SessionRecord session = co_await AuthStorage::read();
    const QString token = session.token.value_or(QString());
    if (token.isEmpty())
        co_return std::nullopt;

    QString localKey;
    // Without the service in the registry the key stays empty and the client is built with that.
    if (LocalMcpService* service = ServiceRegistry::current().find<LocalMcpService>())
        localKey = service->localKey();
    OnDeviceMcpClient mcp(*url, token, localKey);
    // Declared after the client, so it is destroyed first and closes a client that still exists.
    const McpClientCloser closer(mcp);
    const bool ready = co_await mcp.initialize();
    if (!ready)
        co_return std::nullopt;
    const QList<McpToolDef> serverTools = co_await mcp.listTools();
    if (serverTools.isEmpty())
        co_return std::nullopt;

    const QList<McpToolDef> all = turnTools(serverTools);
    const int cap = capFor(llm->model);
    // `used` grows with each call and feeds the next offer; `known` is fixed for the turn and
    // filters the calls found in text.
    QSet<QString> used;
    QSet<QString> known;
    for (const McpToolDef& t : all)
        known.insert(t.name);
    // Captures by reference on purpose: each run sees the current `used`, so a tool the model
    // called by name alone gets its schema in the next request.
    auto offer = [&] {
        LoopJson offered = LoopJson::array();
        for (const McpToolDef& t : relevantTools(all, text, used, cap))
            offered.push_back(toOpenAiTool(t));
        return offered;
    };
    LoopJson offered = offer();
    debugPrint(QStringLiteral("[LocalMcpLoop] local MCP at %1 has %2 tools; cap=%3 sending %4 full schemas to "
                              "LLM=%5 (%6)")
                   .arg(*url)
                   .arg(all.size())
                   .arg(cap)
                   .arg(offered.size())
                   .arg(llm->model, llm->chatUrl.toString()));
    LoopJson messages = LoopJson::array({LoopJson{{"role", "system"}, {"content", loopUtf8(toolsPrompt(all))}},
                                         LoopJson{{"role", "user"}, {"content", loopUtf8(text)}}});
    LoopJson reply = co_await chat(*llm, messages, offered);
    // The first request is made before the loop, so kMaxRounds of 3 allows up to 4 requests. Calls
    // in the last reply are not run; its text, if there is any, is the answer.
    for (int round = 0; round < kMaxRounds; ++round) {
        QList<ToolCall> calls = structuredCalls(reply.value("tool_calls", LoopJson()));
        // Text is searched only when the reply has no usable structured call, which keeps a call
        // given in both forms from running twice.
        if (calls.isEmpty())
            calls = extractTextToolCalls(loopText(reply.value("content", LoopJson())), known);
        if (calls.isEmpty())
            break;
        // The reply that asks for the tools has to come before their results, as chat engines
        // match results to the preceding calls.
        messages.push_back(reply);
        for (const ToolCall& call : calls) {
            QString content;
            const McpToolDef* tool = nullptr;
            // Searches the full list, so a tool that was named in the prompt but not offered in
            // full still runs. The pointer stays valid across the awaits below because `all` does
            // not change.
            for (const McpToolDef& t : all) {
                if (t.name == call.name)
                    tool = &t;
            }
            if (!tool) {
                // A name the server never offered runs nothing.
                content = QStringLiteral("Tool \"%1\" failed: unknown tool").arg(call.name);
                debugPrint(QStringLiteral("[LocalMcpLoop] tool %1 failed: unknown tool").arg(call.name));
            } else {
                // Asked before each call, also for a tool allowed earlier in the turn. A refusal
                // is returned to the model as the tool's result, and the turn continues.
                const bool allowed = co_await ToolConfirmer::allow(*tool);
                if (!allowed) {
                    content = ToolConfirmer::declinedText(call.name);
                    debugPrint(QStringLiteral("[LocalMcpLoop] tool %1 declined on this computer").arg(call.name));
                } else {
                    McpToolResult result;
                    QString failure;
                    bool threw = false;
                    // A failing tool does not end the turn: the error text becomes the result, and
                    // the model can explain it or try something else.
                    try {
                        result = co_await runToolCall(call.name, call.arguments, &mcp);
                    } catch (const std::exception& e) {
                        threw = true;
                        failure = QString::fromUtf8(e.what());
                        // An McpException carries its own message, which is preferred over the
                        // general what() text.
                        if (const auto* mcpError = dynamic_cast<const McpException*>(&e))
                            failure = mcpError->message();
                    }
                    if (threw) {
                        debugPrint(QStringLiteral("[LocalMcpLoop] tool %1 failed: %2").arg(call.name, failure));
                        content = QStringLiteral("Tool \"%1\" failed: %2").arg(call.name, failure);
                    } else {
                        debugPrint(QStringLiteral("[LocalMcpLoop] tool %1(%2) \u2192 %3 %4 chars")
                                       .arg(call.name, argumentKeys(call.arguments),
                                            result.isError ? QStringLiteral("ERROR") : QStringLiteral("ok"))
                                       .arg(result.content.size()));
                        content = result.content;
                        // An error without text would leave the model with an empty result and no
                        // sign of the failure.
                        if (result.isError && content.isEmpty())
                            content = QStringLiteral("Tool \"%1\" failed.").arg(call.name);
                    }
                }
            }
            LoopJson message{{"role", "tool"}};
            // Calls found in text have no id, so the field is left out instead of being sent
            // empty.
            if (!call.id.isEmpty())
                message["tool_call_id"] = loopUtf8(call.id);
            message["name"] = loopUtf8(call.name);
            // Results stay in the message list for all later requests, so the cut at
            // kMaxToolOutput limits how much one call adds to each of them.
            message["content"] = loopUtf8(content.size() > kMaxToolOutput ? content.left(kMaxToolOutput) : content);
            messages.push_back(std::move(message));
            used.insert(call.name);
        }
        // Has to follow the loop over the calls, because it depends on the names just added to
        // `used`.
        offered = offer();
        reply = co_await chat(*llm, messages, offered);
    }
    co_return contentOf(reply);
}

LocalMcpToolLoop& LocalMcpToolLoop::instance()
{
    return ServiceRegistry::current().get<LocalMcpToolLoop>();
}

// Marks the turn as one for the user's local provider, which allows preparing the MCP server and
// using the cloud endpoint. The tag names this entry point in reports.
QCoro::Task<std::optional<QString>> LocalMcpToolLoop::askLocal(QString text, bool forceTools)
{
    return ask(std::move(text), true, forceTools, QStringLiteral("local_mcp.askLocal"));
}

// With localProvider false, the turn uses an MCP server only if one is already active, and never
// sets one up.
QCoro::Task<std::optional<QString>> LocalMcpToolLoop::tryAsk(QString text)
{
    return ask(std::move(text), false, false, QStringLiteral("local_mcp.tryAsk"));
}

// The filter keeps the server's order, which relevantTools relies on to settle equal scores.
QList<McpToolDef> LocalMcpToolLoop::turnTools(const QList<McpToolDef>& serverTools)
{
    QList<McpToolDef> own;
    // A server tool of the same name would shadow the application's own.
    for (const McpToolDef& tool : serverTools) {
        if (!ClientActionBridge::isClientTool(tool.name))
            own.append(tool);
    }
    return ClientActionBridge::withClientActions(own);
}

// The name is checked before the client, so an action of the application never reaches the server
// and works with a null `mcp` too.
QCoro::Task<McpToolResult> LocalMcpToolLoop::runToolCall(QString name, nlohmann::ordered_json arguments,
                                                         OnDeviceMcpClient* mcp)
{
    if (ClientActionBridge::isClientTool(name)) {
        // The bridge is a local of this coroutine and so stays alive until handle has finished.
        ClientActionBridge bridge(AppActionRegistry::instance());
        const McpToolResult result = co_await bridge.handle(std::move(name), std::move(arguments));
        co_return result;
    }
    // Without a client the caller gets an error result instead of an exception, and the model can
    // read it like any other result.
    if (!mcp)
        co_return McpToolResult{true, QStringLiteral("unknown tool: ") + name};
    const McpToolResult result = co_await mcp->callTool(std::move(name), std::move(arguments));
    co_return result;
}

// Tries the in-app edge runner first when that is the default engine, then settles which MCP url
// to use, and leaves the rest to run. For askLocal with no active server and neither forced tools
// nor device control, the url stays empty and run answers without tools.
QCoro::Task<std::optional<QString>> LocalMcpToolLoop::engineAnswer(QString text, bool localProvider, bool forceTools,
                                                                   bool deviceControl)
{
    // A forced tool turn tests the tool path, which the in-app runner lacks.
    if (!(localProvider && forceTools) && EdgeChatRunner::isDefaultEdge()) {
        // No answer here does not end the turn; it goes on to the engines that findLlm probes.
        const std::optional<QString> edge = co_await EdgeChatRunner::tryAsk(text);
        if (edge)
            co_return edge;
    }
    std::optional<QString> url;
    // A failed lookup is treated like having no active server.
    try {
        url = LocalMcpService::activeUrl();
    } catch (const std::exception&) {
    }
    // Any turn may use this computer's server once it runs, but only the
    // user's own local provider sets it up or reaches for the cloud's.
    if (!localProvider && !url)
        co_return std::nullopt;
    if (localProvider && !url && (forceTools || deviceControl)) {
        const QString cloud = appConfig().localMcp.cloudEndpoint;
        // An empty endpoint leaves the url unset, so the turn becomes a plain chat.
        if (!cloud.isEmpty())
            url = cloud;
    }
    const std::optional<QString> answer = co_await run(url, text);
    co_return answer;
}

// Starts the turn as a separate coroutine and waits for it or the timer, whichever comes first.
// `settled` is a plain bool with no lock, so both have to run on the same thread. Failures are
// reported here, and the caller just gets none.
QCoro::Task<std::optional<QString>> LocalMcpToolLoop::ask(QString text, bool localProvider, bool forceTools,
                                                          QString tag)
{
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    // Shared with the spawned turn, which may still be running after a timeout has let this
    // coroutine return.
    auto race = std::make_shared<LocalTurnRace>();
    // The loop may be destroyed while the turn is suspended, so the turn checks this pointer again
    // after its awaits before using it.
    QPointer<LocalMcpToolLoop> self(this);
    spawnGuarded(
        [race, self, text, localProvider, forceTools]() -> QCoro::Task<> {
            std::optional<QString> answer;
            std::exception_ptr failure;
            // No configuration, or none that can be read, offers no device tools.
            bool deviceControl = false;
            // For tryAsk the setting is not even read, so deviceControl stays false.
            if (self && localProvider) {
                const std::optional<AiProviderConfig> config = co_await AiChatRouting::instance().config();
                deviceControl = config && config->useDeviceControl;
            }
            // Device control needs this computer's MCP server: the first
            // such turn prepares it (asking before anything is installed).
            if (self && localProvider && (forceTools || deviceControl)) {
                bool active = false;
                // If the check throws, `active` stays false and the server is prepared as if it
                // were not running.
                try {
                    active = LocalMcpService::isActive();
                } catch (const std::exception&) {
                }
                if (!active) {
                    try {
                        // A failure here is ignored: engineAnswer looks the url up itself and can
                        // still use the cloud endpoint.
                        co_await LocalMcpService::instance().ensureReady();
                    } catch (const std::exception&) {
                    }
                }
            }
            // If the loop is gone, the answer stays empty, but the race is still settled below so
            // that ask is not left waiting.
            if (self) {
                try {
                    answer = co_await self->engineAnswer(text, localProvider, forceTools, deviceControl);
                } catch (...) {
                    // Kept as a pointer and passed to ask, which does the logging and reporting in
                    // one place.
                    failure = std::current_exception();
                }
            }
            // After a timeout the answer comes too late: ask has already returned none, and the
            // result is dropped.
            if (race->settled)
                co_return;
            // The flag and the results have to be set before settle, because its signal resumes
            // ask, which reads them.
            race->settled = true;
            race->answer = std::move(answer);
            race->failure = failure;
            race->settle();
        },
        tag);
    // The turn may finish before spawnGuarded returns. Its signal has then already fired, and
    // waiting for it would never end.
    if (!race->settled) {
        // The weak pointer keeps the timer from holding a finished race in memory. The limit also
        // covers preparing the MCP server, since that happens inside the spawned turn.
        Clock::singleShot(kTimeoutMs, race.get(), [weak = std::weak_ptr<LocalTurnRace>(race)] {
            const auto race = weak.lock();
            if (!race || race->settled)
                return;
            race->settled = true;
            race->timedOut = true;
            race->settle();
        });
        co_await qCoro(race.get(), &LocalTurnRace::settledNow);
    }
    if (race->failure) {
        QString why;
        // An exception_ptr gives no access to its text, so it is thrown again here just to read
        // the reason for the log.
        try {
            std::rethrow_exception(race->failure);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
            why = QStringLiteral("unknown error");
        }
        debugPrint(QStringLiteral("[LocalMcpLoop] %1 turn failed, falling back to cloud: %2")
                       .arg(localProvider ? QStringLiteral("local-provider") : QStringLiteral("on-device"), why));
        AppErrors::report(CapturedError(race->failure), tag, nlohmann::ordered_json::object(), ReportLevel::warning);
        co_return std::nullopt;
    }
    if (race->timedOut) {
        AppErrors::message(QStringLiteral("local engine timed out after 150 s"), tag, ReportLevel::warning);
        co_return std::nullopt;
    }
    // run already trims its answers, but the edge runner or an override of engineAnswer may return
    // only whitespace, which counts as no answer.
    if (race->answer && race->answer->trimmed().isEmpty())
        co_return std::nullopt;
    co_return race->answer;
}

}  // namespace casoru
