/*
 * Keeps one broker connection going for the signed-in user, passes its messages to the router and
 * publishes socket commands. Registering a handler set marks the connection as wanted and runs an
 * attempt, which reads the user id and token, opens a new client and subscribes to the user's
 * tree. A failed or lost connection tells the handlers and sets a timer for the next attempt; a
 * change of network can start one sooner. Attempts are coroutines, so disconnect() and the
 * destructor raise generation_, and an attempt that wakes with an older number gives up without
 * touching the newer state.
 */
#include "app/services/mqtt_service.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/services/mqtt_client.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

// Reached from the seventh failure in a row on, where 2^7 seconds would be 128 000 ms.
constexpr qint64 kMaxRetryDelayMs = 120'000;

// Always exactly width characters: short values are padded with zeros (35 at width 2 gives "0z"),
// long ones keep their last digits (1296 is "100" and gives "00").
QString base36(quint64 value, int width)
{
    QString digits = QString::number(value, 36);
    if (digits.size() > width)
        digits = digits.right(width);
    return digits.rightJustified(width, QLatin1Char('0'));
}

// Bytes that are not UTF-8 count as no text.
QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and storing it in a QString is what runs the conversion.
    // hasError() means something only after that.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

}  // namespace

MqttService::Deps MqttService::defaultDeps()
{
    Deps d;
    d.sessionEpoch = [] { return AuthStorage::epoch(); };
    d.storedUserId = []() -> QCoro::Task<QString> {
        auto read = AuthStorage::read();
        SessionRecord s = co_await read;
        const QString id = s.userId.value_or(QString()).trimmed();
        co_return id;
    };
    d.freshAccessToken = []() -> QCoro::Task<QString> {
        auto fetch = ApiClient::freshAccessToken();
        QString token = co_await fetch;
        co_return token;
    };
    d.brokerUrl = [] { return mqttUrl(); };
    return d;
}

MqttService::MqttService(QObject* parent) : MqttService(defaultDeps(), parent) {}

MqttService::MqttService(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// Destroying the client answers a waiting open() with "closed" through the event loop. The attempt
// then resumes after this object is gone and stops at its null self.
MqttService::~MqttService()
{
    ++generation_;
    cancelReconnect();
    // Quietly: nobody is told about a connection that goes with the service.
    if (client_)
        QObject::disconnect(client_.get(), nullptr, this, nullptr);
    client_.reset();
}

// MQTT 3.1 allows at most 23 characters. The hash part stays the same for a user, while the time
// and the counter tell connections apart, even two made in the same millisecond.
QString MqttService::makeClientId(const QString& userId, qint64 nowMs)
{
    static quint32 counter = 0;
    const QByteArray digest = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256);
    quint64 userHash = 0;
    // Five bytes are 40 bits, more than seven base-36 digits can hold, so base36() keeps the low
    // seven.
    for (int i = 0; i < 5; ++i)
        userHash = (userHash << 8) | quint8(digest[i]);
    // "app-" + 7 + 8 + 2 = 21 characters.
    return QStringLiteral("app-") + base36(userHash, 7) + base36(quint64(std::max<qint64>(nowMs, 0)), 8) +
        base36(counter++ % (36 * 36), 2);
}

bool MqttService::isConnected() const
{
    return client_ && client_->isConnected();
}

// Registers a set under its key, replacing any earlier one, then makes sure a connection is
// wanted.
QCoro::Task<> MqttService::connect(AliveCallback onAlive, SocketCallback onSocket, QString subscriberKey,
                                   DeviceEventCallbacks callbacks, QObject* context)
{
    MqttDeviceHandlers set;
    set.onAlive = std::move(onAlive);
    set.onSocket = std::move(onSocket);
    set.callbacks = std::move(callbacks);
    // Callbacks left empty in the new set are taken over from the old one for the members below.
    // onAlive, onSocket and the context are not: without a context the new set is unbound even if
    // the old one was bound.
    if (auto it = handlerSets_.find(subscriberKey); it != handlerSets_.end()) {
        const DeviceEventCallbacks& old = it->second.callbacks;
        DeviceEventCallbacks& now = set.callbacks;
        if (!now.onConnectionState)
            now.onConnectionState = old.onConnectionState;
        if (!now.onCoverAlive)
            now.onCoverAlive = old.onCoverAlive;
        if (!now.onCoverReading)
            now.onCoverReading = old.onCoverReading;
        if (!now.onDetectorAlive)
            now.onDetectorAlive = old.onDetectorAlive;
        if (!now.onDetectorReading)
            now.onDetectorReading = old.onDetectorReading;
        if (!now.onTemperature)
            now.onTemperature = old.onTemperature;
        if (!now.onTemperatureAlive)
            now.onTemperatureAlive = old.onTemperatureAlive;
        if (!now.onVoiceHub)
            now.onVoiceHub = old.onVoiceHub;
        if (!now.onVoiceHubAlive)
            now.onVoiceHubAlive = old.onVoiceHubAlive;
    }
    if (context) {
        set.context = context;
        // An empty QPointer alone could not tell "no context given" from "context destroyed".
        set.bound = true;
        // A screen that goes takes its set with it.
        QObject::connect(context, &QObject::destroyed, this, [this, subscriberKey] {
            auto it = handlerSets_.find(subscriberKey);
            // The key may have been registered again by a newer screen, whose set must stay.
            // QPointers are already cleared when destroyed() is emitted, so alive() is false for
            // the set that lost its context.
            if (it != handlerSets_.end() && !it->second.alive())
                handlerSets_.erase(it);
        });
    }
    handlerSets_[subscriberKey] = std::move(set);
    auto resume = connect();
    co_await resume;
}

