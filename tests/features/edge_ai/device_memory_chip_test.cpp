// The device memory chip: its texts and colours from a meminfo fixture, the
// pressure threshold, the chip that takes no room without a total, its
// readings every 2 s on the clock, and a chip that goes while it reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>
#include <tuple>

#include "app/core/clock.h"
#include "app/features/edge_ai/presentation/device_memory_state.h"
#include "app/local_ai/device_ram_probe.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using testing::DesignFixture;
using testing::QmlHarness;

// The unit is chosen from the unrounded figure. 1023.5 MB is below 1024, so it stays in MB and
// then rounds up to "1024 MB". In the same way 10239 MB is 9.999 GB, still under 10, so it keeps
// its decimal as "10.0 GB", while 10240 MB drops it. 16256 MB is 15.875 GB and rounds to "16 GB".
TEST(DeviceMemoryText, FormatBytesTestsTheThresholdBeforeRounding)
{
    constexpr double kMb = 1048576.0;
    for (const auto& [mb, text] :
         {std::pair{0.0, "0 MB"}, std::pair{900.4, "900 MB"}, std::pair{1023.5, "1024 MB"}, std::pair{1024.0, "1.0 GB"},
          std::pair{7933.0, "7.7 GB"}, std::pair{10239.0, "10.0 GB"}, std::pair{10240.0, "10 GB"},
          std::pair{16256.0, "16 GB"}})
        EXPECT_EQ(DeviceMemoryState::formatBytes(mb * kMb), text) << mb;
}

class DeviceMemoryChip : public ::testing::Test {
protected:
    // The file is written before the reader is installed, so the first reading already finds a
    // good figure. The reader captures the fixture, so a test steers later readings by rewriting
    // the file or setting `slowMs`.
    void SetUp() override
    {
        meminfo = dir.filePath(QStringLiteral("meminfo"));
        // 16646144 kB is 15.875 GB and shows as "16 GB"; 8123456 kB is about 7.75 GB and shows as
        // "7.7 GB". In use: 1 - 8123456 / 16646144, about 0.512.
        setMeminfo(16646144, 8123456);
        // Each reading reads the fixture file as the system's probe reads
        // /proc/meminfo; `slowMs` makes it take that long on the clock.
        setDeviceRamReader([this]() -> QCoro::Task<DeviceRamBytes> {
            // Counted before the wait, so a reading that is still under way, or whose answer is
            // dropped, has been counted too.
            ++readings;
            // Path and delay are copied into the coroutine before it can suspend. After the wait
            // it uses the local path and touches no member of the fixture.
            const QString path = meminfo;
            const qint64 delay = slowMs;
            // Without a delay the coroutine runs to its end inside the call, which lets a test
            // look for a sample right after begin().
            if (delay > 0)
                co_await Clock::sleep(delay);
            co_return readDeviceRamBytes(path);
        });
    }

