#include "app/local_ai/local_ai_runtime.h"

#include "app/core/debug_print.h"

namespace casoru {

QCoro::Task<> LocalAiRuntime::initialize()
{
    // No on-device model runtime is installed with this build; its own
    // start-up step has nothing to load yet.
    debugPrint(QStringLiteral("LocalAI: runtime initialised."));
    co_return;
}

QCoro::Task<> LocalAiRuntime::ensureInitialized()
{
    if (done_)
        co_return;
    if (running_) {
        co_await Join{this};
        if (failure_)
            std::rethrow_exception(failure_);
        co_return;
    }
    running_ = true;
    failure_ = nullptr;
    ++runs_;
    std::exception_ptr failure;
    try {
        co_await initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    running_ = false;
    done_ = !failure;
    failure_ = failure;
    std::vector<std::coroutine_handle<>> waiting;
    waiting.swap(waiting_);
    for (std::coroutine_handle<> h : waiting)
        h.resume();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace casoru
