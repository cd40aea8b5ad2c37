// Where the bottom bar and the drawer lead: tabs switch in place inside the
// tab shell; elsewhere a bar choice becomes the only page, a drawer choice
// is pushed (a tab route from the drawer replaces the page).
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/core/navigation/navigator.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/dashboard_drawer.h"
#include "app/shared/widgets/dashboard_shell.h"
#include "app/shared/widgets/main_bottom_nav.h"

using namespace casoru;

namespace {

// A page: either inside a tab shell (an item carrying `shellState`) or not.
struct Page {
    // Inside a shell, the shell starts on Home and the container carries a pointer to it. Outside,
    // the container lacks the property, so a widget given the anchor finds no shell there.
    explicit Page(bool inShell)
    {
        if (inShell) {
            // The initial route is set before completion, the order in which a QML engine would do
            // it, so the shell begins with this tab.
            shell.setInitialRoute("/dashboard");
            shell.componentComplete();
            container.setProperty("shellState", QVariant::fromValue<QObject*>(&shell));
        }
        // The widgets are given the anchor and not the container, so the shell has to be found
        // through the anchor's parent.
        anchor.setParentItem(&container);
    }
    // Members are destroyed in reverse order, so the shell outlives the container that holds a raw
    // pointer to it.
    DashboardShellState shell;
    QQuickItem container;
    QQuickItem anchor;
};

// The preferences live in a temporary directory and the pins are reset, so the bar and the drawer
// work with the default pins in each test.
class ShellNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        NavPrefs::resetForTest();
        CompanyAccess::reset();
    }
    void TearDown() override
    {
        CompanyAccess::reset();
        NavPrefs::resetForTest();
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    // The stack: "/dashboard" with Settings pushed on top.
    void openSettings()
    {
        nav.pushNamed("/dashboard");
        nav.pushNamed("/dashboard/settings");
    }
    // Used by the logout test; the tables build a navigator of their own for each row.
    NavigatorState nav;

private:
    QTemporaryDir dir_;
};

}  // namespace

// Each row starts from the same two-page stack and makes one tap, then compares the stack and,
// inside a shell, the current tab.
TEST_F(ShellNavigationTest, BottomBarTable)
{
    struct Case {
        const char* name;
        bool inShell;
        const char* current;
        const char* tapped;
        QStringList stack;   // after the tap
        QString shellRoute;  // the shell's tab after the tap (inside a shell)
    };
    // Besides being an expected value, this is the untouched starting stack; the loop uses it to
    // recognise rows in which no navigation may happen.
    const QStringList settingsStack{"/dashboard", "/dashboard/settings"};
    // In the row for the selected destination, the bar is told it is on Devices while the shell is
    // on Home. A tap that wrongly switched the tab would therefore move the shell to Devices and
    // be seen.
    const QList<Case> cases{
        {"from Settings, Devices opens a shell alone",
         false,
         "/dashboard/settings",
         "/dashboard/devices",
         {"/dashboard/devices"},
         {}},
        {"from Settings, Configuration alone",
         false,
         "/dashboard/settings",
         "/dashboard/configuration",
         {"/dashboard/configuration"},
         {}},
        {"in the shell on Home, Cameras switches the tab", true, "/dashboard", "/dashboard/cameras", settingsStack,
         "/dashboard/cameras"},
        {"in the shell, Configuration leaves it alone",
         true,
         "/dashboard",
         "/dashboard/configuration",
         {"/dashboard/configuration"},
         "/dashboard"},
        {"the selected destination does nothing", true, "/dashboard/devices", "/dashboard/devices", settingsStack,
         "/dashboard"},
        {"Home from Configuration", false, "/dashboard/configuration", "/dashboard", {"/dashboard"}, {}},
    };
    for (const Case& c : cases) {
        NavigatorState n;
        n.pushNamed("/dashboard");
        n.pushNamed("/dashboard/settings");
        Page page(c.inShell);
        MainBottomNavState bar;
        bar.setNavigator(&n);
        bar.setAnchor(&page.anchor);
        bar.setCurrentRoute(c.current);
        // The spy is made after the two pushes, so it counts just what the tap causes.
        QSignalSpy stackChanges(&n, &NavigatorState::stackChanged);
        bar.tap(c.tapped);
        EXPECT_EQ(n.routeNames(), c.stack) << c.name;
        if (c.inShell) {
            EXPECT_EQ(page.shell.currentRoute(), c.shellRoute) << c.name;
        }
        // Switching tabs is not navigation: no page comes or goes.
        if (c.stack == settingsStack) {
            EXPECT_EQ(stackChanges.count(), 0) << c.name;
        }
    }
}

