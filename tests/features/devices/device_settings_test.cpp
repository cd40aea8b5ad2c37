// The device settings half of the device page against the fake backend and
// the fake device hub on loopback, with the page's loading half stood in by
// a host that loads the plug list the way the page does: what each family
// and role sees, the update window and its requests, renaming, deleting,
// signing a hub out, restarting, switching, and the socket editor.
#include <QQmlContext>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/features/devices/domain/pending_confirmations.h"
#include "app/features/devices/presentation/device_settings_state.h"
#include "app/features/devices/presentation/socket_edit_sheet_state.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The page's loading half as the settings half sees it: the device from the
// plug list (or a record given), reloaded on request, and the screen's hub
// client whose socket reports end the pending waits.
class TestHost : public QObject, public DeviceSettingsHost {
    Q_OBJECT
public:
    explicit TestHost(QString deviceId) : deviceId_(std::move(deviceId)), hub_(SignalRService::create(this)) {}

    // A pointer into the optional, null until a reload has found the device. A later reload
    // assigns over the same object, so the pointer stays good but the sockets it leads to are
    // replaced.
    ExtensionModel* settingsDevice() override { return device ? &*device : nullptr; }
    QString settingsRouteType() const override { return routeType; }
    bool settingsOwner() const override { return owner; }
    QString settingsFrameworkVersion() const override { return framework; }
    int settingsSocketCount() const override { return recordSockets; }
    SignalRService* settingsHub() override { return hub_; }
    PendingConfirmations& settingsPending() override { return pending; }
    QCoro::Task<> settingsReload() override
    {
        // Counted on entry, so a test sees that a reload was asked for even when it ends early or
        // finds no matching row.
        ++reloads;
        if (!fromList)
            co_return;
        const QList<Json> rows = co_await ApiClient::getExtensionsByUser(QStringLiteral("u1"));
        for (const Json& row : rows) {
            ExtensionModel m = ExtensionModel::fromMap(row);
            if (m.deviceId == deviceId_)
                device = m;
        }
        // Announced whether or not the device was in the list. If it was not, the record from
        // before stays in place.
        emit changed();
    }
    QCoro::Task<> settingsConnect() override
    {
        ++connects;
        // A report can come in long after this coroutine has ended, so the callback holds a
        // QPointer and drops the report once the host is gone.
        QPointer<TestHost> self(this);
        // Built apart from the co_await: GCC 12 destroys a lambda written inside one twice.
        AliveCallback onAlive = [](const QString&, bool) {};
        SocketCallback onSocket = [self](const QString& deviceId, const QString& socketId, bool status) {
            if (!self || !self->device || deviceId != self->device->deviceId)
                return;
            for (SocketModel& s : self->device->sockets) {
                if (s.id == socketId)
                    s.status = status;
            }
            // The status is written before the wait is ended and the change announced, so whoever
            // reads the device on changed finds the reported state and no wait left for that
            // socket.
            self->pending.finish(PendingConfirmations::keyOf(deviceId, socketId));
            emit self->changed();
        };
        co_await hub_->connect(onAlive, onSocket);
    }
    void settingsDeviceChanged() override { emit changed(); }

    std::optional<ExtensionModel> device;
    QString routeType;
    bool owner = true;
    QString framework;
    // The socket count of the device's own record, which may be higher than the number of sockets
    // in the list. The rename test sets 4 against two listed.
    int recordSockets = 0;
    bool fromList = true;
    int reloads = 0;
    int connects = 0;
    // Shared by both halves: settingsPending hands it to the settings state, and onSocket ends
    // waits in it under the key made of device and socket id.
    PendingConfirmations pending;

signals:
    void changed();

private:
    QString deviceId_;
    SignalRService* hub_;
};

// One row as the extension list returns it. Updates on at hour 2 are the stored values that the
// update-window test leaves and comes back to.
Json plug(const char* id, Json sockets)
{
    return Json{{"deviceId", id},     {"deviceName", "Desk plug"}, {"isAlive", true},    {"localIP", "192.168.1.20"},
                {"sockets", sockets}, {"autoUpdateEnabled", true}, {"autoUpdateHour", 2}};
}

