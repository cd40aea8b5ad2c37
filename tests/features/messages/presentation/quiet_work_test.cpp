// Background work of the messages screen fails quietly: the failure goes to
// the debug log as "<mark> <what>: <reason>" and nowhere else, and work that
// succeeds leaves no line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/features/messages/presentation/quiet_work.h"
#include "tests/support/async_test.h"

namespace casoru::messages {
namespace {

// The text is taken by value because a coroutine copies its parameters into its frame, where a
// reference could dangle. An empty text means success; any other is thrown and ends up in the
// task.
QCoro::Task<> work(QString failure)
{
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    co_return;
}

TEST(QuietWork, AFailureReachesOnlyTheDebugLogWithWhatFailedAndWhy)
{
    ScopedDebugCapture debug;
    // Both forms of quietly are covered: one takes a callable that makes the task, the other a
    // task already made. The third call succeeds and must add no line.
    quietly([] { return work(QStringLiteral("disk full")); }, QStringLiteral("Failed to drop the row"));
    quietly(work(QStringLiteral("hub gone")), QStringLiteral("Outbox flush failed"));
    quietly([] { return work({}); }, QStringLiteral("Nothing to say"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return debug.contains("hub gone"); }));
    QStringList lines = debug.matching("[UnifiedMessages]");
    // Sorted because the test does not depend on which piece of work logs first.
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("[UnifiedMessages] ❌ Failed to drop the row: disk full"),
                           QStringLiteral("[UnifiedMessages] ❌ Outbox flush failed: hub gone")}));
}

TEST(QuietWork, AFailureIsMarkedAsAnErrorOrAWarning)
{
    ScopedDebugCapture debug;
    // Made without a throw, so logFailure can be tested without any task. Leaving out the mark
    // gives the error sign.
    const auto failure = std::make_exception_ptr(std::runtime_error("no room"));
    logFailure(QStringLiteral("Failed to cache the AI room"), failure, FailureMark::Warning);
    logFailure(QStringLiteral("Reaction toggle failed"), failure);
    EXPECT_EQ(debug.lines(),
              (QStringList{QStringLiteral("[UnifiedMessages] ⚠️ Failed to cache the AI room: no room"),
                           QStringLiteral("[UnifiedMessages] ❌ Reaction toggle failed: no room")}));
}

}  // namespace
}  // namespace casoru::messages
