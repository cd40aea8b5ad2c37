/*
 * Keeps the list of plugs and sockets behind the devices tab and turns it into rows for a model. A
 * load reads the session, fills the list from the cache while it is still empty, asks the service,
 * then joins the hub and MQTT. Reports from both channels land in the same handlers, which change
 * plugs_ and call rebuild(), the one place that writes rows. A switch runs through switchSocket
 * with callbacks into this object, and pending_ decides whether a row shows the reported state or
 * its opposite. The loading coroutines hold the screen by QPointer and test it after a wait before
 * touching it again.
 */
#include "app/features/devices/presentation/devices_screen_state.h"

#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/design_system/device_icons.h"
#include "app/features/devices/domain/socket_switch.h"
#include "app/observability/app_errors.h"
#include "app/observability/message_service.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/signalr_service.h"

namespace casoru {
namespace {

// These names must match the keys of the row maps in rebuild(); a key added in one place needs its
// twin in the other.
const QStringList kPlugRoles{QStringLiteral("deviceId"),   QStringLiteral("title"),  QStringLiteral("deviceName"),
                             QStringLiteral("summary"),    QStringLiteral("alive"),  QStringLiteral("folded"),
                             QStringLiteral("hasSockets"), QStringLiteral("sockets")};

// Serves both the service's answer and the cached list. An entry without a deviceId is dropped,
// because lookup, folding and pending keys all go by that id.
QList<ExtensionModel> plugsFrom(const QList<Json>& rows)
{
    QList<ExtensionModel> out;
    for (const Json& row : rows) {
        if (!row.is_object())
            continue;
        ExtensionModel plug = ExtensionModel::fromMap(row);
        if (!plug.deviceId.isEmpty())
            out.append(std::move(plug));
    }
    return out;
}

}  // namespace

// No load starts here: autoLoad_ still has its default, and QML assigns it only after
// construction. componentComplete() reads it once the bindings are set.
DevicesScreenState::DevicesScreenState(QObject* parent)
    : QObject(parent), hub_(SignalRService::create(this)), plugsModel_(new RowListModel(kPlugRoles, "deviceId", this))
{}

DevicesScreenState::~DevicesScreenState()
{
    // Runs before the members are destroyed, so open waits are cancelled while the list and the
    // model still exist.
    pending_.cancelAll();
}

QObject* DevicesScreenState::plugsModel() const
{
    return plugsModel_;
}

void DevicesScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

QString DevicesScreenState::summary(int sockets, int on)
{
    if (sockets == 0)
        return QStringLiteral("No sockets");
    // Each arg() fills the lowest marker left, so the order is count, plural ending, number on:
    // summary(1, 0) gives "1 socket · 0 on", summary(3, 1) gives "3 sockets · 1 on".
    return QStringLiteral("%1 socket%2 \u00B7 %3 on").arg(sockets).arg(sockets == 1 ? "" : "s").arg(on);
}

bool DevicesScreenState::isPending(const QString& deviceId, const QString& socketId) const
{
    return pending_.contains(PendingConfirmations::keyOf(deviceId, socketId));
}

// The pointer leads into plugs_ itself, so handlers can change the plug in place. It goes stale as
// soon as a load replaces the list; don't keep it across a co_await.
ExtensionModel* DevicesScreenState::plugById(const QString& deviceId)
{
    for (ExtensionModel& plug : plugs_) {
        if (plug.deviceId == deviceId)
            return &plug;
    }
    return nullptr;
}

// Must follow any change to plugs_, collapsed_ or pending_, since the rows are copies and don't
// track them. It also emits changed(), because empty and showSkeletons depend on plugs_.
void DevicesScreenState::rebuild()
{
    QList<QVariantMap> rows;
    for (const ExtensionModel& plug : plugs_) {
        QVariantList sockets;
        int on = 0;
        for (const SocketModel& socket : plug.sockets) {
            const bool pending = isPending(plug.deviceId, socket.id);
            // While a command waits, the socket shows the state asked for.
            const bool shownOn = pending ? !socket.status : socket.status;
            on += shownOn ? 1 : 0;
            const QString icon = socket.icon.value_or(QString());
            // "on" is what the switch displays, "status" what was last reported. For a socket
            // reported off with a command waiting, the row carries on = true, status = false, busy
            // = true, and the summary counts it as on.
            sockets.append(QVariantMap{{QStringLiteral("socketId"), socket.id},
                                       {QStringLiteral("name"), socket.name},
                                       {QStringLiteral("icon"), icon},
                                       {QStringLiteral("iconAsset"), koIotIconAsset(icon)},
                                       {QStringLiteral("on"), shownOn},
                                       {QStringLiteral("status"), socket.status},
                                       {QStringLiteral("busy"), pending}});
        }
        rows.append(QVariantMap{
            {QStringLiteral("deviceId"), plug.deviceId},
            {QStringLiteral("title"), plug.deviceName.isEmpty() ? plug.deviceId : plug.deviceName},
            {QStringLiteral("deviceName"), plug.deviceName},
            {QStringLiteral("summary"), summary(static_cast<int>(plug.sockets.size()), on)},
            {QStringLiteral("alive"), plug.isAlive},
            {QStringLiteral("folded"), collapsed_.contains(plug.deviceId)},
            {QStringLiteral("hasSockets"), !plug.sockets.isEmpty()},
            {QStringLiteral("sockets"), sockets},
        });
    }
    plugsModel_->setRows(std::move(rows));
    emit changed();
}

void DevicesScreenState::toggleFolded(const QString& deviceId)
{
    // remove() returns true only if the id was in the set, so one call both tests and unfolds;
    // otherwise the plug is folded. Ids stay in the set across loads, so folding survives a
    // refresh.
    if (!collapsed_.remove(deviceId))
        collapsed_.insert(deviceId);
    rebuild();
}

void DevicesScreenState::openDevice(const QString& deviceId)
{
    const ExtensionModel* plug = plugById(deviceId);
    NavigatorState* nav = NavigatorState::root();
    if (!plug || !nav)
        return;
    // Passes the plain deviceName, which may be empty, and not the row's title, which falls back
    // to the id.
    nav->pushNamed(QStringLiteral("/dashboard/device-config"),
                   QVariantMap{{QStringLiteral("deviceId"), plug->deviceId},
                               {QStringLiteral("deviceType"), QStringLiteral("Extension")},
                               {QStringLiteral("deviceName"), plug->deviceName}});
}

void DevicesScreenState::addDevice()
{
    NavigatorState* nav = NavigatorState::root();
    if (!nav)
        return;
    // With this as the context object, Qt drops the connection if the screen is destroyed before
    // the page closes.
    if (auto* route = nav->pushNamed(QStringLiteral("/dashboard/adddevice")))
        connect(route, &Route::finished, this, [this] { load(); });
}

// --- loading ---------------------------------------------------------------------

void DevicesScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("devices.load"));
}

