#pragma once
// One SQLite connection owned by one worker thread. Jobs run on that thread
// one after the other, in the order they were handed in; the caller awaits
// each job's result on the UI thread, and what the job throws is rethrown to
// the caller there.
//
//   SqliteWorker worker([] { return std::make_unique<SQLite::Database>(path, flags); });
//   int n = co_await worker.run<int>([](SQLite::Database& db) {
//       return db.execAndGet("SELECT COUNT(*) FROM t").getInt();
//   });
//
// The connection opens with the first job (the opener runs on the worker);
// when opening fails, that job fails and the next one tries again.
//
// Destroying the worker runs the jobs already handed in, closes the
// connection, joins the thread and then resumes every caller still waiting
// (with its result, or its failure), so no waiting coroutine is left behind.
// A job asked for after that fails with SqliteClosedError. Construct, use and
// destroy it on the UI thread; it needs a QCoreApplication.

#include <QString>

#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/core/open_work.h"

namespace SQLite {
class Database;
}

namespace casoru {

class SqliteClosedError : public std::runtime_error {
public:
    SqliteClosedError() : std::runtime_error("the database is closed") {}
};

class SqliteWorker : public OpenWork {
public:
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    // threadName shows in debuggers and `top -H` (at most 15 bytes kept).
    explicit SqliteWorker(Opener opener, const char* threadName = "sqlite");
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker&) = delete;
    SqliteWorker& operator=(const SqliteWorker&) = delete;

    template <class R>
    QCoro::Task<R> run(std::function<R(SQLite::Database&)> job)
    {
        auto pending = std::make_shared<Typed<R>>();
        Typed<R>* typed = pending.get();
        pending->work = [typed, job = std::move(job)](SQLite::Database& db) { typed->value.emplace(job(db)); };
        Awaiter awaiter{this, pending};
        co_await awaiter;
        co_return std::move(*typed->value);
    }

    QCoro::Task<> run(std::function<void(SQLite::Database&)> job);

    // What the destructor does, for an owner that must stay whole while the
    // waiting callers resume (they may call it again): runs the jobs handed
    // in, joins the thread, resumes every waiting caller. Later jobs fail
    // with SqliteClosedError. Calling it again does nothing.
    void close();

    // At the root's end: waits until the jobs handed in have run; their
    // callers resume through the event queue, which the root then delivers.
    int endOpenWork() override;

private:
    struct Pending {
        virtual ~Pending() = default;
        std::function<void(SQLite::Database&)> work;
        std::coroutine_handle<> handle;
        std::exception_ptr error;
        SqliteWorker* owner = nullptr;
        std::list<std::shared_ptr<Pending>>::iterator waiting;
        bool resumed = false;
    };
    template <class R>
    struct Typed : Pending {
        std::optional<R> value;
    };

    struct Awaiter {
        SqliteWorker* worker;
        std::shared_ptr<Pending> pending;
        bool submitted = false;
        bool await_ready() const noexcept { return worker->closed_; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            submitted = true;
            pending->handle = handle;
            worker->submit(pending);
        }
        void await_resume() const
        {
            if (!submitted)
                throw SqliteClosedError();
            if (pending->error)
                std::rethrow_exception(pending->error);
        }
    };

    void submit(const std::shared_ptr<Pending>& pending);
    void loop();
    static void deliver(const std::shared_ptr<Pending>& pending);

    Opener opener_;
    std::unique_ptr<SQLite::Database> db_;  // touched on the worker thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool busy_ = false;                           // a job is running; guarded by mutex_
    std::deque<std::shared_ptr<Pending>> queue_;  // guarded by mutex_
    bool stopping_ = false;                       // guarded by mutex_
    // UI thread only: callers waiting for their result, oldest first.
    std::list<std::shared_ptr<Pending>> waiting_;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace casoru
