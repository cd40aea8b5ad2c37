/*
 * Runs a QProcess inside a coroutine that suspends until the process ends or fails to start.
 * Signal handlers collect output into a shared result and then settle a shared wait object, which
 * queues the resumption on the event loop. The time limit, the caller's ToolKill and the end of
 * open work only stop the process; the run still completes through its finished signal. Handlers
 * and timers are therefore set up before the start, and timers and the kill hook are removed after
 * the resumption.
 */
#include "app/platform/tool_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "app/core/clock.h"
#include "app/core/open_work.h"
#include "app/platform/child_lifetime.h"

namespace casoru {
namespace {

// What the run's coroutine waits on: settled once, when the process has
// ended or could not start; the waiter resumes on the next turn of the event
// loop, never inside a signal of the process it is about to delete.
struct ToolRunWait {
    // Empty until the coroutine suspends. A run settled before that, such as a start that fails at
    // once, only sets the flag, and await_ready() then skips the suspension.
    std::coroutine_handle<> handle;
    bool settled = false;
    bool failedToStart = false;
    QString startError;
};

class ToolRunAwait {
public:
    explicit ToolRunAwait(std::shared_ptr<ToolRunWait> wait) : wait_(std::move(wait)) {}
    bool await_ready() const noexcept { return wait_->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait_->handle = handle; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<ToolRunWait> wait_;
};

void settleToolRun(const std::shared_ptr<ToolRunWait>& wait)
{
    // The first outcome wins, so the coroutine cannot be resumed twice.
    if (wait->settled)
        return;
    wait->settled = true;
    if (!wait->handle)
        return;
    // The queued call holds its own reference to the wait object, which keeps it alive until the
    // call has run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait] {
            const std::coroutine_handle<> h = std::exchange(wait->handle, {});
            if (h)
                h.resume();
        },
        Qt::QueuedConnection);
}

// A run still open when the root ends is killed, so its coroutine resumes.
class ToolRunOpenWork final : public OpenWork {
public:
    explicit ToolRunOpenWork(QProcess* process) : process_(process) {}
    int endOpenWork() override
    {
        // The process may already be deleted or ended; then there is nothing to end and the count
        // is 0.
        if (!process_ || process_->state() == QProcess::NotRunning)
            return 0;
        process_->kill();
        // Waiting reaps the child and lets the finished signal fire here, which settles the run.
        process_->waitForFinished(1000);
        return 1;
    }

private:
    QPointer<QProcess> process_;
};

// Appends only what still fits: with a cap of 10 and 8 bytes held, 5 more bytes add 2.
void keepBounded(QByteArray& into, const QByteArray& more, qint64 cap)
{
    const qint64 room = cap - into.size();
    if (room > 0)
        into.append(more.left(room));
}

// Cuts one stream into lines for ToolCommand::onLine; what has no line end
// yet waits for the next read, up to a bound.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(const QString&)> sink) : sink_(std::move(sink)) {}

    void feed(const QByteArray& more)
    {
        if (!sink_ || more.isEmpty())
            return;
        // Joined with the rest of the previous read, so a line split across reads comes out whole:
        // "ab" then "c\nd" emits "abc" and keeps "d".
        pending_.append(more);
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = pending_.indexOf('\n', start);
            if (end < 0)
                break;
            emitLine(pending_.mid(start, end - start));
            start = end + 1;
        }
        pending_.remove(0, start);
        // Bounds the unfinished tail: 150000 bytes without a line end give two pieces of 65536 and
        // leave 18928 pending.
        while (pending_.size() >= ToolRunner::kMaxLineBytes) {
            emitLine(pending_.left(ToolRunner::kMaxLineBytes));
            pending_.remove(0, ToolRunner::kMaxLineBytes);
        }
    }

    void finish()
    {
        if (!sink_ || pending_.isEmpty())
            return;
        emitLine(std::exchange(pending_, {}));
    }

private:
    void emitLine(QByteArray line)
    {
        // Drops the carriage return of a CRLF line end.
        if (line.endsWith('\r'))
            line.chop(1);
        sink_(QString::fromUtf8(line));
    }

    std::function<void(const QString&)> sink_;
    QByteArray pending_;
};

}  // namespace

void ToolKill::kill()
{
    if (killed_)
        return;
    // Set before the hook runs and kept afterwards, so a run that starts later with the same
    // object still sees it.
    killed_ = true;
    if (onKill_)
        onKill_();
}

