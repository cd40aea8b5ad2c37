#pragma once
// Merges the token renewals that many callers ask for at once into one
// refresh in flight, and reuses a success for 8 s unless the token still
// needs renewing.

#include <QDateTime>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

class AuthRefreshGate {
public:
    // Runs refresh unless another refresh is in flight or one succeeded less
    // than 8 s ago; in both cases stillNeeded decides whether to run another.
    // Callers that only waited for someone else's refresh never see its
    // failure.
    static QCoro::Task<> run(std::function<QCoro::Task<>()> refresh, std::function<QCoro::Task<bool>()> stillNeeded);
    // Forgets the refresh in flight and the last success (account switch).
    static void reset();

    static bool hasRefreshInFlight();
    static std::optional<QDateTime> lastSuccess();
};

}  // namespace casoru
