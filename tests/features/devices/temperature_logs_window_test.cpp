// The temperature log screen in the real root window, opened for one sensor
// as the dashboard does: the page frame with that sensor's chart.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class TemperatureLogsInTheWindow : public casoru::testing::WindowTest {};

TEST_F(TemperatureLogsInTheWindow, TheRouteOpensTheSensorsLastDay)
{
    // Answers requests that have no route here with an empty object, so the rest of the window can
    // load without a route for each call.
    backend->setFallback(
        [](const testing::RecordedRequest&) { return testing::FakeResponse::envelope(testing::Json::object()); });
    backend->route("GET", "/Temperature/getByUserId",
                   testing::FakeResponse::envelope(testing::Json{
                       {"temperatures", testing::Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom"}}})}}));
    // The readings hang on the real clock, not a fixed date, so they stay within the last day
    // whenever the test runs: 21.5 now, 22.5 five minutes ago, 23.5 ten minutes ago.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    testing::Json logs = testing::Json::array();
    for (int i = 0; i < 3; ++i)
        logs.push_back({{"temperatureC", 21.5 + i},
                        {"humidityPercent", 40},
                        {"createdDate", now.addSecs(-i * 300).toString(Qt::ISODate).toStdString()}});
    backend->route("GET", "/Temperature/logs", testing::FakeResponse::envelope(testing::Json{{"logs", logs}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/temperature-logs"), QVariantMap{{"deviceId", "t1"}});
    // There may be no top screen while the route opens, so the pointer is checked before its name.
    ASSERT_TRUE(
        w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "TemperatureLogsScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    QQuickItem* chart = nullptr;
    // The condition also assigns chart, so the pointer is set once this assertion has passed.
    ASSERT_TRUE(
        w.waitFor([&] { return (chart = find(page, "temperatureChart")) != nullptr && chart->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Temperature Logs");
    EXPECT_EQ(chart->property("temperature").toList().size(), 3);
    EXPECT_TRUE(find(page, "mainBottomNav")->isVisible());
    const auto sent = backend->requestsTo("GET", "/Temperature/logs");
    // Has to stop the test when empty, because the next line indexes the first request.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].query.queryItemValue("temperatureId"), "t1");
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
