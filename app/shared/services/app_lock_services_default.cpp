// TEMPORARY until the session services land: no session, so never locked.
#include "app/shared/services/app_lock.h"

namespace casoru {
namespace {
class NoSessionServices final : public AppLockServices {
public:
    QCoro::Task<std::optional<QString>> sessionToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> sessionUserId() override { co_return std::nullopt; }
    QCoro::Task<bool> isBiometricAvailable() override { co_return false; }
    QCoro::Task<std::optional<QString>> peekUsername() override { co_return std::nullopt; }
    QCoro::Task<bool> authenticate() override { co_return false; }
    QCoro::Task<QList<AccountRef>> savedAccounts() override { co_return {}; }
    QCoro::Task<PasswordCheck> checkPassword(QString, QString, QString) override { co_return PasswordCheck{}; }
    bool callConsoleActive() override { return false; }
    bool callInProgress() override { return false; }
};
}  // namespace
std::unique_ptr<AppLockServices> AppLockServices::makeDefault()
{
    return std::make_unique<NoSessionServices>();
}
}  // namespace casoru