QCoro::Task<> MqttService::connect()
{
    wanted_ = true;
    startNetworkWatch();
    auto run = attempt();
    co_await run;
}

// wanted_ is cleared first so that handleDisconnected() sets no new timer. connecting_ is reset
// here because the outdated attempt no longer does it. The handler sets are kept for a later
// connect().
QCoro::Task<> MqttService::disconnect()
{
    wanted_ = false;
    ++generation_;
    connecting_ = false;
    cancelReconnect();
    attempt_ = 0;
    if (client_) {
        client_->close();
        dropClient();
        handleDisconnected();
    }
    co_return;
}

QCoro::Task<> MqttService::attempt()
{
    // Makes extra calls harmless, for example a retry timer that fires after connect() has already
    // succeeded.
    if (!wanted_ || isConnected() || connecting_)
        co_return;
    connecting_ = true;
    const quint64 generation = generation_;
    // The service may be destroyed during any co_await, so members are touched afterwards only
    // once self has been checked.
    QPointer<MqttService> self(this);
    // Whatever happens below, this attempt no longer runs afterwards.
    auto finish = [&] {
        // With another generation the flag may belong to a newer attempt and is left alone.
        if (self && generation_ == generation)
            connecting_ = false;
    };

    // Read before the waits and compared after them, so an id and a token are not used once the
    // session has changed in between.
    const quint64 epoch = deps_.sessionEpoch();
    QString userId;
    QString token;
    try {
        auto readUser = deps_.storedUserId();
        userId = co_await readUser;
        if (self && generation_ == generation && !userId.isEmpty()) {
            auto readToken = deps_.freshAccessToken();
            token = co_await readToken;
        }
    } catch (...) {
        // A failed read thus ends as noSession below.
        userId.clear();
    }
    if (!self || generation_ != generation) {
        finish();
        co_return;
    }
    if (userId.trimmed().isEmpty() || token.trimmed().isEmpty())
        lastBind_ = MqttConnectBind::noSession;
    else if (deps_.sessionEpoch() != epoch)
        lastBind_ = MqttConnectBind::staleEpoch;
    else
        lastBind_ = MqttConnectBind::bind;
    // No retry is scheduled from here; a later connect() or a change of network tries again.
    if (lastBind_ != MqttConnectBind::bind) {
        finish();
        co_return;
    }

    userId_ = userId.trimmed();
    dropClient();
    MqttClient::Options options;
    options.url = deps_.brokerUrl();
    options.clientId = makeClientId(userId_, Clock::instance().nowMs());
    options.userName = userId_;
    options.password = token;
    client_ = std::make_unique<MqttClient>(options);
    MqttClient* client = client_.get();
    QObject::connect(client, &MqttClient::messageArrived, this, &MqttService::onMessage);
    QObject::connect(client, &MqttClient::connectionLost, this, [this, client](const QString&) {
        // Ignores a signal from a client that has since been replaced.
        if (client_.get() == client)
            handleDisconnected();
    });

    auto opening = client->open();
    const QString error = co_await opening;
    // client may be dangling by now, so it is compared with the current one before it is used.
    if (!self || generation_ != generation || client_.get() != client) {
        finish();
        co_return;
    }
    connecting_ = false;
    // The link can drop between the broker's answer and this resumption, so an empty error alone
    // is not enough.
    if (error.isEmpty() && client->isConnected()) {
        attempt_ = 0;
        // Needed after each connect, as a clean session keeps no subscriptions. The filter also
        // matches the commands sent under "cmd", which the router drops because it requires
        // "device" there.
        client->subscribe(QStringLiteral("casoru/u/%1/#").arg(userId_), 1);
        handleConnected();
        co_return;
    }
    // Refused, unreachable, timed out or a rejected certificate: all alike.
    dropClient();
    handleDisconnected();
}

void MqttService::dropClient()
{
    if (!client_)
        return;
    QObject::disconnect(client_.get(), nullptr, this, nullptr);
    client_.reset();
}

