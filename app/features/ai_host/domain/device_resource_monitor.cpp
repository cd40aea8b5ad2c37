#include "app/features/ai_host/domain/device_resource_monitor.h"

#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"

namespace casoru {
namespace {

QCoro::Task<DeviceResources> deviceMonitorProbeThisComputer()
{
    return DeviceResourceProbe::probe();
}

// The probe's answer, or none when it throws.
QCoro::Task<std::optional<DeviceResources>> deviceMonitorTry(DeviceResourceMonitor::Probe probe)
{
    std::optional<DeviceResources> answer;
    try {
        answer = co_await probe();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[DeviceResources] probe failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("[DeviceResources] probe failed"));
    }
    co_return answer;
}

}  // namespace

DeviceResourceMonitor::DeviceResourceMonitor(Probe probe, QObject* parent) : QObject(parent)
{
    setProbe(std::move(probe));
}

DeviceResourceMonitor::~DeviceResourceMonitor() = default;

void DeviceResourceMonitor::setProbe(Probe probe)
{
    probe_ = probe ? std::move(probe) : Probe(deviceMonitorProbeThisComputer);
}

bool DeviceResourceMonitor::sampling() const
{
    return timer_ != nullptr;
}

void DeviceResourceMonitor::start()
{
    ++users_;
    if (timer_)
        return;
    timer_ = new ClockTimer(this);
    timer_->setInterval(kIntervalMs);
    connect(timer_, &ClockTimer::timeout, this, &DeviceResourceMonitor::sample);
    sample();
    timer_->start();
}

void DeviceResourceMonitor::stop()
{
    if (users_ > 0)
        --users_;
    if (users_ == 0 && timer_) {
        delete timer_;
        timer_ = nullptr;
    }
}

void DeviceResourceMonitor::sample()
{
    if (busy_)
        return;
    busy_ = true;
    spawnGuarded(
        [self = QPointer(this), probe = probe_]() -> QCoro::Task<> {
            const std::optional<DeviceResources> answer = co_await deviceMonitorTry(probe);
            if (!self)
                co_return;
            self->busy_ = false;
            if (!answer)
                co_return;
            self->resources_ = *answer;
            emit self->resourcesChanged();
        },
        QStringLiteral("deviceResources.sample"));
}

}  // namespace casoru
