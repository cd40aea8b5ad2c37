#pragma once
// This computer's total and free physical memory, for judging whether a
// model fits. "Free" is what programs can still get (MemAvailable: free
// pages plus the caches the kernel gives back), not the bare free pages.
//
//   const DeviceRamMb ram = co_await probeDeviceRamMb();
//   if (ram.totalMb && need > *ram.totalMb) ...   // either figure may be none
//
// A reading is one read of /proc/meminfo: no child process, nothing cached,
// well under a millisecond, so callers may probe on every screen they open.
// It never fails; a figure it cannot read is none, and a figure that is
// present is always above 0.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace casoru {

struct DeviceRamBytes {
    std::optional<qint64> totalBytes;
    std::optional<qint64> freeBytes;
    bool operator==(const DeviceRamBytes&) const = default;
};

// In units of 1,048,576 bytes.
struct DeviceRamMb {
    std::optional<qint64> totalMb;
    std::optional<qint64> freeMb;
    bool operator==(const DeviceRamMb&) const = default;
};

inline constexpr const char* kDeviceMeminfoPath = "/proc/meminfo";

// The two figures of a meminfo file ("MemTotal" and "MemAvailable", in kB).
DeviceRamBytes readDeviceRamBytes(const QString& meminfoPath = QString::fromLatin1(kDeviceMeminfoPath));

// The reading every caller goes through: the system's meminfo, or what a
// test installed with setDeviceRamReader.
QCoro::Task<DeviceRamBytes> probeDeviceRamBytes();
QCoro::Task<DeviceRamMb> probeDeviceRamMb();

// Whole megabytes, halves away from zero; none for none, 0 or less.
std::optional<qint64> ramBytesToMb(std::optional<qint64> bytes);
DeviceRamMb deviceRamToMb(const DeviceRamBytes& bytes);

// Replaces the reading for the current root (an empty reader restores the
// system's); tests hand in a fixture file or a reading that takes its time.
using DeviceRamReader = std::function<QCoro::Task<DeviceRamBytes>()>;
void setDeviceRamReader(DeviceRamReader reader);

}  // namespace casoru