void MqttService::handleConnected()
{
    attempt_ = 0;
    AuthTelemetry::mqttConnected();
    // A copy, as a callback may register or replace a set while the loop runs.
    const MqttHandlerSets sets = handlerSets_;
    for (const auto& [key, set] : sets)
        set.notify(set.callbacks.onConnectionState, true);
}

void MqttService::handleDisconnected()
{
    AuthTelemetry::mqttDisconnected();
    // A callback may destroy the service; the loop then runs on its local copy and no timer is
    // set.
    QPointer<MqttService> self(this);
    const MqttHandlerSets sets = handlerSets_;
    for (const auto& [key, set] : sets)
        set.notify(set.callbacks.onConnectionState, false);
    if (self)
        scheduleReconnect();
}

void MqttService::scheduleReconnect()
{
    // A non-zero timer_ means a retry is already pending, so there is never a second one.
    if (!wanted_ || timer_ || isConnected())
        return;
    ++attempt_;
    // The delay doubles from 2 s to 64 s and then stays at the cap. The clock's milliseconds are
    // added to spread the retries: the third failure at a time ending in 250 waits 8250 ms.
    const int n = std::clamp(attempt_, 1, 7);
    qint64 delay = (qint64(1) << n) * 1000 + Clock::instance().nowMs() % 1000;
    if (delay > kMaxRetryDelayMs)
        delay = kMaxRetryDelayMs;
    retryDelayMs_ = delay;
    // Remembered because the timer must be cancelled on the clock that issued it, if that clock
    // still exists.
    timerClock_ = &Clock::instance();
    QPointer<MqttService> self(this);
    timer_ = timerClock_->schedule(delay, [self] {
        if (!self)
            return;
        // Cleared before the attempt, or scheduleReconnect() would take the fired timer for a
        // pending one and set no further retry.
        self->timer_ = 0;
        spawnGuarded(self->attempt(), QStringLiteral("mqtt.reconnect"));
    });
}

void MqttService::cancelReconnect()
{
    if (timer_ && timerClock_ && Clock::isAlive(timerClock_))
        timerClock_->cancel(timer_);
    timer_ = 0;
}

void MqttService::startNetworkWatch()
{
    if (watching_)
        return;
    // Set before the monitor is made, so a failure to make one is not repeated on each connect().
    watching_ = true;
    NetworkMonitor* network = deps_.network;
    if (!network) {
        try {
            ownNetwork_ = NetworkMonitor::makeDefault();
        } catch (...) {
            return;
        }
        network = ownNetwork_.get();
    }
    if (!network)
        return;
    lastNetwork_ = network->current();
    QObject::connect(network, &NetworkMonitor::changed, this, &MqttService::onNetworkChanged);
}

void MqttService::onNetworkChanged(const QList<NetworkType>& types)
{
    if (types == lastNetwork_)
        return;
    // Recorded even when offline, so that coming back to the same network counts as a change.
    lastNetwork_ = types;
    if (!NetworkMonitor::isOnline(types) || !wanted_ || isConnected() || connecting_)
        return;
    // A new network starts the delays over, and the pending timer gives way to the attempt made
    // now.
    attempt_ = 0;
    cancelReconnect();
    spawnGuarded(attempt(), QStringLiteral("mqtt.network"));
}

void MqttService::onMessage(const QString& topic, const QByteArray& payload)
{
    try {
        const MqttHandlerSets sets = handlerSets_;
        // kindMemory_ is passed by reference and carries the device families from one message to
        // the next.
        routeMqttDeviceMessage(kindMemory_, sets, decodeUtf8(payload), topic, userId_);
    } catch (const std::exception&) {
        // One bad message never disturbs the others.
    }
}

bool MqttService::changeSocketStatus(const QString& deviceId, const QString& socketId, bool status)
{
    return publishCommand(
        deviceId, Json{{"deviceId", deviceId.toStdString()}, {"socketId", socketId.toStdString()}, {"status", status}});
}

// True means the command was handed to the client, not that the device obeyed. It is not retained,
// so a device that subscribes later is not given an old command.
bool MqttService::publishCommand(const QString& deviceId, const Json& payload)
{
    try {
        if (!client_ || !client_->isConnected() || userId_.isEmpty())
            return false;
        // UTF-8 JSON, as the inbound side reads it.
        const QByteArray body = QByteArray::fromStdString(payload.dump());
        // Both values go into one arg() call, so a "%2" inside the user id is not replaced.
        return client_->publish(QStringLiteral("casoru/u/%1/cmd/%2/socket").arg(userId_, deviceId), body, 1, false);
    } catch (...) {
        return false;
    }
}

MqttService& MqttService::instance()
{
    return ServiceRegistry::current().get<MqttService>();
}

}  // namespace casoru
