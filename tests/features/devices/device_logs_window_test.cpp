// The log screens in the real root window, as a signed-in user reaches
// them: the drawer's "Hub Log" entry opens the hub logs with their list, and
// a cover card's route with its arguments opens that cover's logs in the
// page frame.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QtTest/QTest>

#include "tests/support/qml_input.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::tapItem;

class LogsInTheWindow : public casoru::testing::WindowTest {};

TEST_F(LogsInTheWindow, TheDrawersHubLogAndACoversLogsOpenTheirLists)
{
    // The dashboard and the page frame may ask for more than this test sets up; whatever has no
    // route gets an empty object.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    // The answers are in place before the window opens, so no screen can ask too early and be
    // given the fallback's empty object.
    backend->route("GET", "/Hub/logs",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{
                       {"items",
                        casoru::testing::Json::array({{{"hubId", "hub-1"},
                                                       {"temperatureC", 21.26},
                                                       {"humidityPercent", 45.5},
                                                       {"createdDate", "2024-03-05T08:04:09Z"}}})}}));
    backend->route(
        "GET", "/GarageDoor/getByUserId",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"garageDoors", casoru::testing::Json::array({{{"id", "g1"}, {"garageDoorName", "Front garage"}}})}}));
    backend->route(
        "GET", "/GarageDoor/logs",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"logs", casoru::testing::Json::array({{{"position", 42.6}, {"moving", true}, {"state", "opening"}}})}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* home = nullptr;
    // Two steps: first the screen, then the scaffold inside it. The scaffold is what stays in
    // "home", and its "drawer" property is read below.
    ASSERT_TRUE(w.waitFor(
        [&] {
            home = find(w.topScreen(), "DashboardScreen");
            home = home ? find(home, "dashboardScaffold") : nullptr;
            return home && home->isVisible();
        },
        5000));

    tapItem(w.window(), find(home, "menuButton"));
    // A position of 1.0 is the fully open drawer. While it still slides its entries move, and a
    // tap could miss them.
    ASSERT_TRUE(w.waitFor([&] {
        QObject* drawer = home->property("drawer").value<QObject*>();
        return drawer && drawer->property("position").toReal() >= 1.0;
    }));
    // The reports group sits at the end of the drawer's list, folded.
    QQuickItem* list = findInScene("drawerList");
    ASSERT_NE(list, nullptr);
    // The list may create items only near the visible part, so an entry at the end might not be
    // found before scrolling there. The condition that is never true makes waitFor a plain pause
    // of 100 ms, whose result is ignored.
    const auto scrollToEnd = [&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        w.waitFor([] { return false; }, 100);
    };
    scrollToEnd();
    QQuickItem* entry = findInScene("item:/dashboard/hub-logs");
    // The group is tapped only if the entry is not showing, since a tap on an open group would
    // fold it again.
    if (!entry || !entry->isVisible()) {
        tapItem(w.window(), findInScene("group:reports"));
        // The entry can exist and count as visible while its height is still zero, so the height
        // is asked for too.
        ASSERT_TRUE(w.waitFor([&] {
            entry = findInScene("item:/dashboard/hub-logs");
            return entry && entry->isVisible() && entry->height() > 0;
        }));
        w.waitFor([] { return false; }, 300);  // the group opens
        // The opened group makes the list longer, so its former end is no longer the end.
        scrollToEnd();
    }
    tapItem(w.window(), entry);
    // The name is compared only when there is a top screen, as there may be none while the change
    // is under way.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "HubLogsScreen"; }, 4000));
    QQuickItem* hub = w.topScreen();
    QQuickItem* row = nullptr;
    // The screen is there before its answer is, so the first row is waited for separately. The
    // texts are read only after that.
    ASSERT_TRUE(w.waitFor([&] { return (row = find(hub, "hubRow:0")) != nullptr && row->isVisible(); }, 4000));
    EXPECT_EQ(textOf(hub, "appBarTitle"), "Hub Logs");
    EXPECT_EQ(textOf(row, "hubRowId"), "ID: hub-1");
    EXPECT_EQ(textOf(row, "hubRowReading"), "21.3 °C  46%");
    EXPECT_TRUE(find(hub, "backButton")->isVisible());

    // A cover card opens its cover's logs with the kind and the cover's id.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/cover-logs"),
                             QVariantMap{{"cover", "garageDoor"}, {"deviceId", "g1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "CoverLogsScreen"; }));
    QQuickItem* cover = w.topScreen();
    // "row" now points into the cover screen; the hub row it held before is not used again.
    ASSERT_TRUE(w.waitFor([&] { return (row = find(cover, "logRow:0")) != nullptr && row->isVisible(); }, 4000));
    EXPECT_EQ(textOf(cover, "appBarTitle"), "Garage Door Logs");
    EXPECT_EQ(textOf(row, "logPillText"), "OPENING");
    // 42.6 rounds to 43. The entry has no date, which does not keep it from being listed.
    EXPECT_EQ(textOf(row, "logRowTitle"), "Position: 43%");
    EXPECT_EQ(textOf(find(cover, "deviceChooser"), "dropdownValue"), "Front garage");
    EXPECT_TRUE(find(cover, "mainBottomNav")->isVisible());
    const auto logs = backend->requestsTo("GET", "/GarageDoor/logs");
    // Opening the screen asks for the logs once, already with the door's id, and not first for all
    // doors and then for the one.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].query.queryItemValue("garageDoorId"), "g1");
    // Warnings from the whole journey are gathered, so a fault in the drawer or on the dashboard
    // also fails the test here.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
