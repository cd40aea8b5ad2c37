#include "app/features/devices/presentation/configuration_screen_state.h"

#include <QQmlEngine>

#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/core/service_registry.h"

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
    : QObject(parent), devicesModel_(new RowListModel(kRoles, QStringLiteral("deviceId"), this))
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
        const bool owner = d.ownerId.isEmpty() || d.ownerId == userId_;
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
    if (loader) {
        try {
            auto task = loader(self->userId_);
            rows = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A newer load owns the screen now.
    if (!self || generation != self->generation_)
        co_return;
    if (failure) {
        const QString why = describeException(failure);
        self->error_ = why.contains(QLatin1String("Network"))
            ? QStringLiteral("No internet connection. Check your network and try again.")
            : QStringLiteral("Could not load devices. Check your connection and try again.");
    } else {
        self->devices_ = std::move(rows);
    }
    self->loading_ = false;
    self->rebuild();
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
    if (!reset) {
        MessageService::show(QStringLiteral("Resetting a connected device is not available yet."), false);
        co_return;
    }
    self->deleting_ = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        auto task = reset();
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

}  // namespace casoru
