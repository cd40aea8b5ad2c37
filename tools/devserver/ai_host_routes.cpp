// The AI host hub of the local backend, "/AiHostHub": a computer of the demo
// account that hosts AI registers there, and each RegisterHost (with its
// backends and their models), Heartbeat and HostJobProgress is printed.
// Each HostJobProgress and HostLoginUrl goes on to the same user's
// "/ChatHub" links, where the other devices follow the host's jobs.
// A server-to-host call is sent by hand with
//   curl -X POST <base>/dev/ai-host/PullModel -d '["ollama", "demo2:latest"]'
// (the body: the call's argument list) to every host of the demo account;
// a RunRequest's one argument is the request as JSON text, or the request
// object itself, which is sent on as its text. Each ResultChunk, ChatComplete
// and ChatError the host answers with is printed (a speech job's audio as its
// format and size).
// POST "/dev/ai-host-engine" {"running": false} makes the demo engine stop
// answering its model lists ({"running": true} brings it back) and cuts the
// hosts' links, so that they register again at once with what they find.
// The demo engine prints each load and unload a host asks of it (a generate
// without a prompt that carries "keep_alive").
// A device reaches a host directly over WebRTC: its "WebRtcToHost" goes to
// the named host of the same account as "WebRtcFromClient", and the host's
// "WebRtcToClient" back to that device as "WebRtcFromHost". The demo
// account's computer "Desk" is an independent WebRTC host in a child
// process (tests/support/python/ai_host_peer.py), started on its first offer.
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

#include "tests/support/ai_host_peer_process.h"
#include "tests/support/fake_engine_server.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace ai_host_routes {

using casoru::testing::AiHostPeerProcess;
using casoru::testing::FakeEngineReply;
using casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;

constexpr const char* kAiHostMethods[] = {"RunRequest",  "CancelChat",     "WebRtcFromClient", "PullModel",
                                          "DeleteModel", "InstallBackend", "InstallAndRun",    "InstallSttLanguage",
                                          "LoginStart",  "KeepModelLoaded"};

QString aiHostText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// The demo account's computer "Desk" (ai_provider_routes.cpp).
constexpr const char* kDirectDeskId = "demo-host-desk";

// Each registered host's hub connection, by its device id.
using AiHostLinks = std::map<QString, QString>;

// The signed-in user of a hub connection; none when it is gone.
std::optional<QString> aiHostConnectionUser(DevServer& dev, FakeSignalRHub& hub, const QString& connectionId)
{
    for (const FakeSignalRHub::Client& c : hub.clients())
        if (c.connectionId == connectionId)
            return dev.hubUser(c);
    return std::nullopt;
}

// What a relayed WebRTC signal is, as the terminal names it.
QString signalName(const QString& kind)
{
    if (kind == QLatin1String("ice"))
        return QStringLiteral("ICE candidate");
    if (kind == QLatin1String("offer") || kind == QLatin1String("answer"))
        return kind;
    return QStringLiteral("signal \"") + kind.left(20) + QLatin1Char('"');
}

