// The local backend's energy samples and temperature logs, read by the
// application's own energy loading and dashboard card: the demo plug's two
// sockets over the last day, one of them mostly in standby, and none of
// another account's.
#include <gtest/gtest.h>

#include "app/features/dashboard/presentation/widgets/ko_dashboard_charts_state.h"
#include "app/features/energy/domain/energy_repository.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerEnergy : public ApiFixture {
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
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerEnergy, TheDemoPlugsDayFillsTheThreeCards)
{
    const EnergyAnalytics a = runSync(EnergyRepository().load());
    // Two sockets, one sample every five minutes.
    EXPECT_GE(a.readings().size(), 2 * 287);
    EXPECT_LE(a.readings().size(), 2 * 288);

    const QList<EnergySegment> donut = a.donutByDevice();
    ASSERT_EQ(donut.size(), 1);
    EXPECT_EQ(donut[0].label, "Living room plug");

    const QList<SocketBar> bars = a.socketBars();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0].label, "Lamp");
    EXPECT_EQ(bars[0].standby, 0);
    EXPECT_EQ(bars[1].label, "Fan");
    EXPECT_GT(bars[1].standby, 0.5 * bars[1].total);
    EXPECT_LT(bars[1].standby, bars[1].total);
    EXPECT_NEAR(donut[0].value, bars[0].total + bars[1].total, 1e-9);
    EXPECT_EQ(a.livePower().size(), 2);

    KoDashboardChartsState card;
    card.setUserId(demo.userId);
    runSync(card.startNow());
    EXPECT_FALSE(card.loading());
    // The card's figure is the energy screen's total for the same day.
    EXPECT_GT(card.totalEnergy(), 0);
    EXPECT_NEAR(card.totalEnergy(), donut[0].value, 1e-6 * donut[0].value);
    EXPECT_EQ(card.temperatures().size(), KoDashboardChartsState::kMaxReadings);
    EXPECT_EQ(card.humidities().size(), KoDashboardChartsState::kMaxReadings);
    EXPECT_FALSE(card.currentTemperatureText().isEmpty());
}

TEST_F(DevServerEnergy, AnotherAccountsSamplesAreRefused)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), QStringLiteral("someone-else")}};
    EXPECT_THROW(runSync(ApiClient::request(QStringLiteral("/EnergyUsage/get"), o)), ApiException);
}

}  // namespace
