/*
 * Holds the add-device form and registers the device: doAdd() checks the fields, registers through
 * ApiClient, files the device under the chosen group and opens the provision page with the values
 * it needs. The kind may be preset by properties or by route arguments, and locked_ then keeps
 * chooseType() from changing it. busy_ is set while a registration runs and blocks a second one as
 * well as the choosing methods. The coroutines hold this object by QPointer, since the page can go
 * away while they wait.
 */
#include "app/features/devices/presentation/add_device_screen_state.h"

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/wifi_info.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

// A failure as it prints: the REST failure's own form, "Exception: " and
// the text for anything else.
QString printed(const std::exception_ptr& e)
{
    // An exception_ptr can be examined only by throwing it again. ApiException is caught first so
    // that its own text wins; a std::runtime_error("x") prints as "Exception: x".
    try {
        std::rethrow_exception(e);
    } catch (const ApiException& api) {
        return api.toString();
    } catch (const std::exception& other) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

}  // namespace

AddDeviceScreenState::AddDeviceScreenState(QObject* parent) : QObject(parent) {}

AddDeviceScreenState::~AddDeviceScreenState() = default;

QObject* AddDeviceScreenState::route() const
{
    return route_.data();
}

void AddDeviceScreenState::setRoute(QObject* route)
{
    route_ = qobject_cast<Route*>(route);
    hadRoute_ = route_ != nullptr;
    emit changed();
}

// An unknown key changes neither kind nor lock. The two properties may be set in either order: a
// lock that comes first waits in lockParam_ and is taken here, and one that comes later finds
// initialType_ filled.
void AddDeviceScreenState::setInitialType(const QString& key)
{
    initialType_ = key;
    if (const std::optional<DeviceType> t = device_type::fromKey(key.toLower())) {
        type_ = *t;
        locked_ = lockParam_;
    }
    emit changed();
}

void AddDeviceScreenState::setLockType(bool lock)
{
    lockParam_ = lock;
    // The lock goes with the caller's own kind.
    if (device_type::fromKey(initialType_.toLower()))
        locked_ = lock;
    emit changed();
}

// Follows the order of device_type::all(), which chooseType() indexes, so a label's position picks
// its kind.
QStringList AddDeviceScreenState::typeLabels() const
{
    QStringList labels;
    for (DeviceType t : device_type::all())
        labels << device_type::label(t);
    return labels;
}

void AddDeviceScreenState::setWifiSsid(const QString& v)
{
    // Equal text ends here, which stops a text field bound both ways from notifying back and
    // forth.
    if (v == ssid_)
        return;
    ssid_ = v;
    emit fieldsChanged();
}

void AddDeviceScreenState::setWifiPassword(const QString& v)
{
    if (v == password_)
        return;
    password_ = v;
    emit fieldsChanged();
}

void AddDeviceScreenState::setDeviceName(const QString& v)
{
    if (v == name_)
        return;
    name_ = v;
    emit fieldsChanged();
}

// "None" takes position 0, so the group at index i of groups_ is choice i + 1; chooseGroup()
// undoes that shift.
QStringList AddDeviceScreenState::groupChoices() const
{
    QStringList choices{QStringLiteral("None")};
    for (const DeviceGroup& g : groups_)
        choices << g.name;
    return choices;
}

// Also "None" when no loaded group has the chosen id.
QString AddDeviceScreenState::groupChoice() const
{
    for (const DeviceGroup& g : groups_) {
        if (g.id == groupId_)
            return g.name;
    }
    return QStringLiteral("None");
}

