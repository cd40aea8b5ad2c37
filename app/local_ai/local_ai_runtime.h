#pragma once
// The on-device AI runtime's one-time start. Callers that arrive while it
// runs join that run; once it finished, later calls return at once; after a
// failed run the next call tries again.
//
//   co_await ServiceRegistry::current().get<LocalAiRuntime>().ensureInitialized();

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <vector>

namespace casoru {

class LocalAiRuntime : public QObject {
    Q_OBJECT
public:
    LocalAiRuntime() = default;

    QCoro::Task<> ensureInitialized();
    bool isInitialized() const { return done_; }
    // Initialisations begun in this process.
    int runCount() const { return runs_; }

private:
    QCoro::Task<> initialize();

    bool done_ = false;
    bool running_ = false;
    int runs_ = 0;
    std::exception_ptr failure_;
    std::vector<std::coroutine_handle<>> waiting_;

    struct Join {
        LocalAiRuntime* owner;
        bool await_ready() const noexcept { return !owner->running_; }
        void await_suspend(std::coroutine_handle<> h) { owner->waiting_.push_back(h); }
        void await_resume() const noexcept {}
    };
};

}  // namespace casoru
