/*
 * Forwards the availability question and the scan to the service it owns; the base service answers
 * no and an empty list.
 */
#include "app/features/devices/data/provisioning_orchestrator.h"

namespace casoru {

BleProvisioningService::~BleProvisioningService() = default;

QCoro::Task<bool> BleProvisioningService::isAvailable()
{
    co_return false;
}

QCoro::Task<QList<DiscoveredDevice>> BleProvisioningService::scan()
{
    co_return QList<DiscoveredDevice>{};
}

// A null service is replaced by the base one, so the methods use ble_ unchecked.
ProvisioningOrchestrator::ProvisioningOrchestrator(std::unique_ptr<BleProvisioningService> ble)
    : ble_(ble ? std::move(ble) : std::make_unique<BleProvisioningService>())
{}

QCoro::Task<bool> ProvisioningOrchestrator::bleAvailable()
{
    // A check that throws counts as unavailable; discover() lets a scan's exception through.
    try {
        const bool available = co_await ble_->isAvailable();
        co_return available;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QList<DiscoveredDevice>> ProvisioningOrchestrator::discover()
{
    co_return co_await ble_->scan();
}

}  // namespace casoru
