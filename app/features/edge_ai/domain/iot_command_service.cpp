/*
 * Commands given as a sentence or as a device name are carried out here on the signed-in account's
 * plugs. handleUtterance and controlByName first load the list, then reach executeOnAll or
 * switchMatch, which connect the hub, send one toggle per socket through DeviceControl and note
 * the new status in the cached list. devices_, owner_ and loadedAt_ belong together and describe
 * one account; generation_ tells a load that they were dropped while it waited. The service may be
 * deleted while a coroutine is suspended, so a QPointer to it is tested after an await before
 * members are used again.
 */
#include "app/features/edge_ai/domain/iot_command_service.h"

#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString turned(bool on, const QString& label)
{
    return QStringLiteral("Turned ") + onOff(on) + QLatin1Char(' ') + label + QLatin1Char('.');
}

QString saved(bool on, const QString& label)
{
    return QStringLiteral("Saved \u2014 ") + label + QStringLiteral(" will turn ") + onOff(on) +
        QStringLiteral(" when you're back online.");
}

QCoro::Task<QList<ExtensionModel>> fetchPlugs(QString userId)
{
    const QList<Json> rows = co_await ApiClient::getExtensionsByUser(userId);
    QList<ExtensionModel> out;
    for (const Json& row : rows) {
        ExtensionModel plug = ExtensionModel::fromMap(row);
        // A row without a device id is left out, since commands and status updates find a plug by
        // that id.
        if (!plug.deviceId.isEmpty())
            out.append(std::move(plug));
    }
    co_return out;
}

// Keeps two outcomes apart: no value means the fetch failed, while an empty list means the account
// has no plugs.
QCoro::Task<std::optional<QList<ExtensionModel>>> tryFetchPlugs(QString userId)
{
    std::optional<QList<ExtensionModel>> out;
    try {
        out = co_await fetchPlugs(userId);
    } catch (...) {
        out.reset();
    }
    co_return out;
}

QCoro::Task<QString> sessionUserId()
{
    const SessionRecord session = co_await AuthStorage::read();
    // A missing id and one of blanks both become the empty string, which loadDevices takes as no
    // session.
    co_return session.userId.value_or(QString()).trimmed();
}

}  // namespace

IotCommandService::IotCommandService(DeviceControl& control, MqttService& mqtt, QObject* parent)
    : QObject(parent), control_(control), mqtt_(mqtt)
{
    connect(&AccountStore::activeChanged(), &ActiveAccountNotifier::valueChanged, this, [this](const QString& id) {
        // Before the first load owner_ is empty, so a non-empty id also lands in dropAccount; the
        // raised generation then discards a fetch that is still under way.
        if (id != owner_)
            dropAccount();
    });
}

IotCommandService::~IotCommandService()
{
    // Deleting null does nothing, which covers a service that never made a hub.
    delete hub_.data();
}

void IotCommandService::dropAccount()
{
    // A load that noted 4 before its fetch finds 5 afterwards and throws its result away, so the
    // old account's plugs cannot return to the cleared list.
    ++generation_;
    devices_.clear();
    loadedAt_.reset();
    owner_.clear();
    if (SignalRService* hub = hub_.data()) {
        // Let go before the slow dispose begins, so a command that comes meanwhile gets a new hub
        // from ensureConnected and not the closing one.
        hub_.clear();
        spawnGuarded(
            [hub = QPointer<SignalRService>(hub)]() -> QCoro::Task<> {
                if (hub)
                    co_await hub->dispose();
                // Tested again because the hub may have been destroyed during the await.
                if (hub)
                    hub->deleteLater();
            },
            QStringLiteral("voice.hub.dispose"));
    }
}

