/*
 * Connects the lock to the application's real session storage, saved credentials, account list,
 * sign-in request and call engine. Nearly every method passes one question on and keeps no answer,
 * so AppLock asks anew at each decision. Call engine changes are passed on as callChanged, which
 * makes AppLock ask for the call state again.
 */
#include "app/shared/services/app_lock.h"

#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/secure_credentials.h"

namespace casoru {
namespace {

// The lock's view of the application's own services.
class ApplicationLockServices final : public AppLockServices {
public:
    ApplicationLockServices()
    {
        // One signal is connected to the other, so AppLock needs no knowledge of the call engine
        // itself.
        connect(&CallManager::instance(), &CallManager::changed, this, &AppLockServices::callChanged);
    }

    QCoro::Task<std::optional<QString>> sessionToken() override
    {
        const SessionRecord s = co_await AuthStorage::read();
        co_return s.token;
    }
    QCoro::Task<std::optional<QString>> sessionUserId() override
    {
        const SessionRecord s = co_await AuthStorage::read();
        co_return s.userId;
    }
    QCoro::Task<bool> isBiometricAvailable() override
    {
        const bool available = co_await SecureCredentials::isBiometricAvailable();
        co_return available;
    }
    QCoro::Task<std::optional<QString>> peekUsername() override
    {
        auto name = co_await SecureCredentials::peekUsername();
        co_return name;
    }
    QCoro::Task<bool> authenticate() override
    {
        const bool ok = co_await SecureCredentials::authenticate();
        co_return ok;
    }
    QCoro::Task<QList<AccountRef>> savedAccounts() override
    {
        QList<AccountRef> out;
        const QList<SavedAccount> saved = co_await AccountStore::listAccounts();
        // Only the id and the address go on, the two fields currentUsername compares and returns.
        for (const SavedAccount& a : saved)
            out.append({a.userId, a.email});
        co_return out;
    }
    QCoro::Task<PasswordCheck> checkPassword(QString userName, QString password, QString lockedUserId) override
    {
        PasswordCheck check;
        try {
            // A normal return counts as success, and AppLock then unlocks, so a refusal has to
            // arrive as an exception.
            co_await ApiClient::login(userName, password, lockedUserId);
            check.outcome = PasswordCheck::Outcome::ok;
        } catch (const ApiException& e) {
            check.outcome = PasswordCheck::Outcome::failed;
            check.status = e.status();
            check.text = e.toString();
        } catch (const std::exception& e) {
            check.outcome = PasswordCheck::Outcome::failed;
            check.text = QString::fromUtf8(e.what());
        }
        co_return check;
    }
    bool callConsoleActive() override { return CallPushBridge::hasReasonToShowCallConsole(); }
    bool callInProgress() override
    {
        // These three phases lift a standing lock. callConsoleActive answers from another source
        // and merely holds off locking, covering and the return of a lifted lock.
        const CallPhase p = CallManager::instance().phase();
        return p == CallPhase::calling || p == CallPhase::connecting || p == CallPhase::inCall;
    }
};

}  // namespace

std::unique_ptr<AppLockServices> AppLockServices::makeDefault()
{
    return std::make_unique<ApplicationLockServices>();
}

}  // namespace casoru