class DeviceSettings : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The fake hub is built on *backend, so the base fixture's SetUp has to run before it.
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        // These three calls get a handler that replies with nothing. The tests read what was sent
        // from the hub's record of invocations instead.
        for (const char* m : {"ChangeSocketStatus", "UpdateSocketRequest", "RestartDeviceRequest"})
            hub->onInvoke(m, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // One socket is on, named and with an icon, the other off and nameless. That gives the "1
        // on" of the subtitle and the cases where a title or question must do without a name.
        plugs = Json::array({plug("A1",
                                  Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}, {"icon", "fan"}},
                                               {{"id", "2"}, {"name", ""}, {"status", false}}}))});
        // The handler reads plugs at each request rather than keeping a copy, so a test can change
        // the list and have the next reload see it.
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        // A request without a route of its own succeeds with an empty object. Saves and deletes go
        // through this way until a test routes a failure for them.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // Two entries, so that deleting a device can close its page and still leave the dashboard
        // beneath it.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        navigator.pushNamed(QStringLiteral("/dashboard/device-config"));
    }
    void TearDown() override
    {
        // The hub was given a reference to the backend, so it has to go before the base fixture is
        // torn down.
        hub.reset();
        AccountFixture::TearDown();
    }
    // Reloads once before handing the host out, so device is filled and reloads already stands at
    // 1. Tests that look at reloads therefore compare with a count taken just before the step. The
    // state is given plain pointers to this host, and the caller keeps ownership.
    std::unique_ptr<TestHost> hostFor(const QString& routeType = {}, bool owner = true)
    {
        auto host = std::make_unique<TestHost>(QStringLiteral("A1"));
        host->routeType = routeType;
        host->owner = owner;
        runSync(host->settingsReload());
        return host;
    }
    // Builds a mode from its two causes, the network and whether the probe gets through. Offline
    // has no network, online has Wi-Fi and a probe that succeeds, and any other mode has Wi-Fi
    // with a probe that fails. The probe is run to its end, so the result is in before the test
    // goes on.
    void setMode(ConnMode mode)
    {
        auto net = std::make_unique<FakeNetworkMonitor>();
        net->set({mode == ConnMode::offline ? NetworkType::None : NetworkType::Wifi});
        const bool reachable = mode == ConnMode::online;
        ConnectivityController& c = ConnectivityController::instance();
        c.setSources(std::move(net), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        runSync(c.probeNow());
    }
    QList<FakeSignalRHub::Invocation> invoked(const QString& target) const
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const auto& i : hub->invocations()) {
            if (i.target == target)
                out << i;
        }
        return out;
    }
    // The first argument is a string that itself holds JSON, so it is taken out as text and
    // parsed. An argument sent as a plain object would throw here.
    static Json argumentOf(const FakeSignalRHub::Invocation& i)
    {
        return Json::parse(i.arguments[0].get<std::string>());
    }

    std::unique_ptr<FakeSignalRHub> hub;
    Json plugs;
};

TEST_F(DeviceSettings, WhatEachFamilyAndRoleSees)
{
    struct Case {
        const char* routeType;
        bool owner;
        const char* framework;
        const char* subtitle;
        QStringList rows;
        bool autoUpdate;
        bool addSocket;
    };
    // The table shows how type, role and version combine. " MainControllerHub " counts as a hub
    // despite its spaces and capitals. A hub has the framework row even without a version, while a
    // plug gets it only when one is known. A user who is not the owner is left with viewOnly in
    // place of the actions. Temperature and garagedoor name the device instead of counting
    // sockets, and offer neither renaming nor adding a socket.
    const Case cases[] = {
        {"", true, "", "2 sockets \u00B7 1 on", {"rename", "restart", "delete"}, true, true},
        {"sensor", true, "1.4.2", "2 sockets \u00B7 1 on", {"framework", "rename", "restart", "delete"}, true, true},
        {"", false, "", "2 sockets \u00B7 1 on", {"viewOnly"}, false, false},
        {"Extension", false, "1.4.2", "2 sockets \u00B7 1 on", {"framework", "viewOnly"}, false, false},
        {" MainControllerHub ", true, "1.2", "Hub \u00B7 v1.2", {"framework", "signOut"}, false, false},
        {"hub", true, "", "Hub", {"framework", "signOut"}, false, false},
        {"hublite", false, "", "Hub", {"framework", "viewOnly"}, false, false},
        {"Temperature", true, "", "Temperature sensor", {"restart", "delete"}, true, false},
        {"garagedoor", true, "", "Garage door", {"restart", "delete"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.routeType) + (c.owner ? " owner" : " shared"));
        auto host = hostFor(c.routeType, c.owner);
        host->framework = c.framework;
        DeviceSettingsState st;
        st.setHost(host.get(), host.get());
        EXPECT_EQ(st.subtitle(), c.subtitle);
        EXPECT_EQ(st.actionRows(), c.rows);
        EXPECT_EQ(st.showAutoUpdate(), c.autoUpdate);
        EXPECT_EQ(st.showAddSocket(), c.addSocket);
        // *c.framework is the first character, which is zero for an empty string, so a case
        // without a version expects "Unknown".
        EXPECT_EQ(st.frameworkText(), *c.framework ? c.framework : "Unknown");
    }
    // Without a device the page offers nothing.
    TestHost empty(QStringLiteral("none"));
    DeviceSettingsState st;
    // This host has never reloaded, so its settingsDevice is null.
    st.setHost(&empty, &empty);
    EXPECT_FALSE(st.hasDevice());
    EXPECT_TRUE(st.actionRows().isEmpty());
    EXPECT_FALSE(st.showAddSocket());
    // A plug without sockets: the provisional record of a device not found.
    plugs[0]["sockets"] = Json::array();
    // The reload inside hostFor fetches the list afresh and so gets the emptied sockets. The same
    // state is then moved to the new host and has to show that one's device.
    auto bare = hostFor();
    st.setHost(bare.get(), bare.get());
    EXPECT_EQ(st.subtitle(), "0 sockets \u00B7 0 on");
    EXPECT_EQ(st.socketCount(), 0);
}

