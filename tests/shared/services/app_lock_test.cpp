// The app lock's rules in virtual time: when it engages, when it does not,
// and how each unlock road and a call end it. The session, the credentials
// and the call engine are scripted here; app_lock_services_test.cpp runs the
// same roads through the application's own services.

#include "app/core/service_registry.h"
#include "app/shared/services/app_lock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/scripted_app_lock_services.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::VirtualClock;
using Check = AppLockServices::PasswordCheck;
using casoru::testing::ScriptedServices;

// The stored times, the clock and the limit all count in milliseconds.
constexpr qint64 minute = 60 * 1000;

// Gives each test a new AppLock over scripted services, with preferences in a temporary directory
// and time that moves only when the test moves it.
class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is set before the store is dropped, so the next access opens the preferences
        // under the temporary directory.
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        // AppLock owns the services and the registry owns AppLock. services_ is only a handle,
        // replaced whenever SetUp provides a new lock.
        services_ = new ScriptedServices;
        ServiceRegistry::current().provide(std::make_unique<AppLock>(std::unique_ptr<AppLockServices>(services_)));
    }
    void TearDown() override
    {
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }

    // Looked up on every call, because the table tests replace the lock in the middle of a test.
    AppLock& lock() { return AppLock::instance(); }
    ScriptedServices& s() { return *services_; }
    // Takes an absolute time on the clock's scale, not an age.
    void storeLastActive(qint64 ms) { PreferencesStore::instance().setInt(AppLock::lastActiveKey, ms); }
    std::optional<qint64> lastActive() { return PreferencesStore::instance().getInt(AppLock::lastActiveKey); }

    // Starts the app: the cold-start check, with the clock where the test put it.
    void coldStart() { runSync(lock().lockOnColdStart()); }
    // Away for ms: background, time passes, back.
    void away(qint64 ms)
    {
        lock().markBackgrounded();
        clock_.advance(ms);
        runSync(lock().onResume());
    }

    QTemporaryDir dir_;
    VirtualClock clock_;
    ScriptedServices* services_ = nullptr;
};

// With biometrics any cold start with a session locks; without them the age of the last activity
// decides. No session, the switch set to off or a waiting call each prevent the lock.
TEST_F(AppLockTest, ColdStartTable)
{
    struct Case {
        const char* name;
        bool biometrics;
        // How long before now the app was last active. A negative value lies in the future, and
        // nullopt makes the row write no time.
        std::optional<qint64> lastActiveAgeMs;
        bool session;
        // nullopt leaves the switch unwritten by the row; an unset switch counts as on.
        std::optional<bool> enabled;
        bool callConsole;
        bool locks;
    };
    // The limit is inclusive: 30 minutes lock and 29 do not. A time 10 minutes ahead gives a
    // negative age, which never reaches the limit.
    const std::vector<Case> table = {
        {"biometrics, session: every cold start locks", true, std::nullopt, true, std::nullopt, false, true},
        {"biometrics without session", true, 0, false, std::nullopt, false, false},
        {"no biometrics, last active 29 min ago", false, 29 * minute, true, std::nullopt, false, false},
        {"no biometrics, last active exactly 30 min ago", false, 30 * minute, true, std::nullopt, false, true},
        {"no biometrics, last active 3 h ago", false, 180 * minute, true, std::nullopt, false, true},
        {"no biometrics, no stored time", false, std::nullopt, true, std::nullopt, false, false},
        {"no biometrics, stored time in the future", false, -10 * minute, true, std::nullopt, false, false},
        {"switched off", true, 60 * minute, true, false, false, false},
        {"switched on explicitly", true, std::nullopt, true, true, false, true},
        {"a call is waiting", true, 60 * minute, true, std::nullopt, true, false},
    };
    for (const Case& c : table) {
        // Each row needs a new AppLock, because booting() is true only until the first check. The
        // framework runs SetUp and TearDown around the whole test as well, so both must bear being
        // repeated.
        SetUp();
        s().biometrics = c.biometrics;
        // An empty token counts as no session, just like the missing one used in other tests.
        if (!c.session)
            s().token = QString();
        s().console = c.callConsole;
        if (c.enabled)
            PreferencesStore::instance().setBool(AppLock::enabledKey, *c.enabled);
        if (c.lastActiveAgeMs)
            storeLastActive(clock_.nowMs() - *c.lastActiveAgeMs);
        EXPECT_TRUE(lock().booting()) << c.name;
        coldStart();
        EXPECT_EQ(lock().locked(), c.locks) << c.name;
        EXPECT_FALSE(lock().booting()) << c.name;
        // The check stores the current time whatever it decides, also when signed out or switched
        // off.
        EXPECT_EQ(lastActive(), clock_.nowMs()) << c.name;
        TearDown();
    }
}

