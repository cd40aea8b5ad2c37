#pragma once
// The local AI's one-time initialisation. Callers that arrive while it runs
// join that run; once it finished, later calls return at once; after a
// failed run the next call tries again.
//
//   co_await ensureLocalAiInitialized();
//
// A run puts the model files in the cache folder (LocalAiPathProvider),
// clears the install registry an earlier model runtime left in the
// preferences (once per installation), moves a hub token an older version
// kept in the preferences to the secure store, and starts the on-device
// runtime. A failure of the preferences or of the secure store fails it.

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <vector>

namespace casoru {

// The initialisation of the application's LocalAiRuntime.
QCoro::Task<> ensureLocalAiInitialized();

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
