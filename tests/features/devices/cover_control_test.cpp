// Cover commands and the cover control screen through its real view on the
// offscreen platform, against the fake backend on loopback and the virtual
// clock: the requests of the four commands, the target reader, which cover
// the arguments pick, what a command shows at once and after, failures and
// the one-command-at-a-time rule.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/features/devices/presentation/cover_control_screen_state.h"
#include "app/shared/services/api_client_devices.h"
#include "tests/features/devices/device_screen_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class CoverControl : public DeviceScreenFixture {
protected:
    void curtains(Json rows)
    {
        backend->route("GET", "/Curtain/getByUserId", FakeResponse::envelope(Json{{"curtains", std::move(rows)}}));
    }
    int listRequests(const char* path) { return int(backend->requestsTo("GET", path).size()); }
};

TEST_F(CoverControl, EachCommandIsOnePostWithTheKindsIdParameterAndNoBody)
{
    struct Case {
        CoverKind kind;
        CoverCommand command;
        int position;
        const char* path;
        const char* idParam;
        const char* sentPosition;  // nullptr: no position in the query
    };
    const Case cases[] = {
        {CoverKind::garageDoor, CoverCommand::open, 0, "/GarageDoor/open", "garageDoorId", nullptr},
        {CoverKind::curtain, CoverCommand::close, 0, "/Curtain/close", "curtainId", nullptr},
        {CoverKind::doorRail, CoverCommand::stop, 0, "/DoorRail/stop", "doorRailId", nullptr},
        {CoverKind::window, CoverCommand::setPosition, 42, "/Window/setPosition", "windowId", "42"},
        {CoverKind::blind, CoverCommand::setPosition, -5, "/Blind/setPosition", "blindId", "0"},
        {CoverKind::blind, CoverCommand::setPosition, 250, "/Blind/setPosition", "blindId", "100"},
    };
    for (const Case& c : cases) {
        backend->clearRequests();
        runSync(CoverKindX::run(c.command, c.kind, "u 1", "id/7", c.position));
        const auto sent = backend->requestsTo("POST", c.path);
        ASSERT_EQ(sent.size(), 1) << c.path;
        EXPECT_TRUE(sent[0].body.isEmpty()) << c.path;
        EXPECT_EQ(queryOf(sent[0], "userId"), "u 1");
        EXPECT_EQ(queryOf(sent[0], c.idParam), "id/7") << c.path;
        EXPECT_EQ(sent[0].query.queryItems().size(), c.sentPosition ? 3 : 2) << c.path;
        if (c.sentPosition) {
            EXPECT_EQ(queryOf(sent[0], "position"), c.sentPosition);
        }
    }
    backend->route("POST", "/Curtain/open", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_THROW(runSync(CoverKindX::open(CoverKind::curtain, "u1", "c1")), ApiException);
}

TEST_F(CoverControl, TheTargetReaderRoundsParsesAndClamps)
{
    const std::pair<Json, std::optional<int>> cases[] = {
        {Json{{"target", 37.6}}, 38},     {Json{{"Target", "42"}}, 42}, {Json{{"lastTarget", "x"}}, std::nullopt},
        {Json{{"LastTarget", 140}}, 100}, {Json{{"target", -3}}, 0},    {Json::object(), std::nullopt},
        {Json{{"target", 12.5}}, 13},
    };
    for (const auto& [row, want] : cases)
        EXPECT_EQ(readTarget(row), want) << row.dump();
}

TEST_F(CoverControl, TheArgumentsPickTheKindAndTheCover)
{
    backend->route("GET", "/GarageDoor/getByUserId",
                   FakeResponse::envelope(Json{{"garageDoors",
                                                Json::array({{{"id", "g1"}, {"garageDoorName", "Front"}},
                                                             {{"id", "g2"}, {"deviceName", "Back"}}})}}));
    backend->route(
        "GET", "/Blind/getByUserId",
        FakeResponse::envelope(Json{{"blinds", Json::array({{{"Id", "B1"}}, {{"id", "B2"}, {"IsActive", true}}})}}));
    curtains(Json::array({{{"curtainName", "no id"}}, {{"id", "c1"}, {"curtainName", "Lounge"}, {"isActive", true}}}));
    backend->route("GET", "/Window/getByUserId", FakeResponse::envelope(Json{{"windows", Json::array()}}));
    struct Case {
        QVariant args;
        CoverKind kind;
        const char* selected;
        bool alive;
        QStringList names;
    };
    const Case cases[] = {
        {QVariantMap{{"cover", "garageDoor"}, {"deviceId", "g2"}},
         CoverKind::garageDoor,
         "g2",
         false,
         {"Front", "Back"}},
        // A row named by nothing but "Id" has an empty name.
        {QVariantMap{{"deviceType", "Blind"}, {"blindId", "B2"}}, CoverKind::blind, "B2", true, {"", "B2"}},
        // No id: the first listed cover; a row without an id is not listed.
        {QVariantMap{{"cover", "shutter"}}, CoverKind::curtain, "c1", true, {"Lounge"}},
        {QVariant(), CoverKind::curtain, "c1", true, {"Lounge"}},
        {QVariantMap{{"cover", "window"}}, CoverKind::window, "", false, {}},
    };
    for (const Case& c : cases) {
        CoverControlScreenState st;
        runSync(st.openNow(c.args));
        EXPECT_EQ(st.kind(), c.kind);
        EXPECT_EQ(st.selectedId(), c.selected);
        EXPECT_EQ(st.alive(), c.alive) << c.selected;
        QStringList names;
        for (const auto& cover : st.coverList())
            names << cover.name;
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(st.loading());
        EXPECT_EQ(st.error(), "");
    }
    backend->route("GET", "/Curtain/getByUserId", FakeResponse::json(500, Json{{"success", false}}));
    CoverControlScreenState failed;
    runSync(failed.openNow(QVariant()));
    EXPECT_EQ(failed.error(), "Failed to load covers");
    EXPECT_TRUE(failed.coverList().isEmpty());
}

TEST_F(CoverControl, AGarageDoorThroughTheView)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/GarageDoor/getByUserId",
                   FakeResponse::envelope(Json{{"garageDoors",
                                                Json::array({{{"id", "g1"},
                                                              {"garageDoorName", "Front garage"},
                                                              {"isAlive", true},
                                                              {"position", 30},
                                                              {"target", 37.6},
                                                              {"obstruction", true}}})}}));
    QQuickItem* page = openWith("CoverControlScreen", QVariantMap{{"cover", "garageDoor"}});
    auto* st = stateOf<CoverControlScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();

    EXPECT_EQ(textOf(page, "appBarTitle"), "Garage Door Control");
    EXPECT_EQ(textOf(find(page, "coverPicker"), "dropdownValue"), "Front garage");
    EXPECT_EQ(textOf(page, "coverPosition"), "30%");
    EXPECT_EQ(textOf(page, "coverCaption"), "Position  \u00B7  target 38%");
    EXPECT_EQ(textOf(page, "coverStateText"), "STOPPED");
    EXPECT_EQ(textOf(page, "coverOnline"), "Online");
    EXPECT_TRUE(isShown(page, "coverObstruction"));
    EXPECT_EQ(st->statusTone(), "danger");
    EXPECT_FALSE(isShown(page, "coverEmpty"));
    screenshots("cover_control_");

    // "Open": at once opening and moving; one reload 3 seconds later.
    backend->clearRequests();
    harness().tap(find(page, "coverOpen"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/GarageDoor/open").size() == 1 && !st->busy(); }));
    EXPECT_EQ(st->record()["state"], "opening");
    EXPECT_EQ(st->record()["moving"], true);
    EXPECT_EQ(st->pillTone(), "info");
    EXPECT_EQ(textOf(page, "coverStateText"), "OPENING");
    EXPECT_EQ(listRequests("/GarageDoor/getByUserId"), 0);
    clock.advance(2999);
    harness().settle();
    EXPECT_EQ(listRequests("/GarageDoor/getByUserId"), 0);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return st->record().value("state", std::string()) != "opening"; }));
    EXPECT_EQ(listRequests("/GarageDoor/getByUserId"), 1);

    // The slider let go at 37.6 sends 38; the number stays there until a reload.
    st->drag(37.6);
    st->release(37.6);
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/GarageDoor/setPosition").size() == 1; }));
    EXPECT_EQ(queryOf(backend->requestsTo("POST", "/GarageDoor/setPosition")[0], "position"), "38");
    ASSERT_TRUE(eventually([&] { return !st->busy(); }));
    EXPECT_EQ(textOf(page, "coverPosition"), "38%");
    EXPECT_EQ(textOf(page, "coverCaption"), "Position");
    EXPECT_EQ(st->record()["state"], "moving");
    clock.advance(3000);
    ASSERT_TRUE(eventually([&] { return !st->dragPosition().has_value(); }));
    EXPECT_EQ(textOf(page, "coverPosition"), "30%");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(CoverControl, AFailedCommandKeepsItsStateSaysSoAndReloadsNothing)
{
    curtains(Json::array({{{"id", "c1"}, {"position", 100}, {"state", "open"}}}));
    backend->route("POST", "/Curtain/close", FakeResponse::json(500, Json{{"success", false}, {"message", "busy"}}));
    CoverControlScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceId", "c1"}}));
    backend->clearRequests();
    runSync(st.runNow(CoverCommand::close));
    EXPECT_EQ(st.error(), "Command failed");
    EXPECT_EQ(st.record()["state"], "closing");
    EXPECT_FALSE(st.busy());
    clock.advance(10000);
    harness().settle();
    EXPECT_EQ(listRequests("/Curtain/getByUserId"), 0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();

    // Stop is not moving; the next command clears the error.
    runSync(st.runNow(CoverCommand::stop));
    EXPECT_EQ(st.error(), "");
    EXPECT_EQ(st.record()["moving"], false);
    EXPECT_EQ(st.record()["state"], "stopped");
}

TEST_F(CoverControl, OneCommandAtATimeAndNothingWithoutACover)
{
    curtains(Json::array({{{"id", "c1"}}}));
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/Curtain/close", FakeResponse::envelope(nullptr).heldBy(hold));
    CoverControlScreenState st;
    runSync(st.openNow(QVariant()));
    st.closeCover();
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st.busy());
    st.openCover();
    st.release(20);
    harness().settle();
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st.busy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/Curtain/open").size(), 0);
    EXPECT_EQ(backend->requestsTo("POST", "/Curtain/setPosition").size(), 0);
    EXPECT_EQ(backend->requestsTo("POST", "/Curtain/close").size(), 1);

    curtains(Json::array());
    CoverControlScreenState none;
    runSync(none.openNow(QVariantMap{{"cover", "blind"}}));
    EXPECT_EQ(none.emptyText(), "No blind devices yet.");
    runSync(none.runNow(CoverCommand::open));
    EXPECT_EQ(backend->requestsTo("POST", "/Blind/open").size(), 0);
}

