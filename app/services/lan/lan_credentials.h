#pragma once
// The account's LAN key: fetched from the backend ("/account/lan-key"), kept
// in the secure store per user ("lan_psk_id:<userId>", "lan_psk:<userId>"),
// and held in memory for the session it was read under. A new session (sign
// out, sign in, account switch: the session epoch moves) reads the store
// again, so one account's key never signs another account's requests; sign
// out removes the account's pair (removeStoredForUser).
//
//   LanCredentials lan;                        // one per application
//   co_await lan.refreshFromCloud();           // dashboard load, hub connected
//   std::optional<LanKeyPair> k = co_await lan.get();
//   std::optional<LanKeyPair> k = co_await lan.getOrRefresh();   // signers
//
// Nothing here fails: a missing key is nullopt and a failed refresh keeps
// the previous pair. The key goes to no log.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace casoru {

class PinnedHttpClient;

struct LanKeyPair {
    QString id;   // sent in clear in every signature
    QString psk;  // Base64 text of the key bytes
    bool operator==(const LanKeyPair&) const = default;
};

class LanCredentials {
public:
    static constexpr qint64 kTimeoutMs = 6000;
    // A signer that finds no key asks the backend at most this often.
    static constexpr qint64 kRefreshSpacingMs = 60000;

    LanCredentials();
    ~LanCredentials();
    LanCredentials(const LanCredentials&) = delete;
    LanCredentials& operator=(const LanCredentials&) = delete;

    // The signed-in user's pair, or nullopt (no user, nothing stored).
    QCoro::Task<std::optional<LanKeyPair>> get();
    // Fetches the pair and stores it for the signed-in user when the backend
    // gives one. Needs a session and an HTTPS API base.
    QCoro::Task<> refreshFromCloud();
    // get(); when nothing is stored, one refresh first (unless one was tried
    // within kRefreshSpacingMs), then get() again.
    QCoro::Task<std::optional<LanKeyPair>> getOrRefresh();

    // The secure-store keys of a user's pair.
    static QString idKeyFor(const QString& userId);
    static QString pskKeyFor(const QString& userId);
    // Sign-out: removes the user's stored pair. Never fails.
    static QCoro::Task<> removeStoredForUser(QString userId);

private:
    struct Cached {
        quint64 epoch = 0;
        QString userId;
        LanKeyPair pair;
    };
    QCoro::Task<> fetchAndStore();

    std::optional<Cached> cached_;
    std::optional<qint64> lastRefreshAttemptMs_;
    std::unique_ptr<PinnedHttpClient> http_;
    std::shared_ptr<bool> alive_;
};

}  // namespace casoru
