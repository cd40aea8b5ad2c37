/*
 * Keeps this computer on the AI host hub: it opens the link, registers the inventory, sends
 * heartbeats, hands server calls to the job handlers and reconnects after a close. A link being
 * opened sits in pending_ and moves to connection_ when it is up; calls and close events from a
 * link other than connection_ are ignored. start() and stop() each raise epoch_, and a coroutine
 * that resumes with an older number gives up. State reaches the screens through publish(), which
 * replaces status_ and signals a change.
 */
#include "app/features/ai_host/data/ai_host_session.h"

#include <QSysInfo>
#include <QUrl>

#include <exception>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/observability/app_errors.h"
#include "app/platform/app_config.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/platform_info.h"
#include "app/platform/preferences_store.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/widgets/host_dialogs.h"

namespace casoru {
namespace {

using SessionJson = AiHostSession::Json;

// What a server-to-host call must carry before its job sees it: 's' a text,
// 'o' a text that may be missing or null, 'a' anything.
struct AiHostHandlerShape {
    const char* method;
    const char* arguments;
};

// The single list of calls accepted from the hub: serverMethods() and registerHandlers() both read
// it, so a new call needs an entry here as well as a job handler.
constexpr AiHostHandlerShape kAiHostHandlerShapes[] = {
    {"RunRequest", "s"},   {"CancelChat", "s"},        {"WebRtcFromClient", "sss"}, {"PullModel", "ss"},
    {"DeleteModel", "ss"}, {"InstallBackend", "s"},    {"InstallAndRun", "so"},     {"InstallSttLanguage", "ao"},
    {"LoginStart", "s"},   {"KeepModelLoaded", "ssa"},
};

// Checks only the positions named in the shape; further arguments pass. With "so", ["x"] and ["x",
// null] fit, while [5] and ["x", 5] do not. For 'a' the argument must be present, but it may be
// null.
bool aiHostArgumentsFit(const char* shape, const SessionJson& arguments)
{
    if (!arguments.is_array())
        return false;
    for (std::size_t i = 0; shape[i] != '\0'; ++i) {
        const bool present = i < arguments.size();
        switch (shape[i]) {
        case 's':
            if (!present || !arguments[i].is_string())
                return false;
            break;
        case 'o':
            if (present && !arguments[i].is_string() && !arguments[i].is_null())
                return false;
            break;
        default:
            if (!present)
                return false;
        }
    }
    return true;
}

// Turns a value of any kind into text without throwing on its type: "x" stays x, null becomes
// empty, 3 becomes 3 and true becomes true, as their JSON text.
QString aiHostText(const SessionJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QStringList aiHostModelsOf(const SessionJson& backend)
{
    QStringList out;
    const auto models = backend.find("models");
    if (models != backend.end() && models->is_array())
        for (const SessionJson& m : *models)
            out.append(aiHostText(m));
    return out;
}

QString aiHostField(const SessionJson& backend, const char* key)
{
    const auto it = backend.find(key);
    return it == backend.end() ? QString() : aiHostText(*it);
}

// Only a real boolean true counts; a missing "caps", a number 1 or the text "true" gives false.
bool aiHostCap(const SessionJson& backend, const char* key)
{
    const auto caps = backend.find("caps");
    if (caps == backend.end() || !caps->is_object())
        return false;
    const auto flag = caps->find(key);
    return flag != caps->end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

const QStringList& AiHostSession::serverMethods()
{
    static const QStringList methods = [] {
        QStringList m;
        for (const AiHostHandlerShape& s : kAiHostHandlerShapes)
            m.append(QString::fromLatin1(s.method));
        return m;
    }();
    return methods;
}

// Sets up both timers without starting them. The heartbeat repeats and begins with
// startHeartbeat(); the reconnect timer fires once per scheduleReconnect().
AiHostSession::AiHostSession(HostDiscovery& discovery, QObject* parent)
    : QObject(parent), discovery_(discovery), http_(std::make_unique<PinnedHttpClient>())
{
    heartbeat_ = new ClockTimer(this);
    heartbeat_->setInterval(kHeartbeatMs);
    connect(heartbeat_, &ClockTimer::timeout, this, [this] {
        QPointer<SignalRHubClient> connection = connection_;
        if (!connection)
            return;
        spawnGuarded(
            [connection]() -> QCoro::Task<> {
                if (!connection)
                    co_return;
                // A missed heartbeat is no failure: the next one follows.
                try {
                    co_await connection->invoke(QStringLiteral("Heartbeat"));
                } catch (...) {
                }
            },
            QStringLiteral("ai_host.heartbeat"));
    });
    reconnect_ = new ClockTimer(this);
    reconnect_->setSingleShot(true);
    reconnect_->setInterval(kReconnectMs);
    connect(reconnect_, &ClockTimer::timeout, this, &AiHostSession::reconnectNow);
}

// Closes the peers directly and not through closePeer(), so no peerClosed signal goes out while
// the session is being destroyed.
AiHostSession::~AiHostSession()
{
    for (auto& [id, peer] : peers_)
        if (peer)
            peer->close();
}

// Tells whether a link is held, not whether it is up: after a close connection_ stays set until it
// is dropped or stopped. connectionState() gives the actual state.
bool AiHostSession::hasConnection() const
{
    return !connection_.isNull();
}

std::optional<SignalRHubClient::State> AiHostSession::connectionState() const
{
    if (!connection_)
        return std::nullopt;
    return connection_->state();
}

// The one place here that emits statusChanged. An equal record is dropped, so callers may publish
// freely without waking the screens for nothing.
void AiHostSession::publish(AiHostStatus status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit statusChanged();
}

void AiHostSession::setServeFlags(bool llm, bool stt, bool tts, bool mcp)
{
    serveLlm_ = llm;
    serveStt_ = stt;
    serveTts_ = tts;
    serveMcp_ = mcp;
}

void AiHostSession::loadServeFlags()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    setServeFlags(prefs.getBool(QStringLiteral("ai_host_serve_llm")).value_or(true),
                  prefs.getBool(QStringLiteral("ai_host_serve_stt")).value_or(false),
                  prefs.getBool(QStringLiteral("ai_host_serve_tts")).value_or(false),
                  prefs.getBool(QStringLiteral("ai_host_serve_mcp")).value_or(false));
}

QString AiHostSession::argumentText(const Json& value)
{
    return aiHostText(value);
}

void AiHostSession::setBusy(const QString& text)
{
    publish(status_.copyWith({.busy = text}));
}

// The current error is handed over again, so that ending the busy text does not take an error
// message off the screen.
void AiHostSession::clearBusy()
{
    if (status_.busy)
        publish(status_.copyWith({.error = status_.error}));
}

// A second handler for the same method replaces the first. The map is read when a call arrives, so
// handlers can be set before or after the link is opened.
void AiHostSession::setJobHandler(const QString& method, JobHandler handler)
{
    jobHandlers_.insert(method, std::move(handler));
}

// Unlike progress(), this lets failures through: the caller learns of a missing link or a failed
// call by exception.
QCoro::Task<> AiHostSession::send(QString method, Json arguments)
{
    QPointer<SignalRHubClient> connection = connection_;
    if (!connection)
        throw std::runtime_error("The AI host is not connected.");
    co_await connection->invoke(method, std::move(arguments));
}

// Does nothing while a start is running or a link is held, even a closed one; a restart therefore
// has to drop the old link first. A failure is reported and published as the status, not thrown to
// the caller.
QCoro::Task<> AiHostSession::start()
{
    if (starting_ || connection_)
        co_return;
    if (supervision_) {
        supervision_->ensureSupervisor();
        spawnGuarded(supervision_->setKeepAlive(true), QStringLiteral("ai_host.keep_alive"));
    }
    starting_ = true;
    // This number marks the attempt. If start() takes 1 and stop() raises epoch_ to 2 during a
    // wait, the resumed start sees 1 against 2 and leaves, without touching a starting_ flag that
    // a newer start may have set.
    const quint64 epoch = ++epoch_;
    publish(status_.copyWith({.connecting = true}));
    QPointer<AiHostSession> self(this);
    std::exception_ptr failure;
    try {
        co_await startSteps(epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    // A start that hosting was switched off under leaves everything to stop().
    if (!self || epoch != epoch_)
        co_return;
    if (failure) {
        reportFailure(failure, "start");
        AiHostStatus initial;
        initial.error = describeException(failure);
        publish(initial);
    }
    starting_ = false;
}

// Runs the steps of one attempt. After each wait it checks that the session still exists and,
// before going on, that the epoch is still its own. Being signed out ends it with a published
// message, while an insecure address or a link that fails to open throws to start().
QCoro::Task<> AiHostSession::startSteps(quint64 epoch)
{
    QPointer<AiHostSession> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || epoch != epoch_)
        co_return;
    if (!session.token || session.token->isEmpty()) {
        AiHostStatus signedOut;
        signedOut.error = QStringLiteral("Sign in first");
        publish(signedOut);
        co_return;
    }
    // The access token goes with the upgrade: never over plain HTTP.
    const QString base = apiBaseUrl();
    hubs::requireHttps(base);
    auto* connection = new SignalRHubClient(hubs::connectionOptions(QUrl(base + QLatin1String(kHubPath)), true), this);
    // Kept apart from connection_ so that stop() can find and dispose a link that is still
    // opening, while hasConnection() stays false.
    pending_ = connection;
    registerHandlers(connection);
    // The client came back by itself and is still the same object, so nothing is rebuilt: the
    // inventory is registered again and the kept models are warmed.
    connect(connection, &SignalRHubClient::reconnected, this, [this, connection] {
        if (connection != connection_)
            return;
        spawnGuarded([this]() { return registerHost(); }, QStringLiteral("ai_host.reconnected"));
        if (supervision_)
            spawnGuarded(supervision_->ensureWarm(), QStringLiteral("ai_host.reconnected_warm"));
    });
    connect(connection, &SignalRHubClient::closed, this,
            [this, connection](const QString& error) { onClosed(connection, error); });

    QPointer<SignalRHubClient> guard(connection);
    std::exception_ptr startFailure;
    try {
        co_await connection->start();
    } catch (...) {
        startFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if (pending_ == connection)
        pending_ = nullptr;
    // Hosting was stopped or the client vanished during the opening. The link is let go without an
    // error, because nobody is waiting for this attempt any more.
    if (epoch != epoch_ || !guard) {
        dispose(guard);
        co_return;
    }
    if (startFailure) {
        dispose(connection);
        std::rethrow_exception(startFailure);
    }
    // Has to be set before registerHost(), which sends through connection_. The kept models and
    // serve flags are loaded before it too, because registeredRecord() copies them into the
    // published status.
    connection_ = connection;
    keepWarm_.load();
    loadServeFlags();
    co_await registerHost();
    if (!self || epoch != epoch_)
        co_return;
    // Runs even after a failed registration, since registerHost() swallows send failures and the
    // link itself is up.
    startHeartbeat();
    if (!supervision_)
        co_return;
    supervision_->startKeepWarmTimer();
    // A registration that failed leaves its record on screen; no phone can
    // reach this host until one succeeds, so the warm-up waits for the timer.
    if (!status_.connected)
        co_return;
    // The registration went first: phones see the host while models load.
    co_await supervision_->ensureWarm();
    if (!self || epoch != epoch_ || !serveMcp_ || !supervision_)
        co_return;
    // Spawned and not awaited, so start() can finish while the MCP server comes up. Registering
    // again afterwards refreshes the published record, which reads the server's running state and
    // address.
    spawnGuarded(
        [this, self, epoch]() -> QCoro::Task<> {
            co_await supervision_->ensureMcpReady();
            if (!self || epoch != epoch_)
                co_return;
            co_await registerHost();
        },
        QStringLiteral("ai_host.mcp"));
}

void AiHostSession::registerHandlers(SignalRHubClient* connection)
{
    for (const AiHostHandlerShape& shape : kAiHostHandlerShapes) {
        const QString method = QString::fromLatin1(shape.method);
        const char* arguments = shape.arguments;
        // The handler is looked up when the call arrives. A call from a link that is not the
        // current one, with unfitting arguments or without a handler is dropped silently.
        connection->on(method, [this, connection, method, arguments](const Json& args) {
            if (connection != connection_ || !aiHostArgumentsFit(arguments, args))
                return;
            const auto handler = jobHandlers_.constFind(method);
            if (handler != jobHandlers_.constEnd() && *handler)
                (*handler)(args);
        });
    }
}

// Closes of replaced or stopped links are ignored, as those are no longer connection_. A close
// without an error text still schedules a reconnect but leaves the status as it is.
void AiHostSession::onClosed(SignalRHubClient* connection, const QString& error)
{
    if (connection != connection_)
        return;
    if (!error.isEmpty())
        publish(status_.copyWith({.connected = false, .error = error}));
    scheduleReconnect();
}

void AiHostSession::scheduleReconnect()
{
    if (supervision_) {
        supervision_->ensureSupervisor();
        supervision_->clearNextAttempt();
    }
    // Stopping first starts the waiting time afresh, so several closes in a row lead to one
    // attempt, counted from the last of them.
    reconnect_->stop();
    reconnect_->start();
}

void AiHostSession::reconnectNow()
{
    // The supervisor replaces the closed connection and counts a failed
    // restart towards its back-off.
    if (supervision_) {
        spawnGuarded(supervision_->tick(), QStringLiteral("ai_host.reconnect"));
        return;
    }
    // Without a supervisor the old link must go first, or start() would return at once because
    // connection_ is still set.
    dropConnection();
    spawnGuarded([this]() { return start(); }, QStringLiteral("ai_host.reconnect"));
}

// Clears connection_ before disposing, so that from here on events of the old link no longer match
// the current one.
void AiHostSession::dropConnection()
{
    SignalRHubClient* old = connection_;
    connection_ = nullptr;
    heartbeat_->stop();
    dispose(old);
}

void AiHostSession::startHeartbeat()
{
    heartbeat_->stop();
    heartbeat_->start();
}

// Lets a link go in the background; callers do not wait for it to stop. Null is accepted, which
// lets stop() and startSteps() pass pointers that may be empty.
void AiHostSession::dispose(SignalRHubClient* connection)
{
    if (!connection)
        return;
    // Must come before the stop: otherwise the closing link would still report to this session.
    disconnect(connection, nullptr, this, nullptr);
    QPointer<SignalRHubClient> c(connection);
    spawnGuarded(
        [c]() -> QCoro::Task<> {
            if (c) {
                try {
                    co_await c->stop();
                } catch (...) {
                }
            }
            // Asked again because the client may have been deleted during the wait. A failed stop
            // does not prevent the deletion.
            if (c)
                c->deleteLater();
        },
        QStringLiteral("ai_host.dispose"));
}

// Switches hosting off in any state, including halfway through a start. Timers and links go first,
// then the peers, then the local MCP server, and last the status returns to its initial record.
QCoro::Task<> AiHostSession::stop()
{
    // Raised before anything else, so coroutines that are waiting now find their number outdated
    // when they resume.
    ++epoch_;
    starting_ = false;
    reconnect_->stop();
    if (supervision_) {
        supervision_->disarm();
        spawnGuarded(supervision_->setKeepAlive(false), QStringLiteral("ai_host.keep_alive"));
        supervision_->stopKeepWarmTimer();
    }
    heartbeat_->stop();
    QPointer<SignalRHubClient> current = connection_;
    connection_ = nullptr;
    SignalRHubClient* opening = pending_;
    pending_ = nullptr;
    dispose(opening);
    dispose(current);
    // The ids are copied first because closePeer() erases from peers_ and emits a signal, either
    // of which would upset a loop over the map itself.
    const std::vector<QString> ids = [this] {
        std::vector<QString> out;
        for (const auto& [id, peer] : peers_)
            out.push_back(id);
        return out;
    }();
    for (const QString& id : ids)
        closePeer(id);
    QPointer<AiHostSession> self(this);
    co_await LocalMcpService::instance().stop();
    if (!self)
        co_return;
    publish(AiHostStatus{});
}

// Returns the stored id or makes and stores one on first need, so the computer keeps its id across
// starts for as long as the preference stays.
QString AiHostSession::deviceId()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    const QString stored = prefs.getString(QStringLiteral("ai_host_device_id")).value_or(QString());
    if (!stored.isEmpty())
        return stored;
    // The clock gives milliseconds, scaled here to microseconds and written in base 36: 1000 ms
    // becomes 1000000, which ends the id in "lfls".
    const qint64 micros = Clock::instance().nowMs() * 1000;
    const QString made = QStringLiteral("DESK-") + platformName() + QLatin1Char('-') + QString::number(micros, 36);
    prefs.setString(QStringLiteral("ai_host_device_id"), made);
    return made;
}

QString AiHostSession::hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? platformName() : name;
}

// Asks Ollama which models are in memory, within a time and size limit. A failed request, a status
// other than 200 or an unexpected body gives an empty list, which looks the same as no model
// loaded. After the wait only locals are used, so no self check is needed here.
QCoro::Task<QStringList> AiHostSession::loadedModels()
{
    HttpRequest request;
    request.url = QUrl(localEngineBases().ollama + QStringLiteral("/api/ps"));
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kLoadedModelsLimitMs);
    options.maxBodyBytes = kMaxLoadedModelsBody;
    std::optional<HttpResponse> response;
    try {
        response = co_await http_->send(request, options);
    } catch (...) {
    }
    QStringList names;
    if (!response || response->status != 200)
        co_return names;
    const Json body = parseJsonBounded(response->body);
    if (!body.is_object())
        co_return names;
    const auto models = body.find("models");
    if (models == body.end() || !models->is_array())
        co_return names;
    for (const Json& m : *models) {
        if (!m.is_object())
            continue;
        // Either key may carry the name; "model" is read only when "name" is missing.
        auto name = m.find("name");
        if (name == m.end())
            name = m.find("model");
        if (name != m.end())
            names.append(aiHostText(*name));
    }
    co_return names;
}

QCoro::Task<> AiHostSession::refreshLoadedModels()
{
    QPointer<AiHostSession> self(this);
    const QStringList loaded = co_await loadedModels();
    if (!self)
        co_return;
    publish(status_.copyWith({.loadedModels = loaded}));
}

// Asks the engines one after another and merges those that answer into the status. An engine that
// does not answer is skipped, not removed: with [a, c] published and b and a found, the backends
// become [a, c, b], and the model lists of a and b are replaced.
QCoro::Task<QStringList> AiHostSession::probeLocalEngines()
{
    QPointer<AiHostSession> self(this);
    QStringList found;
    QMap<QString, QStringList> lists;
    for (const LocalEngine& engine : HostDiscovery::engines()) {
        const std::optional<QStringList> models = co_await discovery_.probe(engine.id, engine.probeUrl);
        if (!self)
            co_return found;
        if (!models)
            continue;
        found.append(engine.id);
        lists.insert(engine.id, *models);
    }
    // Read after the last wait, so changes published while the engines were being asked are kept.
    QStringList backends = status_.backends;
    QMap<QString, QStringList> byBackend = status_.modelsByBackend;
    for (const QString& id : found) {
        if (!backends.contains(id))
            backends.append(id);
        byBackend.insert(id, lists.value(id));
    }
    publish(status_.copyWith({.backends = backends, .modelsByBackend = byBackend}));
    co_return found;
}

// Collects the inventory, tells the user what is missing and sends the registration. A failed send
// is reported and published but not thrown, so startSteps() looks at status_.connected to learn
// how it went.
QCoro::Task<> AiHostSession::registerHost()
{
    QPointer<AiHostSession> self(this);
    const quint64 epoch = epoch_;
    const QList<Json> backends = co_await discovery_.discover();
    if (!self)
        co_return;
    maybeGuideUser(backends);
    const QStringList loaded = co_await loadedModels();
    if (!self)
        co_return;
    Json payload = Json::object();
    payload["deviceId"] = deviceId().toStdString();
    payload["name"] = hostName().toStdString();
    payload["os"] = platformName().toStdString();
    // RAM and GPU go out as fixed values; nothing is measured for them here.
    payload["ramGB"] = 0;
    payload["gpu"] = nullptr;
    payload["appVersion"] = "app";
    payload["caps"] = capsOf(backends);
    Json list = Json::array();
    for (const Json& b : backends)
        list.push_back(b);
    payload["backends"] = std::move(list);
    Json names = Json::array();
    for (const QString& m : loaded)
        names.push_back(m.toStdString());
    payload["loadedModels"] = std::move(names);

    std::exception_ptr failure;
    try {
        co_await sendRegistration(std::move(payload), backends, epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    // Hosting switched off meanwhile: what the registration met is stale.
    if (!self || !failure || epoch != epoch_)
        co_return;
    reportFailure(failure, "register");
    AiHostStatus initial;
    initial.error = describeException(failure);
    publish(initial);
}

// Without a link nothing is sent, yet the discovered inventory is still published, with connected
// set to false. With one, the record is published only after the hub has accepted the call, since
// a failure throws past it.
QCoro::Task<> AiHostSession::sendRegistration(Json payload, QList<Json> backends, quint64 epoch)
{
    QPointer<AiHostSession> self(this);
    QPointer<SignalRHubClient> connection = connection_;
    const bool sending = !connection.isNull();
    Json arguments = Json::array();
    arguments.push_back(std::move(payload));
    if (sending)
        co_await connection->invoke(QStringLiteral("RegisterHost"), std::move(arguments));
    if (!self || epoch != epoch_)
        co_return;
    publish(registeredRecord(backends, sending));
    // The record just published was built anew without loaded models, so they are fetched and
    // added here.
    co_await refreshLoadedModels();
}

// A capability is true when at least one backend has it: one backend with llm and another with tts
// give llm true, stt false, tts true.
AiHostSession::Json AiHostSession::capsOf(const QList<Json>& backends)
{
    Json caps = Json::object();
    for (const char* key : {"llm", "stt", "tts"}) {
        bool any = false;
        for (const Json& b : backends)
            any = any || aiHostCap(b, key);
        caps[key] = any;
    }
    return caps;
}

// Builds a whole new record instead of copying status_, so an earlier error or busy text is not
// carried over.
AiHostStatus AiHostSession::registeredRecord(const QList<Json>& backends, bool sent) const
{
    const Json caps = capsOf(backends);
    const bool stt = caps["stt"].get<bool>();
    const bool tts = caps["tts"].get<bool>();
    AiHostStatus r;
    r.connecting = false;
    r.connected = sent;
    for (const Json& b : backends) {
        const QString id = aiHostField(b, "id");
        const QStringList models = aiHostModelsOf(b);
        r.models.append(models);
        // A backend without an id still adds its models to the flat list but cannot be listed or
        // looked up by name.
        if (id.isEmpty())
            continue;
        if (!r.backends.contains(id))
            r.backends.append(id);
        // If an id occurs twice it is listed once and the later model list wins here, while the
        // flat list holds the models of both.
        r.modelsByBackend.insert(id, models);
        if (aiHostField(b, "kind") == QLatin1String("cli")) {
            const auto status = b.find("status");
            r.cliStatus.insert(id, status == b.end() ? QStringLiteral("installed") : aiHostText(*status));
        }
    }
    r.keepWarm = keepWarm_.models();
    r.serveLlm = serveLlm_;
    r.serveStt = serveStt_;
    r.serveTts = serveTts_;
    r.serveMcp = serveMcp_;
    r.sttAvailable = stt;
    r.ttsAvailable = tts;
    // An engine named in ttsEngine_ goes before the one discovery found; without any speech output
    // the field stays empty.
    r.ttsEngine = tts ? ttsEngine_ : std::nullopt;
    if (tts && !r.ttsEngine && !discovery_.ttsEngine().isEmpty())
        r.ttsEngine = discovery_.ttsEngine();
    const LocalMcpStatus& mcp = LocalMcpService::instance().status();
    r.mcpRunning = mcp.running;
    r.mcpUrl = mcp.url;
    return r;
}

// The second argument names the step that failed, "start" or "register", and is sent under the key
// "backend".
void AiHostSession::reportFailure(std::exception_ptr failure, const char* backend)
{
    AppErrors::report(CapturedError(failure), QStringLiteral("ai_host.connect"), Json{{"backend", backend}});
}

// Records the step for this computer's own screens first, then relays it, so local progress shows
// without a link too. An empty backend has no record to go under and is only relayed.
QCoro::Task<> AiHostSession::progress(QString backend, QString stage, QString detail)
{
    if (!backend.isEmpty()) {
        QMap<QString, HostJobProgress> next = jobProgress_;
        next.insert(backend, HostJobProgress::fromRelay(backend, stage, detail));
        jobProgress_ = std::move(next);
        emit jobProgressChanged();
    }
    QPointer<SignalRHubClient> connection = connection_;
    if (!connection)
        co_return;
    // Progress is a courtesy to the asking device; the job goes on without it.
    Json arguments = Json::array();
    arguments.push_back(backend.toStdString());
    arguments.push_back(stage.toStdString());
    arguments.push_back(detail.toStdString());
    try {
        co_await connection->invoke(QStringLiteral("HostJobProgress"), std::move(arguments));
    } catch (...) {
    }
}

// Returns false, without a signal, when there is no record for this backend.
bool AiHostSession::removeJob(const QString& backend)
{
    if (!jobProgress_.contains(backend))
        return false;
    QMap<QString, HostJobProgress> next = jobProgress_;
    next.remove(backend);
    jobProgress_ = std::move(next);
    emit jobProgressChanged();
    return true;
}

// A client has one peer at a time. The old one is closed before the new one is stored; the other
// way round, closePeer() would take out the new connection.
void AiHostSession::addPeer(const QString& which, std::shared_ptr<peer::PeerConnection> connection)
{
    const QString clientId = which;
    closePeer(clientId);
    peers_[clientId] = std::move(connection);
}

void AiHostSession::closePeer(const QString& which)
{
    // A copy: the caller's text may live in what the signal's receivers free.
    const QString clientId = which;
    const auto it = peers_.find(clientId);
    if (it == peers_.end())
        return;
    // Taken out of the map before it is closed, so a nested call for the same client finds nothing
    // and returns. The local keeps the peer alive through close(), and a failure there does not
    // hold back the signal.
    std::shared_ptr<peer::PeerConnection> peer = std::move(it->second);
    peers_.erase(it);
    try {
        if (peer)
            peer->close();
    } catch (...) {
    }
    emit peerClosed(clientId);
}

QString AiHostSession::noEngineTitle()
{
    return QStringLiteral("Local AI: no engine found yet");
}

QString AiHostSession::noModelTitle()
{
    return QStringLiteral("Local AI: no model installed");
}

QString AiHostSession::noEngineBody() const
{
    return QStringList{QStringLiteral("CaSORU is sharing this computer, but no local AI is running here."),
                       QString(),
                       QStringLiteral("To use it from your phone:"),
                       QStringLiteral("1) Install Ollama (") + ollamaDownloadPage_ +
                           QStringLiteral(") \u2014 it's free."),
                       QStringLiteral("2) Open a terminal and run:  ollama pull llama3.1"),
                       QStringLiteral("3) Keep Ollama running. Your phone will then see this computer under Settings "
                                      "\u2192 AI Provider \u2192 My Computer.")}
        .join(QLatin1Char('\n'));
}

QString AiHostSession::noModelBody()
{
    return QStringList{QStringLiteral("Your AI engine is running here, but it has no model yet \u2014 so there's "
                                      "nothing to answer with."),
                       QString(),
                       QStringLiteral("Download one (free), for example:  ollama pull llama3.1"),
                       QStringLiteral("(or pick/download a model from the CaSORU app: Settings \u2192 AI Provider "
                                      "\u2192 My Computer)."),
                       QString(),
                       QStringLiteral("Once a model is installed, chatting from your phone will work.")}
        .join(QLatin1Char('\n'));
}

// Shows a notice when nothing here can answer a chat. A signed-in command-line agent is enough by
// itself; otherwise an engine and at least one model are needed. An engine without models beside
// an agent that is merely "installed" gives the no-model notice, while the status "loggedin" gives
// none.
void AiHostSession::maybeGuideUser(const QList<Json>& backends)
{
    bool engine = false;
    bool model = false;
    bool agent = false;
    for (const Json& b : backends) {
        const QString kind = aiHostField(b, "kind");
        engine = engine || kind == QLatin1String("engine");
        model = model || !aiHostModelsOf(b).isEmpty();
        agent = agent || (kind == QLatin1String("cli") && aiHostField(b, "status") == QLatin1String("loggedin"));
    }
    QString title;
    QString body;
    if (!engine && !agent) {
        title = noEngineTitle();
        body = noEngineBody();
    } else if (engine && !model && !agent) {
        title = noModelTitle();
        body = noModelBody();
    } else {
        // Forgetting the last notice lets the same one appear again if the engine or model
        // disappears later.
        lastNotice_.reset();
        return;
    }
    // Registration runs on each reconnect as well, so an unchanged notice is shown once and not
    // repeated every time.
    if (lastNotice_ == body)
        return;
    lastNotice_ = body;
    debugPrint(QStringLiteral("[AiHost] guidance: ") + title);
    spawnGuarded(HostDialogs::instance()->notify(title, body), QStringLiteral("ai_host.guide"));
}

}  // namespace casoru
