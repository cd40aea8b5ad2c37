#pragma once
// Starting a coroutine that nobody awaits. An exception thrown by a QCoro
// task that is never awaited would vanish; spawnGuarded catches it and hands
// it to the error guard instead.
//
//   spawnGuarded(refreshInBackground(), "auth.refresh");
//   spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {   // captures live
//       co_await Clock::sleep(100);                             // as long as the
//       if (!self) co_return;                                   // coroutine runs
//       ...
//   }, "screen.load");
//
// Pass a lambda (not a lambda's task) when it captures anything: the helper
// keeps the lambda alive until its coroutine ends.
//
// QCoro 0.8 pitfall for every coroutine: `co_return member_;` (or any
// non-const lvalue that is not a local, such as `*it` of a mutable iterator)
// MOVES from it and leaves it empty. Copy into a local first:
//   auto copy = member_; co_return copy;
// GCC 12 pitfall: a lambda written inside a co_await expression
// (`co_await run([x] {...})`) is destroyed twice. Build it in its own
// statement: `auto job = run([x] {...}); co_await job;`
//
// The error guard is a settable hook; the diagnostics service installs the
// real one (diagnostic log, crash reporter). The default prints
// "[Uncaught] <error>" to the debug sink.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace casoru {

// What reaches the error guard: the error text, the exception itself (may be
// rethrown to inspect its type) and the place tag given to spawnGuarded.
struct UncaughtError {
    QString message;
    std::exception_ptr exception;
    QString where;
};

using ErrorGuardHook = std::function<void(const UncaughtError&)>;

// Installs the guard and answers the previous one; an empty hook restores the default.
ErrorGuardHook setErrorGuardHook(ErrorGuardHook hook);
// Hands an error to the guard (also for callers that caught it themselves).
void reportUncaught(std::exception_ptr error, const QString& where = {});
// The text of an exception: what() for std::exception, else "unknown error".
QString describeException(const std::exception_ptr& error);

void spawnGuarded(QCoro::Task<> task, const QString& where = {});
void spawnGuarded(std::function<QCoro::Task<>()> coroutine, const QString& where = {});

}  // namespace casoru
