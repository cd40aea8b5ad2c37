#pragma once
// Running coroutines to completion from a test body.
//
//   auto record = casoru::testing::runSync(AuthStorage::read());       // value
//   EXPECT_THROW(casoru::testing::runSync(store.read("k")), SecureStoreError);
//   bool ok = casoru::testing::waitUntil([&] { return server.requests().size() == 2; });
//
// runSync spins the Qt event loop (network, threads, timers of the system
// clock) until the task ends, at most timeoutMs of real time, and rethrows
// what the task threw. It fails the test on time-out.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace casoru::testing {

// Spins the event loop until pred() holds or timeoutMs pass; answers pred().
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!pred())
            QThread::usleep(200);
    }
    return true;
}

namespace detail {
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

// What a run leaves behind. It lives on the heap, shared with the coroutine
// that drives the task: a task still running when its wait times out writes
// its result here later, never into the stack of a runSync that has
// returned (which a later test's frames would by then be using).
template <typename T>
struct RunState {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> driveShared(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        state->out.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

inline QCoro::Task<> driveSharedVoid(QCoro::Task<> task, std::shared_ptr<RunState<bool>> state)
{
    try {
        co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
}  // namespace detail

template <typename T>
T runSync(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto state = std::make_shared<detail::RunState<T>>();
    detail::driveShared(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs)) {
        ADD_FAILURE() << "coroutine did not finish within " << timeoutMs << " ms";
        throw std::runtime_error("runSync time-out");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->out);
}

inline void runSync(QCoro::Task<> task, int timeoutMs = 5000)
{
    auto state = std::make_shared<detail::RunState<bool>>();
    detail::driveSharedVoid(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs)) {
        ADD_FAILURE() << "coroutine did not finish within " << timeoutMs << " ms";
        throw std::runtime_error("runSync time-out");
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

// Something a coroutine can hang on until the test opens it; `co_await gate`
// then answers the value it was opened with. One waiter at a time.
class Gate {
public:
    void open(bool value = true)
    {
        value_ = value;
        open_ = true;
        if (auto h = std::exchange(waiter_, {}))
            h.resume();
    }
    auto operator co_await()
    {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->open_; }
            void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter_ = h; }
            bool await_resume() const noexcept { return gate->value_; }
        };
        return Awaiter{this};
    }

private:
    bool open_ = false;
    bool value_ = false;
    std::coroutine_handle<> waiter_;
};

}  // namespace casoru::testing
