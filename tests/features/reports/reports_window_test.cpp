// The reports screen in the real root window, opened for one socket as the
// dashboard's "Usage logs" does: the page frame with that socket's title and
// charts, and the drawer's entry without arguments.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

// Checks the whole path from a route push to drawn charts by running the real window against a
// fake backend. The routes are set before sign-in, because the window starts asking the backend
// from then on. The test then pushes the reports route with a device and a socket, waits for the
// screen and its chart, and compares titles, counts and legend with the seeded data.
class ReportsInTheWindow : public casoru::testing::WindowTest {};

TEST_F(ReportsInTheWindow, AUsageLogsLinkOpensTheSocketsReport)
{
    // Requests that no route below covers get an empty object in a success envelope, so the rest
    // of the window has an answer too.
    backend->setFallback([](const testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions",
                                     Json::array({{{"deviceId", "e1"},
                                                   {"deviceName", "Kitchen plug"},
                                                   {"sockets", Json::array({{{"id", "s1"}, {"name", "Lamp"}}})}}})}}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The ages count back from one shared `now`, so the gaps between samples stay exact however
    // long the setup takes.
    const auto ago = [&](int secs) { return now.addSecs(-secs).toString(Qt::ISODateWithMs).toStdString(); };
    backend->route(
        "GET", "/Socket/getLogs",
        FakeResponse::envelope(Json{
            {"logs",
             Json::array({{{"deviceId", "e1"}, {"socketId", "s1"}, {"status", true}, {"createdDate", ago(1800)}},
                          {{"deviceId", "e1"}, {"socketId", "s1"}, {"status", false}, {"createdDate", ago(60)}}})}}));
    // The two samples add up to 2 + 3 = 5, which the pie legend below shows as "5.00".
    backend->route("GET", "/EnergyUsage/get",
                   FakeResponse::envelope(
                       Json::array({{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 2}, {"dateTime", ago(1200)}},
                                    {{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 3}, {"dateTime", ago(600)}}})));
    backend->route("GET", "/ExtensionLogs/get", FakeResponse::envelope(Json::array()));
    backend->route("GET", "/ScheduleRunLog/get", FakeResponse::envelope(Json::array()));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/reports"), QVariantMap{{"deviceId", "e1"}, {"socketId", "s1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ReportsScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    QQuickItem* scatter = nullptr;
    // The predicate looks the chart up again on each pass, because it may not exist until the data
    // has arrived.
    ASSERT_TRUE(
        w.waitFor([&] { return (scatter = find(page, "onOffChart")) != nullptr && scatter->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Reports \u2014 Lamp \u2014 Kitchen plug");
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 1 \u2022 OFF: 1 \u2022 DISCONNECTIONS: 1");
    EXPECT_EQ(find(page, "usagePieChart")->property("legend").toStringList(),
              (QStringList{"Lamp \u2013 Kitchen plug (5.00)"}));
    EXPECT_TRUE(find(page, "usageSeriesChart")->isVisible());
    EXPECT_TRUE(find(page, "mainBottomNav")->isVisible());
    // The dashboard's own card asks for every plug's samples; the report for e1's.
    const auto sent = backend->requestsTo("GET", "/EnergyUsage/get");
    // Filtering by device makes an exact count possible: a report that loaded its samples twice
    // would give 2.
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const testing::RecordedRequest& r) { return r.query.queryItemValue("deviceId") == "e1"; }),
        1);
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