QString registrationLine(const Json& arguments)
{
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object())
        return QStringLiteral("RegisterHost (no payload)");
    const Json& p = arguments[0];
    QStringList backends;
    const auto list = p.find("backends");
    if (list != p.end() && list->is_array()) {
        for (const Json& b : *list) {
            if (!b.is_object())
                continue;
            QStringList models;
            const auto m = b.find("models");
            if (m != b.end() && m->is_array())
                for (const Json& name : *m)
                    models.append(aiHostText(name));
            backends.append(aiHostText(b.value("id", Json(""))) +
                            (models.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (") + models.join(QStringLiteral(", ")) + QLatin1Char(')')));
        }
    }
    return QStringLiteral("RegisterHost %1 \"%2\" %3, backends: %4")
        .arg(aiHostText(p.value("deviceId", Json(""))), aiHostText(p.value("name", Json(""))),
             aiHostText(p.value("os", Json(""))), backends.isEmpty() ? QStringLiteral("none") : backends.join(", "));
}

// As the backend does, a registered computer joins its user's host list
// (GET "/AiProvider/hosts", ai_provider_routes.cpp), online while its link
// is: a device of the account then finds it there and reaches it directly.
void rememberRegistration(DevServer& dev, const QString& connectionId, const QString& deviceId, const Json& payload)
{
    const std::optional<QString> user = aiHostConnectionUser(dev, dev.hub(QStringLiteral("/AiHostHub")), connectionId);
    if (!user || user->isEmpty())
        return;
    Json& all = dev.store().areas["aiHostRegistrations"];
    if (!all.is_object())
        all = Json::object();
    Json record{{"deviceId", deviceId.toStdString()},
                {"name", aiHostText(payload.value("name", Json(""))).toStdString()},
                {"os", aiHostText(payload.value("os", Json(""))).toStdString()},
                {"backends", payload.value("backends", Json::array())},
                {"loadedModels", Json::array()},
                {"connectionId", connectionId.toStdString()}};
    all[user->toStdString()][deviceId.toStdString()] = std::move(record);
}

// "ResultChunk c1 \"Demo \"": the correlation id, then the text as a JSON
// string, so a piece's spaces and line breaks show.
// A speech job's answer carries its audio as Base64, far too long for a
// terminal line: its format and decoded size stand in for it.
std::optional<QString> speechAnswerLine(const QString& method, const Json& arguments)
{
    if (method != QLatin1String("ChatComplete") || !arguments[1].is_string())
        return std::nullopt;
    const Json result = Json::parse(arguments[1].get<std::string>(), nullptr, false);
    if (!result.is_object() || !result.contains("audioB64") || !result["audioB64"].is_string())
        return std::nullopt;
    const QByteArray audio = QByteArray::fromBase64(QByteArray::fromStdString(result["audioB64"].get<std::string>()));
    QString line = method + QLatin1Char(' ') + aiHostText(arguments[0]) + QStringLiteral(" speech: ") +
        aiHostText(result.value("format", Json("?"))) + QStringLiteral(", %1 bytes").arg(audio.size());
    if (result.contains("engine"))
        line += QStringLiteral(" (") + aiHostText(result["engine"]) + QLatin1Char(')');
    return line;
}

QString chatAnswerLine(const QString& method, const Json& arguments)
{
    if (!arguments.is_array() || arguments.size() < 2)
        return method + QStringLiteral(" (malformed)");
    if (const std::optional<QString> speech = speechAnswerLine(method, arguments))
        return *speech;
    const Json text = arguments[1].is_string() ? arguments[1] : Json(arguments[1].dump());
    return method + QLatin1Char(' ') + aiHostText(arguments[0]) + QLatin1Char(' ') +
        QString::fromStdString(text.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// As the backend does: a host's report goes, as one object named by the
// host's arguments, to every AI chat-room link of the host's own user, and to
// no one else's.
void relayToRooms(DevServer& dev, const FakeSignalRHub::Invocation& inv, const QString& event,
                  std::initializer_list<const char*> names)
{
    std::optional<QString> user;
    for (const FakeSignalRHub::Client& c : dev.hub(QStringLiteral("/AiHostHub")).clients())
        if (c.connectionId == inv.connectionId)
            user = dev.hubUser(c);
    if (!user || user->isEmpty() || !inv.arguments.is_array())
        return;
    Json payload = Json::object();
    std::size_t i = 0;
    for (const char* name : names) {
        payload[name] = i < inv.arguments.size() ? aiHostText(inv.arguments[i]).toStdString() : std::string();
        ++i;
    }
    FakeSignalRHub& rooms = dev.hub(QStringLiteral("/ChatHub"));
    int sent = 0;
    for (const FakeSignalRHub::Client& c : rooms.clients()) {
        if (dev.hubUser(c) != user)
            continue;
        rooms.invokeClient(event, Json::array({payload}), c.connectionId);
        ++sent;
    }
    if (sent > 0)
        dev.log(QStringLiteral("[devserver] AI host: %1 relayed to %2 chat-room link(s)").arg(event).arg(sent));
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    FakeSignalRHub& hub = dev.hub(QStringLiteral("/AiHostHub"));
    auto hostLinks = std::make_shared<AiHostLinks>();
    hub.onInvoke(QStringLiteral("RegisterHost"), [&dev, hostLinks](const FakeSignalRHub::Invocation& inv) {
        dev.log(QStringLiteral("[devserver] AI host: ") + registrationLine(inv.arguments));
        if (inv.arguments.is_array() && !inv.arguments.empty() && inv.arguments[0].is_object()) {
            const Json& p = inv.arguments[0];
            const QString id = aiHostText(p.value("deviceId", Json("")));
            if (!id.isEmpty()) {
                (*hostLinks)[id] = inv.connectionId;
                rememberRegistration(dev, inv.connectionId, id, p);
            }
        }
        return FakeSignalRHub::Reply::none();
    });
    AiHostPeerProcess::Options deskOptions;
    deskOptions.hostId = QString::fromLatin1(kDirectDeskId);
    deskOptions.loopback = true;
    auto desk = std::make_shared<AiHostPeerProcess>(hub, deskOptions);
    hub.onInvoke(QStringLiteral("WebRtcToHost"), [&dev, &hub, hostLinks, desk](const FakeSignalRHub::Invocation& inv) {
        const Json& a = inv.arguments;
        if (!a.is_array() || a.size() < 3)
            return FakeSignalRHub::Reply::fail(QStringLiteral("WebRtcToHost takes a host, a kind and a payload"));
        const QString hostId = aiHostText(a[0]);
        const QString kind = aiHostText(a[1]);
        const std::optional<QString> user = aiHostConnectionUser(dev, hub, inv.connectionId);
        if (!user)
            return FakeSignalRHub::Reply::fail(QStringLiteral("Not signed in"));
        if (hostId == QLatin1String(kDirectDeskId) && *user == dev.store().demoUserId) {
            if (!desk->running()) {
                dev.log(QStringLiteral("[devserver] AI host: starting Desk's WebRTC host"));
                desk->launch();
            }
            if (kind == QLatin1String("offer"))
                dev.log(QStringLiteral("[devserver] AI host: offer for Desk from ") + inv.connectionId);
            desk->fromClient(inv.connectionId, kind, aiHostText(a[2]));
            return FakeSignalRHub::Reply::none();
        }
        const auto link = hostLinks->find(hostId);
        if (link == hostLinks->end() || aiHostConnectionUser(dev, hub, link->second) != user)
            return FakeSignalRHub::Reply::fail(QStringLiteral("The host is not connected"));
        dev.log(QStringLiteral("[devserver] AI host: %1 from %2 relayed to host %3")
                    .arg(signalName(kind), inv.connectionId, hostId));
        hub.invokeClient(QStringLiteral("WebRtcFromClient"), Json::array({inv.connectionId.toStdString(), a[1], a[2]}),
                         link->second);
        return FakeSignalRHub::Reply::none();
    });
    hub.onInvoke(QStringLiteral("WebRtcToClient"), [&dev, &hub](const FakeSignalRHub::Invocation& inv) {
        const Json& a = inv.arguments;
        if (!a.is_array() || a.size() < 3)
            return FakeSignalRHub::Reply::fail(QStringLiteral("WebRtcToClient takes a client, a kind and a payload"));
        const QString clientId = aiHostText(a[0]);
        const std::optional<QString> user = aiHostConnectionUser(dev, hub, inv.connectionId);
        if (!user || aiHostConnectionUser(dev, hub, clientId) != user)
            return FakeSignalRHub::Reply::fail(QStringLiteral("The device is not connected"));
        dev.log(QStringLiteral("[devserver] AI host: %1 from host %2 relayed to %3")
                    .arg(signalName(aiHostText(a[1])), inv.connectionId, clientId));
        hub.invokeClient(QStringLiteral("WebRtcFromHost"), Json::array({a[1], a[2]}), clientId);
        return FakeSignalRHub::Reply::none();
    });
    hub.onInvoke(QStringLiteral("Heartbeat"), [&dev](const FakeSignalRHub::Invocation& inv) {
        dev.log(QStringLiteral("[devserver] AI host: Heartbeat from ") + inv.connectionId);
        return FakeSignalRHub::Reply::none();
    });
    hub.onInvoke(QStringLiteral("HostJobProgress"), [&dev](const FakeSignalRHub::Invocation& inv) {
        QStringList parts;
        if (inv.arguments.is_array())
            for (const Json& a : inv.arguments)
                parts.append(aiHostText(a));
        dev.log(QStringLiteral("[devserver] AI host: HostJobProgress ") + parts.join(QStringLiteral(" | ")));
        relayToRooms(dev, inv, QStringLiteral("HostJobProgress"), {"backend", "stage", "detail"});
        return FakeSignalRHub::Reply::none();
    });
    hub.onInvoke(QStringLiteral("HostLoginUrl"), [&dev](const FakeSignalRHub::Invocation& inv) {
        relayToRooms(dev, inv, QStringLiteral("HostLoginUrl"), {"backend", "url"});
        return FakeSignalRHub::Reply::none();
    });
    // What the host sends for the jobs is taken; the job areas print theirs.
    // A chat job's answers, each on a line: the pieces of a streamed answer
    // follow one another as the engine sends them.
    for (const char* method : {"ResultChunk", "ChatComplete", "ChatError"}) {
        const QString name = QString::fromLatin1(method);
        hub.onInvoke(name, [&dev, name](const FakeSignalRHub::Invocation& inv) {
            dev.log(QStringLiteral("[devserver] AI host: ") + chatAnswerLine(name, inv.arguments));
            return FakeSignalRHub::Reply::none();
        });
    }

    for (const char* method : kAiHostMethods) {
        const QString name = QString::fromLatin1(method);
        dev.backend().route("POST", QStringLiteral("/dev/ai-host/") + name, [&dev, name](const RecordedRequest& r) {
            Json arguments = r.json;
            // The backend relays a RunRequest as the request's JSON text.
            if (name == QLatin1String("RunRequest") && arguments.is_object())
                arguments = Json::array({arguments.dump()});
            else if (name == QLatin1String("RunRequest") && arguments.is_array() && !arguments.empty() &&
                     arguments[0].is_object())
                arguments[0] = arguments[0].dump();
            if (!arguments.is_array())
                return DevServer::fail(400, QStringLiteral("the body is the call's argument list (a JSON array)"));
            FakeSignalRHub& h = dev.hub(QStringLiteral("/AiHostHub"));
            int sent = 0;
            for (const FakeSignalRHub::Client& c : h.clients()) {
                if (dev.hubUser(c).value_or(QString()) != dev.store().demoUserId)
                    continue;
                h.invokeClient(name, arguments, c.connectionId);
                ++sent;
            }
            dev.log(QStringLiteral("[devserver] AI host: %1 %2 sent to %3 host(s)")
                        .arg(name, QString::fromStdString(arguments.dump()))
                        .arg(sent));
            return DevServer::ok(Json{{"hosts", sent}});
        });
    }

    QObject::connect(&dev.engine(), &casoru::testing::FakeEngineServer::received, &dev,
                     [&dev](const casoru::testing::FakeEngineRequest& r) {
                         if (r.method != "POST" || r.path != "/api/generate" || !r.json.is_object() ||
                             !r.json.contains("keep_alive") || !aiHostText(r.json.value("prompt", Json(""))).isEmpty())
                             return;
                         const Json keepAlive = r.json["keep_alive"];
                         const bool unload = keepAlive.is_number() && keepAlive.get<double>() == 0;
                         dev.log(QStringLiteral("[devserver] demo language-model engine: %1 %2 (keep_alive %3)")
                                     .arg(unload ? QStringLiteral("unload") : QStringLiteral("preload"),
                                          aiHostText(r.json.value("model", Json(""))), aiHostText(keepAlive)));
                     });

    dev.backend().route("POST", QStringLiteral("/dev/ai-host-engine"), [&dev](const RecordedRequest& r) {
        const bool running = !r.json.is_object() || r.json.value("running", true);
        for (const char* path : {"/api/tags", "/v1/models", "/api/ps"}) {
            if (running)
                dev.engine().unscript("GET", path);
            else
                dev.engine().script("GET", path, FakeEngineReply::json(503, Json{{"error", "engine stopped"}}));
        }
        dev.log(QStringLiteral("[devserver] demo language-model engine %1").arg(running ? "running" : "stopped"));
        dev.hub(QStringLiteral("/AiHostHub")).drop();
        return DevServer::ok(Json{{"running", running}});
    });
});

}  // namespace ai_host_routes
}  // namespace casoru::devserver
