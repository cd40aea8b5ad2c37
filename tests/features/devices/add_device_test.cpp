// Registering a device through the add-device form and handing it the home
// network over its access point: the form's checks and hand-over, the
// provisioning run against a device on loopback in virtual time (socket
// count, ping, configuration body, pauses, the last try, retry, cancel),
// and which networks may receive the password.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/devices/data/access_point_client.h"
#include "app/features/devices/domain/device_type.h"
#include "app/features/devices/presentation/add_device_provision_screen_state.h"
#include "app/features/devices/presentation/add_device_screen_state.h"
#include "app/platform/app_config.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_wifi_info.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Each test here starts with the same surroundings: a Wi-Fi reading it can change, a backend that
// knows one group and accepts a registration, and a loopback device set as the configured access
// point. The Wi-Fi reading and the device are members because the registry and the states built in
// a test refer to them until after TearDown.
class AddDevice : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        ServiceRegistry::current().borrow<WifiInfo>(&wifi);
        // The current configuration is copied and only the access point changed, so the other
        // settings stay as the base fixture left them.
        AppConfig config = appConfig();
        config.deviceAccessPoint = device.host();
        installAppConfig(config);
        // The group already holds the id "old", so a test can tell adding to the list from
        // replacing it: after registering D1 the update must carry "old" and "D1".
        backend->route("GET", "/DeviceGroup",
                       FakeResponse::envelope(
                           Json::array({{{"Id", "g1"}, {"Name", "Kitchen"}, {"DeviceIds", Json::array({"old"})}}})));
        backend->route("PUT", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
        backend->route("POST", "/Device/register",
                       FakeResponse::envelope(Json{{"deviceId", "D1"}, {"deviceToken", "tok-9"}}));
    }
    void TearDown() override
    {
        // The limit is static and would carry over into the next test, since some tests set it to
        // 1 or 2. It is put back to 0 before the base fixture is taken down.
        AddDeviceProvisionScreenState::setDefaultMaxAttempts(0);
        DeviceScreenFixture::TearDown();
    }

    // The device's requests to one path.
    QList<LanRequest> to(const char* path) const
    {
        QList<LanRequest> out;
        for (const LanRequest& r : device.requests()) {
            if (r.path == QLatin1String(path))
                out << r;
        }
        return out;
    }
    // A provisioning page on the stack above the dashboard, as registration leaves it.
    std::unique_ptr<AddDeviceProvisionScreenState> provisioning(const QVariantMap& args)
    {
        // The dashboard goes in first so that there is a page to come back to. Tests of a
        // finished, cancelled or abandoned run expect exactly this route to be left.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        Route* route = navigator.pushNamed(QStringLiteral("/dashboard/adddevice/provision"), args);
        auto st = std::make_unique<AddDeviceProvisionScreenState>();
        st->setRoute(route);
        // Tests that need the device's address in the arguments call readArguments a second time
        // on the returned state, before they start the run; the later values are the ones used.
        st->readArguments(args);
        return st;
    }
    // The password has spaces at both ends and in the middle, so any trimming on the way to the
    // device shows up in the body. localIP is an invalid variant, which stands for an address that
    // is not known.
    static QVariantMap handOver(const char* type)
    {
        return QVariantMap{{"deviceId", "D1"},     {"deviceToken", "tok-9"}, {"deviceName", "Desk"},
                           {"deviceType", type},   {"wifiSSID", "HomeNet"},  {"wifiPass", " pa ss "},
                           {"localIP", QVariant()}};
    }
    // Runs the event loop and the clock until pred holds (a try's answers
    // take real time, its pauses virtual time).
    bool runUntil(const std::function<bool()>& pred, int steps = 400, qint64 stepMs = 100)
    {
        // The condition is looked at before each step, so no time passes if it already holds. With
        // the defaults the clock moves at most 400 x 100 ms, which is 40 seconds of virtual time.
        // The condition that is never true makes waitUntil a plain wait in which sockets and
        // coroutines get their turn.
        for (int i = 0; i < steps && !pred(); ++i) {
            waitUntil([] { return false; }, 2);
            clock.advance(stepMs);
        }
        // Asked once more because the last advance may be what made the condition true.
        return pred();
    }

    FakeWifiInfo wifi;
    FakeLanDevice device;
};

