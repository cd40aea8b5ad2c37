// The app lock through the application's own services: the session in the
// (in-memory) secure store, saved credentials and accounts, a local
// authentication fake for the operating system, and the sign-in call against
// the fake backend.

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/platform/local_auth.h"
#include "app/shared/services/app_lock.h"
#include "app/shared/services/secure_credentials.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_local_auth.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

// Puts a fake in place of the system's authentication and a small sign-in server behind the real
// services, with u1 signed in on the device.
class AppLockServicesTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the session helper and the backend used below belong to it.
        ApiFixture::SetUp();
        // The LocalAuth holder owns the fake from the next line on; auth_ only stays as a handle
        // for scripting it, and is valid until TearDown.
        auth_ = new casoru::testing::FakeLocalAuth;
        previousAuth_ = LocalAuth::setInstance(std::unique_ptr<LocalAuth>(auth_));
        signIn("u1", "token-u1", "refresh-u1");
        // Answers from users_ alone, whatever accounts are saved on the device. Tokens carry the
        // id, so "fresh-u1" in the session shows whose sign-in was stored.
        backend->route("POST", "/token/create", [this](const casoru::testing::RecordedRequest& r) {
            const std::string name = r.json.value("userName", std::string());
            const std::string password = r.json.value("password", std::string());
            for (const auto& [user, pass, id] : users_) {
                if (name == user && password == pass)
                    return casoru::testing::FakeResponse::envelope({{"token", "fresh-" + id},
                                                                    {"refreshToken", "refresh2-" + id},
                                                                    {"userId", id},
                                                                    {"expireDate", "2099-01-01T00:00:00Z"}});
            }
            return casoru::testing::FakeResponse::json(401, {{"success", false}, {"message", "Invalid credentials"}});
        });
    }
    void TearDown() override
    {
        // Puts the earlier instance back, which also ends the fake's life. auth_ must not be used
        // after this.
        LocalAuth::setInstance(std::move(previousAuth_));
        ApiFixture::TearDown();
    }

    void addAccount(const QString& userId, const QString& email)
    {
        SavedAccount a;
        a.userId = userId;
        a.email = email;
        runSync(AccountStore::addOrUpdateAccount(a));
        // Waits for the account store to finish its work, so that the next step sees the account.
        runSync(AccountStore::settle());
    }
    // Locks the app the way a return after 30 minutes does.
    void lockNow()
    {
        AppLock& lock = AppLock::instance();
        runSync(lock.lockOnColdStart());
        lock.markBackgrounded();
        // Exactly the limit is enough, since the comparison includes it.
        clock_.advance(AppLock::awayLimitMs);
        runSync(lock.onResume());
        // A fatal assertion leaves only this helper; the calling test carries on and reports its
        // own failures as well.
        ASSERT_TRUE(lock.locked());
    }
    QList<casoru::testing::RecordedRequest> signIns() const { return backend->requestsTo("POST", "/token/create"); }

    casoru::testing::VirtualClock clock_;
    casoru::testing::FakeLocalAuth* auth_ = nullptr;
    std::unique_ptr<LocalAuth> previousAuth_;
    // User name, password and user id, as the server knows them.
    std::vector<std::tuple<std::string, std::string, std::string>> users_ = {{"ana@example.com", "ana-pw", "u1"},
                                                                             {"bob@example.com", "bob-pw", "u2"}};
};

TEST_F(AppLockServicesTest, ComputerWithoutLocalAuthenticationLocksDespiteSavedCredentials)
{
    auth_->supported = false;
    auth_->biometrics = false;
    auth_->enrolled = {};
    runSync(SecureCredentials::saveForUser("u1", "ana@example.com", "ana-pw"));
    ASSERT_TRUE(runSync(SecureCredentials::deviceHasNoLock()));
    ASSERT_TRUE(runSync(SecureCredentials::hasSavedCredentials()));

    // Without biometrics a cold start locks only on a stored time that is old enough. An age equal
    // to the limit is the smallest that does.
    PreferencesStore::instance().setInt(AppLock::lastActiveKey, clock_.nowMs() - AppLock::awayLimitMs);
    runSync(AppLock::instance().lockOnColdStart());
    EXPECT_TRUE(AppLock::instance().locked()) << "saved credentials never switch the lock off";

    // …and it opens with the account password.
    EXPECT_EQ(runSync(AppLock::instance().unlockWithPassword("ana-pw")), std::nullopt);
    EXPECT_FALSE(AppLock::instance().locked());
}

