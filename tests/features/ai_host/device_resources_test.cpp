// The device resource probe: the derived used amounts and fractions, the
// byte, processor-sample and lspci readers on fixtures, the probe with
// fixture sources, a fake lspci child (looked up once, sharing a lookup in
// flight, bounded by its limit), the host program's own answer, and the
// probe on this computer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/domain/device_resources.h"
#include "app/local_ai/device_ram_probe.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

constexpr std::nullopt_t kNone = std::nullopt;

// "cpu" lines whose ticks are user nice system idle iowait irq softirq steal.
QByteArray statText(qint64 user, qint64 idle)
{
    // Only user and idle vary, so the load between two such texts is the growth of user over the
    // growth of both. The cpu0 line repeats the same figures and the intr line is there to be
    // passed over.
    return QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\ncpu0 %1 0 0 %2 0 0 0 0 0 0\nintr 1 2 3\n")
        .arg(user)
        .arg(idle)
        .toUtf8();
}

TEST(DeviceResourcesFigures, BytesBecomeWholeMegabytesHalvesUp)
{
    // 524,288 bytes are exactly half a megabyte and round up to 1; 1,572,864 are one and a half
    // and give 2. Zero and negative sizes give none rather than 0, so a caller can't take an
    // unreadable size for a real one.
    for (const auto& [bytes, mb] :
         {std::pair{qint64(524'288), std::optional<qint64>(1)}, std::pair{qint64(1'048'575), std::optional<qint64>(1)},
          std::pair{qint64(1'572'864), std::optional<qint64>(2)}, std::pair{qint64(0), std::optional<qint64>()},
          std::pair{qint64(-1), std::optional<qint64>()}})
        EXPECT_EQ(DeviceResourceProbe::bToMb(bytes), mb) << bytes;
    EXPECT_EQ(DeviceResourceProbe::bToMb(std::nullopt), kNone);
}

TEST(DeviceResourcesFigures, UsedAmountsStayWithinTheTotalAndNeedBothFigures)
{
    // The figures are whole megabytes: 16256 - 7933 = 8323 used, and the fraction is taken from
    // the same two numbers.
    DeviceResources r;
    r.ramTotalMb = 16256;
    r.ramAvailMb = 7933;
    EXPECT_EQ(r.ramUsedMb(), 8323);
    EXPECT_NEAR(*r.ramUsedFrac(), 8323.0 / 16256.0, 1e-12);

    // One total and one available figure, with the used amount and fraction expected from them;
    // the same row serves memory and disk.
    struct Case {
        std::optional<qint64> total, avail, used;
        std::optional<double> frac;
    };
    // More available than the total clamps used to 0, and a negative available figure clamps it to
    // the total. With a total of zero or less the used amount is still 0, but the fraction is none
    // because there is nothing to divide by.
    for (const Case& c : {Case{100, 150, 0, 0.0}, Case{100, -20, 100, 1.0}, Case{100, 100, 0, 0.0},
                          Case{std::nullopt, 10, kNone, kNone}, Case{100, std::nullopt, kNone, kNone},
                          Case{0, 0, 0, kNone}, Case{-5, 0, 0, kNone}}) {
        DeviceResources d;
        // Both pairs get the same input, so memory and disk are held to the same rules.
        d.ramTotalMb = d.diskTotalMb = c.total;
        d.ramAvailMb = d.diskFreeMb = c.avail;
        EXPECT_EQ(d.ramUsedMb(), c.used);
        EXPECT_EQ(d.diskUsedMb(), c.used);
        EXPECT_EQ(d.ramUsedFrac(), c.frac);
        EXPECT_EQ(d.diskUsedFrac(), c.frac);
    }
}

// The counters in a stat text are running totals, so one text alone says nothing about the present
// load; each case needs two.
TEST(DeviceResourcesFigures, ProcessorLoadIsTheBusyShareOfTheTicksBetweenSamples)
{
    struct Case {
        QByteArray before, after;
        std::optional<double> load;
    };
    // In the first case user grows by 25 and idle by 75, so 25 of 100 ticks were busy. In the
    // second, user and steal add 10 each while idle adds 50 and iowait 30, which makes 20 of 100.
    // With four fields, 30 user and 10 system ticks stand against 60 idle ones, giving 40.
    for (const Case& c : {
             Case{statText(1000, 5000), statText(1025, 5075), 25.0},
             // iowait counts as idle, steal as busy.
             Case{"cpu 10 0 0 100 0 0 0 0\n", "cpu 20 0 0 150 30 0 0 10\n", 20.0},
             // An old kernel's four fields are enough.
             Case{"cpu 0 0 0 0\n", "cpu 30 0 10 60\n", 40.0},
             Case{statText(1000, 5000), statText(1000, 5000), kNone},  // no tick passed
             Case{"cpu 1 2 3\n", "cpu 4 5 6\n", kNone},                // too few fields
             Case{"cpu a b c d\n", statText(1, 1), kNone},
             Case{"cpu0 1 0 0 1\n", "cpu0 2 0 0 2\n", kNone},  // no total line
             Case{"", statText(1, 1), kNone},
             Case{statText(2000, 9000), statText(1000, 5000), kNone},  // counters went back
         })
        EXPECT_EQ(DeviceResourceProbe::cpuLoadBetween(c.before, c.after), c.load)
            << c.before.constData() << " -> " << c.after.constData();
}

TEST(DeviceResourcesFigures, TheAdapterIsTheFirstVgaOr3dController)
{
    // A device of another class, put before the adapters to show that the reader goes by the class
    // field and not by position. Alone it gives none.
    const QByteArray host = "00:00.0 \"Host bridge\" \"Intel Corporation\" \"Device 0d57\" -p00 \"\" \"\"\n";
    struct Case {
        QByteArray output;
        std::optional<QString> name;
    };
    // The name is the vendor and device fields joined by a space. In the first case both adapters
    // would qualify and the earlier line wins. An escaped quote inside a field is kept as a plain
    // quote, and two empty fields give none instead of an empty name.
    for (const Case& c : {
             Case{host +
                      "00:02.0 \"VGA compatible controller\" \"Intel Corporation\" \"UHD Graphics 620\" -r07 "
                      "\"Lenovo\" \"Device 225d\"\n"
                      "01:00.0 \"3D controller\" \"NVIDIA Corporation\" \"GP108M\" -ra1 \"Lenovo\" \"\"\n",
                  QStringLiteral("Intel Corporation UHD Graphics 620")},
             Case{host + "01:00.0 \"3D controller\" \"NVIDIA Corporation\" \"GP108M [GeForce MX150]\"\n",
                  QStringLiteral("NVIDIA Corporation GP108M [GeForce MX150]")},
             Case{"00:02.0 \"VGA compatible controller\" \"Acme \\\"Fast\\\"\" \"Frame 9\"\n",
                  QStringLiteral("Acme \"Fast\" Frame 9")},
             Case{host, kNone},
             Case{"", kNone},
             Case{"lspci: Cannot open /sys/bus/pci/devices\n", kNone},
             // Quoting that does not pair up, or text glued to a quote: the line is not read.
             Case{"00:02.0 \"VGA compatible controller\" \"Intel Corporation \"UHD\" 620\"\n", kNone},
             Case{"00:02.0 \"VGA compatible controller\" \"Intel Corporation\" \"UHD 620\n", kNone},
             Case{"00:02.0 \"VGA compatible controller\" Intel\"Corp\" \"UHD\"\n", kNone},
             Case{"00:02.0 \"VGA compatible controller\" \"\" \"\"\n", kNone},
         })
        EXPECT_EQ(DeviceResourceProbe::gpuFromLspci(c.output), c.name) << c.output.constData();
}

// The probe with fixture sources on the virtual clock: a meminfo file, a
// stat file rewritten between the two samples, an injected drive and a fake
// lspci that notes each run.
class DeviceResourceProbeRun : public ::testing::Test {
protected:
    // The defaults set here give 16256 MB of memory with 7933 available, since 16,646,144 kB /
    // 1024 = 16256 and 8,123,456 kB / 1024 is just over 7933. Tests change single sources
    // afterwards, before they start a probe.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("meminfo"), "MemTotal: 16646144 kB\nMemAvailable: 8123456 kB\n");
        write(QStringLiteral("stat"), statText(1000, 5000));
        const QString meminfo = dir.filePath(QStringLiteral("meminfo"));
        // The path is captured by value because the reader runs after SetUp has returned. The file
        // is read anew on each call, so a test can rewrite meminfo and the next probe sees it.
        setDeviceRamReader([meminfo]() -> QCoro::Task<DeviceRamBytes> { co_return readDeviceRamBytes(meminfo); });
        options.procStatPath = dir.filePath(QStringLiteral("stat"));
        options.diskReader = [](const QString&) {
            return DeviceDiskBytes{qint64(512) * 1024 * 1048576, qint64(100) * 1048576};
        };
        options.lspciProgram = fakeLspci("printf '%s\\n' '00:02.0 \"VGA compatible controller\" \"Intel Corporation\" "
                                         "\"UHD Graphics 620\" -r07 \"Lenovo\" \"Device 225d\"'");
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Every call writes the same path, so a new script replaces the one before it, while the list
    // of runs is a separate file and carries on.
    QString fakeLspci(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("lspci"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The run is noted before the body executes, so a script that is stopped halfway is still
        // counted. The noted text is the argument list, one line for each run.
        f.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(dir.filePath(QStringLiteral("runs"))) + "'\n" + body +
                "\n");
        // The script must be closed before it is run: buffered text has to reach the disk, and
        // Linux refuses to execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // With no file yet the list is empty, which means the script has not run. Empty lines are
    // skipped, so a run without arguments would not be counted; the probe's -mm keeps the count
    // right.
    QStringList lspciRuns() const
    {
        QFile f(dir.filePath(QStringLiteral("runs")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts a probe; its record lands in the answer.
    std::shared_ptr<std::optional<DeviceResources>> start()
    {
        // The record is shared with the coroutine, which writes it after this method has returned.
        // It stays empty until the probe ends, and that is what the tests wait on.
        auto answer = std::make_shared<std::optional<DeviceResources>>();
        // A copy, so changes a test makes to the options later don't reach a probe that is already
        // running.
        const DeviceProbeOptions opts = options;
        spawnGuarded([answer, opts]() -> QCoro::Task<> { *answer = co_await DeviceResourceProbe::probe(opts); },
                     QStringLiteral("test.probe"));
        return answer;
    }
    // Runs the processor sample's interval, then the event loop until the
    // probe ends (the fake lspci is a real child).
    DeviceResources finish(const std::shared_ptr<std::optional<DeviceResources>>& answer)
    {
        // Ends the wait between the two processor samples. A test that wants a load must rewrite
        // the stat file after start() and before this call, or both samples read the same ticks
        // and the load is none.
        clock.advance(options.cpuSampleMs);
        // A fatal assertion can't be used in a function that returns a value, so a probe that does
        // not end is reported here and an empty record is returned for the caller's checks to fail
        // on.
        EXPECT_TRUE(testing::waitUntil([&] { return answer->has_value(); }, 8000));
        return answer->value_or(DeviceResources{});
    }

    // Governs the sample interval and the time limit on lspci. The child process itself runs in
    // real time, so tests combine advancing this clock with waiting on the event loop.
    testing::VirtualClock clock;
    QTemporaryDir dir;
    DeviceProbeOptions options;
};

TEST_F(DeviceResourceProbeRun, FillsEveryFigureFromItsSourceAndAsksForTheAdapterOnce)
{
    auto first = start();
    // The first sample was taken inside start(), so this text becomes the second: 25 busy ticks of
    // 100.
    write(QStringLiteral("stat"), statText(1025, 5075));
    const DeviceResources r = finish(first);
    EXPECT_EQ(r.ramTotalMb, 16256);
    EXPECT_EQ(r.ramAvailMb, 7933);
    EXPECT_EQ(r.ramUsedMb(), 8323);
    EXPECT_EQ(r.diskTotalMb, 512 * 1024);
    EXPECT_EQ(r.diskFreeMb, 100);
    EXPECT_EQ(r.cpuUsage, 25.0);
    EXPECT_EQ(r.gpu, QStringLiteral("Intel Corporation UHD Graphics 620"));
    EXPECT_EQ(r.cpuCores, QThread::idealThreadCount());
    EXPECT_EQ(lspciRuns(), QStringList{"-mm"});

    // Later probes, and two at once, reuse the name without a run.
    auto second = start();
    // Both probes take 1025 and 5075 as their first sample. After the rewrite user has grown by 75
    // and idle by 25, hence the 75.0 below. One advance of the clock in finish() serves both, so
    // the third only needs the event loop.
    auto third = start();
    write(QStringLiteral("stat"), statText(1100, 5100));
    EXPECT_EQ(finish(second).gpu, QStringLiteral("Intel Corporation UHD Graphics 620"));
    EXPECT_TRUE(testing::waitUntil([&] { return third->has_value(); }));
    EXPECT_EQ((*third)->cpuUsage, 75.0);
    EXPECT_EQ(lspciRuns().size(), 1);
}

TEST_F(DeviceResourceProbeRun, ProbesStartedTogetherShareOneAdapterLookup)
{
    // The real pause keeps the first lookup running while the second probe starts, so the second
    // has to join it rather than find a finished name.
    options.lspciProgram = fakeLspci("sleep 0.3; echo '00:02.0 \"VGA compatible controller\" \"Acme\" \"Frame 9\"'");
    auto a = start();
    auto b = start();
    const DeviceResources ra = finish(a);
    ASSERT_TRUE(testing::waitUntil([&] { return b->has_value(); }));
    EXPECT_EQ(ra.gpu, QStringLiteral("Acme Frame 9"));
    EXPECT_EQ((*b)->gpu, QStringLiteral("Acme Frame 9"));
    EXPECT_EQ(lspciRuns().size(), 1);
}

TEST_F(DeviceResourceProbeRun, AFigureItCannotReadIsNone)
{
    // A full drive, a stat line too short, meminfo with one figure, no lspci.
    options.diskReader = [](const QString&) { return DeviceDiskBytes{qint64(64) * 1048576, 0}; };
    write(QStringLiteral("stat"), "cpu 1 2 3\n");
    // The total alone is not enough: without MemAvailable both memory figures are none.
    write(QStringLiteral("meminfo"), "MemTotal: 16646144 kB\n");
    options.lspciProgram = dir.filePath(QStringLiteral("no-such-lspci"));
    const DeviceResources r = finish(start());
    EXPECT_EQ(r.diskTotalMb, 64);
    EXPECT_EQ(r.diskFreeMb, kNone);
    EXPECT_EQ(r.diskUsedMb(), kNone);
    EXPECT_EQ(r.cpuUsage, kNone);
    EXPECT_EQ(r.ramTotalMb, kNone);
    EXPECT_EQ(r.ramAvailMb, kNone);
    EXPECT_EQ(r.ramUsedFrac(), kNone);
    EXPECT_EQ(r.gpu, kNone);
    EXPECT_GE(r.cpuCores, 1);

    // A drive that cannot be read, and no stat file.
    options.diskReader = {};
    options.diskPath = dir.filePath(QStringLiteral("no-such-folder"));
    options.procStatPath = dir.filePath(QStringLiteral("no-such-stat"));
    const DeviceResources none = finish(start());
    EXPECT_EQ(none.diskTotalMb, kNone);
    EXPECT_EQ(none.diskFreeMb, kNone);
    EXPECT_EQ(none.cpuUsage, kNone);
}

TEST_F(DeviceResourceProbeRun, AnLspciPastItsLimitIsStoppedAndGivesNone)
{
    // exec puts sleep in the shell's place, so stopping the child stops the sleep itself instead
    // of leaving it behind.
    options.lspciProgram = fakeLspci("exec sleep 30");
    options.gpuTimeLimitMs = 1000;
    auto answer = start();
    // Waits until the child has really started, so the limit is tested on a running lookup and the
    // single run is already on record.
    ASSERT_TRUE(testing::waitUntil([&] { return lspciRuns().size() == 1; }));
    clock.advance(options.cpuSampleMs);
    EXPECT_FALSE(answer->has_value());  // still waiting on the adapter
    clock.advance(options.gpuTimeLimitMs);
    // Five real seconds are far less than the script's thirty, so an answer here comes from the
    // limit and not from the child ending.
    ASSERT_TRUE(testing::waitUntil([&] { return answer->has_value(); }, 5000));
    EXPECT_EQ((*answer)->gpu, kNone);
    // The timed-out lookup is the answer for this process too.
    const DeviceResources again = finish(start());
    EXPECT_EQ(again.gpu, kNone);
    EXPECT_EQ(lspciRuns().size(), 1);
}

TEST_F(DeviceResourceProbeRun, TheHostProgramsAnswerComesFirst)
{
    engine::BinaryMessenger messenger;
    // The registry is handed a pointer to a local object, so it must be reset before this test
    // returns. The checks here are therefore EXPECTs: a failing ASSERT would leave the function
    // before the reset at the end.
    ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
    engine::MethodChannel channel(&messenger, DeviceResourceProbe::kChannel);
    int calls = 0;
    channel.setMethodCallHandler([&](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
        ++calls;
        EXPECT_EQ(call.method, "read");
        // The figures come in several number types on purpose. 8,589,934,592 bytes are 8192 MB,
        // the fractional 1,610,612,736.9 gives 1536, a 32-bit 7 becomes 7.0, and the spaces around
        // the adapter's name are trimmed.
        result->success(engine::Value(
            engine::ValueMap{{engine::Value("ramTotal"), engine::Value(std::int64_t(8589934592))},
                             {engine::Value("ramAvail"), engine::Value(1610612736.9)},
                             {engine::Value("diskTotal"), engine::Value(std::int64_t(1073741824))},
                             {engine::Value("diskFree"), engine::Value("lots")},  // not a number: read here
                             {engine::Value("cpuUsage"), engine::Value(std::int32_t(7))},
                             {engine::Value("gpu"), engine::Value("  Host GPU  ")}}));
    });
    const DeviceResources r = finish(start());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.ramTotalMb, 8192);
    EXPECT_EQ(r.ramAvailMb, 1536);
    EXPECT_EQ(r.diskTotalMb, 1024);
    EXPECT_EQ(r.diskFreeMb, kNone);  // a missing free figure alone reads nothing more
    EXPECT_EQ(r.cpuUsage, 7.0);
    EXPECT_EQ(r.gpu, QStringLiteral("Host GPU"));
    // A name from the host spares the lookup altogether.
    EXPECT_TRUE(lspciRuns().isEmpty());

    // A host that does not serve the channel: every figure from here.
    channel.setMethodCallHandler({});
    write(QStringLiteral("stat"), statText(1000, 5000));
    auto answer = start();
    // User and idle each grow by 50 from the first sample, so the load is 50.0.
    write(QStringLiteral("stat"), statText(1050, 5050));
    const DeviceResources local = finish(answer);
    EXPECT_EQ(local.ramTotalMb, 16256);
    EXPECT_EQ(local.cpuUsage, 50.0);
    EXPECT_EQ(local.gpu, QStringLiteral("Intel Corporation UHD Graphics 620"));
    ServiceRegistry::current().reset<engine::BinaryMessenger>();
}

TEST_F(DeviceResourceProbeRun, ThisComputersOwnFigures)
{
    // Takes away the fixture reader that SetUp installed; without this the memory figures would
    // still be those of the meminfo file.
    setDeviceRamReader({});
    options = DeviceProbeOptions{};
    const DeviceResources r = finish(start());
    const QStorageInfo root = QStorageInfo::root();
    ASSERT_TRUE(r.diskTotalMb);
    // The probe rounds to whole megabytes, so its figure may differ from the exact quotient by up
    // to half of one.
    EXPECT_NEAR(double(*r.diskTotalMb), double(root.bytesTotal()) / 1048576.0, 1.0);
    ASSERT_TRUE(r.diskFreeMb);
    EXPECT_LE(*r.diskFreeMb, *r.diskTotalMb);
    ASSERT_TRUE(r.ramTotalMb && r.ramAvailMb);
    EXPECT_LE(*r.ramAvailMb, *r.ramTotalMb);
    // Real ticks passed while the sample waited, however few.
    if (r.cpuUsage) {
        // The virtual clock passes the interval in almost no real time. Both samples may then show
        // the same ticks and give none, which is why the range is checked only when there is a
        // load.
        EXPECT_GE(*r.cpuUsage, 0.0);
        EXPECT_LE(*r.cpuUsage, 100.0);
    }
    EXPECT_EQ(r.cpuCores, QThread::idealThreadCount());
    // A computer without a readable adapter gives none; an empty name is the one answer that is
    // not allowed.
    EXPECT_NE(r.gpu, std::optional<QString>(QString()));
}

}  // namespace
}  // namespace casoru
