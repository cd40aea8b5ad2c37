// The RAM probe on meminfo fixture files and on this computer's own: the
// two figures, the cases that give none, and the rounding to megabytes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include "app/local_ai/device_ram_probe.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

// Each call writes the same file name, so truncating matters: a short text would otherwise keep
// the tail of a longer one before it. The file is closed when f goes out of scope, which puts the
// text on disk before the caller reads the path.
QString writeMeminfo(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}

// Gives the empty value its full type. The pairs in the rounding test take their type from their
// arguments, and a bare std::nullopt would make a pair of another type that cannot stand in the
// same list.
std::optional<qint64> none()
{
    return std::nullopt;
}

TEST(DeviceRamProbe, MeminfoFiguresBecomeBytesAndMegabytes)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        std::optional<qint64> totalBytes, freeBytes, totalMb, freeMb;
    };
    for (const Case& c : {
             // 16646144 kB times 1024 is 17045651456 bytes, or 16256 MB. The free figure comes
             // from MemAvailable, not MemFree: 8123456 kB is about 7933.06 MB and rounds to 7933.
             Case{"MemTotal:       16646144 kB\nMemFree:         1000000 kB\nMemAvailable:    8123456 kB\n",
                  17'045'651'456, 8'318'418'944, 16'256, 7'933},
             Case{"MemAvailable: 1048576 kB\nMemTotal: 8388608 kB\n", 8'589'934'592, 1'073'741'824, 8192, 1024},
             // Free memory of 0 is no figure; the total stands.
             Case{"MemTotal: 8388608 kB\nMemAvailable: 0 kB\n", 8'589'934'592, none(), 8192, none()},
             Case{"MemTotal: 8388608 kB\nMemAvailable: abc kB\n", 8'589'934'592, none(), 8192, none()},
             Case{"MemTotal: -5 kB\nMemAvailable: 1048576 kB\n", none(), 1'073'741'824, none(), 1024},
             Case{"MemTotal: 8388608 MB\nMemAvailable: 1048576 kB\n", none(), 1'073'741'824, none(), 1024},
             // Fewer than two figures, nothing, or no numbers: both none.
             Case{"MemTotal: 8388608 kB\n", none(), none(), none(), none()},
             Case{"", none(), none(), none(), none()},
             Case{"abc", none(), none(), none(), none()},
             // More kilobytes than a byte count holds.
             Case{"MemTotal: 9999999999999999 kB\nMemAvailable: 1048576 kB\n", none(), 1'073'741'824, none(), 1024},
         }) {
        const DeviceRamBytes bytes = readDeviceRamBytes(writeMeminfo(dir, c.text));
        EXPECT_EQ(bytes.totalBytes, c.totalBytes) << c.text;
        EXPECT_EQ(bytes.freeBytes, c.freeBytes) << c.text;
        // Made from the bytes just checked, so a failure in the megabytes alone points to the
        // rounding and not to the reading.
        const DeviceRamMb mb = deviceRamToMb(bytes);
        EXPECT_EQ(mb.totalMb, c.totalMb) << c.text;
        EXPECT_EQ(mb.freeMb, c.freeMb) << c.text;
    }
    // A file that cannot be opened gives the same empty result as an empty one, not an error.
    EXPECT_EQ(readDeviceRamBytes(dir.filePath(QStringLiteral("missing"))), DeviceRamBytes{});
}

TEST(DeviceRamProbe, MegabytesRoundHalvesUpAndDropNonPositive)
{
    // 524288 is exactly half of 1048576 and rounds up to 1, while one byte less gives 0, which is
    // still a figure; only an input of 0 or below gives none. The largest qint64 must come out as
    // 8796093022208, so half a megabyte cannot simply be added before dividing, as that would
    // overflow.
    for (const auto& [bytes, mb] :
         {std::pair{qint64(524'288), std::optional<qint64>(1)}, std::pair{qint64(524'287), std::optional<qint64>(0)},
          std::pair{qint64(1'048'575), std::optional<qint64>(1)},
          std::pair{qint64(1'572'864), std::optional<qint64>(2)}, std::pair{qint64(0), none()},
          std::pair{qint64(-1), none()},
          std::pair{std::numeric_limits<qint64>::max(), std::optional<qint64>(8'796'093'022'208)}})
        EXPECT_EQ(ramBytesToMb(bytes), mb) << bytes;
    EXPECT_EQ(ramBytesToMb(std::nullopt), none());
}

TEST(DeviceRamProbe, ProbeReadsThisComputerOrTheInstalledReader)
{
    const DeviceRamBytes real = testing::runSync(probeDeviceRamBytes());
    ASSERT_TRUE(real.totalBytes && real.freeBytes);
    // Free memory changes from moment to moment, so it is only held against the total, while the
    // total is compared exactly below.
    EXPECT_LE(*real.freeBytes, *real.totalBytes);
    // The same figure the kernel gives, read apart from the probe.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    // Collapses the padding to single spaces, so that the number is the second part of the split.
    const QByteArray first = meminfo.readLine().simplified();
    ASSERT_TRUE(first.startsWith("MemTotal:"));
    EXPECT_EQ(*real.totalBytes, first.split(' ').at(1).toLongLong() * 1024);

    // A reader answering figures below 1 gives none for them.
    setDeviceRamReader([]() -> QCoro::Task<DeviceRamBytes> { co_return DeviceRamBytes{0, 3 * 1048576}; });
    // The 0 becomes none and 3 * 1048576 bytes become 3 MB.
    EXPECT_EQ(testing::runSync(probeDeviceRamMb()), (DeviceRamMb{std::nullopt, 3}));
    // The reader set above outlives the statement that set it, so it must be taken out again or
    // later probes would get its figures. An empty reader brings back the computer's own, as the
    // next line checks.
    setDeviceRamReader({});
    EXPECT_EQ(testing::runSync(probeDeviceRamBytes()).totalBytes, real.totalBytes);
}

}  // namespace
}  // namespace casoru