    // Truncating matters, since a shorter text must leave no tail of the longer one before it. The
    // file closes when `f` goes out of scope, which flushes the text before the next reading opens
    // it.
    void setMeminfoText(const QByteArray& text)
    {
        QFile f(meminfo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // MemFree is a fixed 12 kB, far from the MemAvailable figure. A probe that took the wrong line
    // would show "0 MB" free and fail the text checks.
    void setMeminfo(qint64 totalKb, qint64 freeKb)
    {
        setMeminfoText(
            QStringLiteral("MemTotal: %1 kB\nMemFree: 12 kB\nMemAvailable: %2 kB\n").arg(totalKb).arg(freeKb).toUtf8());
    }

    // Both forms in a column, as a page places them.
    QQuickItem* showChips()
    {
        // The text named "after" marks where the column's next item lands, which tells whether the
        // chips above it take up room.
        QQuickItem* page = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                        "Rectangle { color: Ko.bg\n"
                                        "  Column { x: 16; y: 16; spacing: 16\n"
                                        "    DeviceMemoryChip { objectName: \"compactChip\"; compact: true }\n"
                                        "    DeviceMemoryChip { objectName: \"fullChip\" }\n"
                                        "    Text { objectName: \"after\"; text: \"below\"; color: Ko.text } } }",
                                        {360, 220});
        return page;
    }
    QQuickItem* find(QQuickItem* root, const char* name) { return QmlHarness::find(root, QString::fromLatin1(name)); }
    // Gives null for a missing chip, and also when the property holds no DeviceMemoryState.
    static DeviceMemoryState* stateOf(QQuickItem* chip)
    {
        return chip ? chip->property("memoryState").value<DeviceMemoryState*>() : nullptr;
    }
    // A missing item yields a text that no expectation matches, so the check fails with a readable
    // message instead of following a null pointer.
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = find(root, name);
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
    // Saves the present state of the page in four looks, the look's name following the prefix, as
    // in "device_memory_chip_tidal_dark". The harness settles after each switch so the picture
    // shows the new colours.
    void saveLooks(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness.settle();
            harness.saveScreenshot(prefix + QLatin1String(name));
        }
        // Back to tidal light, because the caller goes on to compare colours that belong to that
        // look.
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    // Members are destroyed in reverse order: the harness with its chips goes first, then the
    // design, the directory and last the clock the chips' timers run on. Keep the clock at the top
    // and the harness at the bottom.
    testing::VirtualClock clock;
    QTemporaryDir dir;
    QString meminfo;
    int readings = 0;
    qint64 slowMs = 0;
    DesignFixture design;
    QmlHarness harness;
};

// One state object is followed through two readings, so the test also shows that a living chip
// moves from calm to pressure without being rebuilt.
TEST_F(DeviceMemoryChip, ShowsFreeOfTotalAndTurnsRedUnderPressure)
{
    QQuickItem* page = showChips();
    ASSERT_NE(page, nullptr);
    QQuickItem* compact = find(page, "compactChip");
    QQuickItem* full = find(page, "fullChip");
    ASSERT_TRUE(compact && full);
    EXPECT_EQ(textOf(compact, "memoryCompactText"), "7.7 GB / 16 GB free");
    EXPECT_EQ(textOf(full, "memoryFullText"), "7.7 GB free of 16 GB");
    DeviceMemoryState* s = stateOf(full);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->usage(), 0.512, 0.001);
    EXPECT_FALSE(s->pressure());
    EXPECT_EQ(s->accent(), QColor(QStringLiteral("#0E4AC0")));
    EXPECT_FALSE(find(full, "memoryPressure")->isVisible());
    EXPECT_NEAR(find(full, "memoryBar")->property("value").toDouble(), 0.512, 0.001);
    saveLooks(QStringLiteral("device_memory_chip_"));

    // 1 GB free of 8 GB leaves 7/8 in use. 0.875 is exact in binary, hence the strict comparison
    // below, and it lies above the 0.85 limit.
    setMeminfo(8388608, 1048576);
    clock.advance(DeviceMemoryState::kDefaultIntervalMs);
    harness.settle();
    EXPECT_DOUBLE_EQ(s->usage(), 0.875);
    EXPECT_TRUE(s->pressure());
    EXPECT_EQ(s->accent(), QColor(QStringLiteral("#C62828")));
    EXPECT_EQ(textOf(full, "memoryFullText"), "1.0 GB free of 8.0 GB");
    EXPECT_EQ(textOf(compact, "memoryCompactText"), "1.0 GB / 8.0 GB free");
    EXPECT_TRUE(find(full, "memoryPressure")->isVisible());
    EXPECT_EQ(textOf(full, "memoryPressure"), "Memory pressure — large models may fail to load.");
    EXPECT_EQ(find(compact, "memoryCompactText")->property("color").value<QColor>(), QColor("#C62828"));
    saveLooks(QStringLiteral("device_memory_chip_pressure_"));
}

// Uses states without any QML. Each case makes a new one, and begin() alone must bring the sample,
// as the clock is not advanced.
TEST_F(DeviceMemoryChip, PressureStartsAboveEightyFivePercentAndCountsNoFreeFigureAsNone)
{
    struct Case {
        qint64 totalKb, freeKb;
        double usage;
        bool pressure;
    };
    // 15 % free is exactly 0.85 in use: not yet pressure. No free figure
    // counts as nothing free.
    for (const Case& c :
         {Case{1000000, 150000, 0.85, false}, Case{1000000, 149000, 0.851, true}, Case{8388608, 0, 1.0, true}}) {
        setMeminfo(c.totalKb, c.freeKb);
        DeviceMemoryState s;
        s.begin();
        ASSERT_TRUE(s.hasSample()) << c.freeKb;
        EXPECT_NEAR(s.usage(), c.usage, 1e-9) << c.freeKb;
        EXPECT_EQ(s.pressure(), c.pressure) << c.freeKb;
    }
    setMeminfo(8388608, 0);
    DeviceMemoryState s;
    s.begin();
    EXPECT_EQ(s.fullText(), "0 MB free of 8.0 GB");
}

