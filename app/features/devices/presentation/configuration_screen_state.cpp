#include "app/features/devices/presentation/configuration_screen_state.h"

#include <QQmlEngine>

#include <exception>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/access_point_client.h"
#include "app/features/devices/domain/device_owner.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/wifi_info.h"
#include "app/services/lan/lan_device_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

const QStringList kRoles{QStringLiteral("deviceId"), QStringLiteral("deviceType"), QStringLiteral("title"),
                         QStringLiteral("label"),    QStringLiteral("picture"),    QStringLiteral("active")};

namespace {
struct LoaderHookSlot {
    ConfigurationScreenState::Loader value;
};
}  // namespace

ConfigurationScreenState::Loader& loaderHook()
{
    return ServiceRegistry::current().state<LoaderHookSlot>().value;
}

namespace {
struct ResetHookSlot {
    ConfigurationScreenState::Reset value;
};
}  // namespace

ConfigurationScreenState::Reset& resetHook()
{
    return ServiceRegistry::current().state<ResetHookSlot>().value;
}

struct TypeLook {
    const char* lower;
    const char* picture;
    const char* label;
};

constexpr TypeLook kLooks[] = {
    {"temperature", "assets/icons/temperature.svg", "Temperature sensor"},
    {"hub", "assets/icons/hub.svg", "Hub"},
    {"flamedetector", "assets/icons/flame.svg", "Flame detector"},
    {"gasdetector", "assets/icons/gas.svg", "Gas detector"},
    {"smokedetector", "assets/icons/smoke.svg", "Smoke detector"},
    {"curtain", "assets/icons/curtain.svg", "Curtain"},
    {"garagedoor", "assets/icons/garage.svg", "Garage door"},
    {"window", "assets/icons/window.svg", "Window"},
    {"doorrail", "assets/icons/doorrail.svg", "Door rail"},
    {"blind", "assets/icons/blind.svg", "Blind"},
};

const TypeLook* lookOf(const QString& deviceType)
{
    const QString lower = deviceType.toLower();
    for (const TypeLook& l : kLooks) {
        if (lower == QLatin1String(l.lower))
            return &l;
    }
    return nullptr;
}

}  // namespace

ConfigurationScreenState::ConfigurationScreenState(QObject* parent)
    : QObject(parent),
      devicesModel_(new RowListModel(kRoles, QStringLiteral("deviceId"), this)),
      http_(new AccessPointClient(this))
{}

ConfigurationScreenState::~ConfigurationScreenState() = default;

void ConfigurationScreenState::setLoader(Loader loader)
{
    loaderHook() = std::move(loader);
}

void ConfigurationScreenState::setConnectedDeviceReset(Reset reset)
{
    resetHook() = std::move(reset);
}

QObject* ConfigurationScreenState::devicesModel() const
{
    return devicesModel_;
}

void ConfigurationScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

QString ConfigurationScreenState::menuLabel() const
{
    return deleting_ ? QStringLiteral("Deleting\u2026") : QStringLiteral("Delete Connected Device");
}

QString ConfigurationScreenState::labelFor(const QString& deviceType, std::optional<int> socketCount)
{
    if (const TypeLook* l = lookOf(deviceType))
        return QString::fromLatin1(l->label);
    if (!socketCount)
        return QStringLiteral("Smart plug");
    return QStringLiteral("Smart plug \u00B7 %1 socket%2").arg(*socketCount).arg(*socketCount == 1 ? "" : "s");
}

QString ConfigurationScreenState::pictureFor(const QString& deviceType)
{
    const TypeLook* l = lookOf(deviceType);
    return QString::fromLatin1(l ? l->picture : "assets/icons/socket.svg");
}

void ConfigurationScreenState::setDevices(QList<ConfigurationDevice> devices)
{
    devices_ = std::move(devices);
    rebuild();
}

void ConfigurationScreenState::setUserId(const QString& userId)
{
    userId_ = userId;
    emit changed();
}

