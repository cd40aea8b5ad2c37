#pragma once
// The global navigator, reachable from code without a screen, and the end of
// a session: fall back to another saved account that can still be restored,
// or open "/login" with an empty history.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

class NavigatorState;

enum class RecoveryOutcome { recovered, transient, routed };

class AppNavigator {
public:
    // The application's navigator (the root screen's), or null.
    static NavigatorState* key();

    static void toLoginClearingHistory();
    // Whether the session-end routing was started.
    static bool routeSessionEndGuarded();
    static QCoro::Task<> handleSessionExpired();
    static QCoro::Task<RecoveryOutcome> recoverSessionOrRoute();
    static bool accessTokenExpired(const std::optional<QString>& expiry);

    static bool routingInProgress();
    // Waits for a session-end routing in progress to end (tests).
    static QCoro::Task<> settle();
    static void resetState();
};

}  // namespace casoru