// The text's y is the telling figure: a Column skips invisible items along with their spacing, so
// it is 0 when both chips are hidden. A single chip left visible would push the text down by its
// height plus 16.
TEST_F(DeviceMemoryChip, WithoutATotalTheChipTakesNoRoom)
{
    setMeminfoText("abc");
    QQuickItem* page = showChips();
    ASSERT_NE(page, nullptr);
    for (const char* name : {"compactChip", "fullChip"}) {
        QQuickItem* chip = find(page, name);
        ASSERT_NE(chip, nullptr);
        EXPECT_FALSE(chip->isVisible()) << name;
        EXPECT_EQ(chip->height(), 0) << name;
        EXPECT_EQ(chip->width(), 0) << name;
    }
    // The column closes up over the chips: the text below them comes first.
    EXPECT_EQ(find(page, "after")->y(), 0);

    // A total without MemAvailable, an empty file and a total of 0 all give no sample. This
    // differs from a MemAvailable line that reads 0, which is a valid sample with everything in
    // use.
    for (const QByteArray& bad :
         {QByteArray("MemTotal: 8388608 kB\n"), QByteArray(), QByteArray("MemTotal: 0 kB\nMemAvailable: 10 kB\n")}) {
        setMeminfoText(bad);
        // Each bad file waits for the next timed reading, so the loop also shows that a failed
        // reading does not stop the ones after it.
        clock.advance(DeviceMemoryState::kDefaultIntervalMs);
        EXPECT_FALSE(stateOf(find(page, "fullChip"))->hasSample()) << bad.constData();
    }
    // A good reading brings it back; a bad one after it hides it again.
    setMeminfo(16646144, 8123456);
    clock.advance(DeviceMemoryState::kDefaultIntervalMs);
    harness.settle();
    EXPECT_GT(find(page, "fullChip")->height(), 0);
    // Here the free figure is readable and the total is not; that is enough to drop the sample.
    setMeminfoText("MemTotal: x kB\nMemAvailable: 10 kB\n");
    clock.advance(DeviceMemoryState::kDefaultIntervalMs);
    harness.settle();
    EXPECT_EQ(find(page, "fullChip")->height(), 0);
}

// The chip sits in a Loader so that it can be destroyed while the rest of the scene lives on; the
// alias reaches the loaded chip from outside.
TEST_F(DeviceMemoryChip, ReadsEveryTwoSecondsUntilItGoes)
{
    QQuickItem* page = harness.show("import QtQuick\nimport Casoru.Features\n"
                                    "Item { property alias chip: loader.item\n"
                                    "  Loader { id: loader; objectName: \"loader\"\n"
                                    "    sourceComponent: DeviceMemoryChip { compact: true } } }",
                                    {300, 60});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(readings, 1);  // at 0 s
    // 1999 ms and then 1 ms pin the interval from both sides: nothing early, one reading exactly
    // at 2000 ms.
    clock.advance(1999);
    EXPECT_EQ(readings, 1);
    clock.advance(1);
    EXPECT_EQ(readings, 2);  // 2 s
    clock.advance(2000);
    EXPECT_EQ(readings, 3);  // 4 s

    // Removed while a reading runs: its answer lands nowhere and no reading follows.
    slowMs = 500;
    // New figures make a late answer visible: had the running reading already landed, the text
    // below would be "1.0 GB / 8.0 GB free".
    setMeminfo(8388608, 1048576);
    clock.advance(2000);  // 6 s: a reading starts and waits
    EXPECT_EQ(readings, 4);
    // A QPointer turns null when its object is deleted, so the state's end can be checked without
    // touching freed memory.
    QPointer<DeviceMemoryState> s = stateOf(page->property("chip").value<QQuickItem*>());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->compactText(), "7.7 GB / 16 GB free");
    find(page, "loader")->setProperty("active", false);
    harness.settle();
    EXPECT_FALSE(s);
    // 10 s outlasts the 500 ms wait and five further intervals. With no pending timer left, both
    // the wait and the repeating reading have ended.
    clock.advance(10000);
    EXPECT_EQ(readings, 4);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace
}  // namespace casoru
