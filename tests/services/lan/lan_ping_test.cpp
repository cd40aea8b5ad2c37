// The LAN ping against a fake plug on loopback: a plain 200 marks a plug
// reachable, a signed answer must hold, and nothing else counts.
#include <gtest/gtest.h>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_ping.h"
#include "tests/services/lan/lan_fixture.h"
#include "tests/support/fake_lan_device.h"

namespace casoru {
namespace {

using casoru::testing::FakeLanDevice;
using casoru::testing::LanAnswer;
using casoru::testing::LanRequest;
using casoru::testing::runSync;

class LanPingTest : public casoru::testing::LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        signInAs("u1");
        storeKey("u1", "K1");
        plug.setKey("K1", casoru::testing::kLanKey);
        ping = std::make_unique<LanPing>(*credentials);
    }
    void TearDown() override
    {
        ping.reset();
        LanFixture::TearDown();
    }

    FakeLanDevice plug;
    std::unique_ptr<LanPing> ping;
};

TEST_F(LanPingTest, APlainOrAProperlySignedTwoHundredIsReachable)
{
    // A true answer of the plug, but to another request (a recording).
    const QString earlier =
        LanAuth::sign(QString(), QStringLiteral("GET"), LanAuth::newNonce(), QStringLiteral("/ping"),
                      casoru::testing::kLanKey, QStringLiteral("K1"), LanAuth::nowSecs());
    const QByteArray replayed = LanPing::answerBody(earlier, casoru::testing::kLanKey, QStringLiteral("K1"));
    ASSERT_FALSE(replayed.isEmpty());
    struct Case {
        const char* name;
        std::optional<LanAnswer> answer;  // none: the plug's own signed answer
        bool reachable;
    };
    const Case cases[] = {
        {"the plug's signed answer", std::nullopt, true},
        {"firmware's plain 200", LanAnswer::withStatus(200, "OK"), true},
        {"a plain 200 with JSON", LanAnswer::withStatus(200, R"({"status":"ok"})"), true},
        {"a signature that does not hold", LanAnswer::withStatus(200, R"({"auth":"v1 keyId=K1,nonce=x,ts=1,sig=AA"})"),
         false},
        {"an auth that is no text", LanAnswer::withStatus(200, R"({"auth":42})"), false},
        {"an answer signed for another request", LanAnswer::withStatus(200, replayed), false},
        {"204", LanAnswer::withStatus(204), false},
        {"401", LanAnswer::withStatus(401), false},
        {"500", LanAnswer::withStatus(500), false},
        {"a dropped connection", LanAnswer::dropped(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plug.setAnswer(c.answer);
        plug.clearRequests();
        EXPECT_EQ(runSync(ping->ping(plug.host())), c.reachable);
        // A dropped connection is tried once more by the HTTP client.
        ASSERT_GE(plug.requests().size(), 1);
        const LanRequest& r = plug.requests()[0];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/ping");
        EXPECT_TRUE(LanAuth::parse(r.header("x-casoru-auth")).has_value()) << "a plug may sign its answer";
    }
}

TEST_F(LanPingTest, WithoutAKeyThePingGoesPlainAndNeverToAPublicHost)
{
    EXPECT_FALSE(runSync(ping->ping(QStringLiteral("203.0.113.7"))));
    EXPECT_EQ(plug.connectionCount(), 0);

    secure->data().clear();
    signInAs("u2");
    plug.setAnswer(LanAnswer::withStatus(200));
    EXPECT_TRUE(runSync(ping->ping(plug.host())));
    ASSERT_EQ(plug.requests().size(), 1);
    EXPECT_TRUE(plug.requests()[0].header("x-casoru-auth").isEmpty());
    // A signed answer cannot be checked without the key it was signed with.
    plug.setAnswer(LanAnswer::withStatus(200, R"({"auth":"v1 keyId=K1,nonce=x,ts=1,sig=AA"})"));
    EXPECT_FALSE(runSync(ping->ping(plug.host())));
}

}  // namespace
}  // namespace casoru