TEST_F(DeviceSettings, TheUpdateWindowIsSavedForItsFamily)
{
    EXPECT_EQ(DeviceSettingsState::windowLabel(0), "00:00 \u2013 01:00");
    EXPECT_EQ(DeviceSettingsState::windowLabel(2), "02:00 \u2013 03:00");
    // The end of the window wraps at midnight: 23 plus one is shown as 00:00, not 24:00.
    EXPECT_EQ(DeviceSettingsState::windowLabel(23), "23:00 \u2013 00:00");

    struct Case {
        const char* routeType;
        const char* path;
    };
    // The route type picks the path: cameras and temperature save under their own, and an empty
    // type saves as an extension.
    for (const Case& c : {Case{"", "/Extension/updateAutoUpdate"}, Case{"cameras", "/Cameras/updateAutoUpdate"},
                          Case{"temperature", "/Temperature/updateAutoUpdate"}}) {
        SCOPED_TRACE(c.path);
        // Cleared for each round, so the counts and notices below belong to this family's save
        // alone.
        backend->clearRequests();
        shown.clear();
        auto host = hostFor(c.routeType);
        DeviceSettingsState st;
        st.setHost(host.get(), host.get());
        EXPECT_FALSE(st.canSaveAutoUpdate());
        // Back to the stored values: nothing to save again.
        st.setAutoUpdateEnabled(false);
        EXPECT_TRUE(st.canSaveAutoUpdate());
        st.setAutoUpdateEnabled(true);
        EXPECT_FALSE(st.canSaveAutoUpdate());
        // What counts is the value and not the touch: the stored hour is 2, so going to 5 and back
        // leaves nothing to save, while 23 further down is a real change.
        st.setAutoUpdateHour(5);
        st.setAutoUpdateHour(2);
        EXPECT_FALSE(st.canSaveAutoUpdate());
        st.setAutoUpdateHour(23);
        ASSERT_TRUE(st.canSaveAutoUpdate());
        const int reloads = host->reloads;
        runSync(st.saveAutoUpdateNow());
        const auto sent = backend->requestsTo("PUT", c.path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
        EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "A1");
        // Berlin in November: one hour east of UTC.
        EXPECT_EQ(sent[0].body, R"({"AutoUpdateEnabled":true,"AutoUpdateHour":23,"TimeZoneOffsetMinutes":60})");
        EXPECT_EQ(host->reloads, reloads + 1);
        EXPECT_EQ(shown, QStringList{"Auto-update settings saved"});
        EXPECT_FALSE(st.savingAutoUpdate());
    }

    backend->route("PUT", "/Extension/updateAutoUpdate", FakeResponse::json(500, Json{{"success", false}}));
    shown.clear();
    auto host = hostFor();
    DeviceSettingsState st;
    st.setHost(host.get(), host.get());
    st.setAutoUpdateHour(4);
    runSync(st.saveAutoUpdateNow());
    EXPECT_EQ(shown.last(), "Could not save auto-update settings");
    // A failed save does not undo the choice: 4 stays, still differs from the stored 2, and can be
    // saved again.
    EXPECT_EQ(st.autoUpdateHour(), 4);
    EXPECT_TRUE(st.canSaveAutoUpdate());
    // A hub has no update window to save.
    auto hubHost = hostFor("hub");
    st.setHost(hubHost.get(), hubHost.get());
    // Cleared after hostFor, whose own reload sends a request that would otherwise be counted.
    backend->clearRequests();
    runSync(st.saveAutoUpdateNow());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(DeviceSettings, RenamingKeepsWhatThePageKnowsOfThePlug)
{
    auto host = hostFor();
    host->framework = QStringLiteral("1.4.2");
    host->recordSockets = 4;  // two of its four configured
    DeviceSettingsState st;
    st.setHost(host.get(), host.get());
    st.openRename();
    ASSERT_TRUE(st.renameOpen());
    EXPECT_EQ(st.renameText(), "Desk plug");
    // Blanks alone count as no name: the dialog stays open with an error, and the next edit clears
    // that error. The accepted name is trimmed, so "  Hall plug " is sent as "Hall plug".
    st.setRenameText("   ");
    runSync(st.saveRenameNow());
    EXPECT_TRUE(st.renameOpen());
    EXPECT_EQ(st.renameError(), "Enter a device name");
    st.setRenameText("  Hall plug ");
    EXPECT_TRUE(st.renameError().isEmpty());
    runSync(st.saveRenameNow());
    EXPECT_FALSE(st.renameOpen());
    const auto sent = backend->requestsTo("PUT", "/Extension/update");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "A1");
    // The update carries the whole record and not just the name. The count is the record's 4, not
    // the two listed sockets, and the version comes from the host. The network name and MAC
    // address, which the list row lacks, go out as empty strings.
    EXPECT_EQ(sent[0].body,
              R"({"DeviceName":"Hall plug","WifiSSID":"","LocalIP":"192.168.1.20","MacAddress":"",)"
              R"("SocketCount":4,"FrameworkVersion":"1.4.2"})");
    EXPECT_FALSE(st.busy());
    // A rename that works shows no notice, so the failure below must be the first and only entry.
    EXPECT_TRUE(shown.isEmpty());

    backend->route("PUT", "/Extension/update", FakeResponse::json(500, Json{{"success", false}}));
    st.openRename();
    st.setRenameText("Other");
    runSync(st.saveRenameNow());
    EXPECT_EQ(shown, QStringList{"Rename failed"});
    // Busy has to end on failure as well.
    EXPECT_FALSE(st.busy());
}

