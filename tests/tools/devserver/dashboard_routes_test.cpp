// A dashboard load against the local backend's demo account: every family
// route answers, so the demo devices of each family show and nothing fails.
#include <gtest/gtest.h>

#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerDashboard : public ApiFixture {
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

TEST_F(DevServerDashboard, TheDemoAccountsDashboardLoadsEveryFamily)
{
    DashboardScreenState st;
    runSync(st.loadNow());
    EXPECT_FALSE(st.hasLoadError());
    ASSERT_EQ(st.extensions().size(), 1);
    EXPECT_EQ(st.extensions()[0].deviceName, "Living room plug");
    ASSERT_EQ(st.temps().size(), 1);
    const QString temp = st.temps().keys().first();
    EXPECT_EQ(st.temps().at(temp).temperatureC, 21.5);
    EXPECT_EQ(st.tempNames().at(temp), "Bedroom climate");
    ASSERT_EQ(st.detectors().size(), 1);
    EXPECT_EQ(st.detectors().at(st.detectors().keys().first()).name, "Kitchen flame sensor");
    ASSERT_EQ(st.covers().size(), 1);
    EXPECT_EQ(st.covers().at(st.covers().keys().first()).name, "Lounge curtain");
    // The hub is one of the further sensor kinds.
    ASSERT_EQ(st.sensors().size(), 1);
    EXPECT_EQ(st.sensors().at(st.sensors().keys().first()).kind, SensorKind::hub);
    ASSERT_EQ(st.irDevices().size(), 1);
    EXPECT_EQ(st.irDevices()[0].label, "Living room TV");
    // The front-door camera and this computer's webcam.
    EXPECT_EQ(st.cameras().size(), 2);
    EXPECT_TRUE(st.voiceHubs().isEmpty());
    EXPECT_EQ(st.userId(), demo.userId);
}

}  // namespace
