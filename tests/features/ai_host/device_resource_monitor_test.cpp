// The shared resource monitor on the virtual clock with a scripted probe
// (users, the 3 s ticks, a slow probe whose ticks are skipped, a throwing
// probe), the resource gate's sentences and size texts, and the live panel:
// its texts and bar tones offscreen, its hold on the monitor, and the real
// probe of this computer behind it with the UI thread's longest stall.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <tuple>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/features/ai_host/domain/device_resource_monitor.h"
#include "app/features/ai_host/domain/resource_gate.h"
#include "app/features/ai_host/presentation/system_resource_panel_state.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using testing::DesignFixture;
using testing::QmlHarness;

// An empty optional stands for a figure that could not be read. Disk, processor use and graphics
// keep their defaults unless the test fills them in.
DeviceResources sampleWith(std::optional<qint64> ramTotal, std::optional<qint64> ramAvail)
{
    DeviceResources r;
    r.ramTotalMb = ramTotal;
    r.ramAvailMb = ramAvail;
    r.cpuCores = 4;
    return r;
}

// A probe that answers `next` (after `delayMs` on the clock, or throwing)
// and counts its calls.
struct ScriptedProbe {
    // Raised when a probe begins, not when it answers. A skipped tick therefore leaves it as it
    // is, and a failing probe still counts.
    int calls = 0;
    qint64 delayMs = 0;
    bool fail = false;
    DeviceResources next = sampleWith(8192, 4096);

    // The function handed out refers to this script, so changes to next, fail or delayMs take
    // effect at the following call. The script has to live as long as a monitor may call it.
    DeviceResourceMonitor::Probe probe()
    {
        return [this]() -> QCoro::Task<DeviceResources> {
            // Decided at the call: a probe still asleep when the test ends
            // wakes with the root and must not reach the script any more.
            ++calls;
            const qint64 delay = delayMs;
            const bool failing = fail;
            const DeviceResources answer = next;
            // Without a delay the coroutine runs through without suspending, so the sample is
            // already there when start() returns. Several tests read it on the next line.
            if (delay > 0)
                co_await Clock::sleep(delay);
            // Thrown after the sleep, so a probe can be both slow and failing.
            if (failing)
                throw std::runtime_error("probe broke");
            co_return answer;
        };
    }
};

// The order of the members matters: the clock is in place before the monitor exists, and the
// script is built before the monitor asks it for its probe. They go in the reverse order.
class DeviceResourceMonitorRun : public ::testing::Test {
protected:
    testing::VirtualClock clock;
    ScriptedProbe script;
    DeviceResourceMonitor monitor{script.probe()};
};

TEST_F(DeviceResourceMonitorRun, SamplesWhileHeldAndStopsAtTheLastStop)
{
    int published = 0;
    QObject::connect(&monitor, &DeviceResourceMonitor::resourcesChanged, [&] { ++published; });
    // Before the first start the monitor holds an empty sample, not one taken when it was made.
    EXPECT_EQ(monitor.resources(), DeviceResources{});
    // The count of users must stay at 0 here. At -1, the next start would bring it to 0 and
    // nothing would be sampled.
    monitor.stop();  // without a start
    EXPECT_EQ(monitor.users(), 0);
    EXPECT_FALSE(monitor.sampling());

    monitor.start();
    monitor.start();
    EXPECT_EQ(script.calls, 1);  // one at once, not one per user
    EXPECT_EQ(monitor.resources().ramTotalMb, 8192);
    // One of the two users is left, so the ticks go on: one sample at the start and one at each of
    // the two steps make 3.
    monitor.stop();
    clock.advance(3000);
    clock.advance(3000);
    EXPECT_EQ(script.calls, 3);
    EXPECT_EQ(published, 3);
    monitor.stop();
    EXPECT_FALSE(monitor.sampling());
    // Time for ten more ticks, none of which may call the probe.
    clock.advance(30000);
    EXPECT_EQ(script.calls, 3);
    EXPECT_EQ(monitor.resources().ramTotalMb, 8192);  // the last sample stays

    monitor.stop();
    EXPECT_EQ(monitor.users(), 0);
    // A new first user samples at once, and the 3 s count from this start: nothing at 2999 ms, the
    // next sample at 3000 ms. No phase is left over from the earlier run.
    monitor.start();
    EXPECT_EQ(script.calls, 4);
    clock.advance(2999);
    EXPECT_EQ(script.calls, 4);
    clock.advance(1);
    EXPECT_EQ(script.calls, 5);
    monitor.stop();
}

