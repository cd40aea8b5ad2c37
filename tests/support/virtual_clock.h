#pragma once
// A clock for tests: time stands still until the test advances it. While a
// VirtualClock exists it is Clock::instance(); the previous clock comes back
// when it is destroyed.
//
//   VirtualClock clock(QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate));
//   spawnGuarded(waitsThreeSeconds());
//   clock.advance(2999);  // nothing yet
//   clock.advance(1);     // fires; due callbacks run in time order
//
// advance() also runs the Qt events that callbacks post (processEvents), so
// coroutines resumed by a timer get to their next suspension point.

#include "app/core/clock.h"

#include <map>

namespace casoru::testing {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC));
    ~VirtualClock() override;

    QDateTime now() const override { return now_; }
    qint64 monotonicMs() const override { return monotonic_; }
    TimerId schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Fires timers due now (delay 0) without moving time.
    void runDue() { advance(0); }
    // Moves the wall clock without firing timers (a clock change on the machine).
    void setNow(const QDateTime& now) { now_ = now.toUTC(); }

    int pendingTimers() const { return static_cast<int>(queue_.size()); }

private:
    struct Key {
        qint64 due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    QDateTime now_;
    qint64 monotonic_ = 0;
    std::map<Key, std::function<void()>> queue_;
    std::map<TimerId, qint64> dueOf_;
    Clock* previous_ = nullptr;
};

}  // namespace casoru::testing
