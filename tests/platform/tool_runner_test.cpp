// Outside programs run as real child processes: arguments reach them as
// given (no shell), in the folder and environment given, and a run past its
// limit on the clock is ended, by force when it ignores the request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/platform/tool_runner.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Starts a task and returns at once, where runSync would wait for its end, so that a test can move
// the virtual clock or kill the child meanwhile. The state is shared with the driver; callers wait
// for done before they read out.
template <typename T>
std::shared_ptr<casoru::testing::detail::RunState<T>> startRun(QCoro::Task<T> task)
{
    auto state = std::make_shared<casoru::testing::detail::RunState<T>>();
    casoru::testing::detail::driveShared(std::move(task), state);
    return state;
}

TEST(ToolRunner, ArgumentsFolderAndEnvironmentReachTheProgramAsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // printf repeats its format for each argument, so every bar marks where one argument ended: "a
    // b" stays whole, and the shell characters come back as plain text.
    ToolCommand printf{QStringLiteral("/usr/bin/printf"),
                       {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("$(touch pwned)"),
                        QStringLiteral(";rm -rf x"), QStringLiteral("*")}};
    printf.workingDirectory = dir.path();
    const ToolResult echoed = runSync(ToolRunner::run(printf));
    EXPECT_EQ(echoed.exitCode, 0);
    EXPECT_EQ(echoed.standardOutputText(), QStringLiteral("a b|$(touch pwned)|;rm -rf x|*|"));
    // A shell would have run the touch in the working directory, which is why that is the
    // temporary folder.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("pwned")));

    ToolCommand pwd{QStringLiteral("/bin/pwd"), {}};
    pwd.workingDirectory = dir.path();
    // pwd prints the path with symbolic links resolved, so the expected side is made canonical
    // too.
    EXPECT_EQ(runSync(ToolRunner::run(pwd)).standardOutputText().trimmed(), QDir(dir.path()).canonicalPath());

    ToolCommand env{QStringLiteral("/usr/bin/env"), {}};
    // A default-constructed QProcessEnvironment is empty, so the child sees this one variable and
    // nothing inherited.
    QProcessEnvironment only;
    only.insert(QStringLiteral("CASORU_ONLY"), QStringLiteral("1"));
    env.environment = only;
    EXPECT_EQ(runSync(ToolRunner::run(env)).standardOutputText(), QStringLiteral("CASORU_ONLY=1\n"));
}

TEST(ToolRunner, ExitCodesAndErrorOutputComeBackAndAMissingProgramThrows)
{
    // A program that starts and then fails gives a result; the exception at the end is for one
    // that cannot start.
    const ToolResult failed = runSync(
        ToolRunner::run({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo boom >&2; exit 3")}}));
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_FALSE(failed.timedOut);
    EXPECT_EQ(failed.standardErrorText(), QStringLiteral("boom\n"));

    ToolCommand chatty{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("head -c 200000 /dev/zero")}};
    chatty.maxOutputBytes = 1000;
    const ToolResult capped = runSync(ToolRunner::run(chatty));
    // head writes 200000 bytes and still exits with 0, so output past the cap has to be read and
    // dropped. If reading stopped, head would block on a full pipe.
    EXPECT_EQ(capped.exitCode, 0);
    EXPECT_EQ(capped.standardOutput.size(), 1000);

    EXPECT_THROW(runSync(ToolRunner::run({QStringLiteral("/nonexistent/whisper-cli"), {}})), ToolStartError);
}

TEST(ToolRunner, LinesOfBothStreamsReachTheRelayAsTheyComeAndALastLineWithoutAnEnd)
{
    QStringList lines;
    // "tw" and "o" arrive in separate writes and must be joined into one line. The carriage return
    // is dropped, the empty line is relayed as "", and the two UTF-8 bytes of the last character
    // arrive without a newline, so that line is relayed when the output ends.
    ToolCommand talker{QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("printf 'one\\r\\ntw'; sleep 0.05; printf 'o\\n\\n'; echo err >&2; sleep 0.05; "
                                       "printf 'caf\\303\\251'")}};
    talker.onLine = [&lines](const QString& line) { lines << line; };
    const ToolResult r = runSync(ToolRunner::run(talker));
    EXPECT_EQ(r.exitCode, 0);
    // The two streams interleave as the system hands them over.
    EXPECT_EQ(lines.removeAll(QStringLiteral("err")), 1);
    EXPECT_EQ(lines, (QStringList{"one", "two", "", QStringLiteral("caf\u00e9")}));
    // The kept output is untouched by the relay.
    EXPECT_EQ(r.standardOutputText(), QStringLiteral("one\r\ntwo\n\ncaf\u00e9"));

    QList<qsizetype> sizes;
    // 150000 characters with no newline are relayed in pieces instead of being held until the end.
    // Three pieces, the last a remainder, fit as long as kMaxLineBytes is at least 50000 and below
    // 75000.
    ToolCommand endless{QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("head -c 150000 /dev/zero | tr '\\0' x")}};
    endless.onLine = [&sizes](const QString& line) { sizes << line.size(); };
    runSync(ToolRunner::run(endless));
    EXPECT_EQ(sizes,
              (QList<qsizetype>{ToolRunner::kMaxLineBytes, ToolRunner::kMaxLineBytes,
                                150000 - 2 * ToolRunner::kMaxLineBytes}));
}