TEST_F(DeviceResourceMonitorRun, ATickDuringASlowProbeIsSkippedNotQueued)
{
    // Longer than the interval of 3 s, so that a tick falls due while a probe is still running.
    script.delayMs = 5000;
    monitor.start();
    // Ten steps of 1 s, which end at 10 s in the middle of the second probe.
    for (int i = 0; i < 10; ++i)
        clock.advance(1000);
    // 0 s: a probe until 5 s; 3 s skipped; 6 s: a probe until 11 s; 9 s skipped.
    EXPECT_EQ(script.calls, 2);
    EXPECT_TRUE(monitor.busy());
    clock.advance(2000);  // 11 s: done; 12 s: the next
    EXPECT_EQ(script.calls, 3);
    // The third probe began at 12 s and would sleep until 17 s, so the test ends with one still
    // under way.
    monitor.stop();
}

TEST_F(DeviceResourceMonitorRun, AThrowingProbeKeepsTheLastSample)
{
    monitor.start();
    ASSERT_EQ(monitor.resources().ramTotalMb, 8192);
    // Connected after the first good sample, so it counts what follows that one.
    int published = 0;
    QObject::connect(&monitor, &DeviceResourceMonitor::resourcesChanged, [&] { ++published; });
    script.fail = true;
    clock.advance(3000);
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(monitor.resources().ramTotalMb, 8192);
    // A probe that throws must clear the busy mark too. Left set, it would make the monitor skip
    // each later tick.
    EXPECT_FALSE(monitor.busy());
    script.fail = false;
    script.next = sampleWith(16384, 100);
    // The ticks went on through the failure, so the next one publishes without a new start.
    clock.advance(3000);
    EXPECT_EQ(monitor.resources().ramTotalMb, 16384);
    EXPECT_EQ(published, 1);
    monitor.stop();
}

// A need is compared with the free disk plus a margin, but with the total memory and no margin.
// Sizes are in MB and the sentences in GB of 1024 MB.
TEST(ResourceGateRule, DiskFirstWithAMarginThenMemoryAgainstTheTotal)
{
    auto sample = [](std::optional<qint64> diskFree, std::optional<qint64> ramTotal) {
        DeviceResources r;
        r.diskFreeMb = diskFree;
        r.diskTotalMb = 500000;
        r.ramTotalMb = ramTotal;
        // Far below the needs in the table. If the gate looked at this figure, the rows with
        // enough total memory would fail.
        r.ramAvailMb = 10;  // the available figure is not what counts
        return r;
    };
    struct Case {
        DeviceResources r;
        // An empty need is not checked: the row with 10 MB of disk and memory passes when nothing
        // is asked for.
        std::optional<qint64> diskMb, ramMb;
        const char* reason;  // nullptr: passes
    };
    // For a need of 2000 MB, 2200 free is refused although it is more, and 2300 passes. In the
    // text 2000 / 1024 = 1.95 becomes 2.0 GB and 2200 / 1024 = 2.15 becomes 2.1 GB. For memory
    // 8000 against 8000 passes, and 7900 does not. Figures that were not read let the check pass.
    for (const Case& c : {
             Case{sample(2200, 16384), 2000, std::nullopt, "Needs ~2.0 GB free disk; only 2.1 GB left."},
             Case{sample(2300, 16384), 2000, std::nullopt, nullptr},  // exactly the margin
             Case{sample(50000, 7900), 2000, 8000, "Needs ~7.8 GB RAM to run; this device has 7.7 GB."},
             Case{sample(50000, 8192), 2000, 8000, nullptr}, Case{sample(50000, 8000), 2000, 8000, nullptr},
             // Failing both gives the disk sentence only.
             Case{sample(1000, 4096), 2000, 8000, "Needs ~2.0 GB free disk; only 1000 MB left."},
             Case{DeviceResources{}, 200000, 900000, nullptr},
             Case{sample(std::nullopt, std::nullopt), 2000, 8000, nullptr},
             Case{sample(10, 10), std::nullopt, std::nullopt, nullptr},
             Case{sample(50000, 0), 2000, 8000, nullptr},  // a total of 0 is no reading
         }) {
        const GateResult g = ResourceGate::check(c.r, c.diskMb, c.ramMb);
        EXPECT_EQ(g.ok, c.reason == nullptr) << (c.reason ? c.reason : "passes");
        // A pass has no reason at all, which is not the same as an empty text.
        EXPECT_EQ(g.reason, c.reason ? std::optional<QString>(QString::fromUtf8(c.reason)) : std::nullopt);
    }
}

