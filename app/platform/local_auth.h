#pragma once
// The operating system's local authentication: whether the user can prove
// who they are to this computer (biometrics, a PIN or the account password)
// and the prompt that asks them to. One interface; the Linux layer asks
// polkit's authentication agent (local_auth_polkit.h); tests install a fake.

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

class LocalAuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalAuth {
public:
    virtual ~LocalAuth() = default;

    // Whether local authentication exists at all on this computer.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Enrolled biometric kinds: "face", "fingerprint", "iris".
    virtual QCoro::Task<QStringList> enrolledBiometrics() = 0;
    // Shows the prompt. biometricOnly refuses a PIN or password. Answers
    // whether the user authenticated; a platform failure raises
    // LocalAuthError.
    virtual QCoro::Task<bool> authenticate(QString reason, bool biometricOnly) = 0;

    static LocalAuth& instance();
    // Replaces the platform's layer (tests); nullptr restores it.
    static std::unique_ptr<LocalAuth> setInstance(std::unique_ptr<LocalAuth> auth);
};

}  // namespace casoru