TEST_F(AppLockTest, AwayTable)
{
    struct Case {
        const char* name;
        qint64 awayMs;
        bool locks;
    };
    // The third row is one millisecond short of the limit, 1,799,999 ms, and the fourth is exactly
    // on it.
    const std::vector<Case> table = {
        {"a moment", 1000, false},
        {"29 minutes", 29 * minute, false},
        {"29 min 59.999 s", 30 * minute - 1, false},
        {"exactly 30 minutes", 30 * minute, true},
        {"two hours", 120 * minute, true},
    };
    for (const Case& c : table) {
        SetUp();
        coldStart();
        // The scripted services start without biometrics, so the cold start leaves the app open
        // and only the time away can lock it.
        ASSERT_FALSE(lock().locked());
        lock().markBackgrounded();
        EXPECT_TRUE(lock().covered()) << c.name << ": the cover goes up in the background";
        // The time is stored on the way out, not on return, so it is there for the next cold start
        // if the app is ended in the background.
        EXPECT_EQ(lastActive(), clock_.nowMs());
        clock_.advance(c.awayMs);
        runSync(lock().onResume());
        EXPECT_EQ(lock().locked(), c.locks) << c.name;
        EXPECT_EQ(lock().covered(), c.locks) << c.name << ": the cover comes down unless locked";
        EXPECT_EQ(lastActive(), clock_.nowMs()) << c.name;
        TearDown();
    }
}

// Going to the background can report twice. Counted from the first event the absence is 20 + 10 =
// 30 minutes and locks; counted from the second it would be only 10.
TEST_F(AppLockTest, SecondBackgroundEventKeepsTheFirstTime)
{
    coldStart();
    lock().markBackgrounded();
    clock_.advance(20 * minute);
    lock().markBackgrounded();  // hidden, then paused
    clock_.advance(10 * minute);
    runSync(lock().onResume());
    EXPECT_TRUE(lock().locked());
}

// A measure by the monotonic clock alone would find no time away here, so the wall clock has to
// count as well.
TEST_F(AppLockTest, SuspendedComputerCountsItsSleep)
{
    coldStart();
    lock().markBackgrounded();
    // The monotonic clock stands still while the computer sleeps; the wall
    // clock moves on.
    clock_.setNow(clock_.now().addSecs(45 * 60));
    runSync(lock().onResume());
    EXPECT_TRUE(lock().locked());
}

// Going to the background uses the answer about the session remembered from the cold start, while
// coming back asks for it anew. A sign-in during the run is therefore noticed only at the next
// resume.
TEST_F(AppLockTest, SignedOutRunNeverLocksAndASignInRaisesNoCoverUntilChecked)
{
    s().token.reset();
    s().biometrics = true;
    coldStart();
    EXPECT_FALSE(lock().locked());
    // The user signs in during this run.
    s().token = QStringLiteral("fresh");
    lock().markBackgrounded();
    EXPECT_FALSE(lock().covered()) << "the remembered answer is still: no session";
    clock_.advance(40 * minute);
    runSync(lock().onResume());
    EXPECT_TRUE(lock().locked()) << "the away check asks for the session again";
    // Locking does not raise the cover by itself. In the away table it stays up after locking
    // because going to the background had raised it; here nothing did.
    lock().markBackgrounded();
    EXPECT_FALSE(lock().covered()) << "a locked app needs no cover";
}