// Leaves the outcome in devices_ and reports no failure; callers check whether the list is empty.
QCoro::Task<> IotCommandService::loadDevices(bool force)
{
    QPointer<IotCommandService> self(this);
    const QString userId = co_await sessionUserId();
    if (!self)
        co_return;
    // The list never answers for another account than the one it came from.
    if (!owner_.isEmpty() && userId != owner_)
        dropAccount();
    const bool fresh = loadedAt_ && loadedAt_->msecsTo(Clock::instance().now()) < kFreshMs;
    // An empty list is never taken as fresh, so an account without plugs is asked for again on
    // each command.
    if (!force && fresh && !devices_.isEmpty())
        co_return;
    // If an earlier account's list was held, the comparison above has already cleared it, so
    // commands without a session answer that there are no devices.
    if (userId.isEmpty())
        co_return;
    // Taken after the possible dropAccount above; taken earlier, this load would find its own drop
    // and reject its result.
    const quint64 generation = generation_;
    const std::optional<QList<ExtensionModel>> plugs = co_await tryFetchPlugs(userId);
    // A failed fetch keeps the previous list and its time, so commands go on with the older plugs
    // and, once the list is stale, the next load tries again.
    if (!self || !plugs || generation != generation_)
        co_return;
    devices_ = *plugs;
    loadedAt_ = Clock::instance().now();
    owner_ = userId;
}

