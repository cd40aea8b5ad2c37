// The local backend's reports, read by the reports screen's own loading: a
// day of the demo plug's socket states with one silence of forty minutes,
// its connection events, schedule runs with and without acknowledgement,
// and energy samples of the plug asked for only.
#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/features/misc/presentation/report_charts.h"
#include "app/features/misc/presentation/reports_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerReports : public ApiFixture {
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

TEST_F(DevServerReports, TheDemoPlugsDayShowsOnEveryChartAndList)
{
    const QString plug = QStringLiteral("demo-plug-") + demo.userId;
    ReportsScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceId", plug}, {"socketId", "1"}}));
    ASSERT_EQ(st.error(), "");
    EXPECT_EQ(st.title(), "Reports \u2014 Lamp \u2014 Living room plug");

    // A state every five minutes but for the silence: one band on the chart.
    ASSERT_GT(st.onOff()->count(), 200);
    EXPECT_EQ(report_chart::bandsOf(st.onOff()->points, 800).size(), 1);
    EXPECT_GT(st.energySeries()->count(), 200);
    EXPECT_EQ(st.socketSlices()->entries.size(), 1);

    // Runs of both sockets, newest first, acknowledged or not.
    const QList<QVariantMap> runs = st.rows()->rows();
    ASSERT_GE(runs.size(), 10);
    const auto acked = std::count_if(runs.begin(), runs.end(), [](const QVariantMap& r) {
        return r.value("subtitle").toString().contains(QStringLiteral(" \u2022 ack: "));
    });
    EXPECT_GT(acked, 0);
    EXPECT_LT(acked, runs.size());

    // The plug leaving and coming back.
    st.setTab(1);
    st.setView(QStringLiteral("connections"));
    QStringList titles;
    for (const QVariantMap& r : st.rows()->rows())
        titles << r.value("title").toString();
    EXPECT_TRUE(titles.contains("Plug went offline"));
    EXPECT_TRUE(titles.contains("Plug back online"));

    // Another plug asked for: none of the demo plug's samples or runs.
    ReportsScreenState other;
    runSync(other.openNow(QVariantMap{{"deviceId", "someone-elses"}, {"socketId", ""}}));
    EXPECT_TRUE(other.energyLogs().isEmpty());
    EXPECT_EQ(other.rows()->count(), 0);
}

TEST_F(DevServerReports, AnotherAccountsReportsAreRefused)
{
    for (const char* path : {"/Socket/getLogs", "/ExtensionLogs/get", "/ScheduleRunLog/get"}) {
        ApiRequestOptions o;
        o.query = {{QStringLiteral("userId"), QStringLiteral("someone-else")}};
        EXPECT_THROW(runSync(ApiClient::request(QString::fromLatin1(path), o)), ApiException) << path;
    }
}

}  // namespace
