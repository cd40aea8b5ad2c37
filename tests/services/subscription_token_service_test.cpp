// The local runner's service token: reused from the secure store while it
// has not expired, otherwise asked for once and stored; an answer without a
// token is a failure, never an empty token.

#include <gtest/gtest.h>

#include "app/services/subscription_token_service.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class SubscriptionToken : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
    qsizetype creates() const { return backend->requestsTo("POST", "/SubscriptionToken/Create").size(); }
    QString stored(const char* key) const { return secure->data().value(QString::fromLatin1(key)); }
};

TEST_F(SubscriptionToken, AStoredTokenThatHasNotExpiredIsReusedWithoutARequest)
{
    secure->data()[SubscriptionTokenService::kTokenKey] = "svc-kept";
    secure->data()[SubscriptionTokenService::kExpiresAtKey] = isoIn(60 * 1000);
    EXPECT_EQ(runSync(SubscriptionTokenService::ensureToken()), "svc-kept");
    EXPECT_EQ(creates(), 0);
}

TEST_F(SubscriptionToken, AnExpiredOrUnreadableTokenIsReplacedByOneNewTokenThatIsStored)
{
    backend->route("POST", "/SubscriptionToken/Create",
                   FakeResponse::envelope({{"id", "t1"},
                                           {"userId", "u1"},
                                           {"token", "svc-new"},
                                           {"createdDate", "2026-12-17T10:00:00Z"},
                                           {"expiresAt", "2099-01-16T10:00:00+01:00"},
                                           {"rateLimitPerHour", "lots"}}));
    for (const QString& expiry : {isoIn(-1000), QStringLiteral("not a time")}) {
        SCOPED_TRACE(expiry.toStdString());
        secure->data()[SubscriptionTokenService::kTokenKey] = "svc-old";
        secure->data()[SubscriptionTokenService::kExpiresAtKey] = expiry;
        const qsizetype before = creates();
        EXPECT_EQ(runSync(SubscriptionTokenService::ensureToken()), "svc-new");
        EXPECT_EQ(creates(), before + 1);
        EXPECT_EQ(stored(SubscriptionTokenService::kTokenKey), "svc-new");
        EXPECT_EQ(stored(SubscriptionTokenService::kCreatedAtKey), "2026-12-17T10:00:00.000Z");
        EXPECT_EQ(stored(SubscriptionTokenService::kExpiresAtKey), "2099-01-16T09:00:00.000Z");
    }
    // Now stored and valid: no further request.
    EXPECT_EQ(runSync(SubscriptionTokenService::ensureToken()), "svc-new");
    EXPECT_EQ(creates(), 2);
}

TEST_F(SubscriptionToken, AnAnswerWithoutATokenFailsAndARefusalReachesTheCaller)
{
    backend->route("POST", "/SubscriptionToken/Create",
                   FakeResponse::json(200, {{"success", true}, {"message", "quota reached"}}));
    try {
        runSync(SubscriptionTokenService::ensureToken());
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), "Failed to create subscription token: quota reached");
    }
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kTokenKey));

    backend->route("POST", "/SubscriptionToken/Create",
                   FakeResponse::json(400, {{"success", false}, {"message", "No active subscription"}}));
    try {
        runSync(SubscriptionTokenService::ensureToken());
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.toString(), "ApiException(400): No active subscription");
    }
}

TEST_F(SubscriptionToken, ForgetRemovesTheThreeEntriesAndNothingElse)
{
    secure->data()[SubscriptionTokenService::kTokenKey] = "svc";
    secure->data()[SubscriptionTokenService::kCreatedAtKey] = "c";
    secure->data()[SubscriptionTokenService::kExpiresAtKey] = "e";
    runSync(SubscriptionTokenService::forget());
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kTokenKey));
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kCreatedAtKey));
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kExpiresAtKey));
    EXPECT_TRUE(secure->data().contains("auth_token"));
}

}  // namespace