TEST(ResourceGateRule, TheGateAndThePanelRoundSizesTheirOwnWay)
{
    // The gate writes exact multiples of 1024 without a decimal and other sizes with one: 8192 is
    // "8 GB", but 2000, or 1.95, is "2.0 GB". Below 1024 it stays with MB.
    for (const auto& [mb, text] :
         {std::pair{qint64(8192), "8 GB"}, std::pair{qint64(4000), "3.9 GB"}, std::pair{qint64(2000), "2.0 GB"},
          std::pair{qint64(900), "900 MB"}, std::pair{qint64(1023), "1023 MB"}, std::pair{qint64(1024), "1 GB"},
          std::pair{qint64(16384), "16 GB"}, std::pair{qint64(20000), "19.5 GB"}})
        EXPECT_EQ(ResourceGate::sizeText(mb), text) << mb;
    // The panel goes by size instead: 8192 keeps its decimal as "8.0 GB", while 20000, or 19.53,
    // is rounded to "20 GB". A figure not read is a dash.
    for (const auto& [mb, text] :
         {std::pair{std::optional<qint64>(8000), "7.8 GB"}, std::pair{std::optional<qint64>(16384), "16 GB"},
          std::pair{std::optional<qint64>(8192), "8.0 GB"}, std::pair{std::optional<qint64>(20000), "20 GB"},
          std::pair{std::optional<qint64>(900), "900 MB"}, std::pair{std::optional<qint64>(), "—"}})
        EXPECT_EQ(SystemResourcePanelState::sizeText(mb), text);
    // Each bound belongs to the calmer side: 0.75 is still success and 0.9 still warning.
    for (const auto& [f, tone] :
         {std::pair{std::optional<double>(0.5), "success"}, std::pair{std::optional<double>(0.75), "success"},
          std::pair{std::optional<double>(0.76), "warning"}, std::pair{std::optional<double>(0.9), "warning"},
          std::pair{std::optional<double>(0.91), "danger"}, std::pair{std::optional<double>(), "muted"}})
        EXPECT_EQ(SystemResourcePanelState::toneFor(f), tone);
}

// The panel in the harness's window, with the shared monitor's probe scripted.
class SystemResourcePanelView : public ::testing::Test {
protected:
    // The probe and its sample are set before a panel is shown, because the first panel makes the
    // monitor sample at once. 4096 of 16384 MB available puts the memory in use at exactly 0.75.
    void SetUp() override
    {
        monitor().setProbe(script.probe());
        DeviceResources r = sampleWith(16384, 4096);
        r.diskTotalMb = 512000;
        r.diskFreeMb = 100000;
        r.cpuUsage = 12.4;
        r.cpuCores = 8;
        r.gpu = QStringLiteral("Intel Corporation UHD Graphics 620 with a name long enough to be cut at the end");
        script.next = r;
    }
    static DeviceResourceMonitor& monitor() { return ServiceRegistry::current().get<DeviceResourceMonitor>(); }