TEST_F(CoverControl, AReloadReplacesTheRecordAndIgnoresFailures)
{
    curtains(Json::array({{{"id", "c1"}, {"position", 40}, {"isActive", true}}}));
    CoverControlScreenState st;
    runSync(st.openNow(QVariant()));
    st.drag(70);
    // A failed reload changes nothing.
    backend->route("GET", "/Curtain/getByUserId", FakeResponse::json(503, Json{{"success", false}}));
    runSync(st.reloadNow());
    EXPECT_EQ(st.shownPosition(), 70);
    EXPECT_TRUE(st.alive());
    // An answer without the cover: an empty record, not alive, no drag.
    curtains(Json::array({{{"id", "other"}}}));
    runSync(st.reloadNow());
    EXPECT_EQ(st.record(), Json::object());
    EXPECT_FALSE(st.alive());
    EXPECT_EQ(st.shownPosition(), 0);
    EXPECT_EQ(st.positionText(), "0%");

    // A window reporting an obstruction shows none.
    backend->route("GET", "/Window/getByUserId",
                   FakeResponse::envelope(Json{{"windows", Json::array({{{"id", "w1"}, {"obstruction", true}}})}}));
    CoverControlScreenState window;
    runSync(window.openNow(QVariantMap{{"cover", "window"}}));
    EXPECT_FALSE(window.obstruction());
    EXPECT_EQ(window.statusTone(), "neutral");
}

}  // namespace
