/*
 * Runs Bluetooth scans for new devices and holds their result, the error text and the auto-fix
 * choice for QML. Start-up, scan() and scanNow() all end in doScan(), where scanning_ lets one
 * scan run at a time. changed() is the single notify signal, so each step that alters visible
 * state emits it.
 */
#include "app/features/devices/presentation/discover_devices_screen_state.h"

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/devices/domain/auto_fix_settings.h"

namespace casoru {

DiscoverDevicesScreenState::DiscoverDevicesScreenState(QObject* parent)
    : QObject(parent), orchestrator_(std::make_shared<ProvisioningOrchestrator>())
{}

DiscoverDevicesScreenState::~DiscoverDevicesScreenState() = default;

// A scan already under way holds its own shared_ptr and finishes on the old orchestrator; the new
// one serves the next scan.
void DiscoverDevicesScreenState::setOrchestrator(std::unique_ptr<ProvisioningOrchestrator> orchestrator)
{
    orchestrator_ = std::move(orchestrator);
}

QVariantList DiscoverDevicesScreenState::devicesList() const
{
    QVariantList rows;
    // A device without a name is listed under its id, so no row is blank.
    for (const DiscoveredDevice& d : devices_)
        rows << QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name.isEmpty() ? d.id : d.name}};
    return rows;
}

QString DiscoverDevicesScreenState::emptyText() const
{
    return scanning_ ? QStringLiteral("Scanning for nearby devices\u2026")
                     : QStringLiteral("No devices found.\nMake sure a new device is powered on nearby.");
}

void DiscoverDevicesScreenState::componentComplete()
{
    spawnGuarded(initNow(), QStringLiteral("discover.init"));
}

QCoro::Task<> DiscoverDevicesScreenState::initNow()
{
    // Taken before the wait. Nothing after the co_await touches a member, as the screen may be
    // gone by then.
    QPointer<DiscoverDevicesScreenState> self(this);
    // Read straight into the field; setAutoFix() would write the setting back.
    autoFix_ = AutoFixSettings::isEnabled();
    emit changed();
    co_await doScan(self);
}

void DiscoverDevicesScreenState::setAutoFix(bool enabled)
{
    AutoFixSettings::setEnabled(enabled);
    autoFix_ = enabled;
    emit changed();
}

void DiscoverDevicesScreenState::openHealth()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/diagnostics"));
}

void DiscoverDevicesScreenState::scan()
{
    // Saves spawning a task that would end at once. doScan() repeats the test for callers that
    // don't pass through here.
    if (scanning_)
        return;
    spawnGuarded(doScan(QPointer(this)), QStringLiteral("discover.scan"));
}

QCoro::Task<> DiscoverDevicesScreenState::scanNow()
{
    return doScan(QPointer(this));
}

QCoro::Task<> DiscoverDevicesScreenState::doScan(QPointer<DiscoverDevicesScreenState> self)
{
    if (!self || self->scanning_)
        co_return;
    // Set before the first co_await, so a second call made while this one is suspended sees it and
    // returns. The old device list stays until a new result replaces it.
    self->scanning_ = true;
    self->error_.clear();
    emit self->changed();
    // The desktop asks no Bluetooth permission of its own: it is granted.
    const std::shared_ptr<ProvisioningOrchestrator> orchestrator = self->orchestrator_;
    try {
        const bool available = co_await orchestrator->bleAvailable();
        if (!self)
            co_return;
        if (!available) {
            // Not treated as a failure: the flow goes on to the common end, and devices found
            // earlier remain listed.
            self->error_ = QStringLiteral("Turn on Bluetooth to find nearby devices.");
        } else {
            QList<DiscoveredDevice> found = co_await orchestrator->discover();
            if (!self)
                co_return;
            self->devices_ = std::move(found);
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->error_ = QStringLiteral("Scan failed: Exception: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // A finished search, missing Bluetooth and a caught exception all meet here, so the next scan
    // can start.
    self->scanning_ = false;
    emit self->changed();
}

}  // namespace casoru