TEST(DeviceTypes, KeysLabelsAndPrintedForms)
{
    ASSERT_EQ(device_type::all().size(), 15);
    EXPECT_EQ(device_type::all().first(), DeviceType::Extension);
    EXPECT_EQ(device_type::fromKey("flamedetector"), DeviceType::FlameDetector);
    // The lookup takes the lower-case key as it stands and nothing else. Route arguments are more
    // lenient: "SMOKEDETECTOR" is accepted by the form further down.
    EXPECT_EQ(device_type::fromKey("FlameDetector"), std::nullopt);
    EXPECT_EQ(device_type::fromKey("toaster"), std::nullopt);
    EXPECT_EQ(device_type::label(DeviceType::WaterFlow), "Water Flow");
    EXPECT_EQ(device_type::printed(DeviceType::DoorRail), "DeviceType.DoorRail");
}

TEST_F(AddDevice, TheFormRefusesEmptyFieldsAndHandsOverSevenValues)
{
    wifi.ssid = QStringLiteral("HomeNet");
    QQuickItem* page = openWith("AddDeviceScreen", QVariant());
    ASSERT_NE(page, nullptr);
    auto* st = stateOf<AddDeviceScreenState>(page);
    ASSERT_NE(st, nullptr);
    // The groups and the network name arrive after the page has opened, so both are awaited before
    // anything is read from it.
    ASSERT_TRUE(eventually([&] { return st->hasGroups() && st->wifiSsid() == "HomeNet"; }));
    harness().settle();
    EXPECT_TRUE(isShown(page, "groupChoice"));
    EXPECT_EQ(textOf(find(page, "deviceTypePicker"), "dropdownValue"), "Extension");

    // Spaces only are no password.
    harness().type(find(find(page, "wifiPasswordField"), "fieldInput"), "   ");
    harness().tap(find(page, "addDeviceSubmit"));
    const QString missing = "Exception: Please fill in WiFi SSID, password, and device name.";
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    // The notice puts a prefix before the error, while the page shows the bare error. Nothing may
    // have been sent to the backend at this point.
    EXPECT_EQ(shown.last(), "Device registration failed: " + missing);
    EXPECT_EQ(textOf(page, "addDeviceError"), missing);
    EXPECT_TRUE(backend->requestsTo("POST", "/Device/register").isEmpty());

    // The text is added to the three spaces already in the field, so the password becomes "   pw "
    // and must arrive like that in the hand-over. The device name is trimmed instead: "  Desk  "
    // is handed on as "Desk".
    harness().type(find(find(page, "wifiPasswordField"), "fieldInput"), "pw ");
    harness().type(find(find(page, "deviceNameField"), "fieldInput"), "  Desk  ");
    // The backend lists a single group and choice 1 selects it, as the update of g1 below shows.
    st->chooseGroup(1);
    screenshots("add_device_");
    // The state needs a route of its own on the stack, because the hand-over replaces that route
    // with the provisioning page instead of opening a page above it.
    Route* formRoute = navigator.pushNamed(QStringLiteral("/dashboard/adddevice"));
    st->setRoute(formRoute);
    runSync(st->addNow());

    const auto reg = backend->requestsTo("POST", "/Device/register");
    ASSERT_EQ(reg.size(), 1);
    EXPECT_EQ(queryOf(reg[0], "userId"), "u1");
    EXPECT_EQ(reg[0].body.contains("pw"), false) << "the password stays off the backend";
    const auto put = backend->requestsTo("PUT", "/DeviceGroup/g1");
    ASSERT_EQ(put.size(), 1);
    // The update sends the group's whole list with the new id at the end, not just the new id.
    EXPECT_EQ(put[0].json.value("DeviceIds", Json()), Json::array({"old", "D1"}));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/adddevice/provision");
    EXPECT_FALSE(navigator.routeNames().contains("/dashboard/adddevice")) << "the form was replaced";
    const QVariantMap args = navigator.top()->arguments().toMap();
    EXPECT_EQ(args,
              (QVariantMap{{"deviceId", "D1"},
                           {"deviceToken", "tok-9"},
                           {"deviceName", "Desk"},
                           {"deviceType", "Extension"},
                           {"wifiSSID", "HomeNet"},
                           {"wifiPass", "   pw "},
                           {"localIP", device.host()}}));
    EXPECT_FALSE(st->busy());
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(AddDevice, RouteArgumentsChooseAndLockTheKind)
{
    QQuickItem* page = openWith("AddDeviceScreen", QVariantMap{{"deviceType", "SMOKEDETECTOR"}, {"lockType", true}});
    auto* st = stateOf<AddDeviceScreenState>(page);
    ASSERT_NE(st, nullptr);
    harness().settle();
    EXPECT_EQ(textOf(find(page, "deviceTypePicker"), "dropdownValue"), "Smoke Detector");
    EXPECT_FALSE(find(page, "deviceTypePicker")->isEnabled());
    // Choice 0 would be Extension, the first of all kinds. With the kind locked the call changes
    // nothing.
    st->chooseType(0);
    EXPECT_EQ(st->type(), DeviceType::SmokeDetector);

    AddDeviceScreenState other;
    // An unknown kind leaves the form at Extension, and the text "true" is not the boolean true,
    // so it does not lock.
    other.applyArguments(QVariantMap{{"deviceType", "kettle"}, {"lockType", "true"}});
    EXPECT_EQ(other.type(), DeviceType::Extension);
    EXPECT_FALSE(other.typeLocked()) << "only the value true locks";
    // A bare string is no argument map. It is ignored even though "flamedetector" would be a valid
    // key.
    other.applyArguments(QStringLiteral("flamedetector"));
    EXPECT_EQ(other.type(), DeviceType::Extension);

    // The camera page's embedded form: its own kind, fixed.
    AddDeviceScreenState embedded;
    embedded.setInitialType("camera");
    embedded.setLockType(true);
    EXPECT_EQ(embedded.type(), DeviceType::Camera);
    EXPECT_TRUE(embedded.typeLocked());
}

TEST_F(AddDevice, ARefusalIsShownAndAClosedFormOpensNothing)
{
    backend->route("POST", "/Device/register",
                   FakeResponse::json(409, Json{{"success", false}, {"message", "Name taken"}}));
    AddDeviceScreenState st;
    st.setWifiSsid("HomeNet");
    st.setWifiPassword("pw");
    st.setDeviceName("Desk");
    runSync(st.addNow());
    EXPECT_EQ(shown.last(), "Device registration failed: ApiException(409): Name taken");
    EXPECT_EQ(st.error(), "ApiException(409): Name taken");
    // A refused registration leaves the fields filled, so the user can change the name and try
    // again.
    EXPECT_EQ(st.deviceName(), "Desk");

    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/Device/register", FakeResponse::envelope(Json{{"deviceId", "D1"}}).heldBy(hold));
    navigator.pushNamed(QStringLiteral("/dashboard"));
    auto form = std::make_unique<AddDeviceScreenState>();
    form->setRoute(navigator.pushNamed(QStringLiteral("/dashboard/adddevice")));
    form->setWifiSsid("HomeNet");
    form->setWifiPassword("pw");
    form->setDeviceName("Desk");
    form->add();
    // The form must be closed while the request is under way, so the test first waits until the
    // backend is holding it.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    navigator.pop();
    // The state is destroyed before the answer is released. The coroutine then resumes without its
    // form and must neither touch it nor open the provisioning page.
    form.reset();
    hold->release();
    // Gives the late answer time to arrive; without this wait the check below could pass before
    // anything had happened.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(AddDevice, TheHandOverIsLoggedWithoutThePasswordOrTheToken)
{
    const QString line = describeRouteArgument(handOver("Extension"));
    EXPECT_TRUE(line.contains("deviceId: D1")) << line.toStdString();
    EXPECT_TRUE(line.contains("wifiPass: ***")) << line.toStdString();
    // Looks for the password without its outer spaces, so a trimmed copy in the log line would be
    // found as well.
    EXPECT_FALSE(line.contains("pa ss")) << line.toStdString();
    EXPECT_FALSE(line.contains("tok-9")) << line.toStdString();
}

TEST(AccessPoint, SocketCountsReadFromEveryBodyForm)
{
    struct Case {
        const char* body;
        std::optional<int> count;
    };
    // A count may be a bare number, a number as text, or a socketCount field, and 4.0 reads as 4.
    // Text is accepted inside "data" but not in a top-level socketCount. Zero, an empty body, a
    // list and plain words all give no count, which the provisioning run treats as not answered
    // yet.
    for (const Case& c : {Case{"4", 4}, Case{R"({"socketCount":4})", 4}, Case{R"({"socketCount":4.0})", 4},
                          Case{R"({"data":{"socketCount":"4"}})", 4}, Case{" 3 ", 3}, Case{"0", std::nullopt},
                          Case{R"({"socketCount":"4"})", std::nullopt}, Case{"[]", std::nullopt},
                          Case{"", std::nullopt}, Case{"\"2\"", 2}, Case{"abc", std::nullopt}})
        EXPECT_EQ(AccessPointClient::extractSocketCount(c.body), c.count) << c.body;
}

TEST(AccessPoint, ThePasswordGoesOnlyToADevicesNetworkOrThisComputer)
{
    FakeWifiInfo wifi;
    struct Case {
        const char* host;
        bool known;
        std::optional<QString> ssid;
        bool sends;
    };
    // For the device's own address a known network name must start with "casoru", in either case.
    // Known but without a name is refused, while a platform that cannot tell the network is let
    // through. Loopback passes on any network, but only as the plain host: with something before
    // an @ it is refused.
    for (const Case& c :
         {Case{"192.168.4.1", true, QStringLiteral("casoru-1a2b"), true},
          Case{"192.168.4.1", true, QStringLiteral("CASORU-77"), true},
          Case{"192.168.4.1", true, QStringLiteral("HomeNet"), false}, Case{"192.168.4.1", true, std::nullopt, false},
          Case{"192.168.4.1", false, std::nullopt, true}, Case{"127.0.0.1:8080", true, QStringLiteral("HomeNet"), true},
          Case{"evil@127.0.0.1", true, std::nullopt, false}}) {
        wifi.known = c.known;
        wifi.ssid = c.ssid;
        EXPECT_EQ(AccessPointClient::maySendSecrets(c.host, wifi), c.sends)
            << c.host << " " << c.ssid.value_or("<none>").toStdString();
    }
}

TEST_F(AddDevice, APlugReportsItsSocketsTakesItsConfigurationAndGoesOnToItsSockets)
{
    device.setHandler([](const LanRequest& r) {
        if (r.path == "/socket-count")
            return LanAnswer::withStatus(200, R"({"socketCount":3})");
        // An empty 204 answer is enough for the configuration to count as taken.
        return LanAnswer::withStatus(204, {});
    });
    auto st = provisioning(handOver("Extension"));
    st->readArguments([&] {
        QVariantMap m = handOver("Extension");
        m.insert("localIP", device.host());
        return m;
    }());
    // Starts the run without waiting for it. Its pauses end only when the clock is advanced, which
    // runUntil does.
    spawnGuarded(st->runNow());
    ASSERT_TRUE(runUntil([&] { return navigator.top() && navigator.top()->name() == "/dashboard/socket/add"; }));
    EXPECT_EQ(shown.last(), "Device configured successfully.");
    // The socket page has taken the place of the provisioning page, so going back from it leads to
    // the dashboard.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/dashboard", "/dashboard/socket/add"}));
    EXPECT_EQ(navigator.top()->arguments().toMap(),
              (QVariantMap{{"extensionId", "D1"}, {"deviceName", "Desk"}, {"expectedSocketCount", 3}}));
    const auto config = to("/config");
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0].method, "POST");
    EXPECT_EQ(config[0].header("content-type"), "application/json");
    // Compared as text, so the order of the keys counts too. The password, the token and the kind
    // each go out under two names, the kind once in lower case and once as the label, and the
    // password keeps its spaces.
    EXPECT_EQ(
        config[0].body,
        R"({"wifiSSID":"HomeNet","wifiPassword":" pa ss ","password":" pa ss ","deviceName":"Desk",)"
        R"("deviceId":"D1","deviceToken":"tok-9","deviceType":"extension","DeviceType":"Extension","Token":"tok-9"})");
    EXPECT_EQ(st->attempts(), 1);
}

