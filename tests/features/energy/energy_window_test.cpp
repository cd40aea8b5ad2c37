// The energy screen in the real root window, as a signed-in user opens it
// from its route: the page frame with its back arrow and the three cards
// from the backend's figures.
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

// Drives the app's own window from a stored session to the energy page and compares the page with
// one sample's figures. The order matters: backend answers and session are set before the window
// is created, then the dashboard is opened, and the energy route is pushed on top of it. Since
// pages and rows appear some time after a push, each step waits for its item before the next one
// uses it. find and textOf accept a null root and give null or an empty text for what is missing.
class EnergyInTheWindow : public casoru::testing::AuthFixture {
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

TEST_F(EnergyInTheWindow, TheRouteOpensTheCardsOfTheLastDay)
{
    // Requests without a route of their own, such as those of other pages, get an empty object as
    // a successful answer.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    backend->route("GET", "/extension/getByUserId",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{
                       {"extensions",
                        casoru::testing::Json::array(
                            {{{"deviceId", "p1"},
                              {"deviceName", "Living room plug"},
                              {"sockets", casoru::testing::Json::array({{{"id", "1"}, {"name", "Lamp"}}})}}})}}));
    // The sample is stamped with the system's current time so that it falls within the last day
    // whenever the test runs.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    backend->route("GET", "/EnergyUsage/get",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json::array(
                       {{{"deviceId", "p1"}, {"socketId", "1"}, {"power", 600}, {"dateTime", now.toStdString()}}})));
    // Saved before the window exists, so the app finds a session when it starts. The expiry dates
    // lie far ahead, which keeps the tokens from counting as expired.
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();
    // Pushed on top of the dashboard, not in place of it, so the page has one to go back to.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/energy"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "EnergyScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    QQuickItem* row = nullptr;
    // The row is created after the figures arrive, so the lookup is repeated and its result kept
    // in row for the checks below. The null test comes first because isVisible is called on the
    // same pointer.
    ASSERT_TRUE(w.waitFor([&] { return (row = find(page, "livePowerRow:0")) != nullptr && row->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Energy");
    EXPECT_TRUE(find(page, "backButton")->isVisible());
    EXPECT_TRUE(find(page, "donutCard")->isVisible());
    // A single sample counts for one minute: 600 W / 60 = 10 Wh.
    EXPECT_EQ(textOf(page, "donutTotal"), "10 Wh");
    EXPECT_EQ(textOf(find(page, "donutLegendRow:0"), "legendLabel"), "Living room plug");
    EXPECT_EQ(textOf(row, "liveLabel"), "Lamp");
    EXPECT_EQ(textOf(row, "liveWatts"), "600 W");
    ASSERT_FALSE(backend->requestsTo("GET", "/EnergyUsage/get").isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/EnergyUsage/get")[0].query.queryItemValue("userId"), "u1");
    // Warnings collected by the window fail the test even when the page looks right, and their
    // text is printed with the failure.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
