// The temperature log screen in the real root window, opened for one sensor
// as the dashboard does: the page frame with that sensor's chart.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/navigation/navigator.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::QmlHarness;

class TemperatureLogsInTheWindow : public testing::AuthFixture {
protected:
    static QQuickItem* find(QQuickItem* root, const char* name)
    {
        return root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
    }
    static QString textOf(QQuickItem* item, const char* name)
    {
        QQuickItem* t = find(item, name);
        return t ? t->property("text").toString() : QString();
    }
};

TEST_F(TemperatureLogsInTheWindow, TheRouteOpensTheSensorsLastDay)
{
    backend->setFallback(
        [](const testing::RecordedRequest&) { return testing::FakeResponse::envelope(testing::Json::object()); });
    backend->route("GET", "/Temperature/getByUserId",
                   testing::FakeResponse::envelope(testing::Json{
                       {"temperatures", testing::Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom"}}})}}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    testing::Json logs = testing::Json::array();
    for (int i = 0; i < 3; ++i)
        logs.push_back({{"temperatureC", 21.5 + i},
                        {"humidityPercent", 40},
                        {"createdDate", now.addSecs(-i * 300).toString(Qt::ISODate).toStdString()}});
    backend->route("GET", "/Temperature/logs", testing::FakeResponse::envelope(testing::Json{{"logs", logs}}));
    testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                       {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                        .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/temperature-logs"), QVariantMap{{"deviceId", "t1"}});
    ASSERT_TRUE(
        w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "TemperatureLogsScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    QQuickItem* chart = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (chart = find(page, "temperatureChart")) != nullptr && chart->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Temperature Logs");
    EXPECT_EQ(chart->property("temperature").toList().size(), 3);
    EXPECT_TRUE(find(page, "mainBottomNav")->isVisible());
    const auto sent = backend->requestsTo("GET", "/Temperature/logs");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].query.queryItemValue("temperatureId"), "t1");
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
