// The reports screen in the real root window, opened for one socket as the
// dashboard's "Usage logs" does: the page frame with that socket's title and
// charts, and the drawer's entry without arguments.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/navigation/navigator.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

class ReportsInTheWindow : public testing::AuthFixture {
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

TEST_F(ReportsInTheWindow, AUsageLogsLinkOpensTheSocketsReport)
{
    backend->setFallback([](const testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions",
                                     Json::array({{{"deviceId", "e1"},
                                                   {"deviceName", "Kitchen plug"},
                                                   {"sockets", Json::array({{{"id", "s1"}, {"name", "Lamp"}}})}}})}}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto ago = [&](int secs) { return now.addSecs(-secs).toString(Qt::ISODateWithMs).toStdString(); };
    backend->route(
        "GET", "/Socket/getLogs",
        FakeResponse::envelope(Json{
            {"logs",
             Json::array({{{"deviceId", "e1"}, {"socketId", "s1"}, {"status", true}, {"createdDate", ago(1800)}},
                          {{"deviceId", "e1"}, {"socketId", "s1"}, {"status", false}, {"createdDate", ago(60)}}})}}));
    backend->route("GET", "/EnergyUsage/get",
                   FakeResponse::envelope(
                       Json::array({{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 2}, {"dateTime", ago(1200)}},
                                    {{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 3}, {"dateTime", ago(600)}}})));
    backend->route("GET", "/ExtensionLogs/get", FakeResponse::envelope(Json::array()));
    backend->route("GET", "/ScheduleRunLog/get", FakeResponse::envelope(Json::array()));
    testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                       {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                        .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/reports"), QVariantMap{{"deviceId", "e1"}, {"socketId", "s1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ReportsScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    QQuickItem* scatter = nullptr;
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
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const testing::RecordedRequest& r) { return r.query.queryItemValue("deviceId") == "e1"; }),
        1);
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
