/*
 * Drives the app's window and its navigator: the tests push, replace and pop routes, wait until
 * the page is built, then read the QML items, the route names and the "[Nav]" log lines. The route
 * stack changes at once while pages and fades follow later, so stack checks stand right after a
 * call and page checks sit behind waitFor. The current route name is shared by the whole process;
 * tests that attach their own observer reset it at the end. Tests on SignedInMyApp save a session
 * before the window opens, so the signed-in pages have a user to load.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>

#include <memory>
#include <optional>

#include "app/core/debug_print.h"
#include "app/core/screen_registry.h"
#include "app/my_app.h"
#include "app/observability/crash_reporter.h"
#include "app/route_table.h"
#include "app/shared/navigation/nav_registry.h"
#include "app/shared/widgets/dashboard_drawer.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/design_fixture.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

// Strips the 12-character "placeholder:" prefix, so "placeholder:Foo" and a real page named "Foo"
// both give "Foo". A null item gives an empty string, which lets callers compare without a check
// of their own.
QString screenNameOf(QQuickItem* item)
{
    if (!item)
        return {};
    const QString obj = item->objectName();
    return obj.startsWith("placeholder:") ? obj.mid(12) : obj;
}

TEST(MyApp, OpensOnTheSplash)
{
    // The capture has to exist before the window: the first push of "/" is logged while AppWindow
    // is being constructed and would be missed otherwise.
    ScopedDebugCapture log;
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    EXPECT_EQ(w.navigator()->routeNames(), QStringList{"/"});
    EXPECT_EQ(currentRouteName(), "/");
    EXPECT_TRUE(log.contains("[Nav] push -> / args=null"));
    // The route is on the stack already, but its page is built later, so the item tree can be read
    // only after this wait.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr; }));
    EXPECT_EQ(w.topScreen()->objectName(), "Splash");
    auto* caption = w.topScreen()->findChild<QQuickItem*>("splashCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8("Starting CaSORU…"));
}

// The host opens its window black; from the root screen on, the window is
// cleared in the pages' own background, so no frame before the first page is
// black, and it follows the design.
TEST(MyApp, TheWindowIsClearedInThePagesBackground)
{
    // Declared before the window, so it is destroyed after it; the design is also chosen before
    // any page reads its colours.
    casoru::testing::DesignFixture fixture;
    casoru::testing::DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, ThemeMode::light);
    // With false the window is not started yet, which leaves room to paint it black first, as the
    // host does.
    AppWindow w(false);
    w.window()->setColor(Qt::black);
    ASSERT_TRUE(w.start()) << w.error().toStdString();
    // Reads the background through a small QML object created in the window's own engine, afresh
    // on each call so that it shows the design now in use. If the object can't be created the
    // colour is invalid, which the isValid() check below catches.
    const auto pageBackground = [&] {
        QQmlComponent c(w.engine());
        c.setData("import QtQuick\nimport Casoru.Ui\nQtObject { property color bg: Ko.bg }", QUrl());
        const std::unique_ptr<QObject> o(c.create());
        return o ? o->property("bg").value<QColor>() : QColor();
    };
    const QColor daylight = pageBackground();
    ASSERT_TRUE(daylight.isValid());
    // Rules out a pass by accident: were the page background black too, a window left black would
    // satisfy the next comparison.
    EXPECT_NE(daylight, QColor(Qt::black));
    EXPECT_EQ(w.window()->color(), daylight);

    // The design changes while the window is open. The colours must first differ from each other,
    // or the last check would also hold for a window that never followed the change.
    casoru::testing::DesignFixture::use(CasoruDesign::frost, CasoruPalette::frost, ThemeMode::dark);
    const QColor frost = pageBackground();
    EXPECT_NE(frost, daylight);
    EXPECT_EQ(w.window()->color(), frost);
}

TEST(MyApp, PlaceholderNamesTheScreenInWordsWithoutItsClassOrRoute)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    // A drawer entry whose screen has no page of its own yet.
    std::optional<DrawerEntry> entry;
    QString screen;
    // Takes the first entry that passes every condition. The variable screen is overwritten for
    // each candidate, so it belongs to the chosen entry only because the loop breaks there.
    for (const DrawerEntry& e : DashboardDrawerState::entries()) {
        // Bottom-bar routes are titled by their bar label instead.
        if (e.kind != DrawerEntry::Kind::item || e.route.isEmpty() || NavRegistry::byRoute(e.route))
            continue;
        screen = RouteTable::resolve(e.route).screen;
        if (!screen.isEmpty() && screen != QLatin1String("DashboardShell") && !ScreenRegistry::hasScreen(screen)) {
            entry = e;
            break;
        }
    }
    // Once each drawer entry has a page there is nothing to test, and entry must not be
    // dereferenced below.
    if (!entry)
        GTEST_SKIP() << "every drawer entry has its page";
    w.navigator()->pushNamed(entry->route);
    // Gives an empty list while there is no top screen, so it can be polled. QQuickText is a
    // private Qt class, hence the test by class name and the text read as a property.
    const auto topTexts = [&] {
        QStringList texts;
        if (QQuickItem* top = w.topScreen()) {
            for (QQuickItem* child : top->findChildren<QQuickItem*>())
                if (child->inherits("QQuickText"))
                    texts << child->property("text").toString();
        }
        return texts;
    };
    // Until the pushed page is built, the top is the page below it (the
    // splash, or the sign-in page when the start found no session first).
    w.waitFor([&] { return topTexts().contains("This screen comes in a later version."); });
    // The result of the wait is not asserted; if it ran out, the checks below fail and print the
    // texts that were on screen instead.
    const QStringList texts = topTexts();
    EXPECT_TRUE(texts.contains(entry->label)) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("This screen comes in a later version.")) << texts.join("|").toStdString();
    // A substring counts as well: a caption that merely mentions the class name or the route
    // inside a sentence fails.
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(screen)) << text.toStdString();
        EXPECT_FALSE(text.contains(entry->route)) << text.toStdString();
    }
}

TEST(MyApp, NotificationScreenShowsItsEmptyState)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    w.navigator()->pushNamed("/notification");
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr; }));
    QStringList texts;
    // findChildren searches the whole subtree, so the texts are found however deeply the page
    // nests them.
    for (QQuickItem* child : w.topScreen()->findChildren<QQuickItem*>())
        if (child->inherits("QQuickText"))
            texts << child->property("text").toString();
    EXPECT_TRUE(texts.contains("Notifications"));
    EXPECT_TRUE(texts.contains("No notifications yet"));
    EXPECT_TRUE(texts.contains("Notifications will appear here once available."));
}

// A signed-in user against the fake backend: the page frame of the
// signed-in pages asks the server for the user's company and bottom bar.
class SignedInMyApp : public casoru::testing::AuthFixture {
protected:
    // Saves the tokens synchronously, so the session is stored before the test body opens its
    // window. The expiry dates lie far ahead, so the session is still current when the app reads
    // it.
    void SetUp() override
    {
        AuthFixture::SetUp();
        casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                                   QStringLiteral("u1"),
                                                   {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                    .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    }
};

// Signed in, as a user reaching these pages is: the signed-in pages ask
// the server for the user's data as they open.
TEST_F(SignedInMyApp, EveryNamedRouteOpensItsScreen)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    QStringList names;
    // "/" is left out because the window opens on it by itself.
    for (const RouteTableEntry& e : RouteTable::entries())
        if (QString::fromLatin1(e.name) != "/")
            names << QString::fromLatin1(e.name);
    // Dashboard paths are added by hand. Those with a value as their last segment, such as
    // "/dashboard/camera/c1", need a concrete one to be pushed.
    names << "/dashboard"
          << "/dashboard/devices"
          << "/dashboard/cameras"
          << "/dashboard/messages"
          << "/dashboard/ai"
          << "/dashboard/wallet/usd"
          << "/dashboard/camera/c1"
          << "/dashboard/extension/e"
          << "/dashboard/ir/i"
          << "/dashboard/products/p"
          << "/dashboard/invite/t";
    for (const QString& name : names) {
        Route* route = w.navigator()->pushNamed(name);
        ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr; })) << name.toStdString();
        QQuickItem* screen = w.topScreen();
        // Compares the route object, not just a name: the page on top must belong to this very
        // push. The next line then checks that it shows the screen the route asked for.
        EXPECT_EQ(screen->property("route").value<QObject*>(), route) << name.toStdString();
        EXPECT_EQ(screenNameOf(screen), route->screen()) << name.toStdString();
        // Undoes the push, so the stack does not grow from one name to the next.
        w.navigator()->pop();
    }
    // Read once after the loop, so a QML warning from any of the pages fails the test.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(SignedInMyApp, PoppedTabRouteFadesOutThenLeavesTheView)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    w.navigator()->pushNamed("/dashboard/ai");
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DashboardShell"; }));
    // The page whose opacity is animated sits two levels above the screen. The view may delete it
    // while the test waits, and QPointer then turns null instead of dangling.
    QPointer<QQuickItem> page = w.topScreen()->parentItem()->parentItem();
    ASSERT_TRUE(page);
    // Also ends when the page has gone, so the next assertion can report that along with the route
    // names instead of reading a deleted item.
    ASSERT_TRUE(w.waitFor([&] { return !page || page->opacity() == 1.0; }));
    ASSERT_TRUE(page) << w.navigator()->routeNames().join(",").toStdString();
    w.navigator()->pop();
    // The navigator drops the route at once (depth 1), while its model keeps the row until the
    // fade is over (2 rows), so the view still has a page to draw.
    EXPECT_EQ(w.navigator()->depth(), 1);
    EXPECT_EQ(w.navigator()->model()->rowCount(), 2);  // still fading
    EXPECT_TRUE(page->isVisible());
    ASSERT_TRUE(w.waitFor([&] { return w.navigator()->model()->rowCount() == 1; }));
    // Objects released with deleteLater() die only when their deferred-delete event is handled, so
    // those events are delivered here. The page may then be either destroyed or merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull() || !page->isVisible());
}

TEST(NavigatorObserver, LogsPushPopReplaceAndKeepsTheCurrentName)
{
    ScopedDebugCapture log;
    NavigatorState nav;
    LoggingNavigatorObserver observer;
    // Attached before the first push, so the log and the current name cover the whole stack. No
    // window is needed for this test.
    nav.addObserver(&observer);
    nav.pushNamed("/");
    nav.pushNamed("/dashboard/camera/c7");
    EXPECT_EQ(currentRouteName(), "/dashboard/camera/c7");
    nav.pushReplacementNamed("/dashboard/messages", QVariantMap{{"callRestore", true}});
    EXPECT_EQ(currentRouteName(), "/dashboard/messages");
    nav.pushScreen("McpAccessScreen");
    // A screen pushed directly has no route name, so the current name becomes null, and the log
    // writes PageRoute<McpAccessScreen> in its place.
    EXPECT_TRUE(currentRouteName().isNull());
    nav.pop();
    EXPECT_EQ(currentRouteName(), "/dashboard/messages");
    nav.pop();
    EXPECT_EQ(currentRouteName(), "/");
    EXPECT_FALSE(nav.pop());  // the last route stays
    // Six lines for six changes: the refused last pop logs nothing. The camera line shows the path
    // value taken out as an argument, "c7" as cameraId.
    EXPECT_EQ(log.matching("[Nav]"),
              (QStringList{"[Nav] push -> / args=null", "[Nav] push -> /dashboard/camera/c7 args={cameraId: c7}",
                           "[Nav] replace -> /dashboard/messages", "[Nav] push -> PageRoute<McpAccessScreen> args=null",
                           "[Nav] pop <- PageRoute<McpAccessScreen>", "[Nav] pop <- /dashboard/messages"}));
    // A cleared stack reports only the push.
    log.clear();
    nav.pushNamedAndRemoveAll("/login");
    EXPECT_EQ(nav.routeNames(), QStringList{"/login"});
    EXPECT_EQ(log.matching("[Nav]"), QStringList{"[Nav] push -> /login args=null"});
    // The name is static and outlives this navigator; without the reset the next test would start
    // with "/login".
    LoggingNavigatorObserver::resetCurrentRouteName();
}

TEST_F(SignedInMyApp, RouteChangesBecomeCrashBreadcrumbsWithoutInvitationTokens)
{
    // Started before the window, so that the first push of "/" leaves a breadcrumb too.
    CrashReporter::instance().init(
        crashReporterOptionsFor("https://0123456789abcdef0123456789abcdef@127.0.0.1:9/1", false));
    AppWindow w;
    ASSERT_TRUE(w.ok());
    w.navigator()->pushNamed("/dashboard/invite/secret-token-1");
    w.navigator()->pop();
    QStringList seen;
    for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs())
        if (b.category == "navigation")
            seen << QString::fromStdString(b.data.dump());
    // The breadcrumbs are copied by now. Closing before the ASSERT matters because a failed ASSERT
    // leaves the function, and the reporter would stay on for later tests.
    CrashReporter::instance().close();
    // One for the opening "/", one for the push and one for the pop. In the pop, "from" is the
    // route that left and "to" the one shown again; the token is masked on both sides.
    ASSERT_EQ(seen.size(), 3) << seen.join("\n").toStdString();
    EXPECT_EQ(seen[0], R"({"state":"didPush","to":"/"})");
    EXPECT_EQ(seen[1], QString::fromUtf8(R"({"state":"didPush","from":"/","to":"/dashboard/invite/«redacted»"})"));
    EXPECT_EQ(seen[2], QString::fromUtf8(R"({"state":"didPop","from":"/dashboard/invite/«redacted»","to":"/"})"));
}

TEST(Navigator, ReplaceRouteSwapsOnlyThatRoute)
{
    ScopedDebugCapture log;
    NavigatorState nav;
    LoggingNavigatorObserver observer;
    nav.addObserver(&observer);
    Route* splash = nav.pushNamed("/");
    nav.pushNamed("/notification");
    // The replaced route lies below the top one: "/login" takes its position, and "/notification"
    // stays above it.
    nav.replaceRoute(splash, "/login");
    EXPECT_EQ(nav.routeNames(), (QStringList{"/login", "/notification"}));
    EXPECT_EQ(currentRouteName(), "/login");                     // what the observer saw last
    EXPECT_EQ(nav.replaceRoute(splash, "/dashboard"), nullptr);  // gone already
    EXPECT_EQ(nav.routeNames(), (QStringList{"/login", "/notification"}));
    LoggingNavigatorObserver::resetCurrentRouteName();
}

TEST(Navigator, PopHandsTheResultToThePoppedRoute)
{
    NavigatorState nav;
    nav.pushNamed("/");
    Route* r = nav.pushNamed("/dashboard/settings");
    QVariant got;
    // Connected before the pop, since the signal is emitted during it. The lambda runs directly in
    // that call, so the value can be checked right after.
    QObject::connect(r, &Route::finished, [&](const QVariant& v) { got = v; });
    nav.pop(QString("done"));
    EXPECT_EQ(got, "done");
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(SignedInMyApp, TabRouteFadesInButCallRestoreShowsAtOnce)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    w.navigator()->pushNamed("/dashboard/messages", QVariantMap{{"callRestore", true}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr; }));
    // The push below replaces this tab, so its shell may be deleted during the wait; a QPointer
    // stays valid to compare with.
    QPointer<QQuickItem> messages = w.topScreen();
    auto* page = messages->parentItem()->parentItem();
    // With callRestore the page has full opacity as soon as it can be found. The devices tab,
    // pushed without it, is caught below 1.0 further down.
    EXPECT_EQ(page->opacity(), 1.0);
    w.navigator()->pushNamed("/dashboard/devices");
    // Both tabs are dashboard shells: the new one is the shell that is not
    // the messages tab's (which the tab route replaces).
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem* top = w.topScreen();
        return top && top != messages && top->objectName() == "DashboardShell";
    }));
    QPointer<QQuickItem> fading = w.topScreen()->parentItem()->parentItem();
    // Has to follow the wait directly: the fade is running, and a slow step in between could let
    // it reach 1.0.
    EXPECT_LT(fading->opacity(), 1.0);
    EXPECT_TRUE(w.waitFor([&] { return fading && fading->opacity() == 1.0; }));
    EXPECT_TRUE(fading) << "the devices tab's page went while it faded in";
}

}  // namespace
}  // namespace casoru
