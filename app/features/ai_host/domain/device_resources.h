#pragma once
// How much memory, system-drive space and processor time this computer has
// and uses, and the name of its graphics adapter: what the AI host's
// resource rule and the resource panels read.
//
//   const DeviceResources r = co_await DeviceResourceProbe::probe();
//   if (r.ramTotalMb && *r.ramTotalMb < 16384) ...   // a figure may be none
//
// The host program may answer the figures itself ("read" on the channel
// "casoru/device_resources"); what it does not give is read here: memory
// from the RAM probe (/proc/meminfo), the drive holding "/" from statvfs,
// processor load from two /proc/stat samples, the adapter from `lspci -mm`.
//
// A probe takes about one processor sample interval (250 ms by default):
// the load is the share of busy ticks between two samples, so the interval
// is the probe's latency, and a shorter one gives a noisier figure. It waits
// on a clock timer, never blocking the event loop. The adapter is looked up
// once per process (a lookup in flight is shared), with lspci bounded by
// 8 s; a run that is killed, fails or cannot start gives none.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace casoru {

struct DeviceResources {
    std::optional<qint64> ramTotalMb;
    std::optional<qint64> ramAvailMb;
    std::optional<qint64> diskTotalMb;
    std::optional<qint64> diskFreeMb;
    std::optional<double> cpuUsage;  // percent
    int cpuCores = 0;                // logical processors, always set by the probe
    std::optional<QString> gpu;      // never the empty text

    // Total minus available (or free), kept within 0..total.
    std::optional<qint64> ramUsedMb() const;
    std::optional<qint64> diskUsedMb() const;
    // The used amount over the total; none without a total above 0.
    std::optional<double> ramUsedFrac() const;
    std::optional<double> diskUsedFrac() const;

    bool operator==(const DeviceResources&) const = default;
};

// A drive's size and the space programs can still use, in bytes.
struct DeviceDiskBytes {
    std::optional<qint64> totalBytes;
    std::optional<qint64> freeBytes;
};

struct DeviceProbeOptions {
    // Between the two processor samples.
    qint64 cpuSampleMs = 250;
    QString procStatPath = QStringLiteral("/proc/stat");
    QString diskPath = QStringLiteral("/");
    // Reads a drive; empty: statvfs.
    std::function<DeviceDiskBytes(const QString& path)> diskReader;
    QString lspciProgram = QStringLiteral("lspci");
    qint64 gpuTimeLimitMs = 8000;
};

class DeviceResourceProbe {
public:
    static constexpr const char* kChannel = "casoru/device_resources";

    // Never fails: a figure that cannot be read is none.
    static QCoro::Task<DeviceResources> probe(DeviceProbeOptions options = {});

    // (total MB, free MB) of the drive; each none when not read.
    static std::pair<std::optional<qint64>, std::optional<qint64>> disk(const DeviceProbeOptions& options);
    // Processor load in percent over one sample interval, or none.
    static QCoro::Task<std::optional<double>> cpu(DeviceProbeOptions options);
    // The graphics adapter's name, or none; looked up once per process.
    static QCoro::Task<std::optional<QString>> gpu(DeviceProbeOptions options);

    // Whole MB, halves away from zero; none for none, 0 or less.
    static std::optional<qint64> bToMb(std::optional<qint64> bytes);
    // The load between two /proc/stat texts, in percent; none when either
    // has no readable "cpu" line or no tick passed.
    static std::optional<double> cpuLoadBetween(const QByteArray& before, const QByteArray& after);
    // The first VGA or 3D controller of `lspci -mm` output, as
    // "<vendor> <device>"; none when there is none.
    static std::optional<QString> gpuFromLspci(const QByteArray& output);
};

}  // namespace casoru
