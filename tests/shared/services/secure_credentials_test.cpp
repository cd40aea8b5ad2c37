// Saved sign-in credentials, the local-authentication door and the device
// identity.

#include <QUuid>

#include "app/shared/services/secure_credentials.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_local_auth.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Adds a fake for the local-authentication prompt to the API fixture. Tests read and write the
// secure store's map directly, so they can set up states that the saving code would not produce.
class SecureCredentialsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // LocalAuth takes ownership of the fake; the plain pointer is kept only to steer it and to
        // read its prompts. It must not be used once TearDown has replaced the instance.
        auth = new FakeLocalAuth;
        LocalAuth::setInstance(std::unique_ptr<LocalAuth>(auth));
        // Drops the remembered device id, so that one test's id does not carry over into the next.
        DeviceIdentity::forgetForTests();
    }
    void TearDown() override
    {
        LocalAuth::setInstance(nullptr);
        ApiFixture::TearDown();
    }
    FakeLocalAuth* auth = nullptr;
};

}  // namespace

TEST_F(SecureCredentialsTest, LegacyPairIsReplacedByAPerUserSave)
{
    // A blank user id saves under the keys without a user, the legacy pair. With " u1 " the id is
    // trimmed and becomes part of the key, and the legacy pair goes because it has the same user
    // name. Comparing the whole map shows that nothing else is left.
    runSync(SecureCredentials::saveForUser("  ", "anna@x.com", "pw"));
    EXPECT_EQ(secure->data(), (QMap<QString, QString>{{"sc_user", "anna@x.com"}, {"sc_pass", "pw"}}));
    runSync(SecureCredentials::saveForUser(" u1 ", "anna@x.com", "pw2"));
    EXPECT_EQ(secure->data(), (QMap<QString, QString>{{"sc_user:u1", "anna@x.com"}, {"sc_pass:u1", "pw2"}}));
    // a legacy pair of another user name stays
    runSync(SecureCredentials::saveForUser("", "bob", "b"));
    runSync(SecureCredentials::saveForUser("u2", "carl", "c"));
    EXPECT_EQ(secure->data().value("sc_user"), "bob");
}

TEST_F(SecureCredentialsTest, ReadingFallsBackToTheLegacyPair)
{
    signIn("u1", "t", "r");
    secure->data()["sc_user:u1"] = "anna";
    // An empty password makes the user's own pair incomplete. Reading then takes both values from
    // the legacy pair and does not mix "anna" with the other password.
    secure->data()["sc_pass:u1"] = "";
    secure->data()["sc_user"] = "legacy";
    secure->data()["sc_pass"] = "lpw";
    EXPECT_TRUE(runSync(SecureCredentials::hasSavedCredentials()));
    EXPECT_EQ(runSync(SecureCredentials::peekUsername()), "legacy");
    EXPECT_TRUE(secure->data().contains("sc_user"));  // peeking adopts nothing

    const auto pair = runSync(SecureCredentials::getWithBiometric());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->userName, "legacy");
    EXPECT_EQ(pair->password, "lpw");
    // Exactly one prompt: the two questions asked before it did not bother the user. Once the
    // prompt is accepted, the legacy pair is moved to the user's own keys, replacing the
    // incomplete one.
    EXPECT_EQ(auth->prompts, (QList<QPair<QString, bool>>{{"Use Face ID to sign in", true}}));
    EXPECT_FALSE(secure->data().contains("sc_user"));
    EXPECT_EQ(secure->data().value("sc_user:u1"), "legacy");
    EXPECT_EQ(secure->data().value("sc_pass:u1"), "lpw");
}

TEST_F(SecureCredentialsTest, PasswordIsReleasedOnlyAfterLocalAuthentication)
{
    signIn("u1", "t", "r");
    runSync(SecureCredentials::saveForUser("u1", "anna", "secret"));
    auth->accept = false;
    EXPECT_FALSE(runSync(SecureCredentials::peekPassword()));
    EXPECT_FALSE(runSync(SecureCredentials::getWithBiometric("u1")));
    // A prompt that breaks down ends like one that was declined: the caller gets no password, and
    // no exception.
    auth->fail = true;
    EXPECT_FALSE(runSync(SecureCredentials::peekPassword()));
    EXPECT_FALSE(runSync(SecureCredentials::getWithBiometric("u1")));
    auth->fail = false;
    auth->accept = true;
    EXPECT_EQ(runSync(SecureCredentials::peekPassword()), "secret");
    EXPECT_EQ(auth->prompts.last(), (QPair<QString, bool>{"Unlock CaSORU", false}));
    EXPECT_EQ(runSync(SecureCredentials::getWithBiometric(" u1 "))->password, "secret");
}