TEST_F(AppLockServicesTest, BiometricColdStartPromptsWithTheUnlockReason)
{
    runSync(AppLock::instance().lockOnColdStart());
    ASSERT_TRUE(AppLock::instance().locked()) << "with biometrics every cold start locks";
    // The refused attempt is recorded too, which is why two prompts are expected and the accepted
    // one has index 1.
    auth_->accept = false;
    EXPECT_FALSE(runSync(AppLock::instance().tryBiometricUnlock()));
    auth_->accept = true;
    EXPECT_TRUE(runSync(AppLock::instance().tryBiometricUnlock()));
    ASSERT_EQ(auth_->prompts.size(), 2);
    EXPECT_EQ(auth_->prompts.at(1).first, "Unlock CaSORU");
    EXPECT_FALSE(auth_->prompts.at(1).second) << "the device PIN or password is allowed";
    EXPECT_FALSE(AppLock::instance().locked());
}

TEST_F(AppLockServicesTest, PasswordUnlockAgainstTheSignInCall)
{
    // Bob is saved first on purpose: the user name must be found by the session's user id, not by
    // taking the first account.
    addAccount("u2", "bob@example.com");
    addAccount("u1", "ana@example.com");
    lockNow();
    AppLock& lock = AppLock::instance();

    EXPECT_EQ(runSync(lock.unlockWithPassword("")), QString("Enter your password."));
    EXPECT_TRUE(signIns().isEmpty());

    EXPECT_EQ(runSync(lock.unlockWithPassword("bob-pw")), QString("Incorrect password. Try again."))
        << "another saved account's password does not open this one";
    // One request, for ana: the password is not tried against the other saved accounts. "bob-pw"
    // is right for bob, yet the server refuses it for her.
    ASSERT_EQ(signIns().size(), 1);
    EXPECT_EQ(signIns().at(0).json.value("userName", std::string()), "ana@example.com");
    EXPECT_TRUE(lock.locked());
    EXPECT_EQ(session().token, QString("token-u1"));

    // The fake server compares passwords exactly, so this passes only if the spaces are trimmed
    // before sending.
    EXPECT_EQ(runSync(lock.unlockWithPassword(" ana-pw ")), std::nullopt);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(session().token, QString("fresh-u1")) << "the sign-in stored a fresh session for the account";
}

// Here the server accepts the sign-in, so the status alone proves nothing. The returned id u2 has
// to be compared with the locked u1 before the new session is written; otherwise the lock would
// open into the other account.
TEST_F(AppLockServicesTest, AnswerForAnotherUserIsRefusedAndStoresNothing)
{
    // The saved user name of the locked account leads to another account
    // (renamed, or written by someone else): the server answers for u2.
    runSync(SecureCredentials::saveForUser("u1", "bob@example.com", "bob-pw"));
    // With biometrics off the cold start in lockNow does not lock, so the lock comes from the time
    // away.
    auth_->biometrics = false;
    lockNow();
    EXPECT_EQ(runSync(AppLock::instance().unlockWithPassword("bob-pw")), QString("Incorrect password. Try again."));
    EXPECT_TRUE(AppLock::instance().locked());
    EXPECT_EQ(session().userId, QString("u1"));
    EXPECT_EQ(session().token, QString("token-u1")) << "the other account's session was not stored";
}

// The session belongs to u1 but only u2 is saved. No user name can be found for u1, so the attempt
// ends before any request, even though the password would be right for u2.
TEST_F(AppLockServicesTest, OnlyAnotherAccountSavedMeansNoPasswordRoad)
{
    addAccount("u2", "bob@example.com");
    lockNow();
    EXPECT_EQ(runSync(AppLock::instance().unlockWithPassword("bob-pw")),
              QString("Couldn't find your account — sign in again."));
    EXPECT_TRUE(signIns().isEmpty());
    EXPECT_TRUE(AppLock::instance().locked());
}

TEST_F(AppLockServicesTest, FailuresOfTheSignInCallAreToldApart)
{
    addAccount("u1", "ana@example.com");
    lockNow();
    // Replaces the handler from SetUp. A 503 says nothing about the password, so the text must not
    // call it incorrect.
    backend->route("POST", "/token/create",
                   casoru::testing::FakeResponse::json(503, {{"success", false}, {"message", "Down"}}));
    EXPECT_EQ(runSync(AppLock::instance().unlockWithPassword("ana-pw")),
              QString("Server is having trouble — please try again in a moment"));
    // From here on there is no answer at all, which has its own text. Neither failure may open the
    // lock.
    backend->stop();
    EXPECT_EQ(runSync(AppLock::instance().unlockWithPassword("ana-pw"), 15000),
              QString("Could not verify — check your connection."));
    EXPECT_TRUE(AppLock::instance().locked());
}

}  // namespace
}  // namespace casoru
