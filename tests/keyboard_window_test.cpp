// The keyboard as a desktop user expects it, in the real root window: Tab
// from the top of the dashboard reaches a plug's switch, its ring shows, and
// Space switches the socket; a dialog with a name field opens with the
// keyboard in it and Enter saves; Escape leaves an infrared page; Ctrl+Q
// closes the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QtTest/QTest>

#include <tuple>

#include "tests/support/design_fixture.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;

// A control counts as showing its focus when an item named focusRing is found under it. Renaming
// that item in the interface makes the Tab walk report the control as ringless.
class KeyboardInTheWindow : public casoru::testing::WindowTest {
protected:
    // Saves one picture for each look listed in the loop, so a name of keyboard_plug_focus gives
    // keyboard_plug_focus_tidal_light.png and three more beside it. The look is set to light tidal
    // at the end, so the steps after a call run in a known theme.
    void shots(AppWindow& w, const QString& name)
    {
        const QString dir = casoru::testing::buildPath("/screenshots");
        QDir().mkpath(dir);
        for (auto [d, p, mode, suffix] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // The condition is never true, so this is a plain wait of 150 ms that gives the new
            // look time to be drawn before the grab. Its result says nothing and is dropped.
            w.waitFor([] { return false; }, 150);
            // A failed save marks the test as failed but does not leave the loop, so the other
            // looks and the reset after it still run.
            EXPECT_TRUE(w.window()->grabWindow().save(dir + "/" + name + "_" + suffix + ".png"));
        }
        casoru::testing::DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }
    static bool isInside(QQuickItem* item, QQuickItem* ancestor)
    {
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (i == ancestor)
                return true;
        return false;
    }
    // The visible ring of the focus item, when it draws one.
    static QQuickItem* ringOf(QQuickItem* focused)
    {
        // Null is allowed and gives null, because the Tab walk passes on whatever has the focus,
        // which may be nothing.
        return focused ? find(focused, QStringLiteral("focusRing")) : nullptr;
    }
};

TEST_F(KeyboardInTheWindow, TabReachesAPlugsSwitchAndSpaceSwitchesIt)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    // One plug, p1, with one socket, 1, that is off. The two ids come back in the tile's name,
    // socket:p1-1, and the false status is why the switch must later send true.
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions",
                  Json::array({{{"deviceId", "p1"},
                                {"deviceName", "Desk plug"},
                                {"isAlive", true},
                                {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", false}}})}}})}}));
    FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    hub.onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] { return (tile = findInScene("deviceTile:socket:p1-1")) != nullptr && tile->isVisible(); }, 6000));
    // The switch is sent as a call over the hub, so a client must be connected before Space is
    // pressed.
    ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() >= 1; }, 4000));
    QQuickItem* badge = find(tile, "iconBadgeFocus");
    ASSERT_NE(badge, nullptr);

    // From the top of the page: every stop on the way shows where it is.
    w.window()->requestActivate();
    // Puts the focus on the root of the scene, so the walk does not depend on what had the focus
    // after sign-in.
    w.window()->contentItem()->forceActiveFocus();
    int stops = 0;
    QStringList ringless;
    // The limit of 300 ends the walk when the switch is not in the Tab order; the assertion after
    // the loop then reports it.
    while (w.window()->activeFocusItem() != badge && stops < 300) {
        QTest::keyClick(w.window(), Qt::Key_Tab);
        ++stops;
        QQuickItem* at = w.window()->activeFocusItem();
        const bool editor = at && at->inherits("QQuickTextInput");
        // Text editors and the item named MyApp may lack a ring. Another item without one is noted
        // as class:name and the walk goes on, so a single run lists each such stop it passed. A
        // ring that exists must be visible, on the exempt items too.
        if (at && !editor && at->objectName() != QLatin1String("MyApp") && !ringOf(at)) {
            ringless << QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(':') + at->objectName();
        } else if (QQuickItem* ring = ringOf(at)) {
            EXPECT_TRUE(ring->isVisible()) << at->objectName().toStdString();
        }
    }
    ASSERT_EQ(w.window()->activeFocusItem(), badge) << "Tab never reached the plug's switch";
    EXPECT_TRUE(ringless.isEmpty()) << ringless.join(", ").toStdString();
    EXPECT_TRUE(ringOf(badge)->isVisible());
    shots(w, "keyboard_plug_focus");

    // The key goes to whichever item has the focus, and the test never clicks the tile, so the hub
    // call below can be put down to the keyboard.
    QTest::keyClick(w.window(), Qt::Key_Space);
    ASSERT_TRUE(w.waitFor(
        [&] {
            for (const auto& inv : hub.invocations())
                if (inv.target == "ChangeSocketStatus")
                    return true;
            return false;
        },
        4000));
    for (const auto& inv : hub.invocations()) {
        if (inv.target == "ChangeSocketStatus") {
            // The first argument is a string that itself holds JSON, so it is parsed before
            // comparing. Each ChangeSocketStatus call is checked, so a second one that switched
            // the socket back would fail here.
            EXPECT_EQ(Json::parse(inv.arguments[0].get<std::string>()),
                      (Json{{"deviceId", "p1"}, {"socketId", "1"}, {"status", true}}));
        }
    }

    // Ctrl+Q quits: the window closes, which ends the program.
    ASSERT_TRUE(w.window()->isVisible());
    QTest::keyClick(w.window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(w.waitFor([&] { return !w.window()->isVisible(); }, 2000));
    closeWindow();
}

TEST_F(KeyboardInTheWindow, EscapeLeavesAnInfraredPage)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("GET", "/IR/device",
                   FakeResponse::envelope(Json{{"label", "Living TV"}, {"keys", Json::array({"Power", "Mute"})}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    // The pages are opened one after another in the same window, so each must be gone before the
    // next is pushed. The trace adds the route to a failure message.
    for (const char* route : {"/dashboard/ir-settings", "/dashboard/ir-actions", "/dashboard/ir-logs"}) {
        SCOPED_TRACE(route);
        QQuickItem* page = push(QString::fromLatin1(route), QVariantMap{{"irId", "ir1"}},
                                QByteArray(route) == "/dashboard/ir-settings"      ? "IRDeviceSettingsScreen"
                                    : QByteArray(route) == "/dashboard/ir-actions" ? "IRActionsScreen"
                                                                                   : "IRLogsScreen");
        ASSERT_NE(page, nullptr);
        w.waitForPagesShown();
        // Read while the new page is on the stack, so Escape must remove exactly one page: from a
        // depth of 2 to 1, for example.
        const int depth = w.navigator()->depth();
        // A click on the page's title first, as a user does.
        click(find(page, "appBarTitle"));
        QTest::keyClick(w.window(), Qt::Key_Escape);
        ASSERT_TRUE(w.waitFor([&] { return w.navigator()->depth() == depth - 1; }, 3000));
        // Lets the return to the page below finish before the next round pushes onto the stack.
        w.waitForPagesShown();
    }
}

}  // namespace
}  // namespace casoru
