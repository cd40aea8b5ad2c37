// The local backend's temperature logs, read by the application's own
// temperature log screen: three days of the demo sensor's readings with
// humidity and an hour of silence each day, which shows as a gap row.
#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/features/devices/presentation/temperature_logs_screen_state.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerTemperatureLogs : public ApiFixture {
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

TEST_F(DevServerTemperatureLogs, ThreeDaysOfTheDemoSensorWithItsSilences)
{
    TemperatureLogsScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceId", QStringLiteral("demo-temp-") + demo.userId}}));
    EXPECT_EQ(st.error(), "");
    EXPECT_EQ(st.selectedId(), QStringLiteral("demo-temp-") + demo.userId);
    // The last day: one reading every five minutes but for the hour of silence.
    EXPECT_GE(st.readings().size(), 288 - 12);
    EXPECT_LE(st.readings().size(), 288);
    EXPECT_TRUE(st.readings().first().humidity.has_value());

    st.range()->preset(7);
    ASSERT_TRUE(waitUntil([&] { return !st.busy() && st.readings().size() > 2 * 288; }, 5000));
    EXPECT_LE(st.readings().size(), 3 * 288);
    st.setOnlyGaps(true);
    ASSERT_TRUE(waitUntil([&] { return !st.busy(); }, 5000));
    ASSERT_GE(st.rows()->count(), 2);
    EXPECT_LE(st.rows()->count(), 3);
    EXPECT_EQ(st.rows()->get(0).value("title").toString(), "Gap of 60 minutes");
}

}  // namespace
