#include "app/shared/services/signalr_service.h"

#include <QList>
#include <QPointer>

#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/shared/models/device_kinds.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

enum class Route {
    ExtensionAlive,
    Socket,
    Temperature,
    TemperatureAlive,
    DetectorReading,
    DetectorAlive,
    CoverReading,
    CoverAlive,
    VoiceHub,
    VoiceHubAlive,
    CameraFrame,
    CameraAlive,
    IrLearned,
    IrAck,
    Ignored,
};

struct EventRoute {
    QString event;
    Route route;
    QString kind;   // the kind key of detector, sensor and cover events
    QString idKey;  // their own id key ("flameDetectorId", "hubId", ...)
};

QString lowerFirst(const QString& name)
{
    return name.isEmpty() ? name : name.left(1).toLower() + name.mid(1);
}

// Detectors (with their short keys), then the 26 sensor families in the
// order of the device model's sensor kinds.
const std::vector<std::pair<QString, QString>>& readingFamilies()
{
    static const std::vector<std::pair<QString, QString>> families = [] {
        std::vector<std::pair<QString, QString>> out = {
            {QStringLiteral("FlameDetector"), QStringLiteral("flame")},
            {QStringLiteral("GasDetector"), QStringLiteral("gas")},
            {QStringLiteral("SmokeDetector"), QStringLiteral("smoke")},
        };
        for (int i = 0; i < kSensorKindCount; ++i) {
            const QString hubName = restName(sensorKindAt(i));
            out.emplace_back(hubName, lowerFirst(hubName));
        }
        return out;
    }();
    return families;
}

const QStringList& coverFamilies()
{
    static const QStringList covers = [] {
        QStringList out;
        for (CoverKind kind : kCoverKinds)
            out << restName(kind);
        return out;
    }();
    return covers;
}

// Every event the client listens to, in the order they are registered.
const std::vector<EventRoute>& eventRoutes()
{
    static const std::vector<EventRoute> routes = [] {
        std::vector<EventRoute> out = {
            {QStringLiteral("updateExtensionAliveStatusInfo"), Route::ExtensionAlive, {}, {}},
            {QStringLiteral("updateSocketStatusInfo"), Route::Socket, {}, {}},
            {QStringLiteral("updateSocketStatusRequest"), Route::Socket, {}, {}},
            {QStringLiteral("updateTemperatureReading"), Route::Temperature, {}, {}},
            {QStringLiteral("updateTemperatureAliveStatusInfo"), Route::TemperatureAlive, {}, {}},
        };
        for (const auto& [hubName, kind] : readingFamilies()) {
            out.push_back({"update" + hubName + "Reading", Route::DetectorReading, kind, lowerFirst(hubName) + "Id"});
            out.push_back({"update" + hubName + "AliveStatusInfo", Route::DetectorAlive, kind, {}});
        }
        for (const QString& hubName : coverFamilies()) {
            const QString kind = lowerFirst(hubName);
            out.push_back({"update" + hubName + "Reading", Route::CoverReading, kind, kind + "Id"});
            out.push_back({"update" + hubName + "AliveStatusInfo", Route::CoverAlive, kind, {}});
        }
        out.push_back({QStringLiteral("updateVoiceHubReading"), Route::VoiceHub, {}, {}});
        out.push_back({QStringLiteral("updateVoiceHubAliveStatusInfo"), Route::VoiceHubAlive, {}, {}});
        out.push_back({QStringLiteral("updateCameraFrame"), Route::CameraFrame, {}, {}});
        out.push_back({QStringLiteral("updateCameraAliveStatusInfo"), Route::CameraAlive, {}, {}});
        out.push_back({QStringLiteral("updateCameraHeartbeat"), Route::CameraAlive, {}, {}});
        out.push_back({QStringLiteral("irLearned"), Route::IrLearned, {}, {}});
        out.push_back({QStringLiteral("updateIrAck"), Route::IrAck, {}, {}});
        out.push_back({QStringLiteral("updateUsageReading"), Route::Ignored, {}, {}});
        return out;
    }();
    return routes;
}

