// The login screen's passkey road: its button appears only with a security
// key, and a sign-in ends on the dashboard or with one notice.
#include <gtest/gtest.h>

#include "app/features/auth/presentation/login_screen_state.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/fake_fido_authenticator.h"
#include "tests/support/fake_passkey_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A user with one passkey known to both sides: the fake key holds "cred-1" and the fake server
// lists the same id, so a sign-in can succeed unless a test changes one of them.
class LoginPasskey : public AuthFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the passkey server is built on its backend.
        AuthFixture::SetUp();
        server = std::make_unique<FakePasskeyServer>(*backend);
        key->credentials.append({server->rpId, QByteArray("cred-1"), server->userId.toUtf8(), true});
        server->credentials.append({QByteArray("cred-1"), server->userId, "Linux", {}, {}});
    }
    void TearDown() override
    {
        // Released before the base teardown, because it was given a reference to the backend.
        server.reset();
        AuthFixture::TearDown();
    }
    // Starts the state and waits for its probes, so that a test does not press the button before
    // they are done.
    void open(LoginScreenState& state)
    {
        state.start();
        ASSERT_TRUE(waitUntil([&] { return state.ready(); }));
    }

    ScopedFakeFido key;
    std::unique_ptr<FakePasskeyServer> server;
};

}  // namespace

TEST_F(LoginPasskey, ButtonOnlyWithASecurityKey)
{
    LoginScreenState with;
    open(with);
    EXPECT_TRUE(with.passkeysAvailable());
    // Taken away before the second state starts, as a state looks for the key while it opens.
    key->present = false;
    LoginScreenState without;
    open(without);
    EXPECT_FALSE(without.passkeysAvailable());
}

TEST_F(LoginPasskey, SignInOpensTheDashboard)
{
    LoginScreenState state;
    open(state);
    state.loginWithPasskey();
    // The state is busy as soon as the call returns, and that is what stops the second press; a
    // single begin request proves it.
    EXPECT_TRUE(state.busy());
    state.loginWithPasskey();  // busy: a second press does nothing
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/Passkey/authenticate/begin").size(), 1);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(runSync(AuthStorage::read()).userId.value_or(QString()), server->userId);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
}

TEST_F(LoginPasskey, CancelledOrFailedSignInShowsOneNoticeAndStays)
{
    LoginScreenState state;
    open(state);
    // The first attempt is cancelled at the key. For the second the key has lost its credentials,
    // so it fails for another reason and gets another text.
    key->nextFailure = FidoError::Kind::cancelled;
    state.loginWithPasskey();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    key->credentials.clear();
    state.loginWithPasskey();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(notices, (QStringList{"Sign-in canceled", "Passkey sign-in failed"}));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(LoginPasskey, AnotherSitesRelyingPartyIsRefusedBeforeTheKeyIsAsked)
{
    // The server names a site other than the API host, and the key even
    // holds a passkey for that site.
    server->rpId = QStringLiteral("elsewhere.com");
    // With a matching passkey on both sides the sign-in could go through, so the refusal can't be
    // put down to a missing credential.
    key->credentials.append({server->rpId, QByteArray("cred-2"), server->userId.toUtf8(), true});
    server->credentials.append({QByteArray("cred-2"), server->userId, "Linux", {}, {}});
    LoginScreenState state;
    open(state);
    state.loginWithPasskey();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    // The key was never asked to sign: the site's name is checked before that.
    EXPECT_TRUE(key->assertionRequests.isEmpty());
    EXPECT_EQ(notices, QStringList{"Passkey sign-in failed"});
    EXPECT_EQ(runSync(AuthStorage::read()).token, std::nullopt);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}