// A call that is being connected suspends the lock without ending it, so the lock has to be
// remembered and put back at hang-up. A call that is only ringing changes nothing.
TEST_F(AppLockTest, CallLiftsLockAndCoverWhileItLastsAndTheyReturnAfter)
{
    s().biometrics = true;
    coldStart();
    ASSERT_TRUE(lock().locked());

    s().setCall(true, false);  // ringing in: nothing is lifted
    EXPECT_TRUE(lock().locked());

    s().setCall(true, true);  // connecting
    EXPECT_FALSE(lock().locked());
    EXPECT_FALSE(lock().covered());

    lock().markBackgrounded();
    EXPECT_FALSE(lock().covered()) << "going to the background during a call raises nothing";
    // 45 minutes would lock without the call, so this shows that the resume check skips the time
    // spent in it.
    clock_.advance(45 * minute);
    runSync(lock().onResume());
    EXPECT_FALSE(lock().locked()) << "the call's time away does not count";

    s().setCall(false, false);  // hung up
    // Lets the work that hanging up has scheduled run before the lock is read.
    clock_.runDue();
    EXPECT_TRUE(lock().locked()) << "the lock the call lifted comes back";
}

// The app was open under its cover, so there is no lock to bring back. The resume during the call
// means that the cover has no reason to return either.
TEST_F(AppLockTest, CallThatLiftedOnlyTheCoverLeavesTheAppUnlocked)
{
    coldStart();
    lock().markBackgrounded();
    ASSERT_TRUE(lock().covered());
    s().setCall(true, true);
    EXPECT_FALSE(lock().covered());
    runSync(lock().onResume());
    s().setCall(false, false);
    clock_.runDue();
    EXPECT_FALSE(lock().locked());
    EXPECT_FALSE(lock().covered());
}

// Time away counts from the end of the call, not from the background event. First part: 10 + 29 =
// 39 minutes in the background, but only 29 after the call, so no lock. Second part: the call ends
// at once and the full 30 minutes count.
TEST_F(AppLockTest, BackgroundDuringCallStartsAwayTimeWhenTheCallEnds)
{
    coldStart();
    s().setCall(true, true);
    lock().markBackgrounded();
    clock_.advance(10 * minute);
    s().setCall(false, false);
    EXPECT_TRUE(lock().covered()) << "still in the background after the call: cover";
    clock_.advance(29 * minute);
    runSync(lock().onResume());
    EXPECT_FALSE(lock().locked()) << "away 29 min since the call ended";

    s().setCall(true, true);
    lock().markBackgrounded();
    s().setCall(false, false);
    clock_.advance(30 * minute);
    runSync(lock().onResume());
    EXPECT_TRUE(lock().locked());
}

// The end of a call puts the lock back only for a session that still exists; a signed-out user
// must be able to reach the sign-in page.
TEST_F(AppLockTest, CallEndAfterSignOutDoesNotLock)
{
    s().biometrics = true;
    coldStart();
    ASSERT_TRUE(lock().locked());
    s().setCall(true, true);
    s().token.reset();  // signed out during the call
    s().setCall(false, false);
    // Waits instead of reading once, so the check has time to settle after the call ends.
    EXPECT_TRUE(casoru::testing::waitUntil([&] { return !lock().locked(); }, 1000));
}

TEST_F(AppLockTest, BiometricUnlockEndsTheLockAndLowersTheCover)
{
    s().biometrics = true;
    coldStart();
    lock().markBackgrounded();
    // The app is already locked from the cold start; going away and returning must leave it
    // locked, whatever the cover did.
    clock_.advance(31 * minute);
    runSync(lock().onResume());
    ASSERT_TRUE(lock().locked());

    // A refused prompt changes nothing, so the user can try again.
    s().accept = false;
    EXPECT_FALSE(runSync(lock().tryBiometricUnlock()));
    EXPECT_TRUE(lock().locked());

    s().accept = true;
    EXPECT_TRUE(runSync(lock().tryBiometricUnlock()));
    EXPECT_FALSE(lock().locked());
    EXPECT_FALSE(lock().covered());
}