// The event's first argument as an object (JSON text decoded); null when
// there is none or it is not an object.
Json eventObject(const Json& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    Json first = arguments.front();
    if (first.is_string())
        first = parseJsonBounded(first.get<std::string>());
    return first.is_object() ? first : Json(nullptr);
}

QString textOf(const Json& object, std::initializer_list<std::string_view> keys)
{
    const Json* v = jsonread::find(object, keys);
    return v ? jsonread::asString(*v).value_or(QString()) : QString();
}

// The first present id of the keys, in the order given.
QString idOf(const Json& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        const std::string k = key.toStdString();
        const Json* v = jsonread::find(object, {std::string_view(k)});
        if (v)
            return jsonread::asString(*v).value_or(QString());
    }
    return {};
}

// On only for the JSON boolean true ("true" as text is off, like no status).
bool isOn(const Json& object, std::string_view key)
{
    const Json* v = jsonread::find(object, {key});
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<double> realOf(const Json& object, std::string_view key)
{
    const Json* v = jsonread::find(object, {key});
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// A number truncated, a text parsed as a whole number, otherwise nothing.
std::optional<qint64> wholeOf(const Json& object, std::string_view key)
{
    const Json* v = jsonread::find(object, {key});
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!(d > double(std::numeric_limits<qint64>::min()) && d < double(std::numeric_limits<qint64>::max())))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

template <typename F, typename... Args>
void call(const F& callback, Args&&... args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

}  // namespace

namespace {
struct LiveClients {
    QSet<SignalRService*> clients;
};
}  // namespace

QSet<SignalRService*>& SignalRService::live()
{
    return ServiceRegistry::current().state<LiveClients>().clients;
}

SignalRService* SignalRService::create(QObject* parent)
{
    auto* client = new SignalRService(parent);
    live().insert(client);
    return client;
}

SignalRService::~SignalRService()
{
    live().remove(this);
    ++generation_;
    if (attempt_)
        attempt_->settle();
    // Quietly: nobody is told about connections that go with their owner.
    dropConnection(starting_);
    dropConnection(connection_);
}

void SignalRService::dropConnection(std::unique_ptr<SignalRHubClient>& connection)
{
    if (!connection)
        return;
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    connection.reset();
}

QCoro::Task<> SignalRService::connect(AliveCallback onAlive, SocketCallback onSocket, DeviceEventCallbacks callbacks)
{
    onAlive_ = std::move(onAlive);
    onSocket_ = std::move(onSocket);
    callbacks_ = std::move(callbacks);

    // A connection that is up, or reconnecting by itself, is kept.
    if (connection_ && connection_->state() != SignalRHubClient::State::Disconnected) {
        if (connection_->isConnected())
            reportState(true);
        co_return;
    }
    auto shared = hubs::shareAttempt(this, &SignalRService::attempt_, [this] { return run(generation_); });
    co_await shared;
}

QCoro::Task<> SignalRService::run(quint64 generation)
{
    QPointer<SignalRService> self(this);
    SessionRecord session = co_await AuthStorage::read();
    if (!self || generation_ != generation)
        co_return;
    if (session.userId.value_or(QString()).isEmpty())
        co_return;

    // Refresh first when the stored access token is missing a usable expiry
    // or has expired; whatever happens, the start goes ahead.
    if (ApiClient::isExpiredUtc(session.expireDate)) {
        auto renew = ignoreFailure(ApiClient::refreshToken());
        co_await renew;
        if (!self || generation_ != generation)
            co_return;
        session = co_await AuthStorage::read();
        if (!self || generation_ != generation)
            co_return;
    }
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty())
        co_return;  // the refresh ended the session

    const bool withToken = !session.token.value_or(QString()).isEmpty();
    starting_ = std::make_unique<SignalRHubClient>(
        hubs::connectionOptions(hubs::hubAddress(apiBaseUrl(), QString::fromLatin1(kPath), userId), withToken));
    SignalRHubClient* hub = starting_.get();
    QObject::connect(hub, &SignalRHubClient::reconnecting, this, [this](const QString&) {
        AuthTelemetry::signalrDisconnected(QStringLiteral("reconnecting"));
        reportState(false);
    });
    QObject::connect(hub, &SignalRHubClient::reconnected, this, [this](const QString&) {
        AuthTelemetry::signalrConnected();
        reportState(true);
    });
    QObject::connect(hub, &SignalRHubClient::closed, this, [this](const QString& error) {
        AuthTelemetry::signalrDisconnected(error.isEmpty() ? QStringLiteral("closed") : QStringLiteral("error"));
        reportState(false);
    });
    registerEvents(*hub);

    const bool up = co_await hubs::startWithOneRetry(QPointer<SignalRHubClient>(hub), hubs::RetryRefresh::Standard);
    if (!self || generation_ != generation || starting_.get() != hub)
        co_return;
    if (!up) {
        dropConnection(starting_);
        reportState(false);
        co_return;
    }
    dropConnection(connection_);  // one that gave up earlier
    connection_ = std::move(starting_);
    AuthTelemetry::signalrConnected();
    live().insert(this);
    reportState(true);
}

void SignalRService::registerEvents(SignalRHubClient& hub)
{
    for (const EventRoute& route : eventRoutes()) {
        const int index = int(&route - eventRoutes().data());
        hub.on(route.event, [this, index](const Json& arguments) { deliver(index, arguments); });
    }
}

void SignalRService::reportState(bool connected)
{
    call(callbacks_.onConnectionState, connected);
}

void SignalRService::deliver(int routeIndex, const Json& arguments)
{
    const EventRoute* route = &eventRoutes().at(std::size_t(routeIndex));
    if (route->route == Route::Ignored)
        return;
    const Json o = eventObject(arguments);
    if (o.is_null())
        return;
    const DeviceEventCallbacks& cb = callbacks_;

    switch (route->route) {
    case Route::ExtensionAlive: call(onAlive_, textOf(o, {"deviceId"}), isOn(o, "status")); return;
    case Route::Socket:
        call(onSocket_, textOf(o, {"deviceId"}), idOf(o, {"socketId", "SocketId", "id", "Id"}), isOn(o, "status"));
        return;
    case Route::Temperature:
        call(cb.onTemperature, textOf(o, {"deviceId"}), realOf(o, "temperatureC"), realOf(o, "humidityPercent"));
        return;
    case Route::TemperatureAlive: {
        const QString id = textOf(o, {"deviceId"});
        if (!id.isEmpty())
            call(cb.onTemperatureAlive, id, isOn(o, "status"));
        return;
    }
    case Route::DetectorReading:
    case Route::CoverReading: {
        const QString id = idOf(o, {QStringLiteral("deviceId"), QStringLiteral("DeviceId"), route->idKey});
        if (id.isEmpty())
            return;
        if (route->route == Route::DetectorReading)
            call(cb.onDetectorReading, route->kind, id, o);
        else
            call(cb.onCoverReading, route->kind, id, o);
        return;
    }
    case Route::DetectorAlive:
    case Route::CoverAlive: {
        const QString id = textOf(o, {"deviceId"});
        if (id.isEmpty())
            return;
        if (route->route == Route::DetectorAlive)
            call(cb.onDetectorAlive, route->kind, id, isOn(o, "status"));
        else
            call(cb.onCoverAlive, route->kind, id, isOn(o, "status"));
        return;
    }
    case Route::VoiceHub: {
        const QString id = idOf(o, {"deviceId", "DeviceId", "voiceHubId", "VoiceHubId"});
        if (!id.isEmpty())
            call(cb.onVoiceHub, id, o);
        return;
    }
    case Route::VoiceHubAlive: {
        const QString id = textOf(o, {"deviceId"});
        if (!id.isEmpty())
            call(cb.onVoiceHubAlive, id, isOn(o, "status"));
        return;
    }
    case Route::CameraFrame: {
        const QString id = idOf(o, {"cameraId", "deviceId"});
        const QString frame = textOf(o, {"frameData"});
        if (id.isEmpty() || frame.isEmpty())
            return;
        QString format = textOf(o, {"format"});
        if (format.isEmpty())
            format = QStringLiteral("jpeg");
        call(cb.onCameraFrame, id, frame, format, textOf(o, {"timestamp"}));
        return;
    }
    case Route::CameraAlive: {
        const QString id = idOf(o, {"cameraId", "deviceId"});
        if (!id.isEmpty())
            call(cb.onCameraAlive, id, isOn(o, "status"));
        return;
    }
    case Route::IrLearned: {
        const qint64 bits = wholeOf(o, "nbits").value_or(0);
        const int nbits = (bits < std::numeric_limits<int>::min() || bits > std::numeric_limits<int>::max())
            ? 0
            : static_cast<int>(bits);
        call(cb.onIrLearned, textOf(o, {"deviceId"}), textOf(o, {"protocol"}), idOf(o, {"data", "dataHex"}), nbits,
             wholeOf(o, "ts"));
        return;
    }
    case Route::IrAck: call(cb.onIrAck, textOf(o, {"deviceId"}), isOn(o, "ok")); return;
    case Route::Ignored: return;
    }
}

QCoro::Task<> SignalRService::invokeText(QString method, Json argument)
{
    if (!connection_)
        co_return;
    auto call = connection_->invoke(std::move(method), Json::array({argument.dump()}));
    co_await call;
}

QCoro::Task<> SignalRService::changeSocketStatus(QString deviceId, QString socketId, bool status)
{
    return invokeText(
        QStringLiteral("ChangeSocketStatus"),
        Json{{"deviceId", deviceId.toStdString()}, {"socketId", socketId.toStdString()}, {"status", status}});
}

QCoro::Task<> SignalRService::restartDeviceRequest(QString deviceId)
{
    return invokeText(QStringLiteral("RestartDeviceRequest"), Json{{"deviceId", deviceId.toStdString()}});
}

QCoro::Task<> SignalRService::irListenStart(QString deviceId)
{
    return invokeText(QStringLiteral("IRListenStart"), Json{{"deviceId", deviceId.toStdString()}});
}

QCoro::Task<> SignalRService::irListenStop(QString deviceId)
{
    return invokeText(QStringLiteral("IRListenStop"), Json{{"deviceId", deviceId.toStdString()}});
}

QCoro::Task<> SignalRService::irSend(QString deviceId, QString irDeviceId, QString key, QString protocol,
                                     QString dataHex, int nbits)
{
    return invokeText(QStringLiteral("IRSend"),
                      Json{{"deviceId", deviceId.toStdString()},
                           {"irDeviceId", irDeviceId.toStdString()},
                           {"key", key.toStdString()},
                           {"protocol", protocol.toStdString()},
                           {"dataHex", dataHex.toStdString()},
                           {"nbits", nbits},
                           {"repeat", 0}});
}

QCoro::Task<> SignalRService::updateSocketRequest(Json request)
{
    return invokeText(QStringLiteral("UpdateSocketRequest"), std::move(request));
}

QCoro::Task<> SignalRService::dispose()
{
    live().remove(this);
    ++generation_;
    if (attempt_) {
        attempt_->settle();
        attempt_.reset();
    }
    dropConnection(starting_);
    std::unique_ptr<SignalRHubClient> connection = std::move(connection_);
    if (!connection)
        co_return;
    // The close still shows in the telemetry; the callbacks are not told.
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    QObject::connect(connection.get(), &SignalRHubClient::closed, connection.get(),
                     [] { AuthTelemetry::signalrDisconnected(QStringLiteral("closed")); });
    auto stop = ignoreFailure(connection->stop());
    co_await stop;
}

QCoro::Task<> SignalRService::disconnectAll()
{
    const QList<SignalRService*> clients(live().begin(), live().end());
    for (SignalRService* client : clients) {
        if (!live().contains(client))
            continue;  // destroyed or disposed meanwhile
        try {
            auto disposing = client->dispose();
            co_await disposing;
        } catch (...) {
        }
    }
    live().clear();
}

int SignalRService::liveCount()
{
    return static_cast<int>(live().size());
}

}  // namespace casoru