TEST_F(DeviceSettings, DeletingClosesThePageAndSigningAHubOutSaysHowItWent)
{
    {
        auto host = hostFor();
        DeviceSettingsState st;
        st.setHost(host.get(), host.get());
        EXPECT_EQ(st.deleteQuestion(), "Remove \"Desk plug\" and all its sockets from your account?");
        const int depth = navigator.depth();
        runSync(st.deleteNow());
        const auto sent = backend->requestsTo("DELETE", "/extension/delete");
        ASSERT_EQ(sent.size(), 1);
        // The raw path is compared as text, so the order of the query keys is fixed here too.
        EXPECT_EQ(sent[0].rawPath, "/extension/delete?userId=u1&deviceId=A1");
        EXPECT_EQ(shown, QStringList{"Device deleted"});
        EXPECT_EQ(navigator.depth(), depth - 1);
    }
    // Left before the answer: no notice, no navigation.
    {
        shown.clear();
        // The hold keeps the answer back until release, so the state can be destroyed while its
        // delete is still waiting for it.
        auto hold = std::make_shared<FakeHold>();
        backend->route("DELETE", "/Curtain/delete", FakeResponse::envelope(nullptr).heldBy(hold));
        auto host = hostFor("curtain");
        auto st = std::make_unique<DeviceSettingsState>();
        st->setHost(host.get(), host.get());
        // The first block closed the page, so it is pushed again. Otherwise a wrong pop would take
        // away the dashboard instead.
        navigator.pushNamed(QStringLiteral("/dashboard/device-config"));
        const int depth = navigator.depth();
        // runSync would wait for the answer that is being held back, so the coroutine is started
        // and left running.
        spawnGuarded(st->deleteNow());
        ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
        // A curtain is deleted under its own path, with its id as curtainId instead of deviceId.
        EXPECT_EQ(backend->requests().last().rawPath, "/Curtain/delete?userId=u1&curtainId=A1");
        st.reset();
        hold->release();
        // One more round trip: the held answer has arrived by then.
        runSync(ApiClient::request(QStringLiteral("/ping")));
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(navigator.depth(), depth);
    }

    struct Case {
        FakeResponse answer;
        const char* notice;
    };
    // The revoked flag decides whether it worked, and pushDelivered only picks between
    // "immediately" and "shortly". A capital "Revoked" is read as well, and without pushDelivered
    // the notice says shortly. An envelope that succeeds but says revoked is false ends with the
    // same notice as a 500.
    const Case cases[] = {
        {FakeResponse::envelope(Json{{"revoked", true}, {"pushDelivered", true}}),
         "Hub signed out \u2014 it was disconnected immediately."},
        {FakeResponse::envelope(Json{{"Revoked", true}}), "Hub signed out \u2014 it will disconnect shortly."},
        {FakeResponse::envelope(Json{{"revoked", false}}), "Could not sign the hub out."},
        {FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}), "Could not sign the hub out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        shown.clear();
        backend->route("POST", "/token/revokeDevice", c.answer);
        auto host = hostFor("hub");
        DeviceSettingsState st;
        st.setHost(host.get(), host.get());
        const int depth = navigator.depth();
        runSync(st.signOutNow());
        EXPECT_EQ(backend->requestsTo("POST", "/token/revokeDevice").last().query.queryItemValue("deviceId"), "A1");
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.notice)});
        // Signing out leaves the page open, unlike deleting.
        EXPECT_EQ(navigator.depth(), depth);
        EXPECT_FALSE(st.busy());
    }
    // Neither deleting a device nor signing a hub out sends a restart.
    EXPECT_TRUE(invoked("RestartDeviceRequest").isEmpty());
}

