// The device groups block, the device-groups page and the configuration list
// through their real views on the offscreen platform, against the fake
// backend: loading and its failure notice, the options sheet, group
// commands, renaming, choosing members, and the configuration rows.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/features/devices/presentation/configuration_screen_state.h"
#include "app/features/devices/presentation/device_groups_manager_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

Json groupRow(const char* id, const char* name, Json members, std::optional<bool> canControl = std::nullopt)
{
    Json g{{"Id", id}, {"Name", name}, {"DeviceIds", std::move(members)}};
    if (canControl)
        g["CanControl"] = *canControl;
    return g;
}

class GroupsFixture : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        groups =
            Json::array({groupRow("g1", "Kitchen", {"p1", "gone"}, false), groupRow("g2", "Office", Json::array())});
        backend->route("GET", "/DeviceGroup",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(groups); });
        backend->route("PUT", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
        backend->route("POST", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
        backend->route(
            "GET", "/extension/getByUserId",
            FakeResponse::envelope(Json{{"extensions",
                                         Json::array({{{"deviceId", "p1"}, {"deviceName", "Desk plug"}},
                                                      {{"deviceId", "p2"}, {"deviceName", "Lamp plug"}}})}}));
        backend->route("GET", "/GasDetector/getByUserId",
                       FakeResponse::envelope(
                           Json{{"gasDetectors", Json::array({{{"id", "d1"}, {"gasDetectorName", "Boiler room"}}})}}));
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousHook);
        ConfigurationScreenState::setLoader({});
        ConfigurationScreenState::setConnectedDeviceReset({});
        AccountFixture::TearDown();
    }
    QQuickItem* overlayItem(const QString& name)
    {
        QQuickItem* root = harness().window().contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return find(root, name);
    }
    int countNamed(QQuickItem* root, const QString& prefix)
    {
        int n = root->objectName().startsWith(prefix) && root->isVisible() ? 1 : 0;
        for (QQuickItem* child : root->childItems())
            n += countNamed(child, prefix);
        return n;
    }
    QQuickItem* windowRoot()
    {
        QQuickItem* root = harness().window().contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return root;
    }
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }

    Json groups;
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

TEST_F(GroupsFixture, ALoadFailureShowsTheErrorAndKeepsTheGroupsShown)
{
    DeviceGroupsManagerState st;
    runSync(st.loadNow());
    ASSERT_EQ(st.groupList().size(), 2);
    EXPECT_EQ(st.groups()->rows()[0].value("countText").toString(), "2 devices");
    EXPECT_EQ(st.groups()->rows()[1].value("countText").toString(), "No devices \u00B7 click to assign");
    EXPECT_EQ(DeviceGroupsManagerState::countText(1), "1 device");
    EXPECT_EQ(st.optionsFor("g1"), (QStringList{"Assign devices", "Edit name", "Delete"}));
    EXPECT_EQ(st.optionsFor("g2"),
              (QStringList{"Assign devices", "Turn all on", "Turn all off", "Edit name", "Delete"}));

    groups.push_back(Json{{"Id", 7}, {"Name", "Numbered"}});
    runSync(st.loadNow());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), "Failed to load groups: device group \"Id\": expected a string, got number");
    EXPECT_EQ(st.groupList().size(), 2);
    EXPECT_FALSE(st.loading());

    // A refused command names the failure; the mark goes in every case.
    backend->route("POST", "/DeviceGroup/*", FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}));
    runSync(st.controlNow("g2", "off"));
    EXPECT_EQ(shown.last(), "Failed to send command: ApiException(500): boom");
    EXPECT_EQ(st.busyGroupId(), "");
    // A group the user may not switch sends nothing.
    runSync(st.controlNow("g1", "on"));
    EXPECT_TRUE(backend->requestsTo("POST", "/DeviceGroup/g1/control").isEmpty());
}