void ConfigurationScreenState::setError(const QString& error)
{
    error_ = error;
    emit changed();
}

void ConfigurationScreenState::rebuild()
{
    QList<QVariantMap> rows;
    for (const ConfigurationDevice& d : devices_) {
        rows.append(QVariantMap{{QStringLiteral("deviceId"), d.deviceId},
                                {QStringLiteral("deviceType"), d.deviceType},
                                {QStringLiteral("title"), d.deviceName.isEmpty() ? d.deviceId : d.deviceName},
                                {QStringLiteral("label"), labelFor(d.deviceType, d.socketCount)},
                                {QStringLiteral("picture"), pictureFor(d.deviceType)},
                                {QStringLiteral("active"), d.active}});
    }
    devicesModel_->setRows(rows);
    emit changed();
}

QVariantMap ConfigurationScreenState::routeArguments(const QString& deviceId) const
{
    for (const ConfigurationDevice& d : devices_) {
        if (d.deviceId != deviceId)
            continue;
        const bool owner = ownsDevice(d.ownerId, userId_);
        return QVariantMap{{QStringLiteral("deviceId"), d.deviceId},
                           {QStringLiteral("deviceType"), d.deviceType},
                           {QStringLiteral("deviceName"), d.deviceName},
                           {QStringLiteral("isOwner"), owner}};
    }
    return {};
}

void ConfigurationScreenState::reloadWhenClosed(QObject* route)
{
    if (auto* r = qobject_cast<Route*>(route))
        connect(r, &Route::finished, this, [this] { load(); });
}

void ConfigurationScreenState::openDevice(const QString& deviceId)
{
    const QVariantMap args = routeArguments(deviceId);
    NavigatorState* nav = NavigatorState::root();
    if (args.isEmpty() || !nav)
        return;
    reloadWhenClosed(nav->pushNamed(QStringLiteral("/dashboard/device-config"), args));
}

void ConfigurationScreenState::addDevice()
{
    if (NavigatorState* nav = NavigatorState::root())
        reloadWhenClosed(nav->pushNamed(QStringLiteral("/dashboard/adddevice")));
}

void ConfigurationScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("configuration.load"));
}

QCoro::Task<> ConfigurationScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> ConfigurationScreenState::doLoad(QPointer<ConfigurationScreenState> self)
{
    if (!self)
        co_return;
    const int generation = ++self->generation_;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || generation != self->generation_)
        co_return;
    self->userId_ = session.userId.value_or(QString()).trimmed();
    QList<ConfigurationDevice> rows;
    std::exception_ptr failure;
    const Loader loader = loaderHook();
    try {
        auto task = loader ? loader(self->userId_) : ConfigurationDevices::load(self->userId_);
        rows = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load owns the screen now.
    if (!self || generation != self->generation_)
        co_return;
    if (failure) {
        const QString why = describeException(failure);
        self->error_ = why.contains(QLatin1String("Network"))
            ? QStringLiteral("No internet connection. Check your network and try again.")
            : QStringLiteral("Could not load devices. Check your connection and try again.");
        self->loading_ = false;
        self->rebuild();
        co_return;
    }
    self->devices_ = std::move(rows);
    self->rebuild();
    const std::optional<QHash<QString, QString>> owners = co_await ConfigurationDevices::owners();
    if (!self || generation != self->generation_)
        co_return;
    if (owners)
        self->owners_ = *owners;
    spawnGuarded(doPingAll(self), QStringLiteral("configuration.ping"));
    self->startPingLoop();
    self->loading_ = false;
    self->rebuild();
}

