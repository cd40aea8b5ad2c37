#pragma once
// The service token the local AI runner presents to the backend on the
// user's behalf. It is kept in the secure store and reused while it has not
// expired; otherwise a new one is asked for (POST "/SubscriptionToken/Create").
//
//   QString token = co_await SubscriptionTokenService::ensureToken();  // ApiException on failure
//   co_await SubscriptionTokenService::forget();   // sign-out, account switch
//
// The token belongs to the account that asked for it, so it is forgotten
// when that account leaves: the next account gets its own.

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class SubscriptionTokenService {
public:
    static constexpr const char* kTokenKey = "subscription_token";
    static constexpr const char* kCreatedAtKey = "subscription_token_created_at";
    static constexpr const char* kExpiresAtKey = "subscription_token_expires_at";
    static constexpr int kDefaultRateLimitPerHour = 1000;

    // The backend's record of a created token.
    struct Created {
        QString id;
        QString userId;
        QString token;
        QString scopes;
        QString createdDate;
        QString expiresAt;
        qint64 usageCount = 0;
        bool isActive = false;
        int rateLimitPerHour = kDefaultRateLimitPerHour;
    };

    // The stored token while its expiry lies ahead, else a new one (stored).
    // Fails with ApiException ("Failed to create subscription token:
    // <message>" when the answer carries no token).
    static QCoro::Task<QString> ensureToken();
    // Removes the three stored entries; failures of the store are ignored.
    static QCoro::Task<> forget();
};

}  // namespace casoru
