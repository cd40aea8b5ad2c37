#include "app/core/clock.h"
#include "app/core/open_work.h"
#include "app/core/service_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace casoru {

namespace {
QSet<const Clock*>& liveClocks()
{
    static QSet<const Clock*> clocks;
    return clocks;
}

// One sleeping coroutine: woken once, by its timer or by its root's end.
struct Sleep {
    std::coroutine_handle<> handle;
    Clock* clock = nullptr;
    Clock::TimerId timer = 0;
    bool woken = false;

    void wake()
    {
        if (std::exchange(woken, true))
            return;
        handle.resume();
    }
};

// The sleeps of one root that have not ended. A sleep whose timer never fires
// (a test's virtual time stops, the application quits) would keep its frame
// for ever; the root's end wakes them, while its services are alive.
class PendingSleeps : public OpenWork {
public:
    void add(std::shared_ptr<Sleep> sleep)
    {
        std::erase_if(sleeps_, [](const std::shared_ptr<Sleep>& s) { return s->woken; });
        sleeps_.push_back(std::move(sleep));
    }

    int endOpenWork() override
    {
        int woken = 0;
        for (const std::shared_ptr<Sleep>& sleep : std::exchange(sleeps_, {})) {
            if (sleep->woken)
                continue;
            if (Clock::isAlive(sleep->clock))
                sleep->clock->cancel(sleep->timer);
            sleep->wake();
            ++woken;
        }
        return woken;
    }

private:
    std::vector<std::shared_ptr<Sleep>> sleeps_;
};

struct SleepAwaiter {
    qint64 delayMs;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto sleep = std::make_shared<Sleep>();
        sleep->handle = handle;
        sleep->clock = &Clock::instance();
        sleep->timer = sleep->clock->schedule(delayMs, [sleep] { sleep->wake(); });
        ServiceRegistry::current().state<PendingSleeps>().add(std::move(sleep));
    }
    void await_resume() const noexcept {}
};
}  // namespace

Clock::Clock()
{
    liveClocks().insert(this);
}

Clock::~Clock()
{
    liveClocks().remove(this);
    // A test's clock that goes first leaves the root to its own clock again.
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull())
        registry->forget<Clock>(this);
}

bool Clock::isAlive(const Clock* clock)
{
    return liveClocks().contains(clock);
}

Clock& Clock::instance()
{
    // Only a test's clock is ever put in; the root's own is the system clock.
    ServiceRegistry& registry = ServiceRegistry::current();
    if (Clock* installed = registry.find<Clock>())
        return *installed;
    return registry.state<SystemClock>();
}

Clock* Clock::setInstance(Clock* clock)
{
    ServiceRegistry& registry = ServiceRegistry::current();
    Clock* previous = registry.find<Clock>();
    registry.borrow<Clock>(clock);
    return previous;
}

void Clock::singleShot(qint64 delayMs, QObject* context, std::function<void()> fn)
{
    const bool bound = context != nullptr;
    QPointer<QObject> guard(context);
    instance().schedule(delayMs, [bound, guard, fn = std::move(fn)] {
        if (!bound || guard)
            fn();
    });
}

QCoro::Task<> Clock::sleep(qint64 delayMs)
{
    co_await SleepAwaiter{delayMs};
}

struct SystemClock::Impl {
    QElapsedTimer monotonic;
    // A timer is a child of the application, so that the timers still
    // pending when it ends go with it, while Qt can still stop them.
    QHash<TimerId, QPointer<QTimer>> timers;
    TimerId nextId = 1;
};

SystemClock::SystemClock() : d_(new Impl)
{
    d_->monotonic.start();
}

SystemClock::~SystemClock()
{
    // Those made without an application never ran; the others went with it.
    for (const QPointer<QTimer>& timer : std::as_const(d_->timers))
        delete timer.data();
    delete d_;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    return d_->monotonic.elapsed();
}

Clock::TimerId SystemClock::schedule(qint64 delayMs, std::function<void()> fn)
{
    const TimerId id = d_->nextId++;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        d_->timers.remove(id);
        timer->deleteLater();
        fn();
    });
    d_->timers.insert(id, timer);
    timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancel(TimerId id)
{
    if (QTimer* timer = d_->timers.take(id).data()) {
        timer->stop();
        timer->deleteLater();
    }
}

ClockTimer::ClockTimer(QObject* parent) : QObject(parent) {}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start(qint64 ms)
{
    intervalMs_ = ms;
    start();
}

void ClockTimer::start()
{
    stop();
    clock_ = &Clock::instance();
    arm();
}

void ClockTimer::arm()
{
    QPointer<ClockTimer> self(this);
    id_ = clock_->schedule(intervalMs_, [self] {
        if (!self)
            return;
        self->id_ = 0;
        if (!self->singleShot_)
            self->arm();
        emit self->timeout();
    });
}

void ClockTimer::stop()
{
    if (id_ != 0 && Clock::isAlive(clock_))
        clock_->cancel(id_);
    id_ = 0;
}

}  // namespace casoru