TEST_F(AddDevice, APlugWithoutACountIsAskedAgainAfter700Milliseconds)
{
    device.setHandler([](const LanRequest&) { return LanAnswer::withStatus(200, "0"); });
    auto st = provisioning(handOver("extension"));
    // The kind is given as "extension" and then as "EXTENSION"; both must be treated as a plug and
    // asked for the socket count.
    st->readArguments([&] {
        QVariantMap m = handOver("EXTENSION");
        m.insert("localIP", device.host());
        return m;
    }());
    spawnGuarded(st->runNow());
    ASSERT_TRUE(waitUntil([&] { return device.requests().size() == 1; }));
    // Lets the first answer be read and the pause begin. If the clock moved earlier, the 699 ms
    // could be gone before the pause had started.
    waitUntil([] { return false; }, 50);
    clock.advance(699);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(device.requests().size(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return device.requests().size() == 2; }));
    EXPECT_EQ(st->attempts(), 2);
    EXPECT_TRUE(to("/config").isEmpty());
    // Leaving the page ends the run, which would otherwise keep asking for a count.
    navigator.pop();
}

TEST_F(AddDevice, ASensorThatIgnoresThePingIsStillConfigured)
{
    device.setHandler([](const LanRequest& r) {
        if (r.path == "/ping")
            return LanAnswer::withStatus(404, {});
        return LanAnswer::withStatus(200, "{}");
    });
    auto st = provisioning(handOver("Temperature"));
    st->readArguments([&] {
        QVariantMap m = handOver("Temperature");
        m.insert("localIP", device.host());
        return m;
    }());
    spawnGuarded(st->runNow());
    ASSERT_TRUE(runUntil([&] { return shown.contains("Device configured successfully."); }));
    // A sensor has no sockets to name, so success closes the page and leaves the dashboard.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(to("/ping").size(), 1);
    ASSERT_EQ(to("/config").size(), 1);
    EXPECT_EQ(to("/config")[0].json.value("deviceType", ""), "temperature");
}