// The command is taken by value because the coroutine uses it after suspending, when the caller's
// own object may be gone.
QCoro::Task<ToolResult> ToolRunner::run(ToolCommand command)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    if (!command.workingDirectory.isEmpty())
        process->setWorkingDirectory(command.workingDirectory);
    if (command.environment)
        process->setProcessEnvironment(*command.environment);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    endWithThisProcess(*process);

    auto result = std::make_shared<ToolResult>();
    auto wait = std::make_shared<ToolRunWait>();
    QProcess* p = process.get();
    const qint64 cap = command.maxOutputBytes;
    // One splitter for each stream, so an unfinished line of one is never joined to text of the
    // other.
    auto outLines = std::make_shared<LineSplitter>(command.onLine);
    auto errLines = std::make_shared<LineSplitter>(command.onLine);
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p, result, cap, outLines] {
        const QByteArray more = p->readAllStandardOutput();
        // The cap limits only what is stored; the line splitter still gets the whole read.
        keepBounded(result->standardOutput, more, cap);
        outLines->feed(more);
    });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [p, result, cap, errLines] {
        const QByteArray more = p->readAllStandardError();
        keepBounded(result->standardError, more, cap);
        errLines->feed(more);
    });
    QObject::connect(p, &QProcess::finished, p,
                     [p, result, wait, cap, outLines, errLines](int code, QProcess::ExitStatus status) {
                         // Output may remain unread when the process ends. It is drained and fed
                         // before finish() flushes the last partial line, and the wait is settled
                         // last, when the result is complete.
                         const QByteArray out = p->readAllStandardOutput();
                         const QByteArray err = p->readAllStandardError();
                         keepBounded(result->standardOutput, out, cap);
                         keepBounded(result->standardError, err, cap);
                         outLines->feed(out);
                         errLines->feed(err);
                         outLines->finish();
                         errLines->finish();
                         result->crashed = status == QProcess::CrashExit;
                         // Death by a signal leaves no exit code of the program's own. One that
                         // catches SIGTERM and exits normally keeps its code, even with timedOut
                         // set.
                         result->exitCode = result->crashed ? -1 : code;
                         settleToolRun(wait);
                     });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, wait](QProcess::ProcessError error) {
        // A failed start emits no finished signal, so it must settle the wait here. Other errors
        // do not by themselves end the run.
        if (error != QProcess::FailedToStart)
            return;
        wait->failedToStart = true;
        wait->startError = p->errorString();
        settleToolRun(wait);
    });

    ToolRunOpenWork openWork(p);
    Clock* clock = &Clock::instance();
    Clock::TimerId limit = 0;
    // Shared because the limit's callback fills in this id later, while the cleanup after the wait
    // reads it; 0 means no grace timer was set.
    auto killTimer = std::make_shared<Clock::TimerId>(0);
    // Lets timers and the kill hook notice that the process object is gone.
    QPointer<QProcess> guarded(p);
    const qint64 grace = command.killGraceMs;
    if (command.timeLimitMs > 0) {
        // With a limit of 120000 and a grace of 2000, SIGTERM goes out at 120000 ms and SIGKILL at
        // 122000 ms if the program is still running.
        limit = clock->schedule(command.timeLimitMs, [guarded, result, clock, killTimer, grace] {
            if (!guarded || guarded->state() == QProcess::NotRunning)
                return;
            result->timedOut = true;
            if (grace <= 0) {
                guarded->kill();
                return;
            }
            guarded->terminate();
            *killTimer = clock->schedule(grace, [guarded] {
                if (guarded && guarded->state() != QProcess::NotRunning)
                    guarded->kill();
            });
        });
    }
    const std::shared_ptr<ToolKill> killer = command.kill;
    if (killer)
        killer->onKill_ = [guarded] {
            if (guarded && guarded->state() != QProcess::NotRunning)
                guarded->kill();
        };

    if (command.standardInput) {
        const QByteArray input = *command.standardInput;
        // Written once the program runs; a program that exits without
        // reading it is no failure of the run.
        QObject::connect(p, &QProcess::started, p, [p, input] {
            p->write(input);
            p->closeWriteChannel();
        });
        process->start(QIODevice::ReadWrite);
    } else {
        process->start(QIODevice::ReadOnly);
    }
    // A kill() made before the hook was installed reached no process, so the flag is checked once
    // the start has been requested.
    if (killer && killer->isKilled())
        process->kill();
    ToolRunAwait ended(wait);
    co_await ended;

    // The run is over; a later kill() must only set the flag.
    if (killer)
        killer->onKill_ = nullptr;
    // The clock can go away while the run is suspended, so it is asked for before the timers are
    // cancelled.
    if (Clock::isAlive(clock)) {
        if (limit)
            clock->cancel(limit);
        if (*killTimer)
            clock->cancel(*killTimer);
    }
    // Thrown only after the hook and timers are cleared, so a failed start leaves neither behind.
    if (wait->failedToStart)
        throw ToolStartError(
            QStringLiteral("%1 could not be started: %2").arg(command.program, wait->startError).toStdString());
    ToolResult answer = *result;
    co_return answer;
}

}  // namespace casoru