// Same starting point as the bar's table, but a choice here normally keeps the pages below, and
// the drawer has to close as well.
TEST_F(ShellNavigationTest, DrawerTable)
{
    struct Case {
        const char* name;
        bool inShell;
        const char* current;
        const char* tapped;
        QStringList stack;
        QString shellRoute;
    };
    const QStringList settingsStack{"/dashboard", "/dashboard/settings"};
    // Settings is pushed a second time in the shell row, although it is already on top of the
    // stack, because the drawer compares the choice with its own current route, "/dashboard" in
    // that row. Where the current route is Settings itself, the stack stays as it was.
    const QList<Case> cases{
        {"from Settings, Devices replaces the page",
         false,
         "/dashboard/settings",
         "/dashboard/devices",
         {"/dashboard", "/dashboard/devices"},
         {}},
        {"from Settings, Wallet is pushed",
         false,
         "/dashboard/settings",
         "/dashboard/wallet",
         {"/dashboard", "/dashboard/settings", "/dashboard/wallet"},
         {}},
        {"in the shell, AI Hub switches the tab", true, "/dashboard", "/dashboard/ai", settingsStack, "/dashboard/ai"},
        {"in the shell, Settings is pushed",
         true,
         "/dashboard",
         "/dashboard/settings",
         {"/dashboard", "/dashboard/settings", "/dashboard/settings"},
         "/dashboard"},
        {"the current page only closes the drawer",
         false,
         "/dashboard/settings",
         "/dashboard/settings",
         settingsStack,
         {}},
    };
    for (const Case& c : cases) {
        NavigatorState n;
        n.pushNamed("/dashboard");
        n.pushNamed("/dashboard/settings");
        Page page(c.inShell);
        DashboardDrawerState drawer;
        drawer.setNavigator(&n);
        drawer.setAnchor(&page.anchor);
        drawer.setCurrentRoute(c.current);
        QSignalSpy closes(&drawer, &DashboardDrawerState::closeRequested);
        drawer.go(c.tapped);
        // The request to close is expected once in each row, whether the choice switches a tab,
        // changes the stack or does nothing more.
        EXPECT_EQ(closes.count(), 1) << c.name;
        EXPECT_EQ(n.routeNames(), c.stack) << c.name;
        if (c.inShell) {
            EXPECT_EQ(page.shell.currentRoute(), c.shellRoute) << c.name;
        }
    }
}

TEST_F(ShellNavigationTest, LogoutForgetsTheCompanyAndLeavesOnlyTheLogoutPage)
{
    openSettings();
    // The flag is raised first, since finding it false after logout would otherwise prove nothing.
    CompanyAccess::hasCompany().setValue(true);
    DashboardDrawerState drawer;
    drawer.setNavigator(&nav);
    drawer.setCurrentRoute("/dashboard/settings");
    QSignalSpy closes(&drawer, &DashboardDrawerState::closeRequested);
    // No anchor has been set, so logging out must work without a shell to refer to.
    drawer.logout();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_FALSE(CompanyAccess::hasCompany().value());
    // Both earlier pages are gone from the stack, so there is nothing from the signed-in session
    // to go back to.
    EXPECT_EQ(nav.routeNames(), QStringList{"/dashboard/logout"});
}
