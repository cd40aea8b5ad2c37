#include "app/services/sqlite_worker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <SQLiteCpp/Database.h>

#include <pthread.h>

#include <string>

#include "app/services/sqlite_statement_cache.h"

namespace casoru {

SqliteWorker::SqliteWorker(Opener opener, const char* threadName) : opener_(std::move(opener))
{
    thread_ = std::thread([this] { loop(); });
    const std::string name = std::string(threadName).substr(0, 15);
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

SqliteWorker::~SqliteWorker()
{
    close();
}

void SqliteWorker::close()
{
    if (closed_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    closed_ = true;
    // Their results are in, but the events that would hand them over may
    // never be delivered now: hand them over here. A caller that asks for
    // another job from its continuation gets SqliteClosedError at once.
    while (!waiting_.empty()) {
        std::shared_ptr<Pending> pending = waiting_.front();
        waiting_.pop_front();
        pending->owner = nullptr;
        pending->resumed = true;
        pending->handle.resume();
    }
}

int SqliteWorker::endOpenWork()
{
    if (closed_ || waiting_.empty())
        return 0;
    const int open = int(waiting_.size());
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return open;
}

QCoro::Task<> SqliteWorker::run(std::function<void(SQLite::Database&)> job)
{
    auto pending = std::make_shared<Pending>();
    pending->work = std::move(job);
    Awaiter awaiter{this, pending};
    co_await awaiter;
}

void SqliteWorker::submit(const std::shared_ptr<Pending>& pending)
{
    pending->owner = this;
    waiting_.push_back(pending);
    pending->waiting = std::prev(waiting_.end());
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pending);
    }
    wake_.notify_one();
}

void SqliteWorker::loop()
{
    for (;;) {
        std::shared_ptr<Pending> pending;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                break;
            pending = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        try {
            if (!db_)
                db_ = opener_();  // a failed opening keeps nothing: the next job tries again
            pending->work(*db_);
        } catch (...) {
            pending->error = std::current_exception();
        }
        pending->work = nullptr;  // what the job captured goes with it, here
        // The application object outlives every worker, so the hand-over
        // never races with the worker's destruction; a delivery that comes
        // after the destructor handed the result over finds it resumed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending] { deliver(pending); }, Qt::QueuedConnection);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
    if (db_)
        SqliteStatementCache::forget(*db_);
    db_.reset();
}

void SqliteWorker::deliver(const std::shared_ptr<Pending>& pending)
{
    if (pending->resumed)
        return;
    pending->resumed = true;
    if (pending->owner) {
        pending->owner->waiting_.erase(pending->waiting);
        pending->owner = nullptr;
    }
    pending->handle.resume();
}

}  // namespace casoru