TEST_F(AddDevice, TheLastFailedTryShowsTheAdviceAndRetryStartsAgain)
{
    AddDeviceProvisionScreenState::setDefaultMaxAttempts(2);
    device.setAnswer(LanAnswer::withStatus(500, {}));
    auto st = provisioning(handOver("FlameDetector"));
    st->readArguments([&] {
        QVariantMap m = handOver("FlameDetector");
        m.insert("localIP", device.host());
        return m;
    }());
    EXPECT_EQ(st->maxAttempts(), 2);
    spawnGuarded(st->runNow());
    ASSERT_TRUE(runUntil([&] { return st->hasError(); }));
    EXPECT_EQ(st->error(),
              QStringLiteral("Could not find the device.\n\nPlease:\n"
                             "\u2022 Connect to the device Wi\u2011Fi (casoru\u2011\u2026)\n"
                             "\u2022 Disable Mobile Data / VPN temporarily\n"
                             "\u2022 Keep this app in foreground, then click Retry."));
    EXPECT_EQ(st->attempts(), 2);
    // Each try sends one configuration even though the device answers everything with 500, so two
    // tries make two.
    EXPECT_EQ(to("/config").size(), 2) << "a silent device is still sent its configuration";

    // Retry takes effect at once: the error is gone and the new run's first try is counted before
    // the event loop runs again.
    st->retry();
    EXPECT_FALSE(st->hasError());
    EXPECT_EQ(st->attempts(), 1);
    ASSERT_TRUE(runUntil([&] { return st->hasError(); }));

    // Cancel deletes the registration by the kind's own path and key.
    backend->route("DELETE", "/FlameDetector/delete", FakeResponse::envelope(nullptr));
    runSync(st->cancelNow());
    const auto del = backend->requestsTo("DELETE", "/FlameDetector/delete");
    ASSERT_EQ(del.size(), 1);
    // The query key is the kind's name with a small first letter, followed by "Id".
    EXPECT_EQ(queryOf(del[0], "flameDetectorId"), "D1");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(AddDevice, CancelSaysWhenTheRegistrationStays)
{
    struct Case {
        const char* type;
        const char* id;
        const char* path;  // none: nothing may be sent
    };
    for (const Case& c :
         {Case{"Extension", "D1", "/extension/delete"}, Case{"Temperature", "D1", "/Temperature/delete"},
          Case{"Hub", "D1", nullptr}, Case{"Irrigation", "D1", nullptr}, Case{"Extension", "", nullptr}}) {
        SCOPED_TRACE(c.type);
        // The backend and the list of notices are shared by all cases, so both are emptied before
        // each one.
        backend->clearRequests();
        shown.clear();
        QVariantMap args = handOver(c.type);
        args.insert("deviceId", c.id);
        auto st = provisioning(args);
        runSync(st->cancelNow());
        // Where no request is expected, the plug's delete path is checked and must stay unused.
        const auto deletes = backend->requestsTo("DELETE", c.path ? c.path : "/extension/delete");
        EXPECT_EQ(deletes.size(), c.path ? 1 : 0);
        if (c.path) {
            EXPECT_EQ(deletes[0].query.toString().contains("D1"), true);
        }
        const bool said = shown.contains("The registration of this device could not be removed.");
        // The notice is due only when a registration exists and cannot be deleted. With an empty
        // id nothing was registered, so nothing is said.
        EXPECT_EQ(said, !c.path && QString(c.id) != "");
        // Each case pushes another dashboard, so the stack grows and only its last entry is
        // compared.
        EXPECT_EQ(navigator.routeNames().last(), "/dashboard");
    }
}

TEST_F(AddDevice, LeavingMidTryEndsTheRunWithoutNavigating)
{
    // The page is left while the device holds the first request, so the
    // try's answer always arrives after the leaving, however busy the machine.
    int seen = 0;
    device.setHandler([&](const LanRequest&) {
        if (++seen == 1)
            navigator.pop();
        return LanAnswer::withStatus(200, "nope");
    });
    auto st = provisioning([&] {
        QVariantMap m = handOver("Window");
        m.insert("localIP", device.host());
        return m;
    }());
    spawnGuarded(st->runNow());
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    // Another 100 x 100 ms, 10 virtual seconds, is far longer than the 700 ms pause between tries,
    // so a run that was still alive would have sent again.
    runUntil([] { return false; }, 100, 100);
    EXPECT_EQ(seen, 1) << "nothing more reaches the device once the page is left";
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_LE(st->attempts(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(AddDevice, OnAnotherNetworkTheRunWaitsForTheJoinAndSpendsNoTry)
{
    // A documentation address: nothing here answers it, nothing may be sent to it.
    QVariantMap args = handOver("Extension");
    args.insert("localIP", "192.0.2.1");
    wifi.ssid = QStringLiteral("HomeNet");
    QQuickItem* page = openWith("AddDeviceProvisionScreen", args);
    auto* st = stateOf<AddDeviceProvisionScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(runUntil([&] { return st->offAccessPoint(); }));
    // Minutes on the wrong network: the page says so and no try is spent.
    runUntil([] { return false; }, 120, 1000);
    EXPECT_TRUE(st->running());
    EXPECT_EQ(st->attempts(), 0);
    EXPECT_FALSE(st->hasError());
    harness().settle();
    EXPECT_TRUE(isShown(page, "provisionJoinHint"));
    EXPECT_EQ(textOf(page, "provisionJoinHint"), AddDeviceProvisionScreenState::joinHint());
    EXPECT_FALSE(isShown(page, "provisionHint"));
    screenshots("provision_other_network_");

    // Joined: the first try starts and the hint goes.
    wifi.ssid = QStringLiteral("casoru-7F21");
    ASSERT_TRUE(runUntil([&] { return st->attempts() == 1; }));
    EXPECT_FALSE(st->offAccessPoint());
    harness().settle();
    EXPECT_FALSE(isShown(page, "provisionJoinHint"));
}

TEST_F(AddDevice, TheProvisioningPageInTwoDesignsAndBothBrightnesses)
{
    AddDeviceProvisionScreenState::setDefaultMaxAttempts(1);
    device.setAnswer(LanAnswer::dropped());
    QQuickItem* page = openWith("AddDeviceProvisionScreen", handOver("Blind"));
    auto* st = stateOf<AddDeviceProvisionScreenState>(page);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->localIP(), device.host()) << "the configured access point stands in for a missing address";
    // Stops as soon as the only try is counted, which catches the page while it is still running.
    // The next wait lets that try fail.
    ASSERT_TRUE(runUntil([&] { return st->attempts() == 1; }));
    harness().settle();
    EXPECT_EQ(textOf(page, "provisionAttempts"), "Attempts: 1 / 1");
    EXPECT_TRUE(isShown(page, "provisionHint"));
    screenshots("provision_running_");
    ASSERT_TRUE(runUntil([&] { return st->hasError(); }));
    harness().settle();
    EXPECT_TRUE(isShown(page, "provisionRetry"));
    EXPECT_FALSE(isShown(page, "provisionHint"));
    screenshots("provision_failed_");
}

}  // namespace
