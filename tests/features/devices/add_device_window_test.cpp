// Adding a smart plug in the real root window, by mouse and keyboard from the
// devices tab: the form registers the plug, the provisioning page hands it
// the home network over its access point (a device on loopback), and the
// socket page names its first socket.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_wifi_info.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::LanAnswer;
using casoru::testing::LanRequest;

class AddDeviceInTheWindow : public casoru::testing::WindowTest {
protected:
    // Must return void, since ASSERT_NE leaves a function with a plain return. It ends this helper
    // only, not the test that called it. The wait after typing gives the form's state time to take
    // over the text.
    static void typeInto(AppWindow& w, QQuickItem* field, const QString& text)
    {
        QQuickItem* input = find(field, QStringLiteral("fieldInput"));
        ASSERT_NE(input, nullptr);
        casoru::testing::typeText(w.window(), input, text);
        w.waitFor([] { return false; }, 50);
    }
};

TEST_F(AddDeviceInTheWindow, APlugIsRegisteredProvisionedAndGetsItsFirstSocket)
{
    casoru::testing::FakeWifiInfo wifi;
    wifi.ssid = QStringLiteral("HomeNet");
    // The network reading, the access point and the backend's routes are all in place before the
    // window opens, because the pages read them as they load.
    ServiceRegistry::current().borrow<WifiInfo>(&wifi);
    casoru::testing::FakeLanDevice plug;
    plug.setHandler([](const LanRequest& r) {
        if (r.path == QLatin1String("/socket-count"))
            return LanAnswer::withStatus(200, R"({"socketCount":3})");
        return LanAnswer::withStatus(204, {});
    });
    AppConfig config = appConfig();
    config.deviceAccessPoint = plug.host();
    installAppConfig(config);

    // The window's other pages ask for things this test does not care about. An empty object
    // answers them, while the routes below answer the calls that matter.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("POST", "/Device/register", FakeResponse::envelope(Json{{"deviceId", "P7"}, {"deviceToken", "T7"}}));
    backend->route("GET", "/socket/getByExtensionId", FakeResponse::envelope(Json{{"sockets", Json::array()}}));
    backend->route("POST", "/socket/add", FakeResponse::envelope(nullptr));
    ASSERT_TRUE(openSignedIn("/dashboard/devices"));
    AppWindow& w = window();
    QQuickItem* devices = nullptr;
    // The condition also stores the devices page it finds, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(
        w.waitFor([&] { return w.topScreen() && (devices = find(w.topScreen(), "DevicesScreen")) != nullptr; }));
    w.waitForPagesShown();
    // The condition never holds, so this simply lets 300 ms pass while the window goes on working.
    w.waitFor([] { return false; }, 300);

    // The devices tab's add button opens the form, its network name filled in.
    click(find(devices, "addDevice"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("AddDeviceScreen"); }, 4000));
    QQuickItem* form = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return textOf(find(form, "wifiSsidField"), "fieldInput") == "HomeNet"; }, 3000));
    w.waitFor([] { return false; }, 300);
    // Submitted with the password and the name still empty: the form must stay open and show its
    // error, and the same form is then filled in.
    click(find(form, "addDeviceSubmit"));
    ASSERT_TRUE(w.waitFor([&] { return find(form, "addDeviceError") && find(form, "addDeviceError")->isVisible(); }));
    EXPECT_EQ(textOf(form, "addDeviceError"), "Exception: Please fill in WiFi SSID, password, and device name.");

    typeInto(w, find(form, "wifiPasswordField"), QStringLiteral("secret pw"));
    typeInto(w, find(form, "deviceNameField"), QStringLiteral("Desk strip"));
    click(find(form, "addDeviceSubmit"));

    // Provisioning reaches the plug, which reports three sockets.
    ASSERT_TRUE(w.waitFor([&] { return topIs("AddSocketScreen"); }, 8000));
    EXPECT_EQ(backend->requestsTo("POST", "/Device/register").size(), 1);
    QList<LanRequest> sent;
    for (const LanRequest& r : plug.requests()) {
        if (r.path == QLatin1String("/config"))
            sent << r;
    }
    ASSERT_EQ(sent.size(), 1);
    // The password entered by keyboard reaches the plug with its inner space, along with the token
    // the backend issued at registration.
    EXPECT_EQ(sent[0].json.value("wifiPassword", ""), "secret pw");
    EXPECT_EQ(sent[0].json.value("deviceToken", ""), "T7");
    // Neither the form nor the provisioning page is left on the stack; each was replaced by the
    // page after it.
    EXPECT_EQ(w.navigator()->routeNames(), (QStringList{"/dashboard", "/dashboard/socket/add"}));
    QQuickItem* sockets = w.topScreen();
    // The 3 is the count reported by the plug, and the 0 comes from the backend's empty socket
    // list.
    ASSERT_TRUE(w.waitFor([&] { return textOf(sockets, "addSocketProgress") == "0/3 configured"; }, 4000));
    EXPECT_EQ(textOf(sockets, "appBarTitle"), QStringLiteral("Add Socket \u2013 Desk strip"));

    w.waitFor([] { return false; }, 300);
    typeInto(w, find(sockets, "socketNameField"), QStringLiteral("Lamp"));
    click(find(sockets, "iconTile:lamp-table"));
    click(find(sockets, "addSocketSubmit"));
    ASSERT_TRUE(w.waitFor([&] { return backend->requestsTo("POST", "/socket/add").size() == 1; }, 4000));
    const auto add = backend->requestsTo("POST", "/socket/add")[0];
    // The pin was never typed: with no socket recorded, the page proposes 1. The plug is addressed
    // by P7, the id from its registration.
    EXPECT_EQ(add.body, R"({"PinNumber":"1","SocketName":"Lamp","Icon":"lamp-table","Status":true})");
    EXPECT_EQ(add.query.queryItemValue("extensionId"), "P7");
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
