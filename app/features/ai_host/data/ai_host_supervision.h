#pragma once
// What the hub session asks of whatever keeps it alive and its models warm,
// at the points of its own life where that matters: a start, a close, a
// successful registration, a reconnect and stop(). The session sees only
// this, so the supervisor (which drives the session) and the session never
// include each other.

#include <qcoro/qcorotask.h>

namespace casoru {

class AiHostSupervision {
public:
    virtual ~AiHostSupervision() = default;

    // Every start, and every close while hosting.
    virtual void ensureSupervisor() = 0;
    // A close: the next restart may come at once.
    virtual void clearNextAttempt() = 0;
    // stop(): timers and the network watch go, the failure count is 0.
    virtual void disarm() = 0;
    // The one-shot timer after a close ran out.
    virtual QCoro::Task<> tick() = 0;
    virtual QCoro::Task<> setKeepAlive(bool on) = 0;
    virtual void startKeepWarmTimer() = 0;
    virtual void stopKeepWarmTimer() = 0;
    virtual QCoro::Task<> ensureWarm() = 0;
    virtual QCoro::Task<bool> ensureMcpReady() = 0;
};

}  // namespace casoru