TEST_F(GroupsFixture, NoSignedInUserHasNoDevicesToAssign)
{
    DeviceGroupsManagerState st;
    runSync(st.loadNow());
    AuthStorage::resetForTest();
    runSync(api_deps::clearSession());
    backend->clearRequests();
    runSync(st.assignNow("g1"));
    EXPECT_EQ(shown.last(), "No devices to assign yet. Add a device first.");
    EXPECT_FALSE(st.assignOpen());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(GroupsFixture, GroupsPageThroughItsView)
{
    casoru::testing::DesignFixture design;
    QQuickItem* page = open(QStringLiteral("DeviceGroupsScreen"), {900, 760});
    ASSERT_NE(page, nullptr);
    auto* manager = page->property("manager").value<QQuickItem*>();
    ASSERT_NE(manager, nullptr);
    auto* st = manager->property("managerState").value<DeviceGroupsManagerState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(find(page, "dashboardScaffold")->property("title").toString(), "Device Groups");
    EXPECT_TRUE(st->pageMode());
    QQuickItem* office = find(page, "groupCard:g2");
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(find(office, "groupCount")->property("text").toString(), "No devices \u00B7 click to assign");
    screenshots("device_groups_");

    // A group the user may not switch: its name over three rows, no switching.
    harness().tap(find(page, "groupOptions:g1"));
    ASSERT_NE(overlayItem("groupOptionsSheet"), nullptr);
    EXPECT_EQ(overlayItem("sheetTitle")->property("text").toString(), "Kitchen");
    EXPECT_EQ(countNamed(windowRoot(), "groupOption:"), 3);
    for (const char* row : {"groupOption:Assign devices", "groupOption:Edit name", "groupOption:Delete"})
        EXPECT_NE(overlayItem(row), nullptr) << row;
    EXPECT_EQ(overlayItem("groupOption:Turn all on"), nullptr);
    EXPECT_EQ(overlayItem("groupOption:Turn all off"), nullptr);
    harness().saveScreenshot("device_groups_options");
    QTest::keyClick(&harness().window(), Qt::Key_Escape);
    harness().settle();
    ASSERT_TRUE(eventually([&] { return overlayItem("groupOptionsSheet") == nullptr; }));

    // Switching a whole group.
    harness().tap(find(page, "groupOptions:g2"));
    harness().tap(overlayItem("groupOption:Turn all on"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Group command sent: on"); }));
    const auto control = backend->requestsTo("POST", "/DeviceGroup/g2/control");
    ASSERT_EQ(control.size(), 1);
    EXPECT_EQ(control[0].json.dump(), R"({"Action":"on"})");

    // Renaming to the same name or to blanks sends nothing.
    auto* dialog = manager->property("nameDialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    for (const char* typed : {"Office", "   ", "Study"}) {
        harness().tap(find(page, "groupOptions:g2"));
        harness().tap(overlayItem("groupOption:Edit name"));
        ASSERT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
        EXPECT_EQ(overlayItem("groupNameDialogTitle")->property("text").toString(), "Edit Group");
        EXPECT_EQ(dialog->property("typed").toString(), "Office");
        dialog->setProperty("typed", QString::fromLatin1(typed));
        harness().tap(overlayItem("groupNameConfirm"));
    }
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("PUT", "/DeviceGroup/g2").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("PUT", "/DeviceGroup/g2")[0].json.dump(), R"({"Name":"Study"})");

    // Members: one kept although no longer offered, one added, one removed.
    ASSERT_TRUE(eventually([&] { return st->busyGroupId().isEmpty() && !st->loading(); }));
    harness().tap(find(find(page, "groupCard:g1"), "groupCardTap"));
    ASSERT_TRUE(eventually([&] { return overlayItem("assignSheet") != nullptr; }));
    harness().settle();
    EXPECT_EQ(overlayItem("sheetTitle")->property("text").toString(), "Devices in \"Kitchen\"");
    EXPECT_EQ(overlayItem("assignCount")->property("text").toString(), "2 selected");
    ASSERT_NE(overlayItem("assignRow:p2"), nullptr);
    // Each row says its kind in words, not the service's type name.
    EXPECT_EQ(QmlHarness::find(overlayItem("assignRow:p2"), "assignKind")->property("text").toString(), "Smart plug");
    ASSERT_NE(overlayItem("assignRow:d1"), nullptr);
    EXPECT_EQ(QmlHarness::find(overlayItem("assignRow:d1"), "assignKind")->property("text").toString(), "Gas detector");
    harness().saveScreenshot("device_groups_assign");
    harness().tap(overlayItem("assignRow:p2"));
    EXPECT_EQ(overlayItem("assignCount")->property("text").toString(), "3 selected");
    harness().tap(overlayItem("assignRow:p1"));
    EXPECT_EQ(overlayItem("assignCount")->property("text").toString(), "2 selected");
    harness().tap(overlayItem("assignSave"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("PUT", "/DeviceGroup/g1").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("PUT", "/DeviceGroup/g1")[0].json.dump(), R"({"DeviceIds":["gone","p2"]})");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

ConfigurationDevice device(const char* id, const char* type, const char* name, std::optional<int> sockets, bool active,
                           const char* owner)
{
    return ConfigurationDevice{id, type, name, sockets, active, owner};
}

TEST_F(GroupsFixture, ConfigurationListThroughItsView)
{
    casoru::testing::DesignFixture design;
    QQuickItem* page = open(QStringLiteral("ConfigurationScreen"), {900, 900});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ConfigurationScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(find(page, "dashboardScaffold")->property("title").toString(), "Device Settings");
    EXPECT_EQ(find(page, "devicesHeading")->property("text").toString(), "Devices");
    // The account's gas detector names no owner: it is the user's own, listed.
    ASSERT_TRUE(eventually([&] { return find(page, "deviceRow:d1") != nullptr; }));
    EXPECT_FALSE(find(page, "noDevices")->isVisible());
    ASSERT_TRUE(eventually([&] { return find(page, "groupCard:g1") != nullptr; }));
    EXPECT_EQ(st->userId(), "u1");
    st->setDevices({});
    harness().settle();
    EXPECT_TRUE(find(page, "noDevices")->isVisible());

    st->setDevices({device("p1", "Extension", "Desk plug", 1, true, "u1"),
                    device("p3", "Extension", "Strip", 3, false, ""),
                    device("p0", "extension", "", std::nullopt, true, "u1"),
                    device("t1", "Temperature", "Hall", std::nullopt, true, "other"),
                    device("gd", "GarageDoor", "Garage", std::nullopt, false, "")});
    harness().settle();
    const auto label = [&](const char* id) {
        return find(find(page, QStringLiteral("deviceRow:") + id), "deviceLabel")->property("text").toString();
    };
    EXPECT_EQ(label("p1"), "Smart plug \u00B7 1 socket");
    EXPECT_EQ(label("p3"), "Smart plug \u00B7 3 sockets");
    EXPECT_EQ(label("p0"), "Smart plug");
    EXPECT_EQ(label("t1"), "Temperature sensor");
    EXPECT_EQ(label("gd"), "Garage door");
    EXPECT_EQ(find(find(page, "deviceRow:p0"), "deviceTitle")->property("text").toString(), "p0");
    EXPECT_EQ(find(find(page, "deviceRow:p3"), "devicePillText")->property("text").toString(), "Offline");
    EXPECT_EQ(find(find(page, "deviceRow:t1"), "devicePicture")->property("source").toString(),
              "assets/icons/temperature.svg");
    EXPECT_FALSE(find(page, "noDevices")->isVisible());
    EXPECT_FALSE(st->routeArguments("t1").value("isOwner").toBool());
    EXPECT_TRUE(st->routeArguments("p3").value("isOwner").toBool());
    EXPECT_TRUE(st->routeArguments("p1").value("isOwner").toBool());
    screenshots("configuration_");

    // A row opens the device's settings page with its arguments.
    harness().tap(find(page, "deviceRow:t1"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/device-config");
    EXPECT_EQ(
        navigator.top()->arguments().toMap(),
        (QVariantMap{{"deviceId", "t1"}, {"deviceType", "Temperature"}, {"deviceName", "Hall"}, {"isOwner", false}}));
    EXPECT_EQ(ConfigurationScreenState::labelFor("BLIND", std::nullopt), "Blind");
    EXPECT_EQ(ConfigurationScreenState::pictureFor("doorrail"), "assets/icons/doorrail.svg");
}

TEST_F(GroupsFixture, TheResetRunsOnceAtATimeAndALoaderFailureIsNamed)
{
    int resets = 0;
    ConfigurationScreenState::setConnectedDeviceReset([&resets]() -> QCoro::Task<> {
        ++resets;
        co_await Clock::sleep(1000);
    });
    ConfigurationScreenState st;
    st.deleteConnectedDevice();
    EXPECT_TRUE(st.deleting());
    EXPECT_EQ(st.menuLabel(), "Deleting\u2026");
    st.deleteConnectedDevice();
    EXPECT_EQ(resets, 1);
    clock.advance(1000);
    ASSERT_TRUE(eventually([&] { return !st.deleting(); }));
    EXPECT_EQ(st.menuLabel(), "Delete Connected Device");

    for (auto [thrown, sentence] :
         {std::pair{"Network error", "No internet connection. Check your network and try again."},
          std::pair{"ApiException(500): db", "Could not load devices. Check your connection and try again."}}) {
        const std::string what = thrown;
        ConfigurationScreenState::setLoader([what](QString) -> QCoro::Task<QList<ConfigurationDevice>> {
            throw std::runtime_error(what);
            co_return QList<ConfigurationDevice>{};
        });
        runSync(st.loadNow());
        EXPECT_EQ(st.error(), sentence);
        EXPECT_FALSE(st.loading());
    }
    ConfigurationScreenState::setLoader([](QString userId) -> QCoro::Task<QList<ConfigurationDevice>> {
        co_return QList<ConfigurationDevice>{device("p1", "Extension", userId.toUtf8().constData(), 2, true, "")};
    });
    runSync(st.loadNow());
    EXPECT_EQ(st.error(), "");
    ASSERT_EQ(st.deviceList().size(), 1);
    EXPECT_EQ(st.deviceList()[0].deviceName, "u1");
}

}  // namespace
