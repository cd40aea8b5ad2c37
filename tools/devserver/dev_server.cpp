/*
 * Puts together the local backend: a main HTTP server with its SignalR hubs, a second server for
 * support, and a fake AI engine, all around one in-memory store. Route areas register installers
 * beforehand, and the constructor runs them last, once the callbacks, fallbacks and hub pings are
 * in place. Requests to the main server mark the data as changed, and the store is then written to
 * the data file, if one is set, from the event loop and again on destruction. The rest supplies
 * the application's configuration, seeds the demo account and its devices, and offers the token
 * checks and answer shapes the routes share.
 */
#include "tools/devserver/dev_server.h"
#include "tools/devserver/demo_ai_models.h"
#include "tools/devserver/demo_piper.h"
#include "tools/devserver/demo_sherpa.h"
#include "tools/devserver/demo_whisper.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <vector>

#include "app/core/clock.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/test_ca.h"

namespace casoru::devserver {
namespace {

// A static inside the function is made on first use, so installers can be registered from static
// initialisers of other source files, whose order C++ leaves open.
std::vector<DevServer::Installer>& installers()
{
    static std::vector<DevServer::Installer> list;
    return list;
}

}  // namespace

void configureDemoEngine(casoru::testing::FakeEngineServer& engine)
{
    engine.models = {QStringLiteral("demo:latest")};
    // A second model to fetch: its progress lines a quarter of a second
    // apart, 5 s in all.
    engine.pullable = {{QStringLiteral("demo2:latest"), 1'300'000'000, 16, 250}};
    // A turn of the application's tool loop (its system prompt names the
    // assistant) asking to turn the lamp on calls the demo MCP server's
    // "toggle_socket" for the demo plug's Lamp, and the result gets "Done.".
    engine.toolRules = {{QStringLiteral("turn on the lamp"), QStringLiteral("toggle_socket"),
                         casoru::testing::FakeEngineServer::Json{{"id", "Lamp"}, {"on", true}}}};
    engine.answer = [](const casoru::testing::FakeEngineServer::Json& messages) {
        using Json = casoru::testing::FakeEngineServer::Json;
        // The type checks come before the reads, since value() throws on anything but an object
        // and a message's content need not be a string. rfind with position 0 is a test for the
        // prefix only.
        const bool toolLoop = messages.is_array() && !messages.empty() && messages.front().is_object() &&
            messages.front().value("role", "") == "system" && messages.front().value("content", Json("")).is_string() &&
            messages.front().value("content", "").rfind("You are the CaSORU assistant", 0) == 0;
        if (toolLoop) {
            if (messages.back().is_object() && messages.back().value("role", "") == "tool")
                return QStringLiteral("Done.");
            // Any other turn of the loop answers nothing, so it goes on to
            // the demo's cloud chat as before.
            return QString();
        }
        return QStringLiteral("Demo engine: ") + casoru::testing::FakeEngineServer::lastUserText(messages);
    };
    // Slow enough to watch the words come in.
    engine.streamGapMs = 120;
    engine.recording = false;
}

// The returned true lets a call initialise a static variable and so run before main. A server runs
// the installers known when it is constructed; one added later reaches only servers made after it.
bool DevServer::addRoutes(Installer installer)
{
    installers().push_back(std::move(installer));
    return true;
}

DevServer::DevServer(QObject* parent)
    : QObject(parent),
      backend_(std::make_unique<casoru::testing::FakeBackend>()),
      support_(std::make_unique<casoru::testing::FakeBackend>()),
      engine_(std::make_unique<casoru::testing::FakeEngineServer>())
{
    configureDemoEngine(*engine_);
    // Qt::endl flushes, so each line shows at once even when the output goes to a pipe or a file.
    log = [](const QString& line) {
        QTextStream out(stdout);
        out << line << Qt::endl;
    };
    // The lambda looks up `log` when a code is sent, so a log function set later gets these lines
    // too.
    store_.onCodeSent = [this](const QString& email, const QString& kind, const QString& code) {
        log(QStringLiteral("[devserver] %1 code for %2: %3").arg(kind, email, code));
    };
    // The fake keeps every request for tests to inspect; a long-running
    // server must not.
    connect(backend_.get(), &casoru::testing::FakeBackend::requestReceived, this,
            [this](const casoru::testing::RecordedRequest& r) {
                // The request is logged before the list is cleared, and `r` is not touched
                // afterwards, as it may refer into that list.
                if (logRequests)
                    log(QStringLiteral("[devserver] %1 %2").arg(r.method, r.path));
                backend_->clearRequests();
                // Called for any request, even one that only reads, so a route need not remember
                // to have its changes saved.
                markChanged();
            });
    backend_->setFallback(
        [](const casoru::testing::RecordedRequest&) { return fail(404, QStringLiteral("Not found")); });
    connect(support_.get(), &casoru::testing::FakeBackend::requestReceived, this,
            [this](const casoru::testing::RecordedRequest& r) {
                if (logRequests)
                    log(QStringLiteral("[devserver] support %1 %2").arg(r.method, r.path));
                support_->clearRequests();
            });
    // Support answers errors with "detail" in place of the main backend's "success" and "message".
    // Its requests do not schedule a save either.
    support_->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::json(404, Json{{"detail", "Not Found"}});
    });
    // Every hub pings its connections as the real backend does, so a hub
    // that has nothing to tell (the chat hubs, mostly) is not taken by the
    // application for a lost link, dropped and reconnected twice a minute.
    auto* keepAlive = new ClockTimer(this);
    // The map is read at each tick, so hubs created later, by an installer or by a first call of
    // hub(), are pinged as well.
    connect(keepAlive, &ClockTimer::timeout, this, [this] {
        for (const auto& [path, hub] : hubs_)
            hub->sendPing();
    });
    keepAlive->start(kHubPingIntervalMs);
    // Installers run in the order they were registered and may already use the store, the hubs and
    // the log.
    for (const Installer& install : installers())
        install(*this);
}

void DevServer::markChanged()
{
    // Written once the route has answered, and once for a burst.
    if (dataFile_.isEmpty() || savePending_)
        return;
    savePending_ = true;
    // A zero timer fires once control is back in the event loop, so ten changes within one handler
    // cost one write. With `this` as its context it is dropped if the server goes first, and the
    // destructor saves instead.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the write, so a change that comes after it schedules a new one.
        savePending_ = false;
        if (!saveData())
            log(QStringLiteral("[devserver] cannot write %1").arg(dataFile_));
    });
}