// The same work as load(), but the caller gets the task and can await its end.
QCoro::Task<> DevicesScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// Shows the last known list while the service is still being asked. Anything unusable (no user, no
// entry, wrong shape, no valid plug) leaves the screen as it was.
QCoro::Task<> DevicesScreenState::primeFromCache(QPointer<DevicesScreenState> self, QString userId)
{
    if (userId.isEmpty())
        co_return;
    std::optional<Json> cached;
    try {
        cached = co_await AppDataCache::instance().readJson(QString::fromLatin1(kCachePrefix) + userId);
    } catch (...) {
        cached.reset();  // an unreadable entry is skipped; the next load rewrites it
    }
    if (!self || !cached || !cached->is_object())
        co_return;
    const auto extensions = cached->find("extensions");
    if (extensions == cached->end() || !extensions->is_array())
        co_return;
    // Tested after the read, not before, because plugs_ may have been filled while this coroutine
    // was suspended.
    QList<ExtensionModel> fromCache = plugsFrom(QList<Json>(extensions->begin(), extensions->end()));
    // A list a load already filled is newer than the cache.
    if (fromCache.isEmpty() || !self->plugs_.isEmpty())
        co_return;
    self->plugs_ = std::move(fromCache);
    self->rebuild();
}

// Takes its arguments by value so that the coroutine frame owns them: the write is spawned and may
// outlast both the load and the screen.
QCoro::Task<> DevicesScreenState::persistCache(QString userId, Json document)
{
    try {
        co_await AppDataCache::instance().writeJson(QString::fromLatin1(kCachePrefix) + userId, std::move(document));
    } catch (...) {
        // The cache only speeds up the next start; the next load writes it again.
    }
}

