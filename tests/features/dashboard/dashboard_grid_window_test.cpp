// The device grid in the real root window, filled by a real dashboard load
// from the fake backend: the tiles of the account's devices show, a voice
// hub's with its last exchange, and a cover tile's "Control" opens the cover
// control screen on that cover.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// Adds nothing to AuthFixture, whose fake backend and signed-in account the test uses. The name
// only groups the test.
class DashboardGridInTheWindow : public casoru::testing::AuthFixture {};

TEST_F(DashboardGridInTheWindow, ShowsTheAccountsTilesAndACoversControlOpensItsScreen)
{
    // Any path without a route below answers an envelope with an empty object, so device families
    // the test does not list load with nothing in them.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    // The ids come back in the tile keys: plug "p1" with socket "1" is looked up below as
    // "deviceTile:socket:p1-1".
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions",
                  Json::array({{{"deviceId", "p1"},
                                {"deviceName", "Desk plug"},
                                {"isAlive", true},
                                {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}}})}}})}}));
    // Position 40 and state "stopped" are what the tile's first chip must turn into "40%  ·
    // Stopped", and the id gives the key "cover:g1".
    const Json garage{
        {"id", "g1"}, {"garageDoorName", "Garage door"}, {"isAlive", true}, {"position", 40}, {"state", "stopped"}};
    backend->route("GET", "/GarageDoor/getByUserId",
                   FakeResponse::envelope(Json{{"garageDoors", Json::array({garage})}}));
    // A voice hub's row as the backend keeps it, its last exchange included.
    const Json hub{{"id", "v1"},      {"voiceHubName", "Kitchen hub"},        {"isAlive", true},
                   {"state", "idle"}, {"lastTranscript", "Turn on the lamp"}, {"lastReply", "The lamp is on."}};
    backend->route("GET", "/VoiceHub/getByUserId", FakeResponse::envelope(Json{{"voiceHubs", Json::array({hub})}}));
    // Saved before the window is built, so the session is there when the window starts. Both
    // expiry dates lie in 2999, so neither token counts as expired.
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    // The top screen can still be null just after the push, so the condition tests the pointer
    // before it asks for visibility.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();

    // The grid on the dashboard tab's page, over a real dashboard load.
    DashboardScreenState state;
    QQmlComponent component(w.engine());
    // The z of 10 lifts the grid above siblings in the shell with a lower z, so the click further
    // down lands on the tile and not on the page beneath.
    component.setData("import QtQuick\nimport Casoru.Features\nDashboardDeviceGrid { z: 10 }", QUrl());
    // The state goes in as an initial property, so the grid's bindings find it from their first
    // evaluation. `created` is declared after both the window and the state, so the grid is
    // destroyed before either of them.
    std::unique_ptr<QObject> created(
        component.createWithInitialProperties({{"dashboardState", QVariant::fromValue(&state)}}));
    auto* grid = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(grid, nullptr) << component.errorString().toStdString();
    QQuickItem* shell = w.topScreen();
    // This sets the visual parent only, which puts the grid into the window's scene; ownership
    // stays with `created`.
    grid->setParentItem(shell);
    grid->setPosition({16, 80});
    grid->setWidth(shell->width() - 32);
    grid->setHeight(shell->height() - 96);
    state.load();

    QQuickItem* cover = nullptr;
    // The three tiles come from three separate requests that may finish in any order, so all must
    // be present before the checks go on. The condition also leaves the cover's tile in `cover`
    // for later use.
    ASSERT_TRUE(w.waitFor(
        [&] {
            cover = QmlHarness::find(grid, QStringLiteral("deviceTile:cover:g1"));
            return cover && cover->isVisible() && QmlHarness::find(grid, QStringLiteral("deviceTile:socket:p1-1")) &&
                QmlHarness::find(grid, QStringLiteral("deviceTile:voiceHub:v1"));
        },
        5000));
    QQuickItem* chip = QmlHarness::find(cover, QStringLiteral("chip0"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->property("text").toString(), QStringLiteral("40%  ·  Stopped"));
    ASSERT_NE(QmlHarness::find(cover, QStringLiteral("dashboardCoverControls")), nullptr);
    // The voice hub's tile shows its last exchange from the load, before any
    // live reading.
    QQuickItem* voiceHub = QmlHarness::find(grid, QStringLiteral("deviceTile:voiceHub:v1"));
    ASSERT_NE(voiceHub, nullptr);
    QStringList chips;
    // A missing chip adds an empty string, so the comparison below fails with the whole list
    // printed instead of the test crashing on a null item.
    for (int i = 0; i < 3; ++i) {
        QQuickItem* c = QmlHarness::find(voiceHub, QStringLiteral("chip%1").arg(i));
        chips << (c ? c->property("text").toString() : QString());
    }
    // The transcript is set between two U+201D marks, while the reply stands without quotes.
    EXPECT_EQ(chips, (QStringList{"Idle", "\u201DTurn on the lamp\u201D", "The lamp is on."}));
    // The condition is never true, so this simply lets the event loop run for 200 ms before the
    // click.
    w.waitFor([] { return false; }, 200);

    QQuickItem* control = QmlHarness::find(cover, QStringLiteral("deviceAction0"));
    ASSERT_NE(control, nullptr);
    // The click needs window coordinates, so the button's centre is mapped through the scene; this
    // holds wherever the grid was placed.
    const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(w.waitFor(
        [&] { return w.topScreen() && w.topScreen()->objectName() == QLatin1String("CoverControlScreen"); }, 4000));
    QQuickItem* screen = w.topScreen();
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* title = QmlHarness::find(screen, QStringLiteral("appBarTitle"));
            return title && title->property("text").toString() == QLatin1String("Garage Door Control");
        },
        4000));
    // The title only proves the kind of cover. The picker's value is the device's own name, so it
    // shows that this garage door was selected, and it may arrive after the screen does.
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* picker = QmlHarness::find(screen, QStringLiteral("coverPicker"));
            QQuickItem* value = picker ? QmlHarness::find(picker, QStringLiteral("dropdownValue")) : nullptr;
            return value && value->property("text").toString() == QLatin1String("Garage door");
        },
        4000));
    EXPECT_EQ(w.navigator()->top()->arguments().toMap(), (QVariantMap{{"cover", "garageDoor"}, {"deviceId", "g1"}}));
    // Takes the grid out of the shell while both still exist; `created` deletes it when the test
    // ends.
    grid->setParentItem(nullptr);
    // Warnings gathered over the whole run fail the test, even if every tile looked right.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
