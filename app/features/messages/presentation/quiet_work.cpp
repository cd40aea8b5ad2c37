/*
 * Runs work detached through spawnGuarded and turns what it throws into one debug log line. Both
 * quietly overloads catch inside the spawned coroutine, so a failure of the work is logged under
 * the caller's text instead of reaching the guard. A callable is invoked only inside that
 * coroutine, while a task is handed over already made.
 */
#include "app/features/messages/presentation/quiet_work.h"

#include "app/core/debug_print.h"
#include "app/core/spawn.h"

#include <exception>
#include <utility>

namespace casoru::messages {

void logFailure(const QString& what, const std::exception_ptr& failure, FailureMark mark)
{
    const QString prefix = mark == FailureMark::Warning ? QStringLiteral("[UnifiedMessages] ⚠️ ")
                                                        : QStringLiteral("[UnifiedMessages] ❌ ");
    debugPrint(prefix + what + QStringLiteral(": ") + describeException(failure));
}

namespace {

QCoro::Task<> awaitQuietly(QCoro::Task<> task, QString what)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(what, failure);
}

}  // namespace

void quietly(std::function<QCoro::Task<>()> work, QString what)
{
    spawnGuarded(
        [work = std::move(work), what = std::move(what)]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                // The call itself sits inside the try, so a throw from work before it returns a
                // task is logged too.
                co_await work();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                logFailure(what, failure);
        },
        QStringLiteral("messages.background"));
}

void quietly(QCoro::Task<> task, QString what)
{
    spawnGuarded(awaitQuietly(std::move(task), std::move(what)), QStringLiteral("messages.background"));
}

}  // namespace casoru::messages
