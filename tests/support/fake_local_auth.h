#pragma once
// A local authentication for tests: answers what the test sets and records
// every prompt (reason, biometric-only flag).

#include <QList>
#include <QPair>

#include "app/platform/local_auth.h"

namespace casoru::testing {

class FakeLocalAuth final : public LocalAuth {
public:
    bool supported = true;
    bool biometrics = true;
    QStringList enrolled = {QStringLiteral("fingerprint")};
    bool accept = true;
    bool fail = false;  // every call raises LocalAuthError
    QList<QPair<QString, bool>> prompts;

    QCoro::Task<bool> isDeviceSupported() override
    {
        check();
        co_return supported;
    }
    QCoro::Task<bool> canCheckBiometrics() override
    {
        check();
        co_return biometrics;
    }
    QCoro::Task<QStringList> enrolledBiometrics() override
    {
        check();
        co_return QStringList(enrolled);  // a copy: co_return moves out of members
    }
    QCoro::Task<bool> authenticate(QString reason, bool biometricOnly) override
    {
        prompts.append({reason, biometricOnly});
        check();
        co_return accept;
    }

private:
    void check() const
    {
        if (fail)
            throw LocalAuthError("local authentication failed");
    }
};

}  // namespace casoru::testing