TEST_F(SecureCredentialsTest, ActiveUserFallsBackToTheActiveAccount)
{
    // Nobody is signed in here, so the user comes from this entry, trimmed. Once it is removed the
    // pair of "u9" is still stored, but there is no user to look it up for.
    secure->data()["saved_accounts_active"] = " u9 ";
    runSync(SecureCredentials::saveForUser("u9", "nine", "p9"));
    EXPECT_EQ(runSync(SecureCredentials::peekUsername()), "nine");
    secure->data().remove("saved_accounts_active");
    EXPECT_FALSE(runSync(SecureCredentials::hasSavedCredentials()));
}

TEST_F(SecureCredentialsTest, IdentifierMatching)
{
    runSync(SecureCredentials::saveForUser("u1", "bob@x.com", "p"));
    runSync(SecureCredentials::saveForUser("u2", "anna@x.com", "p"));
    // Spaces around the identifier and its case are ignored. "u3" has nothing saved, which is no
    // error.
    EXPECT_EQ(runSync(SecureCredentials::userIdForIdentifier(" Anna@X.com ", {"u1", "u2", "u3"})), "u2");
    EXPECT_FALSE(runSync(SecureCredentials::userIdForIdentifier("carl", {"u1", "u2"})));
    EXPECT_FALSE(runSync(SecureCredentials::userIdForIdentifier("  ", {"u1"})));
    // A store that cannot be read must not look like "no such user", so the error goes through to
    // the caller.
    secure->setFailing(true);
    EXPECT_THROW(runSync(SecureCredentials::userIdForIdentifier("anna@x.com", {"u2"})), SecureStoreError);
}

TEST_F(SecureCredentialsTest, ClearingKeepsTheLegacyPairOfOtherUsers)
{
    signIn("u1", "t", "r");
    runSync(SecureCredentials::saveForUser("u1", "a", "p"));
    runSync(SecureCredentials::saveForUser("u2", "b", "q"));
    secure->data()["sc_user"] = "legacy";
    secure->data()["sc_pass"] = "lp";
    // Clearing a user who is not the active one leaves the legacy pair alone. clear() below acts
    // for the signed-in user and takes the legacy pair along with that user's own.
    runSync(SecureCredentials::clearForUser("u2"));
    EXPECT_FALSE(secure->data().contains("sc_user:u2"));
    EXPECT_TRUE(secure->data().contains("sc_user"));
    runSync(SecureCredentials::clear());
    EXPECT_FALSE(secure->data().contains("sc_user:u1"));
    EXPECT_FALSE(secure->data().contains("sc_user"));
    EXPECT_FALSE(secure->data().contains("sc_pass"));
}

TEST_F(SecureCredentialsTest, LocalAuthenticationQuestions)
{
    struct Case {
        bool supported, biometrics;
        QStringList enrolled;
        bool fail;
        bool available, face, noLock;
    };
    // Availability needs both the biometrics flag and something enrolled, while the face question
    // looks at the enrolled list alone, as the fourth row shows. The last two rows differ only in
    // the failure: if the device cannot be asked, it is not reported as having no lock.
    const std::vector<Case> cases = {
        {true, true, {"fingerprint"}, false, true, false, false},
        {true, true, {"face", "fingerprint"}, false, true, true, false},
        {true, true, {}, false, false, false, false},
        {true, false, {"face"}, false, false, true, false},
        {false, false, {}, false, false, false, true},
        {false, false, {}, true, false, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auth->supported = c.supported;
        auth->biometrics = c.biometrics;
        auth->enrolled = c.enrolled;
        auth->fail = c.fail;
        EXPECT_EQ(runSync(SecureCredentials::isBiometricAvailable()), c.available) << i;
        EXPECT_EQ(runSync(SecureCredentials::hasFaceUnlock()), c.face) << i;
        EXPECT_EQ(runSync(SecureCredentials::deviceHasNoLock()), c.noLock) << i;
    }
    // The last row left the fake failing, so this has to be reset first.
    auth->fail = false;
    auth->accept = true;
    EXPECT_TRUE(runSync(SecureCredentials::authenticate()));
    auth->fail = true;
    EXPECT_FALSE(runSync(SecureCredentials::authenticate()));
}

TEST_F(SecureCredentialsTest, DeviceIdentity)
{
    const QString id = runSync(DeviceIdentity::id());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(PreferencesStore::instance().getString("casoru_push_device_id"), id);
    // Forgetting clears only the remembered value. The same id comes back because it is read from
    // the preferences again, not made anew.
    DeviceIdentity::forgetForTests();
    EXPECT_EQ(runSync(DeviceIdentity::id()), id);

    EXPECT_EQ(DeviceIdentity::nameFor(QString("desk")), "CaSORU on Linux (desk)");
    // An empty host name drops the brackets, while a missing one gives the general name without a
    // platform.
    EXPECT_EQ(DeviceIdentity::nameFor(QString("")), "CaSORU on Linux");
    EXPECT_EQ(DeviceIdentity::nameFor(std::nullopt), "CaSORU app");
}
