#include "app/local_ai/device_ram_probe.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <limits>
#include <utility>

#include "app/core/service_registry.h"

namespace casoru {
namespace {

// /proc/meminfo is a few kilobytes; anything longer is not one.
constexpr qint64 kDeviceRamMeminfoMaxBytes = 64 * 1024;
constexpr qint64 kDeviceRamBytesPerMb = 1048576;

struct DeviceRamProbeState {
    DeviceRamReader reader;
};

// The value of a "Name:   <n> kB" line in bytes; none when it does not read
// as a whole number of kilobytes above 0.
std::optional<qint64> deviceRamLineBytes(const QByteArray& rest)
{
    const QList<QByteArray> parts = rest.simplified().split(' ');
    if (parts.isEmpty() || parts.size() > 2 || (parts.size() == 2 && parts[1] != "kB"))
        return std::nullopt;
    bool ok = false;
    const qint64 kb = parts[0].toLongLong(&ok);
    if (!ok || kb < 1 || kb > std::numeric_limits<qint64>::max() / 1024)
        return std::nullopt;
    return kb * 1024;
}

}  // namespace

DeviceRamBytes readDeviceRamBytes(const QString& meminfoPath)
{
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(kDeviceRamMeminfoMaxBytes);
    std::optional<QByteArray> total;
    std::optional<QByteArray> available;
    for (const QByteArray& line : text.split('\n')) {
        if (!total && line.startsWith("MemTotal:"))
            total = line.mid(9);
        else if (!available && line.startsWith("MemAvailable:"))
            available = line.mid(13);
    }
    // Both figures or neither: a file holding only one is not a reading.
    if (!total || !available)
        return {};
    return DeviceRamBytes{deviceRamLineBytes(*total), deviceRamLineBytes(*available)};
}

QCoro::Task<DeviceRamBytes> probeDeviceRamBytes()
{
    DeviceRamReader reader;
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull())
        reader = registry->state<DeviceRamProbeState>().reader;
    DeviceRamBytes bytes;
    if (reader) {
        // The reader stays alive in this frame while its reading runs.
        bytes = co_await reader();
    } else {
        bytes = readDeviceRamBytes();
    }
    if (bytes.totalBytes && *bytes.totalBytes < 1)
        bytes.totalBytes.reset();
    if (bytes.freeBytes && *bytes.freeBytes < 1)
        bytes.freeBytes.reset();
    co_return bytes;
}

QCoro::Task<DeviceRamMb> probeDeviceRamMb()
{
    const DeviceRamBytes bytes = co_await probeDeviceRamBytes();
    co_return deviceRamToMb(bytes);
}

std::optional<qint64> ramBytesToMb(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return std::nullopt;
    // Whole numbers, so the half is exact: halves go up (away from zero).
    // Split first so that no sum can overflow.
    const qint64 whole = *bytes / kDeviceRamBytesPerMb;
    return whole + (*bytes % kDeviceRamBytesPerMb >= kDeviceRamBytesPerMb / 2 ? 1 : 0);
}

DeviceRamMb deviceRamToMb(const DeviceRamBytes& bytes)
{
    return DeviceRamMb{ramBytesToMb(bytes.totalBytes), ramBytesToMb(bytes.freeBytes)};
}

void setDeviceRamReader(DeviceRamReader reader)
{
    ServiceRegistry::current().state<DeviceRamProbeState>().reader = std::move(reader);
}

}  // namespace casoru
