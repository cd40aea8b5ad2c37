// The wallet balances request: the four list keys the backend answers
// under, entries that cannot be read left out, and failures as ApiException
// before or after the request.
#include <gtest/gtest.h>

#include "app/services/billing_service.h"
#include "app/shared/services/api_response.h"
#include "tests/support/api_fixture.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;

class WalletsRequest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
};

TEST_F(WalletsRequest, ReadsEveryListKeyAlikeAndSkipsWhatCannotBeRead)
{
    const Json rows = Json::array({Json{{"currencyIso", "GBP"}, {"amountMinor", 1234}},
                                   Json{{"currencyIso", "EUR"}, {"amountMinor", "x"}},
                                   Json{{"amountMinor", 5}},
                                   Json{{"currencyIso", "USD"}, {"amountMinor", "700"}}});
    const QList<WalletBalance> expected{{"GBP", 1234}, {"USD", 700}};
    BuiltInBillingService billing;
    for (const char* key : {"value", "UserWalletsResponse", "wallets", "Wallets"}) {
        SCOPED_TRACE(key);
        backend->route("GET", "/wallet/*", FakeResponse::envelope(Json{{key, rows}}));
        EXPECT_EQ(runSync(billing.listWallets(QStringLiteral("u1"))), expected);
    }
    // A bare list arrives wrapped under "value"; the id travels as one segment.
    backend->route("GET", "/wallet/*", FakeResponse::json(200, rows));
    EXPECT_EQ(runSync(billing.listWallets(QStringLiteral("u/1"))), expected);
    EXPECT_TRUE(backend->requests().last().rawPath.startsWith("/wallet/u%2F1"));
    backend->route("GET", "/wallet/*", FakeResponse::envelope(Json{{"wallets", 5}}));
    EXPECT_TRUE(runSync(billing.listWallets(QStringLiteral("u1"))).isEmpty());
}

TEST_F(WalletsRequest, AFailureRaisesAndAnIdThatIsNoSegmentIsNeverSent)
{
    BuiltInBillingService billing;
    backend->route("GET", "/wallet/u1", FakeResponse::json(500, Json{{"message", "down"}}));
    EXPECT_THROW(runSync(billing.listWallets(QStringLiteral("u1"))), ApiException);
    const int before = static_cast<int>(backend->requests().size());
    for (const char* id : {"", ".", ".."})
        EXPECT_THROW(runSync(billing.listWallets(QString::fromLatin1(id))), ApiException) << id;
    EXPECT_EQ(static_cast<int>(backend->requests().size()), before);
}

}  // namespace
}  // namespace casoru
