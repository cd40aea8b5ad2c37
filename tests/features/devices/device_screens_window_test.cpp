// The cover control, the infrared list and settings, and the device
// configuration page in the real root window, as a signed-in user reaches
// them by their routes: each opens in place of the placeholder with its
// data, and a command or a tap does what it says.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

class DeviceScreensInTheWindow : public casoru::testing::WindowTest {};

TEST_F(DeviceScreensInTheWindow, CoversInfraredAndADevicesBatteryCardOpenFromTheirRoutes)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route(
        "GET", "/Blind/getByUserId",
        FakeResponse::envelope(
            Json{{"blinds",
                  Json::array({{{"id", "b1"}, {"blindName", "Study blind"}, {"isAlive", true}, {"position", 60}}})}}));
    backend->route("GET", "/IR/devices",
                   FakeResponse::envelope(Json::array({{{"id", "IR1"}, {"label", "Lounge TV"}, {"brand", "Acme"}}})));
    backend->route("GET", "/IR/device",
                   FakeResponse::envelope(Json{
                       {"controllerId", "HUB1"}, {"label", "Lounge TV"}, {"keys", Json::array({"Power", "Mute"})}}));
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(Json{{"curtains", Json::array({{{"id", "c1"}, {"batteryCapable", true}}})}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();

    // A blind's control with its position; "Open" sends the blind's command.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/cover-control"),
                             QVariantMap{{"deviceType", "Blind"}, {"blindId", "b1"}});
    ASSERT_TRUE(w.waitFor([&] { return topIs("CoverControlScreen"); }, 4000));
    QQuickItem* cover = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return textOf(cover, "coverPosition") == "60%"; }, 4000));
    EXPECT_EQ(textOf(cover, "appBarTitle"), "Blind Control");
    EXPECT_EQ(textOf(find(cover, "coverPicker"), "dropdownValue"), "Study blind");
    EXPECT_EQ(textOf(cover, "coverOnline"), "Online");
    w.waitFor([] { return false; }, 200);
    click(find(cover, "coverOpen"));
    ASSERT_TRUE(w.waitFor([&] { return backend->requestsTo("POST", "/Blind/open").size() == 1; }, 4000));
    EXPECT_EQ(backend->requestsTo("POST", "/Blind/open")[0].query.queryItemValue("blindId"), "b1");
    ASSERT_TRUE(w.waitFor([&] { return textOf(cover, "coverStateText") == "OPENING"; }));

    // The infrared list opens a remote's settings with its keys.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/ir"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("IRDevicesScreen"); }, 4000));
    QQuickItem* list = w.topScreen();
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (tile = find(list, "irTile:0")) != nullptr && tile->isVisible(); }, 4000));
    w.waitFor([] { return false; }, 200);
    click(find(tile, "irOpen"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("IRDeviceSettingsScreen"); }, 4000));
    QQuickItem* ir = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return textOf(ir, "appBarTitle") == QStringLiteral("IR \u2014 Lounge TV"); }, 4000));
    EXPECT_EQ(backend->requestsTo("GET", "/IR/device")[0].query.queryItemValue("id"), "IR1");
    ASSERT_TRUE(w.waitFor([&] { return find(ir, "remoteKey0") != nullptr; }));

    // A curtain's page shows its battery card to its owner.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/device-config"),
                             QVariantMap{{"deviceId", "c1"}, {"deviceType", "Curtain"}, {"isOwner", true}});
    ASSERT_TRUE(w.waitFor([&] { return topIs("DeviceConfigScreen"); }, 4000));
    QQuickItem* config = w.topScreen();
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* card = find(config, "deepSleepCard");
            return card && card->isVisible();
        },
        4000));
    EXPECT_TRUE(find(config, "batteryHeading")->isVisible());
    // The configuration entry stays the marked one while a device is open.
    EXPECT_EQ(find(config, "dashboardScaffold")->property("currentRoute").toString(), "/dashboard/configuration");

    // Pulling the page down past its edge reads the device again.
    const qsizetype readsBefore = backend->requestsTo("GET", "/Curtain/getByUserId").size();
    QQuickItem* body = find(config, "deviceBody");
    ASSERT_NE(body, nullptr);
    const QPoint top = body->mapToScene(QPointF(body->width() / 2, 40)).toPoint();
    QTest::mousePress(w.window(), Qt::LeftButton, {}, top);
    for (int dy = 10; dy <= 220; dy += 15) {
        QTest::mouseMove(w.window(), top + QPoint(0, dy), 16);
        w.waitFor([] { return false; }, 5);
    }
    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, top + QPoint(0, 220), 16);
    ASSERT_TRUE(
        w.waitFor([&] { return backend->requestsTo("GET", "/Curtain/getByUserId").size() > readsBefore; }, 4000));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
