/*
 * Decides when the application is locked, covered or still booting, and lets it open again. The
 * lock goes up through lockIfNeeded, which asks shouldGate, or straight back up when a call ends;
 * it comes down after a biometric prompt or password check, when the session is found gone, or
 * while a call is in progress. shouldGate also refreshes enabled_ and hasSession_, which the
 * synchronous handlers read because they cannot wait for the stores. Most coroutines hold a
 * QPointer to the lock and test it after waiting, since the object may be destroyed meanwhile.
 */
#include "app/shared/services/app_lock.h"

#include <QPointer>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace {}  // namespace

AppLock& AppLock::instance()
{
    return ServiceRegistry::current().get<AppLock>();
}

AppLock::AppLock(std::unique_ptr<AppLockServices> services) : services_(std::move(services))
{
    connect(services_.get(), &AppLockServices::callChanged, this, &AppLock::onCallChanged);
}

void AppLock::setLocked(bool v)
{
    // The signal goes out on a real change only, so callers may set the same value repeatedly
    // without waking the listeners.
    if (locked_ == v)
        return;
    locked_ = v;
    emit lockedChanged();
}

void AppLock::setBooting(bool v)
{
    if (booting_ == v)
        return;
    booting_ = v;
    emit bootingChanged();
}

void AppLock::setCovered(bool v)
{
    if (covered_ == v)
        return;
    covered_ = v;
    emit coveredChanged();
}

void AppLock::unlock()
{
    // Drops a lock still owed from a call; otherwise the end of that call would lock the
    // application again although the user has already unlocked it.
    relockAfterCall_ = false;
    setLocked(false);
    // The user has just proven who they are in front of the window; the
    // cover raised at the last background event has no reason to stay.
    setCovered(false);
}

void AppLock::endBooting()
{
    setBooting(false);
}

void AppLock::storeLastActive()
{
    try {
        PreferencesStore::instance().setInt(QString::fromLatin1(lastActiveKey), Clock::instance().nowMs());
    } catch (...) {
        // Not stored: the next cold start then decides without it.
    }
}

bool AppLock::switchedOn() const
{
    try {
        return PreferencesStore::instance().getBool(QString::fromLatin1(enabledKey)).value_or(true);
    } catch (...) {
        // Unreadable: better hidden than shown unchecked.
        return true;
    }
}

QCoro::Task<bool> AppLock::isEnabled()
{
    const bool enabled = switchedOn();
    // Kept for markBackgrounded and onCallChanged. Until the first check has run it holds its
    // initial true, while hasSession_ starts false, so neither of them covers or locks before a
    // session has been seen.
    enabled_ = enabled;
    co_return enabled;
}

QCoro::Task<bool> AppLock::shouldGate()
{
    const bool enabled = co_await isEnabled();
    if (!enabled)
        co_return false;
    const std::optional<QString> token = co_await services_->sessionToken();
    hasSession_ = token && !token->isEmpty();
    if (!hasSession_)
        co_return false;
    // A call, even one that only rings, holds off a new lock so that the call console stays
    // reachable.
    if (services_->callConsoleActive())
        co_return false;
    // A computer without local authentication is locked all the same: its
    // user unlocks with the account password. Saved credentials never waive
    // the lock.
    co_return true;
}

QCoro::Task<> AppLock::lockIfNeeded()
{
    // An existing lock is left as it is, without reading the session again.
    if (locked_)
        co_return;
    const bool gate = co_await shouldGate();
    if (gate)
        setLocked(true);
}

bool AppLock::shouldLockOnColdStart(std::optional<qint64> lastActiveMs)
{
    // Without a stored time there is nothing to measure from, so the answer is no. The limit
    // itself counts as away: a difference of exactly 1,800,000 ms locks, 1,799,999 ms does not.
    if (!lastActiveMs)
        return false;
    return Clock::instance().nowMs() - *lastActiveMs >= awayLimitMs;
}