TEST_F(DeviceSettings, RestartConnectsTheHubFirstAndSwitchingWaitsForTheReport)
{
    setMode(ConnMode::online);
    auto host = hostFor();
    DeviceSettingsState st;
    st.setHost(host.get(), host.get());
    EXPECT_EQ(st.restartQuestion(), "Send a restart request to \"Desk plug\"?");
    runSync(st.restartNow());
    // Nothing has connected this host yet, so the one connect counted here came from restartNow
    // itself.
    EXPECT_EQ(host->connects, 1);
    ASSERT_EQ(invoked("RestartDeviceRequest").size(), 1);
    EXPECT_EQ(argumentOf(invoked("RestartDeviceRequest")[0]), (Json{{"deviceId", "A1"}}));
    EXPECT_EQ(shown, QStringList{"Restart requested"});

    // A cloud command waits for the device; the report ends it.
    runSync(st.toggleSocketNow("2"));
    // The toggle may return before the call has reached the fake hub, hence the wait.
    ASSERT_TRUE(eventually([&] { return invoked("ChangeSocketStatus").size() == 1; }));
    // Socket 2 is off in the list, so toggling it asks for true.
    EXPECT_EQ(argumentOf(invoked("ChangeSocketStatus")[0]),
              (Json{{"deviceId", "A1"}, {"socketId", "2"}, {"status", true}}));
    auto* sockets = static_cast<RowListModel*>(st.socketsModel());
    // Row 1 is socket 2. It stays busy while the report is awaited, and since its name is empty
    // the title falls back to "Socket".
    EXPECT_TRUE(sockets->rows()[1].value("busy").toBool());
    EXPECT_EQ(sockets->rows()[1].value("title").toString(), "Socket");
    // The report arrives through the host's onSocket, registered when the restart connected. It
    // sets the status and ends the wait under the key of A1 and 2, which frees the row.
    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({Json{{"deviceId", "A1"}, {"socketId", "2"}, {"status", true}}}));
    ASSERT_TRUE(eventually([&] { return !sockets->rows()[1].value("busy").toBool(); }));
    EXPECT_TRUE(sockets->rows()[1].value("on").toBool());

    // No report: the old state and the notice after 3 s.
    shown.clear();
    // Socket 1 is on, so this asks for off, and no report is sent for it.
    runSync(st.toggleSocketNow("1"));
    EXPECT_TRUE(sockets->rows()[0].value("busy").toBool());
    // The test moves the clock by hand, so the three seconds run out at once. The row is then free
    // again and back to on, as it was before the toggle.
    clock.advance(3000);
    EXPECT_FALSE(sockets->rows()[0].value("busy").toBool());
    EXPECT_TRUE(sockets->rows()[0].value("on").toBool());
    EXPECT_EQ(shown, QStringList{"No confirmation received from device"});

    // Without the cloud the command is queued and the switch flips at once.
    shown.clear();
    setMode(ConnMode::offline);
    runSync(st.toggleSocketNow("1"));
    // There is no wait for a report in this mode: the row is free at once and already shows off.
    EXPECT_FALSE(sockets->rows()[0].value("busy").toBool());
    EXPECT_FALSE(sockets->rows()[0].value("on").toBool());
    EXPECT_EQ(shown, QStringList{"Saved \u2014 will sync when back online"});

    // A hub that cannot be reached: the restart fails.
    shown.clear();
    hub->failNegotiations(100);
    // A fresh host brings a hub client that has never connected, whereas the first host's was
    // connected by the restart above.
    auto lonely = hostFor();
    st.setHost(lonely.get(), lonely.get());
    runSync(st.restartNow());
    EXPECT_EQ(shown, QStringList{"Restart failed"});
}