// Static, with the screen as a QPointer parameter, so the frame never relies on this. A failed
// load still goes on to connectLive(), so live reports can reach a list that came from the cache.
QCoro::Task<> DevicesScreenState::doLoad(QPointer<DevicesScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->changed();

    // Stays empty on failure, which keeps "the service returned no plugs" apart from "the request
    // failed": the first clears the list, the second leaves it alone.
    std::optional<QList<ExtensionModel>> loaded;
    std::exception_ptr failure;
    QString userId;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
        if (self)
            self->userId_ = userId;
        // Has to come before the request, or the cached rows would appear no sooner than the fresh
        // ones.
        co_await primeFromCache(self, userId);
        const QList<Json> rows = co_await ApiClient::getExtensionsByUser(userId);
        loaded = plugsFrom(rows);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (loaded) {
        self->plugs_ = std::move(*loaded);
        self->rebuild();
        if (!userId.isEmpty()) {
            // Written from the filtered plugs, not the raw rows, and wrapped in the "extensions"
            // key that primeFromCache() looks up. An empty list is stored too, so removed plugs
            // don't return at the next start.
            Json extensions = Json::array();
            for (const ExtensionModel& plug : self->plugs_)
                extensions.push_back(plug.toMap());
            spawnGuarded(persistCache(userId, Json{{"extensions", std::move(extensions)}}),
                         QStringLiteral("devices.cache"));
        }
    } else if (self->plugs_.isEmpty()) {
        // Reported only when there is nothing to show; with cached or earlier plugs on screen the
        // failure stays silent.
        MessageService::showError(QStringLiteral("Failed to load devices"), CapturedError(failure));
    }
    // Cleared before connecting, so a slow hub doesn't keep the screen in its loading state.
    self->loading_ = false;
    emit self->changed();
    co_await connectLive(self);
}

QCoro::Task<> DevicesScreenState::connectLive(QPointer<DevicesScreenState> self)
{
    if (!self)
        co_return;
    SignalRService* hub = self->hub_;
    // Both handlers are passed to the hub and to MQTT alike. They capture the QPointer, so a
    // report that comes after the screen is gone does nothing.
    const auto alive = [self](const QString& deviceId, bool status) {
        if (self)
            self->onAlive(deviceId, status);
    };
    const auto socket = [self](const QString& deviceId, const QString& socketId, bool status) {
        if (self)
            self->onSocket(deviceId, socketId, status);
    };
    DeviceEventCallbacks callbacks;
    callbacks.onConnectionState = [self](bool connected) {
        if (self)
            self->onRealtime(connected);
    };
    // The hub client keeps a connection that is up and only takes the new
    // handlers, so loading again never opens a second socket.
    co_await hub->connect(alive, socket, callbacks);
    if (!self)
        co_return;
    // Reads the state once by hand, so the flag is right even if no connection callback came
    // during connect().
    self->onRealtime(self->hub_->isConnected());
    // The broker's link counts for the live flag as much as the hub's, so
    // the banner follows it both ways.
    DeviceEventCallbacks mqttCallbacks;
    // The bool is ignored because onRealtime() asks the broker itself; what it needs from here is
    // the hub's state.
    mqttCallbacks.onConnectionState = [self](bool) {
        if (self)
            self->onRealtime(self->hub_ && self->hub_->isConnected());
    };
    spawnGuarded(
        MqttService::instance().connect(alive, socket, QString::fromLatin1(kMqttKey), mqttCallbacks, self.data()),
        QStringLiteral("devices.mqtt"));
}