QCoro::Task<> AppLock::lockOnColdStart()
{
    QPointer<AppLock> self(this);
    try {
        const bool gate = co_await shouldGate();
        if (gate) {
            if (!self)
                co_return;
            // With local authentication every cold start that passes the gate locks. Without it
            // the stored time decides, so a restart after five minutes asks for no password and
            // one after forty does.
            const bool biometric = co_await services_->isBiometricAvailable();
            if (biometric) {
                if (!self)
                    co_return;
                // lockIfNeeded runs the gate a second time, so a call that arrived during the wait
                // for the biometric answer still prevents the lock.
                co_await lockIfNeeded();
            } else {
                std::optional<qint64> lastActive;
                try {
                    lastActive = PreferencesStore::instance().getInt(QString::fromLatin1(lastActiveKey));
                } catch (...) {
                    lastActive.reset();
                }
                if (shouldLockOnColdStart(lastActive))
                    co_await lockIfNeeded();
            }
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[AppLock] cold-start check failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("[AppLock] cold-start check failed"));
    }
    if (!self)
        co_return;
    // Reached after a failed check too, or the application would stay hidden. It follows the
    // locking so that no unlocked moment shows in between, and the new time is stored last because
    // the check above needs the old one.
    setBooting(false);
    storeLastActive();
}

qint64 AppLock::awaySince(qint64 wallMs, qint64 monotonicMs) const
{
    // The wall clock counts a suspended computer's sleep, the monotonic one
    // cannot be set back: the longer of the two counts.
    const qint64 wall = Clock::instance().nowMs() - wallMs;
    // Example: the computer sleeps for 40 minutes and the monotonic clock advances by 2. The wall
    // difference of 40 wins and passes the 30 minute limit. If the wall clock is set back an hour
    // instead, the monotonic difference still counts.
    const qint64 mono = Clock::instance().monotonicMs() - monotonicMs;
    return std::max(wall, mono);
}

void AppLock::markBackgrounded()
{
    // Set before the call test, so that onCallChanged knows the window is away when the call ends.
    inBackground_ = true;
    if (services_->callConsoleActive())
        return;
    // Repeated background events keep the first time; restarting it would shorten the measured
    // absence.
    if (!backgroundAt_)
        backgroundAt_ = std::make_pair(Clock::instance().nowMs(), Clock::instance().monotonicMs());
    if (enabled_ && hasSession_ && !locked_)
        setCovered(true);
    storeLastActive();
}

