/*
 * Runs the lock screen's unlock attempts through AppLock and keeps what QML shows, announced by a
 * single changed signal. Biometric and password attempts share busy_, so one blocks the other.
 * Each task holds the screen through a QPointer and checks it after awaiting, because the screen
 * can be destroyed meanwhile. Success is not recorded here; an attempt leaves only busy_ and, for
 * passwords, the error text.
 */
#include "app/shared/widgets/app_lock_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/shared/services/app_lock.h"

namespace casoru {

AppLockScreenState::AppLockScreenState(QObject* parent) : QObject(parent) {}

// Writing the same text again emits nothing, which keeps a two-way QML binding from looping.
void AppLockScreenState::setPassword(const QString& p)
{
    if (password_ == p)
        return;
    password_ = p;
    emit changed();
}

// Biometrics win over the name: with both present the name is not mentioned. Without biometrics,
// the name "Ana" gives "Enter the password for Ana to continue."
QString AppLockScreenState::promptLine() const
{
    if (biometricsAvailable_)
        return QStringLiteral("Use Face ID or your device passcode to continue.");
    if (!userName_.isEmpty())
        return QStringLiteral("Enter the password for %1 to continue.").arg(userName_);
    return QStringLiteral("Confirm it's you to continue.");
}

QString AppLockScreenState::toggleLabel() const
{
    return passwordFieldShown_ ? QStringLiteral("Hide account password")
                               : QStringLiteral("Use account password instead");
}

void AppLockScreenState::open()
{
    QPointer<AppLockScreenState> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            AppLock& lock = AppLock::instance();
            bool biometrics = false;
            // A failed query counts as no biometrics, which makes passwordSectionShown() true and
            // leaves the password as the way in.
            try {
                biometrics = co_await lock.services().isBiometricAvailable();
            } catch (...) {
                biometrics = false;
            }
            const std::optional<QString> name = co_await lock.currentUsername();
            if (!self)
                co_return;
            self->biometricsAvailable_ = biometrics;
            self->userName_ = name.value_or(QString());
            emit self->changed();
            if (biometrics)
                Clock::singleShot(0, self, [self] {
                    if (self)
                        self->unlockWithBiometrics();
                });
        },
        QStringLiteral("appLock.screen.open"));
}

// Ignored while another attempt runs, so the automatic start from open() and a tap cannot raise
// two prompts.
void AppLockScreenState::unlockWithBiometrics()
{
    if (busy_)
        return;
    busy_ = true;
    emit changed();
    QPointer<AppLockScreenState> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            co_await AppLock::instance().tryBiometricUnlock();
            if (!self)
                co_return;
            // A refused prompt shows nothing: the button stays for another try.
            self->busy_ = false;
            emit self->changed();
        },
        QStringLiteral("appLock.screen.biometric"));
}

void AppLockScreenState::unlockWithPassword()
{
    if (busy_)
        return;
    busy_ = true;
    // The last error goes away as the new attempt starts, not when it ends.
    errorText_.clear();
    emit changed();
    QPointer<AppLockScreenState> self(this);
    // A copy, so typing during the attempt does not change the password being checked.
    const QString password = password_;
    spawnGuarded(
        [self, password]() -> QCoro::Task<> {
            const std::optional<QString> error = co_await AppLock::instance().unlockWithPassword(password);
            if (!self)
                co_return;
            self->busy_ = false;
            // No error text from AppLock becomes an empty string, which clears the line.
            self->errorText_ = error.value_or(QString());
            emit self->changed();
        },
        QStringLiteral("appLock.screen.password"));
}

// The field cannot be shown or hidden during an attempt, whereas toggleObscured() works at any
// time.
void AppLockScreenState::togglePasswordField()
{
    if (busy_)
        return;
    passwordFieldShown_ = !passwordFieldShown_;
    emit changed();
}

void AppLockScreenState::toggleObscured()
{
    passwordObscured_ = !passwordObscured_;
    emit changed();
}

}  // namespace casoru
