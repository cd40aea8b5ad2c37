#include "tests/support/virtual_clock.h"

#include <QCoreApplication>

#include <atomic>

namespace casoru::testing {
namespace {

// Timer ids never repeat within the program: a timer left over from an
// earlier test may still cancel its id on a clock that a later test made at
// the same address, and must not hit one of that test's timers.
std::atomic<Clock::TimerId> nextTimerId{1};

}  // namespace

VirtualClock::VirtualClock(QDateTime start) : now_(start.toUTC())
{
    previous_ = Clock::setInstance(this);
}

VirtualClock::~VirtualClock()
{
    if (&Clock::instance() == this)
        Clock::setInstance(Clock::isAlive(previous_) ? previous_ : nullptr);
}

Clock::TimerId VirtualClock::schedule(qint64 delayMs, std::function<void()> fn)
{
    const TimerId id = nextTimerId++;
    const qint64 due = monotonic_ + std::max<qint64>(0, delayMs);
    queue_.emplace(Key{due, id}, std::move(fn));
    dueOf_.emplace(id, due);
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    auto it = dueOf_.find(id);
    if (it == dueOf_.end())
        return;
    queue_.erase(Key{it->second, id});
    dueOf_.erase(it);
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = monotonic_ + std::max<qint64>(0, ms);
    QCoreApplication::processEvents();
    while (!queue_.empty() && queue_.begin()->first.due <= target) {
        auto node = queue_.extract(queue_.begin());
        dueOf_.erase(node.key().id);
        const qint64 step = node.key().due - monotonic_;
        monotonic_ = node.key().due;
        now_ = now_.addMSecs(step);
        node.mapped()();
        QCoreApplication::processEvents();
    }
    now_ = now_.addMSecs(target - monotonic_);
    monotonic_ = target;
    QCoreApplication::processEvents();
}

}  // namespace casoru::testing
