// Opening the web site signed in: the hand-off code request and the address
// the browser gets.
#include <gtest/gtest.h>

#include "app/shared/services/auth_storage.h"
#include "app/shared/services/web_handoff.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/link_test_env.h"
#include "tests/support/recording_url_opener.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;

// Joins a fake backend, the link environment that points at it, and an opener that records
// addresses, so a test can compare what was sent with what would be opened. The environment gets
// its address from the backend in SetUp, and the backend is declared first, so it also outlives
// it.
class WebHandoffOpenTest : public ::testing::Test {
protected:
    void SetUp() override { env_.start(backend_.baseUrl()); }
    void TearDown() override { env_.stop(); }

    // Both tokens contain the word secret, so one search of an opened address finds either of
    // them. The expiry dates lie far ahead, so that neither token counts as expired while a test
    // runs.
    void signIn()
    {
        SessionSaveOptions o;
        o.role = QStringLiteral("owner");
        o.expireDateUtc = QStringLiteral("2099-01-01T00:00:00Z");
        o.refreshExpireDateUtc = QStringLiteral("2099-02-01T00:00:00Z");
        runSync(AuthStorage::save("access-secret", "refresh-secret", "u1", o));
    }
    QList<casoru::testing::RecordedRequest> handoffRequests() const
    {
        return backend_.requestsTo("POST", "/Token/HandoffCode");
    }
    QString web() const { return "https://" + env_.webHost(); }

    casoru::testing::FakeBackend backend_;
    casoru::testing::LinkTestEnv env_;
    casoru::testing::RecordingUrlOpener opener_;
};

TEST_F(WebHandoffOpenTest, SignedInOpensTheHandoffPageWithTheCodeOnly)
{
    signIn();
    backend_.route("POST", "/Token/HandoffCode", FakeResponse::envelope(Json{{"code", "h1"}}));
    EXPECT_TRUE(runSync(openWebAuthed("/checkout", {{"amount", "10"}, {"currency", "EUR"}})));

    ASSERT_EQ(handoffRequests().size(), 1);
    // The access token travels in the header and the refresh token in the body of this POST. The
    // address for the browser gets only the code that comes back.
    const casoru::testing::RecordedRequest r = handoffRequests().at(0);
    EXPECT_EQ(r.header("authorization"), "Bearer access-secret");
    EXPECT_EQ(r.jsonKeys(), (QStringList{"refreshToken", "role"}));
    EXPECT_EQ(r.json["refreshToken"], "refresh-secret");
    EXPECT_EQ(r.json["role"], "owner");

    ASSERT_EQ(opener_.opened.size(), 1);
    const QString opened = opener_.opened.at(0).toString(QUrl::FullyEncoded);
    // The target with its own query is one single value here. Its ?, = and & are escaped,
    // otherwise currency would become a parameter of the hand-off page and be lost to the
    // checkout.
    EXPECT_EQ(opened, web() + "/auth/handoff?code=h1&redirect=%2Fcheckout%3Famount%3D10%26currency%3DEUR");
    EXPECT_FALSE(opened.contains("secret"));
}

TEST_F(WebHandoffOpenTest, SignedOutOpensThePlainPageAndSendsNothing)
{
    EXPECT_TRUE(runSync(openWebAuthed("/checkout", {{"amount", "10"}, {"currency", "EUR"}})));
    EXPECT_TRUE(backend_.requests().isEmpty());
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.at(0).toString(QUrl::FullyEncoded), web() + "/checkout?amount=10&currency=EUR");
}

TEST_F(WebHandoffOpenTest, NoCodeMeansTheSignedOutPageAndTheSessionStays)
{
    signIn();
    backend_.route("POST", "/Token/HandoffCode", FakeResponse::json(401, Json{{"success", false}, {"message", "no"}}));
    // Only the path and the query of a full address are used: elsewhere.example is replaced by the
    // own web host, and the fragment f is dropped.
    EXPECT_TRUE(runSync(openWebAuthed("https://elsewhere.example/dashboard/plans?x=1#f")));
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.at(0).toString(QUrl::FullyEncoded), web() + "/dashboard/plans?x=1");
    // A refused hand-off is no reason to renew or end the session.
    EXPECT_EQ(handoffRequests().size(), 1);
    EXPECT_TRUE(backend_.requestsTo("POST", "/token/refresh").isEmpty());
    EXPECT_EQ(runSync(AuthStorage::read()).token, "access-secret");

    // An empty code in a successful answer is treated like a refusal and leads to the plain page.
    backend_.route("POST", "/Token/HandoffCode", FakeResponse::envelope(Json{{"code", ""}}));
    EXPECT_TRUE(runSync(openWebAuthed("/checkout")));
    // The opener still holds the address from the first half of the test, so the new one is at
    // index 1.
    EXPECT_EQ(opener_.opened.at(1).toString(QUrl::FullyEncoded), web() + "/checkout");
}

TEST_F(WebHandoffOpenTest, CodeUnderItsOtherNames)
{
    signIn();
    // The code is also read from a capitalised key, or from an envelope whose content is the bare
    // text.
    backend_.route("POST", "/Token/HandoffCode", FakeResponse::envelope(Json{{"Code", "h2"}}));
    EXPECT_TRUE(runSync(openWebAuthed("/a")));
    backend_.route("POST", "/Token/HandoffCode", FakeResponse::envelope(Json("h3")));
    EXPECT_TRUE(runSync(openWebAuthed("/b")));
    ASSERT_EQ(opener_.opened.size(), 2);
    EXPECT_EQ(opener_.opened.at(0).toString(QUrl::FullyEncoded), web() + "/auth/handoff?code=h2&redirect=%2Fa");
    EXPECT_EQ(opener_.opened.at(1).toString(QUrl::FullyEncoded), web() + "/auth/handoff?code=h3&redirect=%2Fb");
}

TEST_F(WebHandoffOpenTest, BrowserThatDoesNotOpenAnswersFalse)
{
    // The result speaks of the browser alone. A refused code still gave true above, because a page
    // was opened; here nothing opens, and the caller has to learn of it.
    opener_.accept = false;
    EXPECT_FALSE(runSync(openWebAuthed("/checkout")));
}

}  // namespace
}  // namespace casoru