QCoro::Task<> AppLock::onResume()
{
    QPointer<AppLock> self(this);
    inBackground_ = false;
    const auto since = backgroundAt_;
    // Cleared before the wait below, so that going to the background again during the check
    // records a time of its own.
    backgroundAt_.reset();
    storeLastActive();
    if (since && awaySince(since->first, since->second) >= awayLimitMs) {
        try {
            co_await lockIfNeeded();
        } catch (const std::exception& e) {
            // The cover stays: better hidden than shown unchecked.
            debugPrint(QStringLiteral("[AppLock] lock check failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        if (!self)
            co_return;
    }
    // Under a lock the cover stays until unlock() removes both.
    if (!locked_)
        setCovered(false);
}

void AppLock::onCallChanged()
{
    if (services_->callInProgress()) {
        if (locked_ || covered_) {
            // This signal can come several times in one call. After the first, locked_ is already
            // false, so the flag is accumulated; a plain assignment could lose the lock that was
            // lifted.
            relockAfterCall_ = relockAfterCall_ || locked_;
            setLocked(false);
            setCovered(false);
        }
        return;
    }
    // Not in progress but still active, for example ringing: nothing is lifted and nothing is put
    // back yet.
    if (services_->callConsoleActive())
        return;
    // The call has ended: what it lifted comes back, and an application left
    // in the background during the call starts its away time now.
    if (inBackground_ && !backgroundAt_)
        markBackgrounded();
    if (relockAfterCall_) {
        relockAfterCall_ = false;
        // Back at once, so nothing shows in between; a session that ended
        // during the call takes it down again (a signed-out app is never locked).
        if (enabled_ && hasSession_)
            setLocked(true);
        QPointer<AppLock> self(this);
        spawnGuarded(
            [self]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                // A check that throws leaves this true, so the lock just restored stays up.
                bool gate = true;
                try {
                    gate = co_await self->shouldGate();
                } catch (...) {
                    gate = true;
                }
                // shouldGate also answers false for an active call. That is no reason to remove
                // the lock here; if the call gets under way, the branch at the top lifts it and
                // remembers to restore it.
                if (self && !gate && !self->services_->callConsoleActive())
                    self->setLocked(false);
            },
            QStringLiteral("appLock.relockAfterCall"));
    }
}

QCoro::Task<bool> AppLock::tryBiometricUnlock()
{
    // One prompt at a time. A second request gets false at once, which says nothing about how the
    // open prompt will end.
    if (promptRunning_)
        co_return false;
    QPointer<AppLock> self(this);
    promptRunning_ = true;
    bool ok = false;
    try {
        ok = co_await services_->authenticate();
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return false;
    if (ok)
        unlock();
    promptRunning_ = false;
    co_return ok;
}

QCoro::Task<std::optional<QString>> AppLock::currentUsername()
{
    // The saved credentials' name comes first, then the address of the saved account whose id
    // matches the session's user. A failure in the first source still lets the second one try.
    try {
        const std::optional<QString> saved = co_await services_->peekUsername();
        if (saved && !saved->trimmed().isEmpty())
            co_return saved->trimmed();
    } catch (...) {
    }
    try {
        const std::optional<QString> userId = co_await services_->sessionUserId();
        if (userId && !userId->trimmed().isEmpty()) {
            const QList<AppLockServices::AccountRef> accounts = co_await services_->savedAccounts();
            for (const auto& a : accounts) {
                if (a.userId == userId->trimmed() && !a.email.trimmed().isEmpty())
                    co_return a.email.trimmed();
            }
        }
    } catch (...) {
    }
    // Another saved account's address is no way into this one.
    co_return std::nullopt;
}

QString AppLock::passwordFailureText(const AppLockServices::PasswordCheck& check)
{
    using Outcome = AppLockServices::PasswordCheck::Outcome;
    const QString incorrect = QStringLiteral("Incorrect password. Try again.");
    const QString offline = QStringLiteral("Could not verify — check your connection.");
    if (check.outcome == Outcome::wrongAccount)
        return incorrect;
    if (check.status) {
        const int s = *check.status;
        if (s == 0)
            return offline;
        if (s == 400 || s == 401 || s == 403 || s == 404)
            return incorrect;
        if (s == 429)
            return QStringLiteral("Too many attempts — please wait a minute and try again");
        if (s >= 500)
            return QStringLiteral("Server is having trouble — please try again in a moment");
    }
    // Reached without a status or with one not handled above. A text such as "Connection refused"
    // is lowered, matches the list and gives the offline message; a 409 without any of these words
    // ends as an incorrect password.
    const QString text = check.text.toLower();
    static const char* const networkWords[] = {
        "apiexception(0)",    "socketexception",    "network",        "timeout", "handshake",
        "connection refused", "failed host lookup", "clientexception"};
    for (const char* w : networkWords) {
        if (text.contains(QLatin1String(w)))
            return offline;
    }
    if (check.status)
        return incorrect;
    return QStringLiteral("Couldn't sign in — please try again");
}

QCoro::Task<std::optional<QString>> AppLock::unlockWithPassword(QString password)
{
    QPointer<AppLock> self(this);
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty())
        co_return QStringLiteral("Enter your password.");
    // The session ended under the lock (a refused refresh, a sign-out
    // elsewhere): nothing is left to guard, the sign-in page lies below, and
    // without this the lock would stand for good.
    // A session store that cannot be read keeps the lock.
    bool signedOut = false;
    try {
        const std::optional<QString> token = co_await services_->sessionToken();
        signedOut = !token || token->isEmpty();
    } catch (...) {
        signedOut = false;
    }
    if (!self)
        co_return std::nullopt;
    if (signedOut) {
        unlock();
        co_return std::nullopt;
    }
    const QString notFound = QStringLiteral("Couldn't find your account — sign in again.");
    const std::optional<QString> userName = co_await currentUsername();
    if (!self)
        co_return std::nullopt;
    if (!userName || userName->isEmpty())
        co_return notFound;
    // The check is tied to this id, so a valid password of a different account does not open the
    // lock. Without an id no check is made.
    std::optional<QString> lockedUserId;
    try {
        lockedUserId = co_await services_->sessionUserId();
    } catch (...) {
        lockedUserId.reset();
    }
    if (!self)
        co_return std::nullopt;
    if (!lockedUserId || lockedUserId->trimmed().isEmpty())
        co_return notFound;

    AppLockServices::PasswordCheck check;
    try {
        check = co_await services_->checkPassword(*userName, trimmed, lockedUserId->trimmed());
    } catch (const std::exception& e) {
        // A thrown failure carries no status, so passwordFailureText judges it by its words; with
        // an empty text the general message results.
        check.outcome = AppLockServices::PasswordCheck::Outcome::failed;
        check.text = QString::fromUtf8(e.what());
    } catch (...) {
        check.outcome = AppLockServices::PasswordCheck::Outcome::failed;
    }
    if (!self)
        co_return std::nullopt;
    if (check.outcome == AppLockServices::PasswordCheck::Outcome::ok) {
        unlock();
        co_return std::nullopt;
    }
    co_return passwordFailureText(check);
}

}  // namespace casoru
