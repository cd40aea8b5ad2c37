/*
 * Turns the shared monitor's latest reading into the panel's texts, bar fractions and tones. No
 * figure is cached: each getter takes a new copy through res(), and the monitor's signal is passed
 * on as changed, which makes the bindings read again. The shown flag decides when the monitor is
 * started and stopped, and the destructor settles a start that is still open.
 */
#include "app/features/ai_host/presentation/system_resource_panel_state.h"

#include <algorithm>
#include <cmath>

#include "app/core/service_registry.h"
#include "app/features/ai_host/domain/device_resource_monitor.h"

namespace casoru {
namespace {

// A total of 0 or less is no reading of the computer: its pair of figures
// is shown as not read.
DeviceResources panelShownResources(DeviceResources r)
{
    // Both figures go together, since a free amount says nothing without a valid total; the panel
    // then shows "—" and "unknown". A total that is absent already skips this test.
    if (r.ramTotalMb && *r.ramTotalMb <= 0)
        r.ramTotalMb = r.ramAvailMb = std::nullopt;
    if (r.diskTotalMb && *r.diskTotalMb <= 0)
        r.diskTotalMb = r.diskFreeMb = std::nullopt;
    return r;
}

}  // namespace

SystemResourcePanelState::SystemResourcePanelState(QObject* parent)
    : QObject(parent), monitor_(&ServiceRegistry::current().get<DeviceResourceMonitor>())
{
    connect(monitor_, &DeviceResourceMonitor::resourcesChanged, this, &SystemResourcePanelState::changed);
}

SystemResourcePanelState::~SystemResourcePanelState()
{
    // A panel destroyed while on screen gets no setShown(false), so its start is matched here. The
    // QPointer is null if the monitor was destroyed first.
    if (shown_ && monitor_)
        monitor_->stop();
}

DeviceResources SystemResourcePanelState::res() const
{
    // Without a monitor a default record stands in, so the getters need no null check of their
    // own.
    return panelShownResources(monitor_ ? monitor_->resources() : DeviceResources{});
}

void SystemResourcePanelState::setShown(bool shown)
{
    // Repeated values stop here, so start and stop strictly alternate for this panel and it never
    // counts as two users.
    if (shown == shown_)
        return;
    shown_ = shown;
    if (monitor_) {
        if (shown_)
            monitor_->start();
        else
            monitor_->stop();
    }
    emit shownChanged();
}

QString SystemResourcePanelState::sizeText(std::optional<qint64> mb)
{
    if (!mb)
        return QStringLiteral("—");
    if (*mb < 1024)
        return QString::number(*mb) + QStringLiteral(" MB");
    const double gb = double(*mb) / 1024.0;
    // 7987 MB is 7.79… GB and reads "7.8 GB"; 16000 MB is 15.625 GB and reads "16 GB".
    if (gb < 10)
        return QString::number(gb, 'f', 1) + QStringLiteral(" GB");
    return QString::number(std::llround(gb)) + QStringLiteral(" GB");
}

QString SystemResourcePanelState::toneFor(std::optional<double> fraction)
{
    if (!fraction)
        return QStringLiteral("muted");
    const double f = std::clamp(*fraction, 0.0, 1.0);
    // Both limits are exclusive: exactly 0.9 is still "warning" and exactly 0.75 still "success".
    if (f > 0.9)
        return QStringLiteral("danger");
    if (f > 0.75)
        return QStringLiteral("warning");
    return QStringLiteral("success");
}

QString SystemResourcePanelState::memoryValue() const
{
    return sizeText(res().ramAvailMb);
}

QString SystemResourcePanelState::memoryDetail() const
{
    const DeviceResources r = res();
    return r.ramAvailMb ? QStringLiteral("free of ") + sizeText(r.ramTotalMb) : QStringLiteral("unknown");
}

bool SystemResourcePanelState::memoryKnown() const
{
    return res().ramUsedFrac().has_value();
}

double SystemResourcePanelState::memoryFraction() const
{
    // 0.0 stands for an unread figure as well as for no use at all; memoryKnown tells the two
    // apart. The tone works from the optional itself, so an unread figure is "muted" rather than
    // "success".
    return std::clamp(res().ramUsedFrac().value_or(0.0), 0.0, 1.0);
}

QString SystemResourcePanelState::memoryTone() const
{
    return toneFor(res().ramUsedFrac());
}

QString SystemResourcePanelState::storageValue() const
{
    return sizeText(res().diskFreeMb);
}

QString SystemResourcePanelState::storageDetail() const
{
    const DeviceResources r = res();
    return r.diskFreeMb ? QStringLiteral("free of ") + sizeText(r.diskTotalMb) : QStringLiteral("unknown");
}

bool SystemResourcePanelState::storageKnown() const
{
    return res().diskUsedFrac().has_value();
}

double SystemResourcePanelState::storageFraction() const
{
    return std::clamp(res().diskUsedFrac().value_or(0.0), 0.0, 1.0);
}

QString SystemResourcePanelState::storageTone() const
{
    return toneFor(res().diskUsedFrac());
}

QString SystemResourcePanelState::cpuTitle() const
{
    const int cores = res().cpuCores;
    // A core count of 0 or less is left out of the title.
    return cores > 0 ? QStringLiteral("CPU · %1 cores").arg(cores) : QStringLiteral("CPU");
}

std::optional<double> SystemResourcePanelState::cpuFrac() const
{
    const std::optional<double> load = res().cpuUsage;
    if (!load)
        return std::nullopt;
    // The load is a percentage while bars and tones take 0 to 1: a load of 80 gives 0.8, which
    // toneFor calls "warning".
    return std::clamp(*load / 100.0, 0.0, 1.0);
}

QString SystemResourcePanelState::cpuValue() const
{
    const std::optional<double> load = res().cpuUsage;
    // Rounded for the text only: a load of 37.6 reads "38%" while its bar stands at 0.376.
    return load ? QString::number(std::llround(*load)) + QStringLiteral("%") : QStringLiteral("—");
}

QString SystemResourcePanelState::cpuDetail() const
{
    return res().cpuUsage ? QStringLiteral("in use") : QStringLiteral("measuring…");
}

bool SystemResourcePanelState::cpuKnown() const
{
    return cpuFrac().has_value();
}

double SystemResourcePanelState::cpuFraction() const
{
    // As with memory, an unread load gives 0.0 here and cpuKnown has to be asked as well.
    return cpuFrac().value_or(0.0);
}

QString SystemResourcePanelState::cpuTone() const
{
    return toneFor(cpuFrac());
}

QString SystemResourcePanelState::gpuText() const
{
    const std::optional<QString> gpu = res().gpu;
    // An empty name counts as no reading, so the line is never blank.
    return gpu && !gpu->isEmpty() ? *gpu : QStringLiteral("—");
}

}  // namespace casoru
