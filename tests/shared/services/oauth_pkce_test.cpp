/*
 * Runs OAuthPkce against an in-memory secure store to check the one-time secrets behind an outside
 * sign-in. begin() keeps a state and a verifier and hands out the state with the verifier's
 * challenge; verifyAndConsume() gives the verifier back when the state matches, and clears both
 * either way. The GitHub pair works on a state alone. The values live both in the process and in
 * SecureStore, so the tests drop or break one copy to show that the other is enough.
 */
#include <gtest/gtest.h>

#include "app/platform/secure_store.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/services/pkce.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class OAuthPkceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer has to be taken before the move, which leaves store empty. It lets a
        // test look into the store, or make it fail, after SecureStore has taken it over.
        auto store = std::make_unique<MemorySecureStore>();
        secrets_ = store.get();
        SecureStore::setInstance(std::move(store));
        // The in-memory values are static and outlive a fixture, so a sign-in left pending by an
        // earlier test would otherwise be found here.
        OAuthPkce::forgetInMemory();
    }
    void TearDown() override
    {
        OAuthPkce::forgetInMemory();
        SecureStore::setInstance(nullptr);
    }
    MemorySecureStore& secrets() { return *secrets_; }
    // Borrowed from SecureStore and not for use once TearDown has replaced the instance.
    MemorySecureStore* secrets_ = nullptr;
};

TEST_F(OAuthPkceTest, BeginKeepsStateAndVerifierAndAnswersTheirChallenge)
{
    const OAuthChallenge first = runSync(OAuthPkce::begin());
    EXPECT_EQ(first.state.size(), 43);
    // An S256 challenge is a 32-byte SHA-256 digest in unpadded base64url: 256 bits at 6 per
    // character round up to 43.
    EXPECT_EQ(first.codeChallenge.size(), 43);
    EXPECT_EQ(first.codeChallengeMethod, "S256");
    const auto& data = secrets().data();
    EXPECT_EQ(data.value("oauth_state"), first.state);
    ASSERT_TRUE(data.contains("oauth_code_verifier"));
    // Within the 43 to 128 characters that PKCE allows for a verifier.
    EXPECT_EQ(data.value("oauth_code_verifier").size(), 86);
    EXPECT_EQ(pkce::s256Challenge(data.value("oauth_code_verifier")), first.codeChallenge);

    const OAuthChallenge second = runSync(OAuthPkce::begin());
    EXPECT_NE(second.state, first.state);
    EXPECT_NE(second.codeChallenge, first.codeChallenge);
    // The newer sign-in replaced the older one.
    EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsume(first.state)).has_value());
}

TEST_F(OAuthPkceTest, AStateWorksOnceWhateverTheOutcome)
{
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    const auto verifier = runSync(OAuthPkce::verifyAndConsume(c.state));
    ASSERT_TRUE(verifier.has_value());
    EXPECT_EQ(pkce::s256Challenge(*verifier), c.codeChallenge);
    EXPECT_FALSE(secrets().data().contains("oauth_state"));
    EXPECT_FALSE(secrets().data().contains("oauth_code_verifier"));
    EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsume(c.state)).has_value());

    // A missing, an empty and a wrong state; each round begins a new sign-in, since the one before
    // has been used up.
    for (const std::optional<QString>& wrong :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("other")}) {
        const OAuthChallenge again = runSync(OAuthPkce::begin());
        EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsume(wrong)).has_value());
        // The miss consumed the pending values too.
        EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsume(again.state)).has_value());
    }
}

TEST_F(OAuthPkceTest, ARedirectAfterARestartIsStillVerified)
{
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    const QString github = runSync(OAuthPkce::beginGithub());
    // Stands in for the restart: from here the values can come from the secure store alone.
    OAuthPkce::forgetInMemory();
    EXPECT_TRUE(runSync(OAuthPkce::verifyAndConsumeGithub(github)));
    const auto verifier = runSync(OAuthPkce::verifyAndConsume(c.state));
    ASSERT_TRUE(verifier.has_value());
    EXPECT_EQ(pkce::s256Challenge(*verifier), c.codeChallenge);
}

TEST_F(OAuthPkceTest, AFailingSecureStoreStillServesThisProcess)
{
    // Set before begin(), so neither value can be read back from the store and both must come from
    // memory.
    secrets().setFailing(true);
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    const QString github = runSync(OAuthPkce::beginGithub());
    EXPECT_TRUE(runSync(OAuthPkce::verifyAndConsumeGithub(github)));
    const auto verifier = runSync(OAuthPkce::verifyAndConsume(c.state));
    ASSERT_TRUE(verifier.has_value());
    EXPECT_EQ(pkce::s256Challenge(*verifier), c.codeChallenge);
}

TEST_F(OAuthPkceTest, AGoogleRedirectAlsoClearsAPendingGithubState)
{
    const QString github = runSync(OAuthPkce::beginGithub());
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    // The link handler checks GitHub first with the Google state.
    EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsumeGithub(c.state)));
    EXPECT_TRUE(runSync(OAuthPkce::verifyAndConsume(c.state)).has_value());
    // The right GitHub state now fails too, because the mismatch above consumed it.
    EXPECT_FALSE(runSync(OAuthPkce::verifyAndConsumeGithub(github)));
    EXPECT_FALSE(secrets().data().contains("oauth_github_state"));
}

}  // namespace
}  // namespace casoru