QString IotCommandService::describeDevices() const
{
    // Two different answers: no plugs at all, or plugs without a single socket among them.
    if (devices_.isEmpty())
        return iotanswers::kNoDevices;
    QStringList labels;
    for (const ExtensionModel& device : devices_) {
        for (const SocketModel& socket : device.sockets)
            labels << voicegrammar::socketLabel(device, socket);
    }
    if (labels.isEmpty())
        return iotanswers::kNoSocketsYet;
    return QStringLiteral("You can control: ") + labels.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QCoro::Task<IotCommandResult> IotCommandService::handleUtterance(QString text)
{
    const QString said = text.trimmed().toLower();
    if (said.isEmpty())
        co_return IotCommandResult{false, iotanswers::kNotCaught};
    QPointer<IotCommandService> self(this);
    co_await loadDevices();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    if (devices_.isEmpty())
        co_return IotCommandResult{false, iotanswers::kNoDevices};
    const QStringList words = voicegrammar::tokens(said);
    // The order decides. "what devices are on" is a list request, and "is the lamp on" must be
    // taken as a question before desiredState would read its "on" as a command.
    if (voicegrammar::isListRequest(said))
        co_return IotCommandResult{true, describeDevices()};
    if (voicegrammar::isStatusQuery(said))
        co_return voicegrammar::statusAnswer(devices_, words);
    const voicegrammar::Desired desired = voicegrammar::desiredState(said);
    if (desired == voicegrammar::Desired::undecided)
        co_return IotCommandResult{false, iotanswers::kSayOnOrOff};
    const bool on = desired == voicegrammar::Desired::on;
    if (voicegrammar::isAll(said)) {
        const IotCommandResult all = co_await executeOnAll(on);
        co_return all;
    }
    const IotCommandResult result = co_await switchMatch(words, on);
    // An empty sentence is switchMatch's sign for no match, so the execute methods must put text
    // into every result, failures included.
    co_return result.spoken.isEmpty() ? IotCommandResult{false, iotanswers::kNotFound} : result;
}

QCoro::Task<IotCommandResult> IotCommandService::switchMatch(QStringList words, bool on)
{
    if (const auto hit = voicegrammar::matchSocket(devices_, words)) {
        // Copied out of the list, which a load or an account change may replace while the command
        // is on its way; a reference would then dangle.
        const ExtensionModel device = devices_.at(hit->device);
        const SocketModel socket = device.sockets.at(hit->socket);
        const IotCommandResult result = co_await executeOnSocket(device, socket, on);
        co_return result;
    }
    if (const auto d = voicegrammar::matchExtension(devices_, words)) {
        const ExtensionModel device = devices_.at(*d);
        const IotCommandResult result = co_await executeOnExtension(device, on);
        co_return result;
    }
    // Nothing matched: the callers give their own sentence.
    co_return IotCommandResult{};
}

QCoro::Task<IotCommandResult> IotCommandService::statusByName(QString name)
{
    QPointer<IotCommandService> self(this);
    co_await loadDevices();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    if (devices_.isEmpty())
        co_return IotCommandResult{false, iotanswers::kNoDevices};
    // Answered from the cached list, so the status may be as old as the last load or the last
    // command noted by rememberStatus.
    co_return voicegrammar::statusAnswer(devices_, voicegrammar::tokens(name.trimmed().toLower()));
}

QCoro::Task<IotCommandResult> IotCommandService::controlByName(QString name, bool on)
{
    QPointer<IotCommandService> self(this);
    co_await loadDevices();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    if (devices_.isEmpty())
        co_return IotCommandResult{false, iotanswers::kNoDevices};
    const QString said = name.trimmed().toLower();
    // The bare word "all" counts only when it is the entire name. isAll does not know it alone, as
    // its phrases need more words, such as "all devices".
    if (said == QLatin1String("all") || said == QLatin1String("everything") || voicegrammar::isAll(said)) {
        const IotCommandResult all = co_await executeOnAll(on);
        co_return all;
    }
    const IotCommandResult result = co_await switchMatch(voicegrammar::tokens(said), on);
    co_return result.spoken.isEmpty() ? IotCommandResult{false, iotanswers::kNoNameMatch} : result;
}

// Makes the hub on first use and tries to connect it. A failure is swallowed on purpose: the
// command goes on, and routeToggle and sendThroughCloud check the connection themselves.
QCoro::Task<> IotCommandService::ensureConnected()
{
    if (!hub_)
        hub_ = SignalRService::create(this);
    if (hub_->isConnected())
        co_return;
    // A local pointer, because dropAccount may clear hub_ while the connect is waiting.
    QPointer<SignalRService> hub = hub_;
    // Only commands go over this client: no device event is wanted.
    const AliveCallback onAlive = [](const QString&, bool) {};
    const SocketCallback onSocket = [](const QString&, const QString&, bool) {};
    co_await ignoreFailure(hub->connect(onAlive, onSocket));
}

QCoro::Task<> IotCommandService::sendThroughCloud(QString deviceId, QString socketId, bool on)
{
    // MQTT goes first, and the hub is used only if this returns false, so a command is not sent
    // over both.
    if (mqtt_.changeSocketStatus(deviceId, socketId, on))
        co_return;
    // Without a connection the hub client would send nothing and still
    // complete; the router must hear that the cloud did not take it.
    QPointer<SignalRService> hub = hub_;
    if (!hub || !hub->isConnected())
        throw std::runtime_error("No cloud transport connected");
    co_await hub->changeSocketStatus(deviceId, socketId, on);
}

QCoro::Task<ToggleOutcome> IotCommandService::routeToggle(ExtensionModel device, SocketModel socket, bool on)
{
    DeviceControl::ToggleRequest request;
    // A snapshot taken when the request is built: either transport is enough. The connection can
    // change before the send, which is why sendThroughCloud tests again.
    request.cloudConnected = (hub_ && hub_->isConnected()) || mqtt_.isConnected();
    QPointer<IotCommandService> self(this);
    // May be called when the service no longer exists, hence the test. The lambda is no coroutine
    // itself: it hands back sendThroughCloud's task, whose parameters are copies, so the task does
    // not depend on the lambda's captures.
    request.cloudSend = [self, deviceId = device.deviceId, socketId = socket.id, on]() -> QCoro::Task<> {
        if (!self)
            throw std::runtime_error("The voice command service has gone");
        return self->sendThroughCloud(deviceId, socketId, on);
    };
    request.desired = on;
    request.deviceAlive = device.isAlive;
    request.deviceId = device.deviceId;
    request.hubLocalIp = device.hubLocalIp;
    request.localIp = device.localIP;
    request.socketId = socket.id;
    const ToggleOutcome outcome = co_await control_.toggleSocket(std::move(request));
    co_return outcome;
}

// Turns an exception into an empty result, so one failing socket does not end the loops in
// executeOnExtension and executeOnAll.
QCoro::Task<std::optional<ToggleRoute>> IotCommandService::tryToggle(ExtensionModel device, SocketModel socket, bool on)
{
    std::optional<ToggleRoute> route;
    try {
        const ToggleOutcome outcome = co_await routeToggle(device, socket, on);
        route = outcome.route;
    } catch (...) {
        route.reset();
    }
    co_return route;
}

// Also called for a queued toggle, so the cache then holds the state that was asked for and not
// yet one the device has taken. An id that is no longer in the list changes nothing.
void IotCommandService::rememberStatus(const QString& deviceId, const QString& socketId, bool on)
{
    // By id: a load may have replaced the list while the command was out.
    for (ExtensionModel& device : devices_) {
        if (device.deviceId != deviceId)
            continue;
        for (SocketModel& socket : device.sockets) {
            if (socket.id == socketId)
                socket.status = on;
        }
    }
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnSocket(ExtensionModel device, SocketModel socket, bool on)
{
    QPointer<IotCommandService> self(this);
    co_await ensureConnected();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    const QString label = voicegrammar::socketLabel(device, socket);
    const std::optional<ToggleRoute> route = co_await tryToggle(device, socket, on);
    // No route means that the toggle threw. The cache is then left alone, so a later status
    // question still gives the former state.
    if (!self || !route)
        co_return IotCommandResult{false, iotanswers::kFailed};
    rememberStatus(device.deviceId, socket.id, on);
    co_return IotCommandResult{true, *route == ToggleRoute::queued ? saved(on, label) : turned(on, label)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnExtension(ExtensionModel device, bool on)
{
    // Without this check a plug with no sockets would reach failed == total as 0 == 0 and answer
    // with the general failure.
    if (device.sockets.isEmpty())
        co_return IotCommandResult{false, device.deviceName + QStringLiteral(" has no sockets to control.")};
    QPointer<IotCommandService> self(this);
    co_await ensureConnected();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    int failed = 0;
    int queued = 0;
    // The sockets are switched one after another. The loop runs over the by-value parameter, which
    // lives as long as the coroutine, so a replaced devices_ does not disturb it.
    for (const SocketModel& socket : device.sockets) {
        const std::optional<ToggleRoute> route = co_await tryToggle(device, socket, on);
        if (!self)
            co_return IotCommandResult{false, iotanswers::kFailed};
        if (!route) {
            ++failed;
            continue;
        }
        rememberStatus(device.deviceId, socket.id, on);
        if (*route == ToggleRoute::queued)
            ++queued;
    }
    const int total = int(device.sockets.size());
    // Failure is answered only if every socket failed, and "Saved" only if every one was queued.
    // Any other mix answers "Turned": with three sockets, one failed and two sent gives "Turned
    // on" and the plug's name.
    if (failed == total)
        co_return IotCommandResult{false, iotanswers::kFailed};
    if (queued == total)
        co_return IotCommandResult{true, saved(on, device.deviceName)};
    co_return IotCommandResult{true, turned(on, device.deviceName)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnAll(bool on)
{
    QPointer<IotCommandService> self(this);
    co_await ensureConnected();
    if (!self)
        co_return IotCommandResult{false, iotanswers::kFailed};
    // A copy: the cached list may be replaced while the commands are out.
    const QList<ExtensionModel> devices = devices_;
    int attempts = 0;
    int failed = 0;
    int queued = 0;
    for (const ExtensionModel& device : devices) {
        for (const SocketModel& socket : device.sockets) {
            // Counted per socket, not per plug, because plugs without sockets add nothing to try.
            ++attempts;
            const std::optional<ToggleRoute> route = co_await tryToggle(device, socket, on);
            if (!self)
                co_return IotCommandResult{false, iotanswers::kFailed};
            if (!route) {
                ++failed;
                continue;
            }
            rememberStatus(device.deviceId, socket.id, on);
            if (*route == ToggleRoute::queued)
                ++queued;
        }
    }
    // Has to come before the comparison with failed: with no sockets at all, 0 == 0 would report a
    // failed command instead of the lack of sockets.
    if (attempts == 0)
        co_return IotCommandResult{false, iotanswers::kNoSockets};
    if (failed == attempts)
        co_return IotCommandResult{false, iotanswers::kFailed};
    if (queued == attempts)
        co_return IotCommandResult{true, saved(on, QStringLiteral("all devices"))};
    co_return IotCommandResult{true, turned(on, QStringLiteral("all devices"))};
}

}  // namespace casoru
