/*
 * Checks how the dashboard shell turns routes into tabs and when it builds them. The tests in a
 * window sign in first, push a dashboard route and read the shell's state object from the top
 * page; from there they select routes and look at the tab roots that appear. The others use a bare
 * state object with no window, which is enough for the route rules and the built flags. Both kinds
 * hold to the same rule: a tab is built when it is first selected and kept from then on.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QSignalSpy>

#include "app/shared/widgets/dashboard_shell.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

// The shell is a signed-in page: without a session its page frame's first
// call to the server ends at the login page.
class SignedInShell : public casoru::testing::AuthFixture {
protected:
    // Waits until the session is stored, so a window opened afterwards already finds it. The
    // expiry dates lie far ahead so that the tokens count as valid.
    void SetUp() override
    {
        AuthFixture::SetUp();
        casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                                   QStringLiteral("u1"),
                                                   {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                    .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    }
};

// Null when the shell does not become the top page in time, so callers assert on it. The state
// belongs to the page and must not be used after the window is gone.
DashboardShellState* openShell(AppWindow& w, const QString& route, const QVariant& args = {})
{
    w.navigator()->pushNamed(route, args);
    if (!w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DashboardShell"; }))
        return nullptr;
    return qobject_cast<DashboardShellState*>(w.topScreen()->property("shellState").value<QObject*>());
}

// Checks both directions: each listed tab exists and none of the other five does. With {2}, a home
// tab built as well gives false.
bool builtOnly(DashboardShellState* s, QList<int> indexes)
{
    for (int i = 0; i < 5; ++i)
        if ((s->tabRoot(i) != nullptr) != indexes.contains(i))
            return false;
    return true;
}

TEST_F(SignedInShell, OpensOnItsTabAndBuildsNoOtherUntilItIsSelected)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.waitForPagesShown());
    DashboardShellState* s = openShell(w, "/dashboard/cameras");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currentRoute(), "/dashboard/cameras");
    ASSERT_TRUE(w.waitFor([&] { return s->tabRoot(2) != nullptr; }));
    // One more wait, so that a tab built by mistake has time to turn up before the check.
    w.waitForPagesShown();
    EXPECT_TRUE(builtOnly(s, {2}));
    EXPECT_EQ(s->tabRoot(2)->objectName(), "CamerasScreen");
    EXPECT_TRUE(s->tabRoot(2)->isVisible());
    // The messages tab is built on its first visit, and only then.
    s->selectRoute("/dashboard/messages");
    ASSERT_TRUE(w.waitFor([&] { return s->tabRoot(3) != nullptr; }));
    EXPECT_TRUE(builtOnly(s, {2, 3}));
    EXPECT_FALSE(s->tabRoot(2)->isVisible());
}

TEST_F(SignedInShell, BuildsEachTabOnceAndKeepsItsState)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.waitForPagesShown());
    DashboardShellState* s = openShell(w, "/dashboard");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return s->tabRoot(0) != nullptr; }));

    s->selectRoute("/dashboard/devices");
    ASSERT_TRUE(w.waitFor([&] { return s->tabRoot(1) != nullptr; }));
    QQuickItem* devices = s->tabRoot(1);
    // A mark on this very item: a tab built anew would not have it.
    devices->setProperty("scrollMarker", 42);
    s->selectRoute("/dashboard");
    QCoreApplication::processEvents();
    EXPECT_FALSE(devices->isVisible());
    s->selectRoute("/dashboard/devices");
    QCoreApplication::processEvents();

    EXPECT_EQ(s->tabRoot(1), devices);
    EXPECT_EQ(s->buildCount(1), 1);
    EXPECT_EQ(s->buildCount(0), 1);
    EXPECT_EQ(devices->property("scrollMarker"), 42);
    EXPECT_TRUE(devices->isVisible());
    EXPECT_FALSE(s->tabRoot(0)->isVisible());
    EXPECT_TRUE(builtOnly(s, {0, 1}));
}

TEST(DashboardShell, SelectingTheShownTabDoesNothingAndUnknownSelectsHome)
{
    DashboardShellState s;
    s.setInitialRoute("/dashboard/ai");
    // No QML engine creates this object, so the test makes the call that normally ends its
    // creation. The initial route has to be set before it.
    s.componentComplete();
    EXPECT_EQ(s.index(), 4);
    QSignalSpy index(&s, &DashboardShellState::indexChanged);
    QSignalSpy built(&s, &DashboardShellState::builtChanged);
    s.selectRoute("/dashboard/ai");
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(built.count(), 0);
    // The slash at the end makes this an unknown route, which selects home. Tab 0 is now built
    // next to tab 4, which stays built.
    s.selectRoute("/dashboard/ai/");
    EXPECT_EQ(s.currentRoute(), "/dashboard");
    EXPECT_EQ(s.built(), (QList<bool>{true, false, false, false, true}));
    // The initial route counts only once, at creation.
    s.setInitialRoute("/dashboard/devices");
    EXPECT_EQ(s.initialRoute(), "/dashboard/ai");
}

TEST(DashboardShell, NonTabInitialRouteShowsHome)
{
    DashboardShellState s;
    s.setInitialRoute("/dashboard/settings");
    s.componentComplete();
    EXPECT_EQ(s.index(), 0);
    EXPECT_EQ(s.built(), (QList<bool>{true, false, false, false, false}));
}

TEST(DashboardShell, TabRouteMatchingIsExact)
{
    struct Case {
        const char* route;
        bool tab;
        int index;
    };
    // Index 0 stands both for home and for no tab at all, so only isTabRoute tells the two apart.
    // Case, a slash at the end and anything after the route all count as a mismatch.
    for (const Case& c :
         {Case{"/dashboard", true, 0}, Case{"/dashboard/devices", true, 1}, Case{"/dashboard/cameras", true, 2},
          Case{"/dashboard/messages", true, 3}, Case{"/dashboard/ai", true, 4}, Case{"/dashboard/", false, 0},
          Case{"/dashboard/devices/x", false, 0}, Case{"/Dashboard/ai", false, 0},
          Case{"/dashboard/configuration", false, 0}, Case{"", false, 0}}) {
        EXPECT_EQ(DashboardShellState::isTabRoute(c.route), c.tab) << c.route;
        EXPECT_EQ(DashboardShellState::indexForRoute(c.route), c.index) << c.route;
    }
}

TEST_F(SignedInShell, OfFindsTheShellOnlyFromInsideIt)
{
    AppWindow w;
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.waitForPagesShown());
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr; }));
    EXPECT_EQ(DashboardShellState::of(w.topScreen()), nullptr);  // the splash
    DashboardShellState* s = openShell(w, "/dashboard/messages");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return s->tabRoot(3) != nullptr; }));
    EXPECT_EQ(DashboardShellState::of(s->tabRoot(3)), s);
    // The same lookup from QML, as a tab root's own code would make it.
    QQmlComponent probe(w.engine());
    probe.setData("import QtQuick\nimport Casoru.Widgets\nItem { property var found: DashboardShells.of(parent) }",
                  QUrl());
    // The parent is passed as an initial property, so it is already set when the binding for found
    // is evaluated. The item is declared after the window and so is destroyed before it.
    std::unique_ptr<QObject> item(probe.createWithInitialProperties({{"parent", QVariant::fromValue(s->tabRoot(3))}}));
    ASSERT_NE(item, nullptr) << probe.errorString().toStdString();
    EXPECT_EQ(item->property("found").value<QObject*>(), s);
}

}  // namespace
}  // namespace casoru
