#pragma once
// This computer's resource figures, sampled while some view needs them:
// one shared monitor (from the registry) counts its users, takes a sample
// at the first start and then one every 3 s on the clock, and stops at the
// last stop. A tick that comes while a sample is still being taken is
// skipped, never queued, so at most one probe is ever in flight; the probe
// waits on timers and a child program, so the event loop keeps turning.
//
//   auto& monitor = ServiceRegistry::current().get<DeviceResourceMonitor>();
//   monitor.start();   // a sample now, then every 3 s
//   connect(&monitor, &DeviceResourceMonitor::resourcesChanged, ...);
//   monitor.stop();    // the last user's stop ends the sampling
//
// `resources` starts with every figure none and keeps the last sample when
// a probe fails.

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/features/ai_host/domain/device_resources.h"

namespace casoru {

class ClockTimer;

class DeviceResourceMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kIntervalMs = 3000;
    using Probe = std::function<QCoro::Task<DeviceResources>()>;

    // An empty probe reads this computer (DeviceResourceProbe::probe).
    explicit DeviceResourceMonitor(Probe probe = {}, QObject* parent = nullptr);
    ~DeviceResourceMonitor() override;

    void start();
    // Without a matching start the count stays at 0 and sampling stops.
    void stop();

    const DeviceResources& resources() const { return resources_; }
    int users() const { return users_; }
    bool sampling() const;
    bool busy() const { return busy_; }
    // Replaces the probe (tests script one); a sample in flight finishes
    // with the old one.
    void setProbe(Probe probe);

signals:
    void resourcesChanged();

private:
    void sample();

    Probe probe_;
    DeviceResources resources_;
    int users_ = 0;
    bool busy_ = false;
    ClockTimer* timer_ = nullptr;
};

}  // namespace casoru
