// The local backend keeps each user's uploaded fixes as the application
// sends them, and refuses a body without a usable position.
#include <gtest/gtest.h>

#include "app/services/user_location.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerUserLocation : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    static ApiRequestOptions post(Json body)
    {
        ApiRequestOptions o;
        o.method = QStringLiteral("POST");
        o.body = std::move(body);
        return o;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerUserLocation, FixesAreKeptPerUserAndBadOnesRefused)
{
    UserLocation fix;
    fix.latitude = 51.5079;
    fix.longitude = -0.0877;
    fix.accuracyMeters = 4;
    fix.reportedAtUtc = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    fix.platform = QStringLiteral("linux");
    runSync(ApiClient::request(QStringLiteral("/UserLocation/track"), post(fix.trackBody())));

    const Json& kept = server.store().areas["user_locations"][demo.userId.toStdString()];
    ASSERT_EQ(kept.size(), 1u);
    const UserLocation back = UserLocation::fromMap(kept[0]);
    EXPECT_EQ(back.userId, demo.userId);
    EXPECT_FALSE(back.id.isEmpty());
    EXPECT_DOUBLE_EQ(back.latitude, 51.5079);
    EXPECT_EQ(back.accuracyMeters, 4);
    EXPECT_FALSE(back.altitudeMeters.has_value());
    EXPECT_EQ(back.reportedAtUtc, fix.reportedAtUtc);
    EXPECT_EQ(back.platform, "linux");

    for (const Json& bad : {Json{{"latitude", 91}, {"longitude", 0}, {"reportedAtUtc", "2026-03-01T12:00:00Z"}},
                            Json{{"latitude", "51.5"}, {"longitude", 0}, {"reportedAtUtc", "2026-03-01T12:00:00Z"}},
                            Json{{"latitude", 51.5}, {"longitude", 0}, {"reportedAtUtc", "soon"}}}) {
        EXPECT_THROW(runSync(ApiClient::request(QStringLiteral("/UserLocation/track"), post(bad))), ApiException)
            << bad.dump();
    }
    EXPECT_EQ(server.store().areas["user_locations"][demo.userId.toStdString()].size(), 1u);
}

}  // namespace