TEST(ToolRunner, ARunPastItsLimitIsTerminatedThenKilled)
{
    VirtualClock clock;
    ToolCommand sleeper{QStringLiteral("/bin/sleep"), {QStringLiteral("30")}};
    sleeper.timeLimitMs = 5000;
    auto polite = startRun(ToolRunner::run(sleeper));
    clock.advance(4999);
    // This wait is meant to run out: at 4999 of 5000 virtual milliseconds the child must still be
    // running, and the next single millisecond reaches the limit.
    EXPECT_FALSE(waitUntil([&] { return polite->done; }, 200));
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return polite->done; }));
    ASSERT_TRUE(polite->out);
    EXPECT_TRUE(polite->out->timedOut);
    // sleep dies from the signal instead of exiting, which counts as a crash.
    EXPECT_TRUE(polite->out->crashed);

    // One that ignores the request to end is killed after the grace.
    QTemporaryDir dir;
    const QString ready = QDir(dir.path()).filePath("ready");
    ToolCommand stubborn{QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import signal, sys, time\n"
                                         "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                         "open(sys.argv[1], 'w').close()\n"
                                         "time.sleep(30)\n"),
                          ready}};
    stubborn.timeLimitMs = 1000;
    auto run = startRun(ToolRunner::run(stubborn));
    // The script creates this file after it has begun to ignore SIGTERM. Moving the clock earlier
    // could end Python at the first request, and the kill would go untested.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    clock.advance(1000);
    // The limit has passed but the child ignores the request, so the run stays open until the
    // clock also covers the grace.
    EXPECT_FALSE(waitUntil([&] { return run->done; }, 300));
    clock.advance(ToolRunner::kKillGraceMs);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    ASSERT_TRUE(run->out);
    EXPECT_TRUE(run->out->timedOut);
    EXPECT_EQ(run->out->exitCode, -1);
}

TEST(ToolRunner, InputIsWrittenAndClosedAndAKillEndsTheRun)
{
    // cat ends only when its input closes: the text arrives whole, and an
    // empty input closes at once.
    ToolCommand cat{QStringLiteral("/bin/cat"), {}};
    cat.standardInput = QByteArray("-p $(id)\n");
    EXPECT_EQ(runSync(ToolRunner::run(cat)).standardOutputText(), QStringLiteral("-p $(id)\n"));
    cat.standardInput = QByteArray();
    // If the input stayed open, cat would wait for more; the limit of 3000 turns that into a
    // failure.
    const ToolResult empty = runSync(ToolRunner::run(cat), 3000);
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.standardOutput.isEmpty());

    VirtualClock clock;
    QTemporaryDir dir;
    const QString ready = QDir(dir.path()).filePath("ready");
    const QString script = QStringLiteral("import signal, sys, time\n"
                                          "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                          "open(sys.argv[1], 'w').close()\n"
                                          "time.sleep(30)\n");
    // No grace: killed at the limit even though it ignores SIGTERM.
    ToolCommand stubborn{QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, ready}};
    stubborn.timeLimitMs = 1000;
    stubborn.killGraceMs = 0;
    auto atLimit = startRun(ToolRunner::run(stubborn));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    // The clock moves to the limit and no further, so a kill that still waited for a grace would
    // not come.
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return atLimit->done; }));
    EXPECT_TRUE(atLimit->out->timedOut);

    // Killed from outside, with no limit at all; a kill before the start
    // ends the run as soon as it has begun.
    QFile::remove(ready);
    ToolCommand cancelled{QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, ready}};
    // The test and the command share this object, so a kill() made here reaches the run already
    // under way.
    cancelled.kill = std::make_shared<ToolKill>();
    auto run = startRun(ToolRunner::run(cancelled));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    // The script ignores SIGTERM and the clock stands still from here, so the run can end promptly
    // only if the kill is forced at once. timedOut stays false, which tells this end from one at
    // the limit.
    cancelled.kill->kill();
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_TRUE(run->out->crashed);
    EXPECT_FALSE(run->out->timedOut);
    EXPECT_EQ(run->out->exitCode, -1);

    ToolCommand early{QStringLiteral("/bin/sleep"), {QStringLiteral("30")}};
    early.kill = std::make_shared<ToolKill>();
    // No process exists yet, so the ToolKill has to remember the request until the run starts;
    // otherwise sleep would go on for its 30 seconds.
    early.kill->kill();
    auto never = startRun(ToolRunner::run(early));
    ASSERT_TRUE(waitUntil([&] { return never->done; }));
    EXPECT_TRUE(never->out->crashed);
}

}  // namespace
