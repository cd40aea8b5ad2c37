#pragma once
// Finding new devices nearby over Bluetooth LE. This computer has no
// Bluetooth LE stack the client can drive, so the service says it is not
// available and set-up goes through the device's access point instead.

#include <QList>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace casoru {

// One device a scan found, keyed by its Bluetooth device id.
struct DiscoveredDevice {
    QString id;
    QString name;
    bool operator==(const DiscoveredDevice&) const = default;
};

class BleProvisioningService {
public:
    virtual ~BleProvisioningService();
    // No stack on this computer: never available.
    virtual QCoro::Task<bool> isAvailable();
    // One scan; with no stack, no device is ever found.
    virtual QCoro::Task<QList<DiscoveredDevice>> scan();
};

class ProvisioningOrchestrator {
public:
    explicit ProvisioningOrchestrator(std::unique_ptr<BleProvisioningService> ble = nullptr);
    QCoro::Task<bool> bleAvailable();
    QCoro::Task<QList<DiscoveredDevice>> discover();

private:
    std::unique_ptr<BleProvisioningService> ble_;
};

}  // namespace casoru