    // Panels in a column, each in a loader the test can close.
    QQuickItem* showPanels(int count)
    {
        // Built as text, because the number of loaders varies. Setting active to false on a loader
        // destroys its panel, while the page stays.
        QByteArray qml = "import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                         "Rectangle { color: Ko.bg\n  Column { x: 16; y: 16; width: parent.width - 32; spacing: 16\n";
        for (int i = 0; i < count; ++i)
            qml += "    Loader { objectName: \"panel" + QByteArray::number(i) +
                "\"; width: parent.width; sourceComponent: SystemResourcePanel {} }\n";
        qml += "  } }";
        return harness.show(qml, {420, count == 1 ? 400 : 800});
    }
    QQuickItem* find(QQuickItem* root, const char* name) { return QmlHarness::find(root, QString::fromLatin1(name)); }
    // The rows use the same names for their parts, so the row is found first and the text inside
    // it. A missing item gives "<missing>", which fails the comparison and shows in its message,
    // where a null pointer would end the run.
    QString textIn(QQuickItem* root, const char* row, const char* name)
    {
        QQuickItem* r = find(root, row);
        QQuickItem* t = r ? find(r, name) : nullptr;
        return t ? t->property("text").toString() : QStringLiteral("<missing>");
    }
    QQuickItem* barOf(QQuickItem* root, const char* row)
    {
        QQuickItem* r = find(root, row);
        return r ? find(r, "rowBar") : nullptr;
    }
    // Takes a picture in each of the two designs, light and dark, with the prefix telling apart
    // the states of the panel.
    void saveLooks(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            // The new colours have to be drawn before the picture is taken.
            harness.settle();
            harness.saveScreenshot(prefix + QLatin1String(name));
        }
        // Back to the light tidal look, so that the colour checks after the pictures compare with
        // the theme in use before them.
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }
    // Brings a sample to the panel by the monitor's own tick. It needs a panel on show, as the
    // monitor does not tick without a user, and a script without a delay, so that the sample is in
    // when the clock has moved.
    void publish(const DeviceResources& r)
    {
        script.next = r;
        clock.advance(DeviceResourceMonitor::kIntervalMs);
        harness.settle();
    }

    // The harness is declared last and so goes first, with its panels, while the script and the
    // clock they depend on still exist.
    testing::VirtualClock clock;
    ScriptedProbe script;
    DesignFixture design;
    QmlHarness harness;
};

TEST_F(SystemResourcePanelView, ShowsTheFiguresWithTonedBars)
{
    QQuickItem* page = showPanels(1);
    ASSERT_NE(page, nullptr);
    QQuickItem* panel = find(page, "SystemResourcePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(textIn(panel, "memoryRow", "rowTitle"), "Memory");
    EXPECT_EQ(textIn(panel, "memoryRow", "rowValue"), "4.0 GB");
    EXPECT_EQ(textIn(panel, "memoryRow", "rowDetail"), "free of 16 GB");
    // 100000 / 1024 = 97.7, shown as 98, and 512000 / 1024 = 500.
    EXPECT_EQ(textIn(panel, "storageRow", "rowValue"), "98 GB");
    EXPECT_EQ(textIn(panel, "storageRow", "rowDetail"), "free of 500 GB");
    EXPECT_EQ(textIn(panel, "cpuRow", "rowTitle"), "CPU · 8 cores");
    // The use of 12.4 is shown as a whole number.
    EXPECT_EQ(textIn(panel, "cpuRow", "rowValue"), "12%");
    EXPECT_EQ(textIn(panel, "cpuRow", "rowDetail"), "in use");
    // The name in the sample is longer than the row, so this shows that it is cut and does not
    // widen the panel.
    EXPECT_EQ(find(panel, "gpuName")->property("truncated").toBool(), true);
    EXPECT_EQ(find(panel, "livePill")->property("label").toString(), "live");
    const Ko& ko = *CasoruThemeState::instance().ko();
    EXPECT_EQ(find(panel, "livePill")->property("statusColor").value<QColor>(), ko.success());
    // 12 288 of 16 384 MB in use: 0.75 is not yet a warning.
    EXPECT_EQ(barOf(panel, "memoryRow")->property("fillColor").value<QColor>(), ko.success());
    EXPECT_EQ(barOf(panel, "memoryRow")->property("barHeight").toReal(), 8);
    EXPECT_EQ(barOf(panel, "memoryRow")->property("animationMs").toInt(), 500);
    saveLooks(QStringLiteral("system_resource_panel_"));

    DeviceResources r = script.next;
    // 16384 - 3932 = 12452 MB in use, and 12452 / 16384 = 0.76, just past the bound for a warning.
    r.ramAvailMb = 3932;   // 0.76 in use
    // 512000 - 46000 = 466000 MB in use, and 466000 / 512000 = 0.91, just past the bound for
    // danger.
    r.diskFreeMb = 46000;  // 0.91 in use
    publish(r);
    EXPECT_EQ(barOf(panel, "memoryRow")->property("fillColor").value<QColor>(), ko.warning());
    EXPECT_EQ(barOf(panel, "storageRow")->property("fillColor").value<QColor>(), ko.danger());
    EXPECT_NEAR(barOf(panel, "storageRow")->property("value").toDouble(), 466000.0 / 512000.0, 1e-9);
}

TEST_F(SystemResourcePanelView, FiguresNotReadShowADashAndARunningBar)
{
    DeviceResources r;
    // Set to 0 and not left empty, to show that the panel treats both alike. The disk figures
    // below are the empty ones.
    r.ramTotalMb = 0;
    r.ramAvailMb = 0;
    // Replaces the sample from SetUp before the panel asks for its first.
    script.next = r;
    QQuickItem* page = showPanels(1);
    ASSERT_NE(page, nullptr);
    QQuickItem* panel = find(page, "SystemResourcePanel");
    ASSERT_NE(panel, nullptr);
    QQuickItem* memoryBar = barOf(panel, "memoryRow");
    // With no share to show, the bar runs: its runner is visible and its fill is hidden, so it
    // cannot be taken for an empty bar at 0.
    EXPECT_TRUE(memoryBar->property("indeterminate").toBool());
    EXPECT_TRUE(find(memoryBar, "progressRunner")->isVisible());
    EXPECT_FALSE(find(memoryBar, "progressFill")->isVisible());
    EXPECT_EQ(memoryBar->property("fillColor").value<QColor>(), CasoruThemeState::instance().ko()->textMuted());
    // A total of 0 is no reading: nothing of the memory is shown as known.
    EXPECT_EQ(textIn(panel, "memoryRow", "rowValue"), "—");
    EXPECT_EQ(textIn(panel, "memoryRow", "rowDetail"), "unknown");
    EXPECT_EQ(textIn(panel, "storageRow", "rowValue"), "—");
    EXPECT_EQ(textIn(panel, "storageRow", "rowDetail"), "unknown");
    // The title leaves out the number of cores when it is not known, rather than showing 0.
    EXPECT_EQ(textIn(panel, "cpuRow", "rowTitle"), "CPU");
    EXPECT_EQ(textIn(panel, "cpuRow", "rowValue"), "—");
    // The processor row says "measuring…" where the others say "unknown".
    EXPECT_EQ(textIn(panel, "cpuRow", "rowDetail"), "measuring…");
    EXPECT_EQ(find(panel, "gpuName")->property("text").toString(), "—");
    EXPECT_TRUE(barOf(panel, "cpuRow")->property("indeterminate").toBool());
    saveLooks(QStringLiteral("system_resource_panel_unknown_"));
}

TEST_F(SystemResourcePanelView, PanelsHoldTheMonitorWhileShown)
{
    QQuickItem* page = showPanels(2);
    ASSERT_NE(page, nullptr);
    // Both panels count as users, but the second start takes no sample of its own, so there is one
    // call.
    EXPECT_EQ(monitor().users(), 2);
    EXPECT_EQ(script.calls, 1);
    find(page, "panel0")->setProperty("active", false);
    harness.settle();
    EXPECT_EQ(monitor().users(), 1);
    // The panel that is left keeps the ticks going.
    clock.advance(DeviceResourceMonitor::kIntervalMs);
    EXPECT_EQ(script.calls, 2);
    // A hidden panel lets go too.
    find(page, "panel1")->setVisible(false);
    harness.settle();
    EXPECT_EQ(monitor().users(), 0);
    EXPECT_FALSE(monitor().sampling());
    // Ten intervals with no user: a timer left running would show as more calls.
    clock.advance(10 * DeviceResourceMonitor::kIntervalMs);
    EXPECT_EQ(script.calls, 2);
    find(page, "panel1")->setVisible(true);
    harness.settle();
    // Showing the panel again counts as a new first user, so a sample is taken at once without
    // moving the clock.
    EXPECT_EQ(script.calls, 3);
    // This time the panel is closed while it is visible, so its destruction has to give up the
    // hold.
    find(page, "panel1")->setProperty("active", false);
    harness.settle();
    EXPECT_EQ(monitor().users(), 0);
}

// This computer's own figures behind the panel, on the system clock: the
// first sample is taken at once and is ready after one processor sample.
TEST(SystemResourcePanelLive, ShowsThisComputerWithoutStallingTheUiThread)
{
    DesignFixture design;
    QmlHarness harness;
    QTimer ticker;
    // A timer on the UI thread: while something blocks that thread its ticks are late, so the
    // longest gap between two of them measures the longest stall.
    ticker.setInterval(5);
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    // restart gives the time since the last tick and begins the next gap in one step.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    DeviceResourceMonitor& monitor = ServiceRegistry::current().get<DeviceResourceMonitor>();
    // Shown hidden first, so that the timing covers the probe and not the
    // loading of the page.
    QQuickItem* page =
        harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                     "Rectangle { color: Ko.bg\n"
                     "  SystemResourcePanel { x: 16; y: 16; width: parent.width - 32; visible: false } }",
                     {420, 400});
    ASSERT_NE(page, nullptr);
    QQuickItem* panel = QmlHarness::find(page, QStringLiteral("SystemResourcePanel"));
    ASSERT_NE(panel, nullptr);
    // A hidden panel holds nothing, so the probe has not begun before the timing does.
    EXPECT_EQ(monitor.users(), 0);
    // Started before the ticker, so that the first tick has a valid time to measure from.
    sinceTick.start();
    ticker.start();
    panel->setVisible(true);
    ASSERT_TRUE(testing::waitUntil([&] { return monitor.resources().ramTotalMb.has_value(); }, 9000));
    // Stopped before the settle, so that the drawing done there is not counted as a stall.
    ticker.stop();
    harness.settle();
    EXPECT_LT(longestGapMs, 50);

    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    // On Linux the first line is MemTotal with its value in kB, several blanks apart. simplified
    // leaves one blank between the parts, so the number is at index 1.
    const qint64 memTotalKb = meminfo.readLine().simplified().split(' ').at(1).toLongLong();
    // The monitor holds whole MB, so a difference of up to 1 is allowed for the rounding.
    EXPECT_NEAR(double(*monitor.resources().ramTotalMb), double(memTotalKb) / 1024.0, 1.0);
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {});
    ASSERT_TRUE(nproc.waitForFinished(5000));
    // nproc counts the processors this process may use, and the panel's title has to name the same
    // number.
    const int cores = QString::fromUtf8(nproc.readAllStandardOutput()).trimmed().toInt();
    QQuickItem* cpuRow = QmlHarness::find(panel, QStringLiteral("cpuRow"));
    EXPECT_EQ(QmlHarness::find(cpuRow, QStringLiteral("rowTitle"))->property("text").toString(),
              QStringLiteral("CPU · %1 cores").arg(cores));
    harness.saveScreenshot(QStringLiteral("system_resource_panel_this_computer"));
}

}  // namespace
}  // namespace casoru