// --- live updates -------------------------------------------------------------------

void DevicesScreenState::setLive(bool live)
{
    if (live == live_)
        return;
    live_ = live;
    emit changed();
}

void DevicesScreenState::onRealtime(bool hubConnected)
{
    // One working channel is enough: hub down and MQTT up still counts as live.
    setLive(hubConnected || MqttService::instance().isConnected());
}

// The status is stored and the wait ended before the rows are rebuilt. For a socket being switched
// on, a rebuild between the two would see status = true with the wait still open and show its
// opposite, off.
void DevicesScreenState::onSocket(const QString& deviceId, const QString& socketId, bool status)
{
    ExtensionModel* plug = plugById(deviceId);
    if (!plug)
        return;
    for (SocketModel& socket : plug->sockets) {
        if (socket.id == socketId)
            socket.status = status;
    }
    // A report for a socket the list does not know still ends its wait.
    pending_.finish(PendingConfirmations::keyOf(deviceId, socketId));
    rebuild();
}

void DevicesScreenState::onAlive(const QString& deviceId, bool status)
{
    if (ExtensionModel* plug = plugById(deviceId)) {
        plug->isAlive = status;
        rebuild();
    }
}

// --- switching ------------------------------------------------------------------------

void DevicesScreenState::toggle(const QString& deviceId, const QString& socketId)
{
    spawnGuarded(toggleNow(deviceId, socketId), QStringLiteral("devices.toggle"));
}

// Not a coroutine itself: the lookup runs at once, and plug and socket are copied into doToggle(),
// so a load that replaces plugs_ meanwhile can't pull them away. An unknown id yields a task that
// is already empty of work.
QCoro::Task<> DevicesScreenState::toggleNow(QString deviceId, QString socketId)
{
    ExtensionModel* plug = plugById(deviceId);
    if (!plug)
        return []() -> QCoro::Task<> { co_return; }();
    for (const SocketModel& socket : plug->sockets) {
        if (socket.id == socketId)
            return doToggle(QPointer(this), *plug, socket);
    }
    return []() -> QCoro::Task<> { co_return; }();
}

QCoro::Task<> DevicesScreenState::doToggle(QPointer<DevicesScreenState> self, ExtensionModel plug, SocketModel socket)
{
    if (!self)
        return []() -> QCoro::Task<> { co_return; }();
    DevicesScreenState* screen = self.data();
    SocketSwitch how;
    how.screen = screen;
    // Shared by pointer, so a wait registered during the switch is the one isPending() finds when
    // rebuild() runs.
    how.pending = &screen->pending_;
    how.show = [screen] { screen->rebuild(); };
    how.shownPlug = [screen](const QString& deviceId) { return screen->plugById(deviceId); };
    how.ensureLocalMode = [] { ServiceRegistry::current().get<LocalModeGate>().ensure(); };
    // A snapshot taken when the switch starts; a link that drops later doesn't change it.
    how.cloudConnected = screen->hub_->isConnected() || MqttService::instance().isConnected();
    how.cloudCommand = [hub = QPointer<SignalRService>(screen->hub_)](QString deviceId, QString socketId, bool on) {
        return DeviceControl::CloudSend([hub, deviceId, socketId, on]() -> QCoro::Task<> {
            // MQTT goes first, and the hub is used only if that call returns false, so a command
            // taken by MQTT isn't sent twice.
            if (MqttService::instance().changeSocketStatus(deviceId, socketId, on))
                co_return;
            if (hub)
                co_await hub->changeSocketStatus(deviceId, socketId, on);
        });
    };
    // Copies the two ids now, because plug and socket are moved away in the return statement
    // below.
    how.failed = [deviceId = plug.deviceId, socketId = socket.id](std::exception_ptr failure) {
        AppErrors::report(CapturedError(failure), QStringLiteral("device.toggleSocket"),
                          Json{{"deviceId", deviceId.toStdString()}, {"socketId", socketId.toStdString()}});
    };
    how.reportFailureNotice = false;
    return switchSocket(std::move(how), std::move(plug), std::move(socket));
}

}  // namespace casoru