QVariantMap ConfigurationScreenState::reachable() const
{
    QVariantMap m;
    for (auto it = reachable_.begin(); it != reachable_.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QVariantMap ConfigurationScreenState::owners() const
{
    QVariantMap m;
    for (auto it = owners_.begin(); it != owners_.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

bool ConfigurationScreenState::pingLoopRunning() const
{
    return pingTimer_ && pingTimer_->isActive();
}

void ConfigurationScreenState::startPingLoop()
{
    if (pingTimer_)
        return;
    pingTimer_ = new ClockTimer(this);
    pingTimer_->setInterval(10000);
    connect(pingTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(doPingAll(QPointer(this)), QStringLiteral("configuration.ping")); });
    pingTimer_->start();
}

QCoro::Task<> ConfigurationScreenState::pingAllNow()
{
    return doPingAll(QPointer(this));
}

QCoro::Task<> ConfigurationScreenState::doPingAll(QPointer<ConfigurationScreenState> self)
{
    // A pass over silent devices can outlast the period; a tick that finds
    // one still running adds nothing but a second stream of the same pings.
    if (!self || self->devices_.isEmpty() || self->pinging_)
        co_return;
    self->pinging_ = true;
    const QList<ConfigurationDevice> devices = self->devices_;
    QPointer<AccessPointClient> http(self->http_);
    QHash<QString, bool> results;
    for (const ConfigurationDevice& d : devices) {
        // Only addresses on the local network: a listed address elsewhere
        // is no device this computer can reach directly.
        if (d.localIP.isEmpty() || !LanDeviceClient::isPrivateHost(d.localIP) || !http) {
            results.insert(d.deviceId, false);
            continue;
        }
        const bool up = co_await http->reachable(d.localIP);
        if (!self)
            co_return;
        results.insert(d.deviceId, up);
    }
    if (!self)
        co_return;
    self->pinging_ = false;
    for (auto it = results.begin(); it != results.end(); ++it)
        self->reachable_.insert(it.key(), it.value());
    emit self->changed();
}

void ConfigurationScreenState::deleteConnectedDevice()
{
    if (deleting_)
        return;
    spawnGuarded(doDelete(QPointer(this)), QStringLiteral("configuration.resetConnected"));
}

QCoro::Task<> ConfigurationScreenState::deleteConnectedDeviceNow()
{
    return doDelete(QPointer(this));
}

QCoro::Task<> ConfigurationScreenState::doDelete(QPointer<ConfigurationScreenState> self)
{
    if (!self || self->deleting_)
        co_return;
    const Reset reset = resetHook();
    self->deleting_ = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        auto task = reset ? reset() : factoryReset(self);
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->deleting_ = false;
        emit self->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ConfigurationScreenState::factoryReset(QPointer<ConfigurationScreenState> self)
{
    const QString host = appConfig().deviceAccessPoint;
    if (!AccessPointClient::maySendSecrets(host, ServiceRegistry::current().get<WifiInfo>())) {
        MessageService::show(
            QStringLiteral("Connect this computer to the device Wi\u2011Fi (casoru\u2011\u2026) first."));
        co_return;
    }
    QPointer<AccessPointClient> http(self ? self->http_ : nullptr);
    if (!http)
        co_return;
    const std::optional<PlainHttp::Answer> answer = co_await http->factoryReset(host);
    if (!answer) {
        MessageService::show(QStringLiteral("Request failed: the device did not answer"));
        co_return;
    }
    QString reply = QString::fromUtf8(answer->body);
    const Json parsed = parseJsonBounded(answer->body);
    if (parsed.is_object()) {
        const auto message = parsed.find("message");
        if (message != parsed.end() && !message->is_null())
            reply = message->is_string() ? QString::fromStdString(message->get<std::string>())
                                         : QString::fromStdString(message->dump());
    }
    if (answer->status < 200 || answer->status > 299) {
        MessageService::show(QStringLiteral("Request failed: ") +
                             (reply.isEmpty() ? QString::number(answer->status) : reply));
        co_return;
    }
    MessageService::show(reply.isEmpty() ? QStringLiteral("Device reset to manufacturer mode.") : reply);
}

}  // namespace casoru