TEST_F(DeviceSettings, TheSocketEditorsIconsAndSearch)
{
    SocketEditSheetState sheet;
    // The key is split at the dash and each word capitalised, while icon_default is shown as
    // "Default" and not "Icon Default".
    EXPECT_EQ(SocketEditSheetState::iconLabel("coffee-maker"), "Coffee Maker");
    EXPECT_EQ(SocketEditSheetState::iconLabel("icon_default"), "Default");
    EXPECT_EQ(SocketEditSheetState::iconLabel("air-conditioner"), "Air Conditioner");
    // Flattens each group into one string such as "KITCHEN:coffee-maker", so that titles, keys and
    // their order are compared together. It reads the sheet anew on each call and so follows the
    // current search.
    const auto shownKeys = [&] {
        QStringList out;
        for (const QVariant& g : sheet.groups()) {
            QStringList keys;
            for (const QVariant& c : g.toMap().value("choices").toList())
                keys << c.toMap().value("key").toString();
            out << g.toMap().value("title").toString() + ":" + keys.join(",");
        }
        return out;
    };
    sheet.begin("Fan", "fan");
    EXPECT_EQ(shownKeys().size(), 5);
    EXPECT_EQ(shownKeys()[0], "LIGHTING:lamp-table,lamp-wall,lamp-pendant,light-strip");
    struct Case {
        const char* search;
        QStringList groups;
    };
    // The search ignores case and surrounding blanks. "air con" finds air-conditioner although the
    // key has a dash where the search has a space, so the label counts too. "  LAMP " leaves out
    // light-strip from the same group, and a group with no match disappears altogether.
    const Case cases[] = {
        {"maker", {"KITCHEN:coffee-maker"}},
        {"default", {"OTHER:icon_default"}},
        {"  LAMP ", {"LIGHTING:lamp-table,lamp-wall,lamp-pendant"}},
        {"air con", {"CLIMATE:air-conditioner"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        sheet.setSearch(c.search);
        EXPECT_EQ(shownKeys(), c.groups) << c.search;
    }
    // The search is still "xyz" from the last case, and the text quotes it. With the search
    // cleared there is nothing to report.
    EXPECT_EQ(sheet.noMatchText(), "No icons match \u201Cxyz\u201D.");
    sheet.setSearch("");
    EXPECT_TRUE(sheet.noMatchText().isEmpty());

    // What opens selected: an empty or "default" icon is Default; an unknown key nothing.
    for (const char* icon : {"", "default"}) {
        sheet.begin("Fan", icon);
        EXPECT_TRUE(sheet.isSelected("icon_default")) << icon;
    }
    sheet.begin("Fan", "mystery");
    // Goes through the keys of each group, so a fallback to some other icon would show up as well.
    for (const auto& g : SocketEditSheetState::iconGroups()) {
        for (const QString& key : g.keys)
            EXPECT_FALSE(sheet.isSelected(key)) << key.toStdString();
    }
    QStringList saved;
    QObject::connect(&sheet, &SocketEditSheetState::saved,
                     [&](const QString& n, const QString& i) { saved << n << i; });
    sheet.setName("   ");
    sheet.save();
    EXPECT_EQ(sheet.nameError(), "Enter a socket name");
    // A refused save emits nothing, so listeners do not have to check for blank names.
    EXPECT_TRUE(saved.isEmpty());
    sheet.setName(" Heater ");
    EXPECT_TRUE(sheet.nameError().isEmpty());
    sheet.save();
    // The name comes trimmed, and the unknown icon goes back as it came: a user who changes only
    // the name does not lose an icon that the sheet cannot show.
    EXPECT_EQ(saved, (QStringList{"Heater", "mystery"}));
}

TEST_F(DeviceSettings, SavingAndDeletingASocketTellTheDevice)
{
    auto host = hostFor();
    // Connected up front, so that what a save or a delete tells the device has a live connection
    // to go over.
    runSync(host->settingsConnect());
    ASSERT_TRUE(eventually([&] { return host->settingsHub()->isConnected(); }));
    DeviceSettingsState st;
    st.setHost(host.get(), host.get());
    st.openSocketEditor("1");
    ASSERT_TRUE(st.sheetOpen());
    EXPECT_EQ(st.sheet()->name(), "Lamp");
    EXPECT_EQ(st.sheet()->selected(), "fan");
    st.sheet()->setName("Coffee");
    st.sheet()->choose("coffee-maker");
    const int reloads = host->reloads;
    st.sheet()->save();
    EXPECT_FALSE(st.sheetOpen());
    // save() only starts the work and the sheet closes at once, so the test waits until the reload
    // is counted and busy has ended before it reads the requests.
    ASSERT_TRUE(eventually([&] { return host->reloads == reloads + 1 && !st.busy(); }));
    const auto put = backend->requestsTo("PUT", "/socket/update");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(put[0].rawPath, "/socket/update?userId=u1&extensionId=A1&socketid=1");
    // The status goes along unchanged although the editor touched only the name and the icon.
    EXPECT_EQ(put[0].body, R"({"SocketName":"Coffee","Icon":"coffee-maker","Status":true})");
    ASSERT_EQ(invoked("UpdateSocketRequest").size(), 1);
    EXPECT_EQ(argumentOf(invoked("UpdateSocketRequest")[0]),
              (Json{{"deviceId", "A1"},
                    {"socketId", "1"},
                    {"socketName", "Coffee"},
                    {"icon", "coffee-maker"},
                    {"status", true}}));

    // The sheet's delete asks first, naming the socket.
    QStringList asked;
    QObject::connect(&st, &DeviceSettingsState::socketDeleteAsked,
                     [&](const QString& id, const QString& question) { asked << id << question; });
    st.openSocketEditor("2");
    // The sheet closes and only the question is raised. Nothing is deleted until deleteSocketNow
    // runs, which is why a single DELETE is counted below.
    st.sheet()->requestDelete();
    EXPECT_FALSE(st.sheetOpen());
    // Socket 2 has no name, so the question says "this socket", while socket 1 is quoted by name.
    EXPECT_EQ(asked, (QStringList{"2", "Delete this socket? The device will restart."}));
    EXPECT_EQ(st.deleteSocketQuestion("1"), "Delete \"Lamp\"? The device will restart.");
    runSync(st.deleteSocketNow("2"));
    const auto del = backend->requestsTo("DELETE", "/socket/delete");
    ASSERT_EQ(del.size(), 1);
    EXPECT_EQ(del[0].rawPath, "/socket/delete?userId=u1&extensionId=A1&socketid=2");
    // The question promises a restart, and the delete sends it by itself.
    ASSERT_EQ(invoked("RestartDeviceRequest").size(), 1);
    // One reload for the save and one for the delete.
    EXPECT_EQ(host->reloads, reloads + 2);

    // Failures: a notice, no announcement.
    backend->route("PUT", "/socket/update", FakeResponse::json(500, Json{{"success", false}}));
    backend->route("DELETE", "/socket/delete", FakeResponse::json(500, Json{{"success", false}}));
    shown.clear();
    runSync(st.saveSocketNow("1", "X", "fan"));
    runSync(st.deleteSocketNow("1"));
    EXPECT_EQ(shown, (QStringList{"Save failed", "Delete failed"}));
    // Both counts still stand at the 1 from the successful save and delete above, so the failures
    // told the device nothing.
    EXPECT_EQ(invoked("UpdateSocketRequest").size(), 1);
    EXPECT_EQ(invoked("RestartDeviceRequest").size(), 1);
    // A user who is not the owner switches but does not edit.
    host->owner = false;
    // Changing owner on the host signals nothing, so the state has to be told to read it again.
    st.refresh();
    st.openSocketEditor("1");
    EXPECT_FALSE(st.sheetOpen());
}

TEST_F(DeviceSettings, TheSectionsThroughTheirView)
{
    casoru::testing::DesignFixture design;
    auto host = hostFor();
    host->framework = QStringLiteral("1.4.2");
    // The state is created by the QML below, so the test cannot call setHost on it. The host goes
    // in as a context property, which must be set before the page loads and binds to it.
    harness().engine().rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
    QQuickItem* page = harness().show(
        "import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
        "Rectangle { color: Ko.bg\n"
        "  property alias settings: st\n"
        "  DeviceSettingsState { id: st; host: testHost }\n"
        "  Flickable { anchors.fill: parent; contentHeight: sections.implicitHeight + 32\n"
        "    DeviceSettingsSections { id: sections; x: 16; y: 16; width: parent.width - 32; settings: st } } }",
        {720, 1100});
    ASSERT_NE(page, nullptr);
    harness().settle();
    // The alias on the root hands the state made in QML back to the test, which can then drive it
    // and check it beside the view.
    auto* st = page->property("settings").value<DeviceSettingsState*>();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(find(page, "heroTitle")->property("text").toString(), "Desk plug");
    EXPECT_EQ(find(page, "heroSubtitle")->property("text").toString(), "2 sockets \u00B7 1 on");
    EXPECT_FALSE(find(page, "heroShared")->isVisible());
    EXPECT_EQ(find(page, "sectionBadge")->property("text").toString(), "2");
    // Names such as socketTitle occur once in each tile, so the search starts from the tile and
    // not from the page.
    EXPECT_EQ(find(find(page, "socketTile:2"), "socketTitle")->property("text").toString(), "Socket");
    EXPECT_EQ(find(find(page, "socketTile:1"), "socketState")->property("text").toString(), "On");
    EXPECT_EQ(find(find(page, "action:framework"), "actionValue")->property("text").toString(), "1.4.2");
    EXPECT_NE(find(page, "action:rename"), nullptr);
    EXPECT_TRUE(find(page, "autoUpdateCard")->isVisible());
    EXPECT_TRUE(find(page, "updateWindow")->isVisible());
    EXPECT_EQ(find(find(page, "updateHour"), "dropdownValue")->property("text").toString(), "02:00 \u2013 03:00");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        // Settled before each picture, so that the new look has been applied. The checks after the
        // loop run in the last one, horizon in dark mode.
        harness().settle();
        harness().saveScreenshot(QStringLiteral("device_settings_") + name);
    }

    // Renaming in its dialog: blanks keep it open with the error.
    harness().tap(find(page, "action:rename"));
    // Climbs to the topmost item, so that the dialog is found wherever in the window it is
    // attached, even outside the page.
    QQuickItem* top = harness().window().contentItem();
    while (top->parentItem())
        top = top->parentItem();
    ASSERT_TRUE(eventually([&] {
        QQuickItem* t = find(top, "renameTitle");
        return t && t->isVisible();
    }));
    st->setRenameText("  ");
    harness().tap(find(top, "renameSave"));
    EXPECT_TRUE(st->renameOpen());
    EXPECT_EQ(st->renameError(), "Enter a device name");
    harness().saveScreenshot("device_settings_rename");
    harness().tap(find(top, "renameCancel"));
    EXPECT_FALSE(st->renameOpen());
    // Neither the refused blank name nor the cancel sent anything.
    EXPECT_TRUE(backend->requestsTo("PUT", "/Extension/update").isEmpty());

    // Turning updates off hides the window; the tile opens the editor.
    harness().tap(find(page, "autoUpdateSwitch"));
    EXPECT_FALSE(st->autoUpdateEnabled());
    // The window is hidden, not removed, so it can still be found by name.
    EXPECT_FALSE(find(page, "updateWindow")->isVisible());
    harness().tap(find(find(page, "socketTile:1"), "socketTitle"));
    ASSERT_TRUE(st->sheetOpen());
    QQuickItem* root = harness().window().contentItem();
    while (root->parentItem())
        root = root->parentItem();
    // The sheet is built when it opens, so it is waited for. After closing, the same search must
    // come up empty, which shows that it is taken down and not just hidden.
    ASSERT_TRUE(eventually([&] { return find(root, "socketEditSheet") != nullptr; }));
    harness().settle();
    EXPECT_NE(find(root, "iconChoice:fan"), nullptr);
    harness().saveScreenshot("device_settings_sheet");
    // The search is set on the state instead of being typed, which checks that the view follows
    // the state.
    st->sheet()->setSearch("xyz");
    harness().settle();
    EXPECT_TRUE(find(root, "noIconMatch")->isVisible());
    EXPECT_EQ(find(root, "noIconMatch")->property("text").toString(), "No icons match \u201Cxyz\u201D.");
    st->closeSocketEditor();
    ASSERT_TRUE(eventually([&] { return find(root, "socketEditSheet") == nullptr; }));

    // A shared device: the pill, the view-only row, no update card.
    host->owner = false;
    st->refresh();
    harness().settle();
    EXPECT_TRUE(find(page, "heroShared")->isVisible());
    EXPECT_NE(find(page, "action:viewOnly"), nullptr);
    // The action rows are rebuilt, so rename is gone from the tree, whereas the update card is
    // still there but hidden.
    EXPECT_EQ(find(page, "action:rename"), nullptr);
    EXPECT_FALSE(find(page, "autoUpdateCard")->isVisible());
    harness().saveScreenshot("device_settings_shared");
}

}  // namespace

#include "device_settings_test.moc"
