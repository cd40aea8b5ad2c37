// The devices tab and the extension detail page in the real root window, as
// a signed-in user reaches them: the bottom bar's devices tab lists the
// account's plugs with their sockets, and the extension route reads a plug
// on the local network with the account's LAN key fetched from the service.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::Json;

class DevicesInTheWindow : public casoru::testing::WindowTest {};

TEST_F(DevicesInTheWindow, TheDevicesTabAndAPlugOnTheLocalNetwork)
{
    const QString key = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");
    casoru::testing::FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    casoru::testing::FakeLanDevice plug;
    plug.setKey(QStringLiteral("K1"), key);
    plug.setHandler([](const casoru::testing::LanRequest& r) {
        return r.authorized
            ? casoru::testing::LanAnswer::withStatus(200, R"([{"socketName":"Lamp","pin":12,"status":true}])")
            : casoru::testing::LanAnswer::withStatus(401);
    });
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    backend->route("GET", "/account/lan-key",
                   casoru::testing::FakeResponse::json(200, Json{{"pskId", "K1"}, {"psk", key.toStdString()}}));
    backend->route("GET", "/extension/getByUserId",
                   casoru::testing::FakeResponse::envelope(
                       Json{{"extensions",
                             Json::array({{{"deviceId", "A1"},
                                           {"deviceName", "Desk plug"},
                                           {"isAlive", true},
                                           {"localIP", plug.host().toStdString()},
                                           {"sockets",
                                            Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}},
                                                         {{"id", "2"}, {"name", "Fan"}, {"status", false}},
                                                         {{"id", "3"}, {"name", "Kettle"}, {"status", false}}})}}})}}));
    ASSERT_TRUE(openSignedIn("/dashboard/devices"));
    AppWindow& w = window();
    QQuickItem* devices = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return w.topScreen() && (devices = find(w.topScreen(), "DevicesScreen")) != nullptr; }));
    w.waitForPagesShown();
    QQuickItem* desk = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (desk = find(devices, "plug:A1")) != nullptr && desk->isVisible(); }, 4000));
    EXPECT_EQ(textOf(devices, "appBarTitle"), "Devices");
    EXPECT_EQ(textOf(desk, "plugTitle"), "Desk plug");
    EXPECT_EQ(textOf(desk, "plugSummary"), "3 sockets \u00B7 1 on");
    EXPECT_EQ(textOf(find(desk, "socketRow:2"), "socketName"), "Fan");
    // The tab's own hub client comes up.
    ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() >= 1; }, 4000));

    w.navigator()->pushNamed(QStringLiteral("/dashboard/extension"),
                             QVariantMap{{"deviceId", "A1"}, {"localIP", plug.host()}, {"deviceName", "Desk plug"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ExtensionDetailScreen"; }));
    QQuickItem* detail = w.topScreen();
    QQuickItem* lamp = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (lamp = find(detail, "extensionSocket:1")) != nullptr && lamp->isVisible(); }, 4000));
    EXPECT_EQ(textOf(detail, "appBarTitle"), "Desk plug");
    EXPECT_EQ(textOf(lamp, "socketTitle"), "Lamp");
    EXPECT_EQ(textOf(lamp, "socketPin"), "Pin: 12");
    ASSERT_FALSE(plug.requests().isEmpty());
    EXPECT_TRUE(plug.requests().last().authorized);
}

TEST_F(DevicesInTheWindow, ASocketsScheduleOpensFromItsRowAndTakesASlot)
{
    casoru::testing::FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    backend->route(
        "GET", "/extension/getByUserId",
        casoru::testing::FakeResponse::envelope(
            Json{{"extensions",
                  Json::array({{{"deviceId", "A1"},
                                {"deviceName", "Desk plug"},
                                {"isAlive", true},
                                {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}}})}}})}}));
    backend->route("GET", "/schedule/get",
                   casoru::testing::FakeResponse::envelope(Json{
                       {"enabled", true},
                       {"schedule", {{"Mon", Json::array({{{"id", "m1"}, {"time", "07:30"}, {"action", "on"}}})}}}}));
    ASSERT_TRUE(openSignedIn("/dashboard/devices"));
    AppWindow& w = window();
    QQuickItem* devices = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return w.topScreen() && (devices = find(w.topScreen(), "DevicesScreen")) != nullptr; }));
    w.waitForPagesShown();
    QQuickItem* lamp = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] { return (lamp = find(find(devices, "plug:A1"), "socketRow:1")) != nullptr && lamp->isVisible(); }, 4000));

    casoru::testing::tapItem(w.window(), find(lamp, "scheduleButton"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DeviceActionsScreen"; }));
    QQuickItem* page = w.topScreen();
    EXPECT_EQ(w.navigator()->top()->name(), "/dashboard/device-actions");
    QQuickItem* monday = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (monday = find(page, "slot:Mon:m1")) != nullptr && monday->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Lamp \u2014 Schedule");
    EXPECT_EQ(textOf(monday, "slotText"), "07:30 \u2022 ON");
    const auto reads = backend->requestsTo("GET", "/schedule/get");
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.last().query.queryItemValue("extensionId"), "A1");
    EXPECT_EQ(reads.last().query.queryItemValue("socketId"), "1");

    // The quick add puts its time on every day: one "Everyday" row.
    casoru::testing::tapItem(w.window(), find(page, "quickAddButton"));
    QQuickItem* everyday = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] { return (everyday = find(page, "slot:Everyday:08:00|on")) != nullptr && everyday->isVisible(); }));
    EXPECT_EQ(textOf(everyday, "slotText"), "08:00 \u2022 ON");
}

}  // namespace
}  // namespace casoru
