#pragma once
// The one source of time and timers. Code never reads the system clock or
// starts a QTimer for behaviour that tests must control; it goes through
// Clock::instance(), which tests replace with a VirtualClock
// (tests/support/virtual_clock.h) and advance by hand.
//
//   QDateTime t = Clock::instance().now();            // UTC
//   qint64 ms = Clock::instance().nowMs();            // ms since the epoch
//   co_await Clock::sleep(3000);                      // inside a coroutine
//   Clock::singleShot(500, this, [this] { ... });     // cancelled with `this`
//   auto* t = new ClockTimer(this);                   // QTimer-like
//   t->setInterval(30000); t->start();                // periodic unless setSingleShot(true)
//   connect(t, &ClockTimer::timeout, ...);
//
// A ClockTimer binds to the clock that is current when it starts. All of it
// runs on the UI thread.

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>

namespace casoru {

class Clock {
public:
    using TimerId = quint64;

    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Whether clock still exists (timers outliving a test's clock check this).
    static bool isAlive(const Clock* clock);

    // The present moment in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds on a clock that never jumps back (for measuring intervals).
    virtual qint64 monotonicMs() const = 0;

    // Calls fn once after delayMs (0 = on the next turn of the event loop).
    // Answers an id for cancel(); ids are never 0.
    virtual TimerId schedule(qint64 delayMs, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // The current clock: the system clock unless a test installed another.
    static Clock& instance();
    // Installs a clock (nullptr restores the system clock); answers the previous one.
    static Clock* setInstance(Clock* clock);

    // Runs fn after delayMs unless context was destroyed first (nullptr: no context).
    static void singleShot(qint64 delayMs, QObject* context, std::function<void()> fn);

    // Awaitable delay on the current clock.
    static QCoro::Task<> sleep(qint64 delayMs);
};

// The system clock with QTimer-based timers.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    Impl* d_;
};

// A QTimer look-alike driven by Clock.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    void setInterval(qint64 ms) { intervalMs_ = ms; }
    qint64 interval() const { return intervalMs_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }
    bool isActive() const { return id_ != 0; }

    // (Re)starts the timer; start(ms) also sets the interval.
    void start();
    void start(qint64 ms);
    void stop();

signals:
    void timeout();

private:
    void arm();
    qint64 intervalMs_ = 0;
    bool singleShot_ = false;
    Clock::TimerId id_ = 0;
    Clock* clock_ = nullptr;
};

}  // namespace casoru
