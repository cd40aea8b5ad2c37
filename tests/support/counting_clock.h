#pragma once
// A virtual clock that also counts the timers asked of it, by their delay:
// a test can tell a coroutine's own wait (say 2.5 s between polls) from the
// time-outs of requests in flight, and move time on only once that wait is
// set.
//
//   CountingClock clock;                        // Clock::instance() while it lives
//   int seen = clock.scheduled(2500);
//   ... waitUntil([&] { return clock.scheduled(2500) > seen; });
//   clock.advance(2500);

#include <map>

#include "tests/support/virtual_clock.h"

namespace casoru::testing {

class CountingClock final : public Clock {
public:
    CountingClock() { previous_ = Clock::setInstance(this); }
    ~CountingClock() override { Clock::setInstance(previous_); }

    QDateTime now() const override { return inner_.now(); }
    qint64 monotonicMs() const override { return inner_.monotonicMs(); }
    TimerId schedule(qint64 delayMs, std::function<void()> fn) override
    {
        ++counts_[delayMs];
        return inner_.schedule(delayMs, std::move(fn));
    }
    void cancel(TimerId id) override { inner_.cancel(id); }

    void advance(qint64 ms) { inner_.advance(ms); }
    int scheduled(qint64 delayMs) const
    {
        const auto it = counts_.find(delayMs);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    VirtualClock inner_;  // made first: it is the clock this one stands in front of
    std::map<qint64, int> counts_;
    Clock* previous_ = nullptr;
};

}  // namespace casoru::testing
