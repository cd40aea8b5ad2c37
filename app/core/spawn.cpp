/*
 * Runs coroutines that nobody awaits by wrapping each in another coroutine that awaits it and
 * catches whatever escapes. A caught exception is turned into text and passed through
 * reportUncaught to one process-wide hook, which prints a line until another is installed.
 */
#include "app/core/spawn.h"

#include "app/core/debug_print.h"

namespace casoru {

namespace {
void defaultGuard(const UncaughtError& error)
{
    QString line = QStringLiteral("[Uncaught] ") + error.message;
    if (!error.where.isEmpty())
        line += QStringLiteral(" (") + error.where + QLatin1Char(')');
    debugPrint(line);
}

ErrorGuardHook& guardHook()
{
    static ErrorGuardHook hook = defaultGuard;
    return hook;
}

QCoro::Task<> runTask(QCoro::Task<> task, QString where)
{
    try {
        co_await task;
    } catch (...) {
        reportUncaught(std::current_exception(), where);
    }
}

// The callable is taken by value, so it and its captures live in this coroutine's frame across
// every suspension of the coroutine it makes.
QCoro::Task<> runCallable(std::function<QCoro::Task<>()> coroutine, QString where)
{
    try {
        co_await coroutine();
    } catch (...) {
        reportUncaught(std::current_exception(), where);
    }
}
}  // namespace

ErrorGuardHook setErrorGuardHook(ErrorGuardHook hook)
{
    ErrorGuardHook previous = std::move(guardHook());
    // The move above leaves the stored hook unspecified, so it is assigned in both cases.
    guardHook() = hook ? std::move(hook) : ErrorGuardHook(defaultGuard);
    return previous;
}

QString describeException(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportUncaught(std::exception_ptr error, const QString& where)
{
    UncaughtError report{describeException(error), error, where};
    // A guard that throws must not take the event loop down with it.
    try {
        // Called through a copy, so a hook that installs another one while running does not
        // destroy itself.
        ErrorGuardHook hook = guardHook();
        hook(report);
    } catch (...) {
        defaultGuard(report);
    }
}

void spawnGuarded(QCoro::Task<> task, const QString& where)
{
    // The wrapper starts at once and frees itself when its coroutine ends.
    runTask(std::move(task), where);
}

void spawnGuarded(std::function<QCoro::Task<>()> coroutine, const QString& where)
{
    runCallable(std::move(coroutine), where);
}

}  // namespace casoru
