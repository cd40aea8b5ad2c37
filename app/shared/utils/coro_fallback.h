#pragma once
// Answers a fallback value when a coroutine fails.
//
//   QCoro::Task<QStringList> prune() { return orFallback(pruneOrThrow(), QStringList{}); }
//
// Coroutines here never co_return from inside a try block or a handler:
// GCC 12 can miscompile that (the awaiting coroutine is resumed through a
// dangling handle). Write the work as a coroutine that may throw and wrap it.

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace casoru {

template <typename T>
QCoro::Task<T> orFallback(QCoro::Task<T> task, T fallback)
{
    std::optional<T> value;
    try {
        value.emplace(co_await task);
    } catch (...) {
    }
    if (!value)
        co_return std::move(fallback);
    co_return std::move(*value);
}

// Runs task and swallows its failure.
inline QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

}  // namespace casoru
