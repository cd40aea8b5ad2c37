#pragma once
// The app lock: hides the signed-in application behind the lock screen after
// a cold start and after the window has been away for 30 minutes or more,
// and keeps a privacy cover over it while it is in the background and while
// the cold-start check runs. It unlocks with the computer's own local
// authentication or with the locked account's password. A call in progress
// lifts the lock and the cover for as long as it lasts; whatever it lifted
// comes back when the call ends.
//
// A computer without local authentication is still locked: it unlocks with
// the account password. The password unlock only opens for the account that
// was locked: the sign-in answer must name the locked session's user.
//
// AppLock::instance() holds the state; the gate (AppLockGate.qml, through
// AppLockGateState) feeds it the application's lifecycle. Time comes from
// Clock, so tests run the away rules in virtual time.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

// What the lock needs from the session, the saved credentials, local
// authentication, saved accounts, the sign-in call and the call engine. The
// application's implementation is AppLockServices::makeDefault(); tests may
// install their own.
class AppLockServices : public QObject {
    Q_OBJECT
public:
    // How a password check ended.
    struct PasswordCheck {
        enum class Outcome { ok, wrongAccount, failed };
        Outcome outcome = Outcome::failed;
        std::optional<int> status;  // the HTTP status of a refused request, 0 for transport failures
        QString text;               // the failure's text form
    };

    struct AccountRef {
        QString userId;
        QString email;
    };

    using QObject::QObject;

    virtual QCoro::Task<std::optional<QString>> sessionToken() = 0;
    virtual QCoro::Task<std::optional<QString>> sessionUserId() = 0;
    virtual QCoro::Task<bool> isBiometricAvailable() = 0;
    virtual QCoro::Task<std::optional<QString>> peekUsername() = 0;
    // The unlock prompt ("Unlock CaSORU", the device PIN or password allowed).
    virtual QCoro::Task<bool> authenticate() = 0;
    virtual QCoro::Task<QList<AccountRef>> savedAccounts() = 0;
    // Signs in with the user name and password; a session is stored only when
    // the answer names lockedUserId.
    virtual QCoro::Task<PasswordCheck> checkPassword(QString userName, QString password, QString lockedUserId) = 0;

    // A call is being placed, rings in, is connected or pending, or a fresh
    // pushed invite waits.
    virtual bool callConsoleActive() = 0;
    // A call is being placed, connecting or in progress.
    virtual bool callInProgress() = 0;

    static std::unique_ptr<AppLockServices> makeDefault();

signals:
    // The call engine changed.
    void callChanged();
};

class AppLock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(bool booting READ booting NOTIFY bootingChanged)
    Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)
public:
    static constexpr const char* enabledKey = "applock_enabled";
    static constexpr const char* lastActiveKey = "applock_last_active_ms";
    static constexpr qint64 awayLimitMs = 30LL * 60 * 1000;

    static AppLock& instance();
    // Made by the application's root (app/app_services.cpp).
    explicit AppLock(std::unique_ptr<AppLockServices> services);

    bool locked() const { return locked_; }
    bool booting() const { return booting_; }
    bool covered() const { return covered_; }

    QCoro::Task<bool> isEnabled();
    // The stored choice as it stands (on when none is stored): with the lock
    // off there is nothing to hide while the cold-start check runs.
    bool switchedOn() const;
    // The application is hidden while the cold-start check runs: only when
    // the lock is switched on, as the check may then still lock it.
    bool hidesWhileBooting() const { return booting_ && switchedOn(); }
    QCoro::Task<bool> shouldGate();
    QCoro::Task<> lockIfNeeded();
    QCoro::Task<> lockOnColdStart();
    static bool shouldLockOnColdStart(std::optional<qint64> lastActiveMs);
    void markBackgrounded();
    QCoro::Task<> onResume();
    QCoro::Task<bool> tryBiometricUnlock();
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> unlockWithPassword(QString password);
    QCoro::Task<std::optional<QString>> currentUsername();

    // Clears booting if the cold-start check has not done so.
    void endBooting();

    // The text of a failed password check (public for its tests).
    static QString passwordFailureText(const AppLockServices::PasswordCheck& check);

    AppLockServices& services() { return *services_; }

signals:
    void lockedChanged();
    void bootingChanged();
    void coveredChanged();

private:
    void setLocked(bool v);
    void setBooting(bool v);
    void setCovered(bool v);
    void unlock();
    void storeLastActive();
    void onCallChanged();
    qint64 awaySince(qint64 wallMs, qint64 monotonicMs) const;

    std::unique_ptr<AppLockServices> services_;
    bool locked_ = false;
    bool booting_ = true;
    bool covered_ = false;
    bool promptRunning_ = false;
    bool enabled_ = true;
    bool hasSession_ = false;
    bool inBackground_ = false;
    bool relockAfterCall_ = false;
    std::optional<std::pair<qint64, qint64>> backgroundAt_;  // wall ms, monotonic ms
};

}  // namespace casoru
