// Coroutine frames are freed once they finish, in the shapes the code uses to
// branch on an awaited answer: the answer is awaited into a local first, then
// tested. A parameter copy lives in its frame until the frame is destroyed,
// so a probe passed by value tells whether the frame was freed; under the
// leak checker a lost frame also fails the program at exit.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

#include "app/shared/utils/coro_fallback.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

// Frames park on it until the test opens it.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

int liveProbes = 0;

struct FrameProbe {
    FrameProbe() { ++liveProbes; }
    FrameProbe(const FrameProbe&) { ++liveProbes; }
    FrameProbe(FrameProbe&&) noexcept { ++liveProbes; }
    FrameProbe& operator=(const FrameProbe&) = default;
    ~FrameProbe() { --liveProbes; }
};

// Answers `value`, after the gate opens when one is given.
QCoro::Task<bool> answer(FrameProbe, Gate* gate, bool value)
{
    if (gate)
        co_await qCoro(gate, &Gate::opened);
    co_return value;
}

QCoro::Task<std::optional<int>> maybeNumber(FrameProbe, Gate* gate, bool present)
{
    if (gate)
        co_await qCoro(gate, &Gate::opened);
    co_return present ? std::optional<int>(7) : std::nullopt;
}

QCoro::Task<bool> throwing(FrameProbe, Gate* gate)
{
    if (gate)
        co_await qCoro(gate, &Gate::opened);
    throw std::runtime_error("refused");
}

QCoro::Task<int> branchOnLocal(FrameProbe, Gate* gate, bool value)
{
    const bool ok = co_await answer(FrameProbe{}, gate, value);
    if (!ok)
        co_return 0;
    co_return 1;
}

QCoro::Task<int> branchOnOptional(FrameProbe, Gate* gate, bool present)
{
    const std::optional<int> number = co_await maybeNumber(FrameProbe{}, gate, present);
    if (!number)
        co_return -1;
    co_return *number;
}

QCoro::Task<int> loopOnLocal(FrameProbe, Gate* gate)
{
    int rounds = 0;
    while (true) {
        const bool again = co_await answer(FrameProbe{}, gate, rounds < 2);
        if (!again)
            break;
        ++rounds;
    }
    co_return rounds;
}

QCoro::Task<int> branchOnFallback(FrameProbe, Gate* gate)
{
    const bool ok = co_await orFallback(throwing(FrameProbe{}, gate), false);
    co_return ok ? 1 : 0;
}

QCoro::Task<> voidBranch(FrameProbe, Gate* gate, int& hits)
{
    const bool ok = co_await answer(FrameProbe{}, gate, true);
    if (ok)
        ++hits;
}

class CoroutineFrameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { liveProbes = 0; }
    Gate* gate() { return GetParam() ? &gate_ : nullptr; }
    // Opens the gate for every frame parked on it.
    void open() { emit gate_.opened(); }

    Gate gate_;
};

constexpr int kRounds = 200;

TEST_P(CoroutineFrameTest, AwaitedFramesAreFreedWithTheirAnswers)
{
    for (int i = 0; i < kRounds; ++i) {
        auto a = branchOnLocal(FrameProbe{}, gate(), i % 2 == 0);
        auto b = branchOnOptional(FrameProbe{}, gate(), i % 3 != 0);
        auto c = loopOnLocal(FrameProbe{}, gate());
        auto d = branchOnFallback(FrameProbe{}, gate());
        if (GetParam()) {
            ASSERT_GT(liveProbes, 0);  // parked on the gate
            for (int round = 0; round < 10 && !(a.isReady() && b.isReady() && c.isReady() && d.isReady()); ++round) {
                open();
                QCoreApplication::processEvents();
            }
        }
        EXPECT_EQ(casoru::testing::runSync(std::move(a)), i % 2 == 0 ? 1 : 0);
        EXPECT_EQ(casoru::testing::runSync(std::move(b)), i % 3 != 0 ? 7 : -1);
        EXPECT_EQ(casoru::testing::runSync(std::move(c)), 2);
        EXPECT_EQ(casoru::testing::runSync(std::move(d)), 0);
    }
    EXPECT_EQ(liveProbes, 0);
}

TEST_P(CoroutineFrameTest, DetachedFramesAreFreedWhenTheyFinish)
{
    int hits = 0;
    for (int i = 0; i < kRounds; ++i)
        voidBranch(FrameProbe{}, gate(), hits);  // the task is dropped at once
    if (GetParam()) {
        EXPECT_EQ(hits, 0);
        EXPECT_GT(liveProbes, 0);
        open();
        EXPECT_TRUE(casoru::testing::waitUntil([&] { return hits == kRounds; }));
    }
    EXPECT_EQ(hits, kRounds);
    EXPECT_EQ(liveProbes, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CoroutineFrameTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Suspending" : "Immediate"; });

}  // namespace
}  // namespace casoru

#include "coroutine_frame_test.moc"
