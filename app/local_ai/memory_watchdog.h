#pragma once
// Watches free memory while a model loads: every 500 ms it reads the free
// physical memory, and the first reading below 256 MB after start() calls
// onTrip (once per start; polling goes on until stop()). A reading that
// cannot be taken skips that tick.
//
//   MemoryWatchdog watchdog;                          // reads /proc/meminfo
//   watchdog.start([&] { cancelLoad(); });
//   ...
//   watchdog.stop();
//
// Ticks run on the application clock, so tests advance a VirtualClock and
// hand in their own memory source.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

class ClockTimer;

class MemoryWatchdog {
public:
    static constexpr qint64 kPollMs = 500;
    static constexpr qint64 kThresholdMb = 256;

    // Free memory in whole megabytes, or none when it cannot be told.
    using FreeMemorySource = std::function<std::optional<qint64>()>;

    // An empty source reads the system's (readAvailableMb).
    explicit MemoryWatchdog(FreeMemorySource source = {});
    ~MemoryWatchdog();
    MemoryWatchdog(const MemoryWatchdog&) = delete;
    MemoryWatchdog& operator=(const MemoryWatchdog&) = delete;

    // Starts polling afresh (a running poll is replaced and may trip again).
    void start(std::function<void()> onTrip);
    void stop();
    bool isPolling() const;
    bool tripped() const { return tripped_; }

    // "MemAvailable" of a meminfo file, in whole megabytes; none when the
    // file cannot be read, has no such figure, or the figure is not above 0.
    static std::optional<qint64> readAvailableMb(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

private:
    void tick();

    FreeMemorySource source_;
    std::function<void()> onTrip_;
    std::unique_ptr<ClockTimer> timer_;
    bool tripped_ = false;
};

}  // namespace casoru
