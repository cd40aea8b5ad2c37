#pragma once
// Local authentication on Linux through polkit: the desktop's own
// authentication agent asks for the user's password (or whatever the PAM
// stack of the agent uses, such as a fingerprint) for our action
// "com.casoru.casoru.authenticate" (packaging/linux/, installed with the
// package, allow_active = auth_self). Where pkcheck or the action is missing
// there is no local authentication.

#include <QString>

#include "app/platform/local_auth.h"

namespace casoru {

class PolkitLocalAuth final : public LocalAuth {
public:
    static constexpr const char* actionId = "com.casoru.casoru.authenticate";

    explicit PolkitLocalAuth(QString pkcheck = QStringLiteral("pkcheck"),
                             QString pkaction = QStringLiteral("pkaction"));

    QCoro::Task<bool> isDeviceSupported() override;
    // polkit gives no way to ask for biometrics alone.
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<QStringList> enrolledBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, bool biometricOnly) override;

private:
    QString pkcheck_;
    QString pkaction_;
};

}  // namespace casoru
