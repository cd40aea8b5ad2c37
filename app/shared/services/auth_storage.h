#pragma once
// The signed-in user's session: access and refresh tokens, user id, role,
// both expiry dates and the outside sign-in provider with its token. The
// record lives in the secure store (SecureStore::instance()); after the first
// read every reader shares an in-memory copy.
//
//   co_await AuthStorage::save(token, refresh, userId,
//                              {.role = "admin", .provider = "Google"});
//   SessionRecord s = co_await AuthStorage::read();   // s.token, s.userId ...
//   co_await AuthStorage::clear();
//
// Token refresh (one at a time in the process):
//   if (auto busy = AuthStorage::beginRefresh()) { co_await *busy; ...reuse... }
//   const quint64 epoch = AuthStorage::epoch();      // before the request
//   ... request ...
//   bool stored = co_await AuthStorage::saveIfEpoch(epoch, t, r, u, {...});
//   AuthStorage::endRefresh();
// saveIfEpoch stores nothing when a save, clear or account switch
// (bumpEpoch()) happened in between.
//
// Sessions that older installations kept in the plain preferences store move
// into the secure store once per process, on first use.

#include <QFuture>
#include <QString>

#include <qcoro/qcorofuture.h>  // lets callers co_await the refresh lock
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace casoru {

struct SessionRecord {
    std::optional<QString> token;
    std::optional<QString> refreshToken;
    std::optional<QString> userId;
    std::optional<QString> role;
    std::optional<QString> expireDate;              // ISO-8601 UTC
    std::optional<QString> refreshTokenExpireDate;  // ISO-8601
    std::optional<QString> provider;                // lower case
    std::optional<QString> providerToken;

    // By record entry name ("token", "refreshToken", ... as in the table of names).
    std::optional<QString> entry(const QString& name) const;
    bool operator==(const SessionRecord&) const = default;
};

struct SessionSaveOptions {
    std::optional<QString> role;
    std::optional<QString> expireDateUtc;
    std::optional<QString> refreshExpireDateUtc;
    std::optional<QString> provider;
    std::optional<QString> providerToken;
    bool bumpEpoch = true;
};

class AuthStorage {
public:
    // Secure-store keys; the first six are also the legacy preference keys.
    static constexpr const char* kTokenKey = "auth_token";
    static constexpr const char* kRefreshTokenKey = "auth_refresh_token";
    static constexpr const char* kUserIdKey = "auth_user_id";
    static constexpr const char* kRoleKey = "auth_role";
    static constexpr const char* kExpireDateKey = "auth_expire_date";
    static constexpr const char* kRefreshExpireDateKey = "auth_refresh_expire_date";
    static constexpr const char* kProviderKey = "auth_provider";
    static constexpr const char* kProviderTokenKey = "auth_provider_token";
    // Written and removed again to see whether the store takes a write.
    static constexpr const char* kWriteProbeKey = "auth_write_probe";

    static QCoro::Task<> save(QString token, QString refreshToken, QString userId, SessionSaveOptions options = {});
    static QCoro::Task<bool> saveIfEpoch(quint64 epoch, QString token, QString refreshToken, QString userId,
                                         SessionSaveOptions options = {});
    // A fresh copy on every call; all entries none when the store cannot be read.
    static QCoro::Task<SessionRecord> read();
    // Secure-store failures reach the caller.
    static QCoro::Task<std::optional<QString>> getUserId();
    // Deletion failures reach the caller (after the copy was dropped and the epoch raised).
    static QCoro::Task<> clear();
    // Whether the store takes a record of the session's size now (a full
    // disk does not). A renewal asks first: the server rotates the refresh
    // token, and one that cannot be kept leaves the next start signed out.
    // A record whose last save failed is written again here. Never fails.
    static QCoro::Task<bool> canStoreSession();

    static std::optional<QString> userIdFromToken(const std::optional<QString>& token);
    static std::optional<QString> jwtExpIsoUtc(const QString& token);
    static QCoro::Task<> migrateLegacyIfNeeded();

    // The session epoch; only equality with an earlier reading matters.
    static quint64 epoch();
    // For the account operations (switch, activation) that replace the session.
    static void bumpEpoch();
    // Calls watcher each time the epoch moves (a sign-in, a sign-out, a
    // switch), at once and on the UI thread, until unwatchEpoch(id): work of
    // the old session ends there instead of at its next step. A watcher only
    // flags or schedules; it never waits.
    static quint64 watchEpoch(std::function<void()> watcher);
    static void unwatchEpoch(quint64 id);

    // None: the caller now holds the lock. Otherwise the future to wait on.
    static std::optional<QFuture<void>> beginRefresh();
    // Frees the lock whoever holds it; nothing when it is free.
    static void endRefresh();

    static bool isRefreshUnrecoverable(const std::optional<QString>& token,
                                       const std::optional<QString>& refreshTokenExpireDate);
    static QCoro::Task<bool> isSessionUnrecoverable();

    // Tests: forget the in-memory copy, the migration flag and the lock.
    static void resetForTest();
    // Tests: what a new process knows of the session is only what was stored.
    static void simulateRestartForTest() { resetForTest(); }
};

}  // namespace casoru
