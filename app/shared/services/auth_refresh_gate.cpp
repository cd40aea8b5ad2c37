/*
 * Keeps the running refresh and the time of the last success in one GateState from the service
 * registry. run() either waits on the Completion in flight, starts doRefresh(), or asks
 * stillNeeded first. doRefresh() publishes its Completion before it awaits, and finishes it on
 * success and failure alike, so waiters wake either way.
 */
#include "app/shared/services/auth_refresh_gate.h"

#include <memory>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace {

constexpr qint64 reuseWindowMs = 8000;

struct GateState {
    std::shared_ptr<Completion> inFlight;
    std::optional<QDateTime> lastSuccess;
};

GateState& gate()
{
    return ServiceRegistry::current().state<GateState>();
}

QCoro::Task<> doRefresh(std::function<QCoro::Task<>()> refresh)
{
    auto completion = std::make_shared<Completion>();
    gate().inFlight = completion;
    try {
        co_await refresh();
    } catch (...) {
        // After reset() or a newer refresh the slot no longer holds this completion, and clearing
        // it would forget the wrong one.
        if (gate().inFlight == completion)
            gate().inFlight.reset();
        completion->finish();
        throw;
    }
    // A reset meanwhile (account switch) forgot this refresh: its success
    // belongs to the previous session.
    if (gate().inFlight == completion) {
        gate().lastSuccess = Clock::instance().now();
        gate().inFlight.reset();
    }
    completion->finish();
}

}  // namespace

QCoro::Task<> AuthRefreshGate::run(std::function<QCoro::Task<>()> refresh,
                                   std::function<QCoro::Task<bool>()> stillNeeded)
{
    if (auto inFlight = gate().inFlight) {
        co_await waitFor(inFlight);
        // The completion carries no outcome, so a failed refresh shows only in this answer.
        const bool needed = co_await stillNeeded();
        if (needed)
            co_await doRefresh(refresh);
        co_return;
    }
    const auto last = gate().lastSuccess;
    // At 7999 ms stillNeeded decides; from 8000 ms on, or without a success so far, the refresh
    // runs unasked.
    if (!last || last->msecsTo(Clock::instance().now()) >= reuseWindowMs) {
        co_await doRefresh(refresh);
        co_return;
    }
    const bool needed = co_await stillNeeded();
    if (needed)
        co_await doRefresh(refresh);
}

void AuthRefreshGate::reset()
{
    auto& g = gate();
    g.inFlight.reset();
    g.lastSuccess.reset();
}

bool AuthRefreshGate::hasRefreshInFlight()
{
    return gate().inFlight != nullptr;
}

std::optional<QDateTime> AuthRefreshGate::lastSuccess()
{
    return gate().lastSuccess;
}

}  // namespace casoru
