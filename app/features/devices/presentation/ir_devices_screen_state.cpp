/*
 * Fetches the user's infrared devices through IRService, turns them into maps for QML, and opens
 * the routes that work on one device by passing its id. The load is a static coroutine that holds
 * the object only through a QPointer, so the screen may go away while the request runs. Loading,
 * error and list change before and after the await, and changed() follows both times so that QML
 * reads them again.
 */
#include "app/features/devices/presentation/ir_devices_screen_state.h"

#include <QVariantMap>

#include <algorithm>
#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/shared/services/api_response.h"

namespace casoru {
namespace {

QString describe(std::exception_ptr failure)
{
    // The failure must not be null, since rethrowing a null exception_ptr is undefined; doLoad
    // calls this only after its catch has filled it. An ApiException with an empty message leaves
    // the try and ends at the fixed text below.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        if (!e.message().isEmpty())
            return e.message();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("Failed to load IR devices") : text;
    } catch (...) {
    }
    return QStringLiteral("Failed to load IR devices");
}

}  // namespace

IRDevicesScreenState::IRDevicesScreenState(QObject* parent) : QObject(parent) {}

int IRDevicesScreenState::columnsFor(int adjustment)
{
    // An adjustment of -3 gives -1 and is raised to 1; 5 gives 7 and is cut to 6.
    return std::clamp(2 + adjustment, 1, 6);
}

QString IRDevicesScreenState::subtitleOf(const IrDevice& device)
{
    return device.brand + QStringLiteral(" \u2022 ") + device.deviceType;
}

QVariantList IRDevicesScreenState::devices() const
{
    QVariantList out;
    for (const IrDevice& d : devices_)
        out.append(QVariantMap{{QStringLiteral("id"), d.id},
                               {QStringLiteral("label"), d.label},
                               {QStringLiteral("brand"), d.brand},
                               {QStringLiteral("deviceType"), d.deviceType},
                               {QStringLiteral("subtitle"), subtitleOf(d)}});
    return out;
}

void IRDevicesScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("irDevices.load"));
}

QCoro::Task<> IRDevicesScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> IRDevicesScreenState::doLoad(QPointer<IRDevicesScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    std::optional<QList<IrDevice>> devices;
    std::exception_ptr failure;
    try {
        auto task = IRService::getDevices();
        devices = co_await task;
    } catch (...) {
        // Kept rather than handled here, because self must be tested again before error_ is
        // written.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (devices)
        self->devices_ = std::move(*devices);
    else
        self->error_ = describe(failure);
    self->loading_ = false;
    emit self->changed();
}

void IRDevicesScreenState::openSettings(const QString& id)
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/ir-settings"), QVariantMap{{QStringLiteral("irId"), id}});
}

void IRDevicesScreenState::openSchedule(const QString& id)
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/ir-actions"), QVariantMap{{QStringLiteral("irId"), id}});
}

void IRDevicesScreenState::addDevice()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/adddevice"));
}

}  // namespace casoru
