// The free-memory watchdog on the virtual clock with a scripted memory
// source, and the meminfo reader on fixture files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <vector>

#include "app/core/debug_print.h"
#include "app/local_ai/memory_watchdog.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

// Steps a MemoryWatchdog through scripted free-memory readings on a virtual clock, so polls happen
// only when a test advances time, then checks the meminfo parser against small files. The scripted
// source counts its calls, which tells a skipped reading from a poll that never ran. A run begins
// with start(), polls every 500 ms and ends with stop(). Debug output is captured because trips
// and parse failures are also judged by their log lines.
TEST(MemoryWatchdogPoll, TripsOncePerStartWhileMemoryStaysLow)
{
    casoru::testing::VirtualClock clock;
    ScopedDebugCapture debug;
    std::deque<std::optional<qint64>> readings{std::nullopt, 900, 200};
    int reads = 0;
    MemoryWatchdog watchdog([&]() -> std::optional<qint64> {
        ++reads;
        if (readings.empty())
            return 200;
        auto next = readings.front();
        readings.pop_front();
        return next;
    });
    int trips = 0;
    watchdog.start([&] { ++trips; });
    clock.advance(499);
    EXPECT_EQ(reads, 0);
    clock.advance(1);    // unknown: skipped
    clock.advance(500);  // 900 MB
    EXPECT_EQ(trips, 0);
    // These ten polls all read 200, the first from the queue and the rest from the fallback, so 2
    // + 10 makes 12 reads. Polling goes on after the trip, but the callback is not called again.
    clock.advance(500 * 10);
    EXPECT_EQ(trips, 1);
    EXPECT_EQ(reads, 12);
    EXPECT_TRUE(watchdog.isPolling());
    EXPECT_EQ(debug.matching("MemoryWatchdog: TRIPPED").size(), 1);
    EXPECT_TRUE(debug.contains("MemoryWatchdog: TRIPPED at 200 MB free (threshold 256 MB)."));

    // Starting again without a stop replaces the callback and arms the trip anew: one low reading
    // adds 10 to the 1 already counted.
    watchdog.start([&] { trips += 10; });
    clock.advance(500);
    EXPECT_EQ(trips, 11);
    watchdog.stop();
    clock.advance(5000);
    EXPECT_EQ(reads, 13);
    EXPECT_FALSE(watchdog.isPolling());
}

TEST(MemoryWatchdogPoll, ACallbackMayStopTheWatchdog)
{
    casoru::testing::VirtualClock clock;
    MemoryWatchdog watchdog([] { return std::optional<qint64>(10); });
    int trips = 0;
    watchdog.start([&] {
        ++trips;
        watchdog.stop();
    });
    clock.advance(2000);
    EXPECT_EQ(trips, 1);
    EXPECT_FALSE(watchdog.isPolling());
}

TEST(MemoryWatchdogMeminfo, ReadsMemAvailableInWholeMegabytes)
{
    QTemporaryDir dir;
    ScopedDebugCapture debug;
    struct Case {
        const char* content;
        std::optional<qint64> mb;
        bool line;  // a failure line
    };
    // Kilobytes are divided by 1024 and rounded down: 8123456 gives 7933 and 1023 gives 0. A
    // reported 0 kB counts as unknown without a failure line, while a number lacking its unit is a
    // failure.
    const std::vector<Case> cases{
        {"MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:    8123456 kB\n", 7933, false},
        {"MemAvailable: 1023 kB\n", 0, false},
        {"MemAvailable:       0 kB\n", std::nullopt, false},
        {"MemAvailable: abc kB\n", std::nullopt, true},
        {"MemAvailable: 12\n", std::nullopt, true},
        {"MemTotal: 16000000 kB\n", std::nullopt, true},
        {"", std::nullopt, true},
    };
    for (const Case& c : cases) {
        debug.clear();
        const QString path = dir.filePath("meminfo");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(MemoryWatchdog::readAvailableMb(path), c.mb) << c.content;
        EXPECT_EQ(debug.matching("MemoryWatchdog.readAvailableMb failed: ").size(), c.line ? 1 : 0) << c.content;
    }
    EXPECT_EQ(MemoryWatchdog::readAvailableMb(dir.filePath("missing")), std::nullopt);
    // This computer's own figure.
    const std::optional<qint64> here = MemoryWatchdog::readAvailableMb();
    ASSERT_TRUE(here);
    EXPECT_GT(*here, 0);
}

}  // namespace
}  // namespace casoru