TEST_F(AppLockTest, OnlyOneBiometricPromptAtATime)
{
    s().biometrics = true;
    coldStart();
    // Keeps the first prompt open for a second of virtual time, so the second request arrives
    // while it is running.
    s().promptMs = 1000;
    bool first = false;
    bool firstDone = false;
    auto driver = [&]() -> QCoro::Task<> {
        first = co_await lock().tryBiometricUnlock();
        firstDone = true;
    };
    // A QCoro task starts running when it is called, so the first prompt is already open on the
    // next line.
    auto running = driver();
    // The second request returns false at once; it neither waits for the first nor shares its
    // result.
    EXPECT_FALSE(runSync(lock().tryBiometricUnlock())) << "a second prompt is refused while one runs";
    EXPECT_EQ(s().prompts, 1);
    clock_.advance(1000);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(first);
    EXPECT_FALSE(lock().locked());
}

TEST_F(AppLockTest, PasswordUnlockRoads)
{
    s().biometrics = true;
    // The session's account comes second, so taking the first saved one would send the wrong user
    // name.
    s().accounts = {{"u0", "other@example.com"}, {"u1", "ana@example.com"}};
    coldStart();
    ASSERT_TRUE(lock().locked());

    EXPECT_EQ(runSync(lock().unlockWithPassword("   ")), QString("Enter your password."));
    EXPECT_TRUE(s().passwordChecks.isEmpty()) << "a blank password sends nothing";

    // The scripted reply to the next password check; no server takes part.
    s().answer = {Check::Outcome::failed, 401, "ApiException(401): Invalid credentials"};
    EXPECT_EQ(runSync(lock().unlockWithPassword(" secret ")), QString("Incorrect password. Try again."));
    ASSERT_EQ(s().passwordChecks.size(), 1);
    EXPECT_EQ(s().passwordChecks.at(0), (QStringList{"ana@example.com", "secret", "u1"}))
        << "the session's own account, the trimmed password, and the user it must prove";
    EXPECT_TRUE(lock().locked());

    // The lock opens on the outcome alone; no status is given here.
    s().answer = {Check::Outcome::ok, std::nullopt, {}};
    EXPECT_EQ(runSync(lock().unlockWithPassword("secret")), std::nullopt);
    EXPECT_FALSE(lock().locked());
}

// The name is trimmed before use. One made only of spaces counts as missing, and the address of
// the session's account takes its place.
TEST_F(AppLockTest, SavedUserNameComesFirst)
{
    s().savedUserName = QStringLiteral("  ana  ");
    s().accounts = {{"u1", "ana@example.com"}};
    EXPECT_EQ(runSync(lock().currentUsername()), QString("ana"));
    s().savedUserName = QStringLiteral("   ");
    EXPECT_EQ(runSync(lock().currentUsername()), QString("ana@example.com"));
}

TEST_F(AppLockTest, AnotherSavedAccountIsNoWayIn)
{
    // The locked session's account is not among the saved ones; only another
    // account is. Its address must not become the unlock name.
    s().biometrics = true;
    s().accounts = {{"u2", "bob@example.com"}};
    coldStart();
    EXPECT_EQ(runSync(lock().currentUsername()), std::nullopt);
    EXPECT_EQ(runSync(lock().unlockWithPassword("bobs-password")),
              QString("Couldn't find your account — sign in again."));
    // The attempt stops at the missing user name, before the password goes anywhere.
    EXPECT_TRUE(s().passwordChecks.isEmpty());
    EXPECT_TRUE(lock().locked());

    // A sign-in answer for another user is refused as well.
    s().savedUserName = QStringLiteral("bob@example.com");
    // Now a user name exists and the sign-in itself works, but for someone else. The user sees the
    // same text as for a wrong password.
    s().answer = {Check::Outcome::wrongAccount, std::nullopt, {}};
    EXPECT_EQ(runSync(lock().unlockWithPassword("bobs-password")), QString("Incorrect password. Try again."));
    EXPECT_TRUE(lock().locked());
}