DevServer::~DevServer()
{
    if (!dataFile_.isEmpty())
        saveData();
}

// Loads the store from the file and makes it the place for later saves. A missing file counts as
// success: the path is kept and the first save creates it.
bool DevServer::useDataFile(const QString& path)
{
    dataFile_ = path;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = file.readAll();
    // Parsing without exceptions: broken text becomes a discarded value, and fromJson decides the
    // result.
    const Json data = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
    return store_.fromJson(data);
}

bool DevServer::saveData() const
{
    if (dataFile_.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a crash halfway
    // leaves the previous data whole.
    QSaveFile file(dataFile_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any content is written, since the file holds the accounts' data and only its
    // owner should read it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(store_.toJson().dump(2)));
    file.write("\n");
    // A failed write makes commit return false and keep the old file, which is why the writes
    // above are not checked one by one.
    return file.commit();
}

QString DevServer::caCertificatePath()
{
    return casoru::testing::TestCa::shared().caCertificatePath();
}

// Built afresh at each call from the current ports and settings, so it has to be asked for once
// the servers listen. Optional entries are left out altogether when their setting is empty.
Json DevServer::appConfig() const
{
    const std::string base = baseUrl().toStdString();
    const Json bases{
        {"apiBaseUrl", base},
        {"webBaseUrl", base},
        {"mqttUrl",
         mqttUrl.isEmpty() ? "wss://localhost:" + std::to_string(backend_->port()) + "/mqtt" : mqttUrl.toStdString()}};
    Json config{{"cloudProjectId", "casoru-devserver"},
                {"production", bases},
                {"staging", bases},
                {"trustedCaFile", caCertificatePath().toStdString()},
                // Calls between two instances on this computer meet on loopback.
                {"callLoopbackCandidates", true},
                {"activeProductIds", Json::array({demoAiProductId().toStdString()})},
                // The model hub's web API subset lives below "/hf" (local_ai_routes.cpp).
                {"modelHubBaseUrl", base + "/hf"},
                {"supportBaseUrl", support_->baseUrl().toStdString()},
                {"ollamaBaseUrl", engine_->baseUrl().toStdString()}};
    if (!accessPointHost.isEmpty())
        config["deviceAccessPoint"] = accessPointHost.toStdString();
    // The demo MCP server counts as this computer's own, so a chat turn
    // answered here can switch the demo plug.
    if (!demoMcpUrl.isEmpty())
        config["localMcp"] = Json{{"serverUrl", demoMcpUrl.toStdString()}};
    // The whisper command-line release and model, pinned (whisper_routes.cpp).
    config["whisperCli"] = whisperDemoConfig(baseUrl());
    // The Piper release, pinned (piper_routes.cpp).
    config["piper"] = piperDemoConfig(baseUrl());
    // The neural voice archives, pinned (sherpa_routes.cpp).
    config["sherpaTts"] = sherpaDemoConfig(baseUrl());
    // Tiles drawn here (map_tile_routes.cpp): the maps need no tile service.
    config["mapTiles"] = Json{{"url", base + "/tiles/light/{z}/{x}/{y}{r}.png"},
                              {"darkUrl", base + "/tiles/dark/{z}/{x}/{y}{r}.png"},
                              {"attribution", "Casoru demo tiles"}};
    return config;
}

// Gives the demo account a known password, whether it is new or kept. An account from the data
// file is reused, password and all, if its email matches and the stored password still opens it;
// otherwise a new random password is set.
DemoAccount DevServer::createDemoAccount(const QString& email)
{
    if (const DevUser* kept = store_.findById(store_.demoUserId)) {
        if (kept->email == email.trimmed().toLower() && store_.checkPassword(*kept, store_.demoPassword)) {
            addDemoDevices(kept->id);  // only the demo devices it lacks
            return DemoAccount{kept->id, kept->email, store_.demoPassword};
        }
    }
    DevUser user;
    user.firstName = QStringLiteral("Demo");
    user.lastName = QStringLiteral("User");
    user.email = email;
    user.userName = email;
    user.accountName = QStringLiteral("demo");
    user.phone = QStringLiteral("+447700900123");
    user.phoneConfirmed = true;
    user.language = QStringLiteral("en");
    const QString password = DevStore::randomPassword();
    std::optional<DevUser> added = store_.addUser(user, password);
    // The store refused the new user, so the account that already has this login is taken over;
    // setting the password below makes the returned one work for it too.
    if (!added) {
        const DevUser* existing = store_.findByLogin(email);
        added = *existing;
    }
    store_.demoUserId = added->id;
    store_.setPassword(added->id, password);
    store_.markVerified(added->id);
    // Two more signed-in devices, last seen a while ago, so the sessions
    // list has something to end.
    const std::function<QDateTime()> clock = store_.now;
    // Taken once, so both sessions count back from the same moment: at 12:00 the phone was last
    // seen at 09:00 and the browser at 12:00 two days before.
    const QDateTime now = clock();
    store_.now = [now] { return now.addSecs(-3 * 3600); };
    store_.createSession(added->id, QStringLiteral("demo-phone"), QStringLiteral("Pixel 8"), QStringLiteral("Android"));
    store_.now = [now] { return now.addDays(-2); };
    store_.createSession(added->id, QStringLiteral("demo-browser"), QStringLiteral("Firefox on Windows"),
                         QStringLiteral("Web"));
    // The real clock has to be back before anything else reads the time, or later entries would be
    // two days old.
    store_.now = clock;
    addDemoDevices(added->id);
    return DemoAccount{added->id, added->email, password};
}

// Can be called again for the same user without making doubles: each id is a fixed prefix plus the
// user's id, and a device found under it is kept.
void DevServer::addDemoDevices(const QString& userId)
{
    const auto missing = [&](const QString& id) { return store_.editDevice(id) == nullptr; };
    const auto add = [&](const QString& idPrefix, const QString& type, const QString& name, Json extra,
                         bool alive = true) {
        const QString id = idPrefix + userId;
        if (DevDevice* kept = store_.editDevice(id)) {
            // A device kept from an older data file gains the fields added since.
            for (auto it = extra.begin(); it != extra.end(); ++it) {
                // Only absent keys are filled in, so a curtain left at position 40 stays there
                // while a newly introduced field gets its default.
                if (!kept->extra.contains(it.key()))
                    kept->extra[it.key()] = it.value();
            }
            return;
        }
        DevDevice d;
        d.id = id;
        d.userId = userId;
        d.type = type;
        d.name = name;
        d.alive = alive;
        d.extra = std::move(extra);
        store_.addDevice(std::move(d));
    };
    // The plug does not go through `add`, because its sockets and firmware version are members of
    // the device rather than extra fields. A kept plug retains its sockets' names and states.
    if (missing(QStringLiteral("demo-plug-") + userId)) {
        DevDevice plug;
        plug.id = QStringLiteral("demo-plug-") + userId;
        plug.userId = userId;
        plug.type = QStringLiteral("Extension");
        plug.name = QStringLiteral("Living room plug");
        plug.firmwareVersion = QStringLiteral("1.4.2");
        plug.sockets = {
            DevSocket{QStringLiteral("1"), QStringLiteral("Lamp"), 12, QStringLiteral("lamp-table"), true},
            DevSocket{QStringLiteral("2"), QStringLiteral("Fan"), 13, QStringLiteral("fan"), false},
        };
        store_.addDevice(std::move(plug));
    }
    // The plug answers on the local network where this run put it.
    if (DevDevice* plug = store_.editDevice(QStringLiteral("demo-plug-") + userId)) {
        // Set on every call, also for a kept plug: the data file may hold the address of an
        // earlier run, which has to go when this run has none.
        if (lanPlugHost.isEmpty())
            plug->extra.erase("localIP");
        else
            plug->extra["localIP"] = lanPlugHost.toStdString();
    }
    add(QStringLiteral("demo-temp-"), QStringLiteral("Temperature"), QStringLiteral("Bedroom climate"),
        Json{{"temperature", 21.5}, {"humidity", 45}, {"lastTemperatureC", 21.5}, {"lastHumidityPercent", 45}});
    add(QStringLiteral("demo-curtain-"), QStringLiteral("Curtain"), QStringLiteral("Lounge curtain"),
        Json{{"position", 100},
             {"state", "open"},
             {"batteryCapable", true},
             {"deepSleepEnabled", false},
             {"sleepIntervalMinutes", 30},
             {"offlineThresholdMinutes", 5}});
    add(QStringLiteral("demo-flame-"), QStringLiteral("FlameDetector"), QStringLiteral("Kitchen flame sensor"),
        Json{{"alarm", false}});
    add(QStringLiteral("demo-hub-"), QStringLiteral("Hub"), QStringLiteral("Home hub"),
        Json{{"firmwareVersion", "2.1.0"}, {"localIp", "192.168.1.2"}});
    add(QStringLiteral("demo-ir-"), QStringLiteral("IR"), QStringLiteral("Living room TV"),
        Json{{"brand", "Acme"},
             {"deviceType", "tv"},
             {"controllerId", (QStringLiteral("demo-hub-") + userId).toStdString()},
             {"keys",
              Json::array({"Power", "Source", "Menu", "Home", "Back", "Up", "Down", "Left", "Right", "Ok", "Mute",
                           "Vol_Up", "Vol_Down", "Ch_Up", "Ch_Down", "Info"})}});
    // Sent on every call, even when no device was missing, so a listener must cope with hearing of
    // the same user again.
    emit demoDevicesAdded(userId);
}

// Creates the hub on the first call for a path and returns the same one after that. The map holds
// pointers, so a returned reference stays good while other hubs are added. The store is asked
// about the token at each check, so it judges by the sessions of that moment.
casoru::testing::FakeSignalRHub& DevServer::hub(const QString& path)
{
    auto& slot = hubs_[path];
    if (!slot) {
        slot = std::make_unique<casoru::testing::FakeSignalRHub>(*backend_, path);
        slot->setTokenCheck([this](const QString& token) { return store_.userForAccessToken(token).has_value(); });
    }
    return *slot;
}

void DevServer::setReachable(bool reachable)
{
    if (reachable == reachable_)
        return;
    if (!reachable) {
        // The backend stops before the hubs drop their clients, so a client that reconnects at
        // once finds the port closed. The support server and the engine stay up.
        backend_->stop();
        for (const auto& [path, hub] : hubs_)
            hub->drop();
        reachable_ = false;
        log(QStringLiteral("[devserver] out of reach: %1 refuses every connection").arg(baseUrl()));
        return;
    }
    // If the port was taken meanwhile, reachable_ stays false, so a later setReachable(true) tries
    // again instead of returning early.
    if (!backend_->resume()) {
        log(QStringLiteral("[devserver] cannot listen on %1 again: its port is taken").arg(baseUrl()));
        return;
    }
    reachable_ = true;
    log(QStringLiteral("[devserver] back on %1").arg(baseUrl()));
}

std::optional<QString> DevServer::hubUser(const casoru::testing::FakeSignalRHub::Client& client) const
{
    return store_.userForAccessToken(client.token);
}

std::optional<QString> DevServer::authorizedUser(const casoru::testing::RecordedRequest& request) const
{
    const std::optional<AccessGrant> grant = authorizedGrant(request);
    return grant ? std::optional<QString>(grant->userId) : std::nullopt;
}

std::optional<AccessGrant> DevServer::authorizedGrant(const casoru::testing::RecordedRequest& request) const
{
    const QString header = request.header(QStringLiteral("authorization"));
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return std::nullopt;
    // Seven is the length of "Bearer ", whose case does not matter; trimming removes further
    // spaces, so "bearer  abc" gives "abc".
    return store_.grantFor(header.mid(7).trimmed());
}

// The body always has a "data" key, null when a route passes nullptr, whereas fail() leaves the
// key out.
casoru::testing::FakeResponse DevServer::ok(const Json& data, const QString& message)
{
    Json body = Json::object();
    body["success"] = true;
    body["message"] = message.toStdString();
    body["data"] = data;
    return casoru::testing::FakeResponse::json(200, body);
}

casoru::testing::FakeResponse DevServer::fail(int status, const QString& message)
{
    return casoru::testing::FakeResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

casoru::testing::FakeResponse DevServer::unauthorized()
{
    return fail(401, QStringLiteral("Unauthorized"));
}

// A body that is not a JSON object reads as empty text, so routes can answer it with the same
// check as a blank field.
QString bodyText(const casoru::testing::RecordedRequest& request, const char* key)
{
    if (!request.json.is_object())
        return {};
    return jsonread::strOr(request.json, {std::string_view(key)});
}

// The first parameter of that name wins, whatever its case, and its value comes decoded:
// "?Name=a%20b" gives "a b" for "name". An absent parameter and an empty one look the same to the
// caller.
QString queryText(const casoru::testing::RecordedRequest& request, const QString& name)
{
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

}  // namespace casoru::devserver
