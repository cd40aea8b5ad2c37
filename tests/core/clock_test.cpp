#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using casoru::testing::VirtualClock;

TEST(VirtualClockTest, TimersFireInTimeOrderAsTimeAdvances)
{
    VirtualClock clock;
    const QDateTime start = clock.now();
    QStringList fired;
    Clock::singleShot(300, nullptr, [&] { fired << "300"; });
    auto* ctx = new QObject;
    Clock::singleShot(100, ctx, [&] { fired << "100"; });
    Clock::singleShot(200, ctx, [&] { fired << QString::number(start.msecsTo(clock.now())); });
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(150);
    EXPECT_EQ(fired, (QStringList{"100", "200"}));
    delete ctx;
    clock.advance(1000);
    // A callback without context still fires; the 200 ms one saw the clock at its own due time.
    EXPECT_EQ(fired, (QStringList{"100", "200", "300"}));
    EXPECT_EQ(start.msecsTo(clock.now()), 1249);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

TEST(VirtualClockTest, SingleShotIsDroppedWhenItsContextDies)
{
    VirtualClock clock;
    int calls = 0;
    auto* ctx = new QObject;
    Clock::singleShot(10, ctx, [&] { ++calls; });
    delete ctx;
    clock.advance(20);
    EXPECT_EQ(calls, 0);
}

TEST(ClockTimerTest, PeriodicSingleShotRestartAndStop)
{
    VirtualClock clock;
    ClockTimer periodic;
    int ticks = 0;
    QObject::connect(&periodic, &ClockTimer::timeout, [&] { ++ticks; });
    periodic.start(1000);
    clock.advance(3500);
    EXPECT_EQ(ticks, 3);
    periodic.stop();
    EXPECT_FALSE(periodic.isActive());
    clock.advance(5000);
    EXPECT_EQ(ticks, 3);

    ClockTimer once;
    once.setSingleShot(true);
    int onceTicks = 0;
    QObject::connect(&once, &ClockTimer::timeout, [&] { ++onceTicks; });
    once.start(500);
    clock.advance(400);
    once.start(500);  // restart: counts from now
    clock.advance(400);
    EXPECT_EQ(onceTicks, 0);
    clock.advance(100);
    EXPECT_EQ(onceTicks, 1);
    EXPECT_FALSE(once.isActive());
    clock.advance(5000);
    EXPECT_EQ(onceTicks, 1);
}

TEST(ClockTimerTest, TimerOutlivingItsClockIsHarmless)
{
    auto timer = std::make_unique<ClockTimer>();
    {
        VirtualClock clock;
        timer->start(100);
    }
    timer->stop();  // must not touch the destroyed clock
    SUCCEED();
}

TEST(ClockSleepTest, CoroutineResumesOnlyWhenVirtualTimePasses)
{
    VirtualClock clock;
    bool done = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await Clock::sleep(3000);
        done = true;
    });
    clock.advance(2999);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

TEST(ClockSleepTest, SystemClockSleepWorksInRealTime)
{
    const qint64 before = Clock::instance().monotonicMs();
    casoru::testing::runSync([]() -> QCoro::Task<> { co_await Clock::sleep(20); }());
    EXPECT_GE(Clock::instance().monotonicMs() - before, 19);
    EXPECT_EQ(Clock::instance().now().timeSpec(), Qt::UTC);
}

TEST(SystemClockTest, PendingTimersAreReleasedWithTheClockAndCancelledOnesNeverFire)
{
    auto held = std::make_shared<int>(0);
    int fired = 0;
    {
        SystemClock clock;
        clock.schedule(60000, [held] { ++*held; });
        const Clock::TimerId cancelled = clock.schedule(0, [&fired] { ++fired; });
        clock.cancel(cancelled);
        clock.cancel(cancelled);  // twice is harmless
        EXPECT_EQ(held.use_count(), 2);
        QCoreApplication::processEvents();
    }
    // What a pending timer held goes with its clock instead of staying
    // behind in a timer nobody can reach.
    EXPECT_EQ(held.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
}

class SpawnTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        setErrorGuardHook({});
        setDebugPrintHook(defaultDebugPrintHook());
    }
};

TEST_F(SpawnTest, ThrownErrorReachesGuardWithPlace)
{
    VirtualClock clock;
    QList<UncaughtError> seen;
    setErrorGuardHook([&](const UncaughtError& e) { seen << e; });
    spawnGuarded(
        []() -> QCoro::Task<> {
            co_await Clock::sleep(10);
            throw std::runtime_error("boom after await");
        },
        "test.place");
    EXPECT_TRUE(seen.isEmpty());
    clock.advance(10);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].message, "boom after await");
    EXPECT_EQ(seen[0].where, "test.place");
    EXPECT_THROW(std::rethrow_exception(seen[0].exception), std::runtime_error);
}

TEST_F(SpawnTest, DefaultGuardPrintsUncaughtLineToDebugSink)
{
    QStringList lines;
    setDebugPrintHook([&](const QString& l) { lines << l; });
    spawnGuarded([]() -> QCoro::Task<> {
        throw std::logic_error("no refresh token");
        co_return;
    });
    spawnGuarded([]() -> QCoro::Task<> {
        throw 42;  // not a std::exception
        co_return;
    });
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "[Uncaught] no refresh token");
    EXPECT_EQ(lines[1], "[Uncaught] unknown error");
}

TEST_F(SpawnTest, LambdaCapturesStayAliveUntilTheCoroutineEnds)
{
    VirtualClock clock;
    QString result;
    {
        const QString captured = QStringLiteral("still here");
        spawnGuarded([captured, &result]() -> QCoro::Task<> {
            co_await Clock::sleep(5);
            result = captured;
        });
    }
    clock.advance(5);
    EXPECT_EQ(result, "still here");
}

TEST_F(SpawnTest, ThrowingGuardFallsBackToDebugSink)
{
    QStringList lines;
    setDebugPrintHook([&](const QString& l) { lines << l; });
    setErrorGuardHook([](const UncaughtError&) { throw std::runtime_error("guard broke"); });
    spawnGuarded([]() -> QCoro::Task<> {
        throw std::runtime_error("original");
        co_return;
    });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "[Uncaught] original");
}