void AddDeviceScreenState::applyArguments(const QVariant& arguments)
{
    const QVariant plain = plainRouteArgument(arguments);
    if (plain.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = plain.toMap();
    // Without a deviceType the whole map is ignored, lockType included.
    if (!map.contains(QStringLiteral("deviceType")))
        return;
    if (const std::optional<DeviceType> t =
            device_type::fromKey(map.value(QStringLiteral("deviceType")).toString().toLower()))
        type_ = *t;
    const QVariant lock = map.value(QStringLiteral("lockType"));
    // Only a real bool locks the kind; the text "true" or the number 1 leaves it free.
    locked_ = lock.typeId() == QMetaType::Bool && lock.toBool();
    emit changed();
}

void AddDeviceScreenState::chooseType(int index)
{
    if (busy_ || locked_)
        return;
    const QList<DeviceType>& all = device_type::all();
    // An index outside the list, such as -1 for no selection, chooses Extension.
    type_ = index >= 0 && index < all.size() ? all[index] : DeviceType::Extension;
    emit changed();
}

void AddDeviceScreenState::chooseGroup(int index)
{
    if (busy_)
        return;
    // Choice 3 is groups_[2]; 0, a negative index or one past the end clears the group.
    groupId_ = index >= 1 && index <= groups_.size() ? groups_[index - 1].id : QString();
    emit changed();
}

void AddDeviceScreenState::togglePassword()
{
    if (busy_)
        return;
    passwordShown_ = !passwordShown_;
    emit changed();
}

void AddDeviceScreenState::openDiscovery()
{
    if (busy_)
        return;
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/discover"));
}

void AddDeviceScreenState::componentComplete()
{
    if (started_)
        return;
    started_ = true;
    // After the first frame: the bus question must not hold up the page.
    QMetaObject::invokeMethod(
        this, [this] { prefillWifi(); }, Qt::QueuedConnection);
    spawnGuarded(doLoadGroups(QPointer(this)), QStringLiteral("addDevice.groups"));
}

void AddDeviceScreenState::prefillWifi()
{
    // A failed lookup leaves the field for the user to fill in.
    try {
        const std::optional<QString> ssid = ServiceRegistry::current().get<WifiInfo>().currentSsid();
        if (ssid && !ssid->isEmpty())
            setWifiSsid(*ssid);
    } catch (...) {
    }
}

QCoro::Task<> AddDeviceScreenState::loadGroupsNow()
{
    return doLoadGroups(QPointer(this));
}

// A failure ends quietly and leaves groups_ as it was, so after a failed first load the only
// choice is "None" and adding still works.
QCoro::Task<> AddDeviceScreenState::doLoadGroups(QPointer<AddDeviceScreenState> self)
{
    QList<DeviceGroup> groups;
    try {
        groups = co_await DeviceGroupService::getAll();
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    self->groups_ = std::move(groups);
    emit self->changed();
}

void AddDeviceScreenState::add()
{
    if (busy_)
        return;
    spawnGuarded(doAdd(QPointer(this)), QStringLiteral("addDevice.add"));
}

QCoro::Task<> AddDeviceScreenState::addNow()
{
    return doAdd(QPointer(this));
}

// A failure of any step except the group filing ends in the outer handler and is reported below
// it, missing fields included.
QCoro::Task<> AddDeviceScreenState::doAdd(QPointer<AddDeviceScreenState> self)
{
    if (!self || self->busy_)
        co_return;
    self->busy_ = true;
    self->error_.clear();
    emit self->changed();
    // The fields are copied before the first wait, so edits made during it cannot make the
    // registration and the hand-over differ.
    const QString ssid = self->ssid_.trimmed();
    const QString password = self->password_;
    const QString name = self->name_.trimmed();
    const QString typeName = device_type::restName(self->type_);
    const QString groupId = self->groupId_;
    std::exception_ptr failure;
    try {
        // The password is trimmed only for this test: one of spaces alone is refused, while " abc
        // " is handed on with its spaces.
        if (ssid.isEmpty() || password.trimmed().isEmpty() || name.isEmpty())
            throw std::runtime_error("Please fill in WiFi SSID, password, and device name.");
        const SessionRecord session = co_await AuthStorage::read();
        const ApiClient::DeviceRegistration reg =
            co_await ApiClient::registerDevice(name, typeName, session.userId.value_or(QString()), ssid);
        // Without a device id there is nothing to file, so the assignment is skipped.
        if (!groupId.isEmpty() && !reg.deviceId.isEmpty()) {
            try {
                co_await DeviceGroupService::assignDevice(groupId, reg.deviceId);
            } catch (...) {
                // Filing is a convenience: the device exists and is set up without it.
            }
        }
        // A page closed meanwhile opens nothing.
        if (!self)
            co_return;
        NavigatorState* nav = NavigatorState::root();
        // The registration stays even when the page was left; only the navigation is dropped. A
        // state that never had a route passes and pushes the next page.
        if (self->hadRoute_ &&
            (!self->route_ || !nav || !nav->routes().contains(self->route_.data()) || self->route_->leaving()))
            co_return;
        // AddDeviceProvisionScreenState::readArguments() looks these keys up by exactly this
        // spelling; a renamed one would silently read as its fallback.
        const QVariantMap handOver{{QStringLiteral("deviceId"), reg.deviceId},
                                   {QStringLiteral("deviceToken"), reg.deviceToken},
                                   {QStringLiteral("deviceName"), name},
                                   {QStringLiteral("deviceType"), typeName},
                                   {QStringLiteral("wifiSSID"), ssid},
                                   {QStringLiteral("wifiPass"), password},
                                   {QStringLiteral("localIP"), appConfig().deviceAccessPoint}};
        if (nav) {
            const QString next = QStringLiteral("/dashboard/adddevice/provision");
            // Taking this page's place keeps the filled-in form from lying under the provision
            // page, where going back would offer the same registration again.
            if (self->route_)
                nav->replaceRoute(self->route_.data(), next, handOver);
            else
                nav->pushNamed(next, handOver);
        }
        // Tested again because replacing the route may already have destroyed this object.
        if (self) {
            self->busy_ = false;
            emit self->changed();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString why = printed(failure);
    // Needs nothing from self, so the user learns of the failure even after leaving the page.
    MessageService::show(QStringLiteral("Device registration failed: ") + why);
    if (!self)
        co_return;
    self->error_ = why;
    self->busy_ = false;
    emit self->changed();
}

}  // namespace casoru
