#pragma once
// App-lock services with scripted answers: the session, saved credentials,
// local authentication, saved accounts, the password check and the call
// engine (which has no way to place a real call in a test).

#include "app/core/clock.h"
#include "app/shared/services/app_lock.h"

namespace casoru::testing {

class ScriptedServices final : public AppLockServices {
public:
    using Check = AppLockServices::PasswordCheck;
    std::optional<QString> token = QStringLiteral("tok");
    std::optional<QString> userId = QStringLiteral("u1");
    bool biometrics = false;
    qint64 biometricCheckMs = 0;  // virtual time the biometrics question takes
    std::optional<QString> savedUserName;
    bool accept = true;
    qint64 promptMs = 0;  // virtual time the prompt stays open
    int prompts = 0;
    QList<AccountRef> accounts;
    QList<QStringList> passwordChecks;
    Check answer{Check::Outcome::ok, std::nullopt, {}};
    bool console = false;
    bool inCall = false;

    // (co_return of a member would move it out: copy first.)
    QCoro::Task<std::optional<QString>> sessionToken() override
    {
        auto copy = token;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> sessionUserId() override
    {
        auto copy = userId;
        co_return copy;
    }
    QCoro::Task<bool> isBiometricAvailable() override
    {
        if (biometricCheckMs > 0)
            co_await Clock::sleep(biometricCheckMs);
        co_return bool(biometrics);
    }
    QCoro::Task<std::optional<QString>> peekUsername() override
    {
        auto copy = savedUserName;
        co_return copy;
    }
    QCoro::Task<bool> authenticate() override
    {
        ++prompts;
        if (promptMs > 0)
            co_await Clock::sleep(promptMs);
        co_return accept;
    }
    QCoro::Task<QList<AccountRef>> savedAccounts() override
    {
        auto copy = accounts;
        co_return copy;
    }
    QCoro::Task<Check> checkPassword(QString name, QString password, QString locked) override
    {
        passwordChecks.append({name, password, locked});
        Check copy = answer;
        co_return copy;
    }
    bool callConsoleActive() override { return console || inCall; }
    bool callInProgress() override { return inCall; }

    void setCall(bool active, bool inProgress)
    {
        console = active;
        inCall = inProgress;
        emit callChanged();
    }
};

}  // namespace casoru::testing