TEST_F(AppLockTest, NoAccountAtAllCannotUnlockByPassword)
{
    s().biometrics = true;
    coldStart();
    EXPECT_EQ(runSync(lock().unlockWithPassword("x")), QString("Couldn't find your account — sign in again."));
    s().savedUserName = QStringLiteral("ana");
    // The token is still there, so a session remains to be protected, but there is no id to
    // compare the answer with. The attempt is refused before any sign-in.
    s().userId.reset();
    EXPECT_EQ(runSync(lock().unlockWithPassword("x")), QString("Couldn't find your account — sign in again."))
        << "without the locked user's id nothing can be proven";
}

TEST_F(AppLockTest, ASessionThatEndedUnderTheLockLetsThePasswordRoadThrough)
{
    // A refused refresh clears the session while the lock stands; the lock
    // must not become a wall in front of the sign-in page.
    s().biometrics = true;
    s().savedUserName = QStringLiteral("ana");
    coldStart();
    ASSERT_TRUE(lock().locked());
    // With the token gone there is nothing left to unlock, so any password lets the user through
    // to sign in. A missing id alone, with the token still present, is refused instead.
    s().token.reset();
    s().userId.reset();
    EXPECT_EQ(runSync(lock().unlockWithPassword("anything")), std::nullopt);
    EXPECT_FALSE(lock().locked());
    EXPECT_TRUE(s().passwordChecks.isEmpty()) << "no sign-in is attempted for a session that is gone";
}

// The text is a static function of the check's result, so no fixture is needed.
TEST(AppLockPasswordFailure, TextsByStatusAndByWording)
{
    using O = Check::Outcome;
    const QString incorrect = "Incorrect password. Try again.";
    const QString offline = "Could not verify — check your connection.";
    // A status decides when there is one: 400, 401 and 403 read as a wrong password whatever their
    // message says, and 0 means that no answer came. Without a status the wording decides, also in
    // capitals as in "TIMEOUT", and unknown wording gets the general text.
    const std::vector<std::pair<Check, QString>> table = {
        {{O::failed, 401, "ApiException(401): Unauthorized"}, incorrect},
        {{O::failed, 400, "ApiException(400): Bad request"}, incorrect},
        {{O::failed, 403, "ApiException(403): Account locked"}, incorrect},
        {{O::failed, 0, "ApiException(0): No internet connection"}, offline},
        {{O::failed, 0, "ApiException(0): Network error"}, offline},
        {{O::failed, 429, "ApiException(429): Too many requests"},
         "Too many attempts — please wait a minute and try again"},
        {{O::failed, 500, "ApiException(500): Server error"},
         "Server is having trouble — please try again in a moment"},
        {{O::failed, 503, "ApiException(503): Unavailable"}, "Server is having trouble — please try again in a moment"},
        {{O::failed, std::nullopt, "SocketException: Connection refused"}, offline},
        {{O::failed, std::nullopt, "TLS handshake failed"}, offline},
        {{O::failed, std::nullopt, "Failed host lookup: 'api'"}, offline},
        {{O::failed, std::nullopt, "ClientException: closed"}, offline},
        {{O::failed, std::nullopt, "Request TIMEOUT"}, offline},
        {{O::failed, std::nullopt, "secure store is locked"}, "Couldn't sign in — please try again"},
        {{O::wrongAccount, std::nullopt, {}}, incorrect},
    };
    for (const auto& [check, text] : table)
        EXPECT_EQ(AppLock::passwordFailureText(check), text) << check.text.toStdString();
}

// A preferences file that cannot be read must not switch the lock off: the setting falls back to
// on, and with biometrics the cold start locks without needing a stored time.
TEST_F(AppLockTest, UnreadablePreferencesReadAsOnAndStoreNothing)
{
    s().biometrics = true;
    // Preferences under a root that cannot hold the file.
    PreferencesStore::resetInstance();
    // No directory can be created under /proc, so reading and writing the preferences both fail.
    // The store was dropped just before, so the next access uses this root.
    AppPaths::setTestRoot(QStringLiteral("/proc/casoru-no-such-root"));
    EXPECT_TRUE(runSync(lock().isEnabled()));
    coldStart();
    EXPECT_TRUE(lock().locked());
    // The check has to finish even though the time could not be stored; otherwise the app would
    // stay in its starting state.
    EXPECT_FALSE(lock().booting());
}

}  // namespace
}  // namespace casoru
