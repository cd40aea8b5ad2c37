// What the bottom bar shows and what the drawer leaves out, for the pins and
// the company flag; which destination is marked; and the badge texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/shared/navigation/nav_layout.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/dashboard_drawer.h"
#include "app/shared/widgets/main_bottom_nav.h"
#include "app/shared/widgets/shell_format.h"

using namespace casoru;

namespace {

// The expected values below show what these pins are: Devices, Cameras, Messages and
// Configuration. Home is not a pin, as the bar adds it by itself.
const QStringList kDefaults = NavPrefs::defaultPins();

// Reduces items to their labels in the same order, so that one comparison covers both content and
// position.
QStringList labels(const QList<NavItem>& items)
{
    QStringList out;
    for (const NavItem& i : items)
        out << i.label;
    return out;
}

// The labels of the drawer's Main section as listed now.
QStringList mainSection(const DashboardDrawerState& drawer)
{
    // The drawer gives one flat list of rows, so the section has to be found by position: a
    // "section" row labelled "Main" starts it, and the next section or a divider ends it. Rows of
    // other kinds in between are passed over.
    QStringList out;
    bool inMain = false;
    for (const QVariant& v : drawer.rows()) {
        const QVariantMap row = v.toMap();
        if (row["kind"] == "section") {
            inMain = row["label"] == "Main";
            continue;
        }
        if (row["kind"] == "divider")
            inMain = false;
        if (inMain && row["kind"] == "item")
            out << row["label"].toString();
    }
    return out;
}

// Returns the first row with this route, or an empty map if the drawer does not list it. Reading a
// key from the empty map gives false or an empty string, so tests that care about presence must
// check isEmpty().
QVariantMap rowFor(const DashboardDrawerState& drawer, const QString& route)
{
    for (const QVariant& v : drawer.rows()) {
        if (v.toMap()["route"] == route)
            return v.toMap();
    }
    return {};
}

// Gives each test its own preferences directory and resets the pins, the company flag and the
// unread counts, all of which are shared by the whole process.
class ShellLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is set before the store is reset, so that the next store instance opens its
        // data in the temporary directory and not in the user's own.
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        NavPrefs::resetForTest();
        CompanyAccess::reset();
        UnreadService::instance().reset();
    }
    void TearDown() override
    {
        CompanyAccess::reset();
        UnreadService::instance().reset();
        NavPrefs::resetForTest();
        // The store is dropped while the test root still applies; the root goes last, in the
        // reverse of the order used in SetUp.
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    // Pins as a stored list that the next load reads.
    static void storePins(const QStringList& pins)
    {
        PreferencesStore::instance().setStringList(NavPrefs::kKey, pins);
        // The reset stands between writing and loading so that the pins come from the stored list
        // and not from what an earlier load left in memory.
        NavPrefs::resetForTest();
        NavPrefs::load();
    }

private:
    // The directory is deleted with the fixture, which happens after TearDown has let go of the
    // store.
    QTemporaryDir dir_;
};

}  // namespace

// Pins and company flag are passed in as arguments, so the plain test needs no stored preferences.
TEST(NavLayout, BarAndDrawerForPinsAndCompany)
{
    const QStringList noConfig{"/dashboard/devices", "/dashboard/cameras", "/dashboard/messages"};
    struct Case {
        const char* name;
        QStringList pinned;
        bool company;
        QStringList bar;
        bool configurationInDrawer;
        bool companyInDrawer;
    };
    // Company takes over the bar place of a pinned Configuration, which then moves to the drawer.
    // If Configuration is not pinned there is no place to take over: the bar keeps Home and the
    // three pins, and both entries are found in the drawer.
    const QList<Case> cases{
        {"default pins, no company",
         kDefaults,
         false,
         {"Home", "Devices", "Cameras", "Messages", "Configuration"},
         false,
         false},
        {"default pins, company", kDefaults, true, {"Home", "Devices", "Cameras", "Messages", "Company"}, true, false},
        {"configuration not pinned, company", noConfig, true, {"Home", "Devices", "Cameras", "Messages"}, true, true},
        {"configuration not pinned, no company",
         noConfig,
         false,
         {"Home", "Devices", "Cameras", "Messages"},
         true,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels(NavLayout::bottomBar(c.pinned, c.company)), c.bar) << c.name;
        // The table says what the drawer shows while the function says what it hides, hence the
        // negation.
        EXPECT_EQ(!NavLayout::hiddenFromDrawer("/dashboard/configuration", c.pinned, c.company),
                  c.configurationInDrawer)
            << c.name;
        EXPECT_EQ(!NavLayout::hiddenFromDrawer("/dashboard/company", c.pinned, c.company), c.companyInDrawer) << c.name;
        // Home is on the bar in each of these cases, so the drawer leaves it out whatever the pins
        // are.
        EXPECT_TRUE(NavLayout::hiddenFromDrawer("/dashboard", c.pinned, c.company)) << c.name;
        EXPECT_EQ(NavLayout::hiddenFromDrawer("/dashboard/devices", c.pinned, c.company),
                  c.pinned.contains("/dashboard/devices"))
            << c.name;
    }
}

TEST(NavLayout, AiPinsAndUnknownRoutes)
{
    const QList<NavItem> bar =
        NavLayout::bottomBar({"/dashboard/ai-room", "/dashboard/unknown", "/dashboard/vek-agent"}, false);
    // Three routes go in and two come out behind Home: the route without a registered item is
    // dropped without leaving a gap, and the others keep their order.
    EXPECT_EQ(labels(bar), (QStringList{"Home", "AI Chat", "Vek Agent"}));
    EXPECT_EQ(bar.at(0).activeIcon, "home_rounded");
    EXPECT_EQ(bar.at(1).route, "/dashboard/ai-room");
}

TEST(NavLayout, MarksTheLongestMatchingDestination)
{
    // The indexes expected below follow from this list: Home 0, Products 1, Devices 2, Messages 3,
    // Configuration 4.
    const QList<NavItem> bar = NavLayout::bottomBar(
        {"/dashboard/products", "/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"}, false);
    struct Case {
        const char* route;
        int index;
    };
    // "/dashboard/products/buy" lies under both Home and Products, and the longer route wins,
    // giving 1. "/dashboard/devicesx" merely starts with the same letters, so it does not count as
    // Devices and falls to Home. Routes with no closer match, and the empty one, also give 0.
    for (const Case& c :
         {Case{"/dashboard", 0}, Case{"/dashboard/products", 1}, Case{"/dashboard/products/buy", 1},
          Case{"/dashboard/devicesx", 0}, Case{"/dashboard/devices", 2}, Case{"/dashboard/configuration/socket/add", 4},
          Case{"/dashboard/settings", 0}, Case{"", 0}}) {
        EXPECT_EQ(NavLayout::selectedIndex(bar, c.route), c.index) << c.route;
    }
}

TEST(ShellFormat, BadgeLabels)
{
    struct Case {
        int count;
        const char* label;
    };
    // 99 is the last count shown as a number and 100 the first that is cut to "99+". Zero and
    // negative counts give an empty label.
    for (const Case& c :
         {Case{-3, ""}, Case{0, ""}, Case{1, "1"}, Case{7, "7"}, Case{99, "99"}, Case{100, "99+"}, Case{150, "99+"}}) {
        EXPECT_EQ(ShellFormat::badgeLabel(c.count), QString::fromLatin1(c.label)) << c.count;
    }
}

TEST(ShellFormat, ScreenTitles)
{
    struct Case {
        const char* screen;
        const char* title;
    };
    // A trailing "Screen" is removed unless it is the whole name, while "Page" stays. Words split
    // where a capital follows a small letter or digit, and before the last capital of a run that
    // goes on in small letters: "IRLogs" becomes "IR Logs", "Wallet2FA" becomes "Wallet2 FA".
    // "DashboardScreen" has a title of its own.
    for (const Case& c :
         {Case{"WalletTransferScreen", "Wallet Transfer"}, Case{"IRLogsScreen", "IR Logs"},
          Case{"DashboardScreen", "Home"}, Case{"AiHubScreen", "Ai Hub"}, Case{"VoiceIotPage", "Voice Iot Page"},
          Case{"Screen", "Screen"}, Case{"", ""}, Case{"Wallet2FAScreen", "Wallet2 FA"}}) {
        EXPECT_EQ(ShellFormat::screenTitle(QString::fromLatin1(c.screen)), QString::fromLatin1(c.title)) << c.screen;
    }
}

TEST(ShellFormat, EveryShellIconHasAGlyph)
{
    // These names are listed by hand; the loops below add the icons from the drawer, pin and
    // layout tables, so a new entry there is checked without touching this test.
    QStringList names{"menu",
                      "arrow_back",
                      "logout",
                      "wifi_tethering",
                      "cloud_off",
                      "sync_problem",
                      "call",
                      "videocam",
                      "person",
                      "notifications_active_outlined",
                      "radio_button_checked",
                      "radio_button_unchecked",
                      "expand_more",
                      "expand_less"};
    for (const DrawerEntry& e : DashboardDrawerState::entries()) {
        // Some drawer entries may have no icon, and an empty name would fail the glyph check.
        if (!e.icon.isEmpty())
            names << e.icon;
    }
    for (const NavItem& i : NavRegistry::pinnable())
        names << i.icon << i.activeIcon;
    names << NavLayout::homeItem().icon << NavLayout::homeItem().activeIcon << NavLayout::companyItem().icon
          << NavLayout::companyItem().activeIcon;
    for (const QString& n : names) {
        EXPECT_TRUE(ShellFormat::knowsIcon(n)) << n.toStdString();
        // A size of 1 means a single UTF-16 unit. An unknown name gives an empty string, as the
        // last check shows, so a missing glyph cannot pass.
        EXPECT_EQ(ShellFormat::glyph(n).size(), 1) << n.toStdString();
    }
    EXPECT_TRUE(ShellFormat::glyph("no_such_icon").isEmpty());
}

// The same drawer object is kept throughout, so each later list shows that it follows changes of
// the flag and the pins without being built anew.
TEST_F(ShellLayoutTest, DrawerFollowsPinsAndCompanyFlag)
{
    DashboardDrawerState drawer;
    // No QML engine creates this object, so the test makes the call that the engine would make
    // once the properties are set.
    drawer.componentComplete();
    EXPECT_EQ(mainSection(drawer),
              (QStringList{"Products", "Buy / Plans", "Reminders", "Location", "Help & Support", "AI Hub",
                           "AI Detector", "Voice Control", "Contacts", "Message Schedules", "IR Devices"}));

    // Company now stands on the bar in place of Configuration, so Configuration turns up first in
    // the drawer and Company does not.
    CompanyAccess::hasCompany().setValue(true);
    EXPECT_EQ(mainSection(drawer),
              (QStringList{"Configuration", "Products", "Buy / Plans", "Reminders", "Location", "Help & Support",
                           "AI Hub", "AI Detector", "Voice Control", "Contacts", "Message Schedules", "IR Devices"}));

    // Unpinning Configuration elsewhere moves it into the drawer at once,
    // and with a company Company comes along.
    ASSERT_FALSE(NavPrefs::setPinned("/dashboard/configuration", false).has_value());
    EXPECT_EQ(mainSection(drawer).mid(0, 2), (QStringList{"Configuration", "Company"}));

    // Without a company its entry disappears, but Configuration stays because it is still
    // unpinned.
    CompanyAccess::hasCompany().setValue(false);
    EXPECT_EQ(mainSection(drawer).mid(0, 2), (QStringList{"Configuration", "Products"}));
}

// The counterpart of the drawer test: one bar object has to follow the flag and a newly loaded
// list of pins.
TEST_F(ShellLayoutTest, BottomBarFollowsPinsAndCompanyFlag)
{
    MainBottomNavState bar;
    bar.componentComplete();
    EXPECT_EQ(labels(bar.destinationItems()), (QStringList{"Home", "Devices", "Cameras", "Messages", "Configuration"}));
    CompanyAccess::hasCompany().setValue(true);
    EXPECT_EQ(labels(bar.destinationItems()), (QStringList{"Home", "Devices", "Cameras", "Messages", "Company"}));

    // The company flag is still true here, yet Company is missing from the bar, since these pins
    // do not include Configuration.
    storePins({"/dashboard/ai-room", "/dashboard/vek-agent", "/dashboard/messages"});
    EXPECT_EQ(labels(bar.destinationItems()), (QStringList{"Home", "AI Chat", "Vek Agent", "Messages"}));
    // The maps run parallel to the items, with Home at 0. The two assistant entries at 1 and 2 can
    // be held to talk, while Messages at 3 cannot and has the unread badge instead.
    const QVariantList maps = bar.destinationMaps();
    EXPECT_TRUE(maps[1].toMap()["holdToTalk"].toBool());
    EXPECT_TRUE(maps[2].toMap()["holdToTalk"].toBool());
    EXPECT_FALSE(maps[3].toMap()["holdToTalk"].toBool());
    EXPECT_TRUE(maps[3].toMap()["unreadBadge"].toBool());

    bar.setCurrentRoute("/dashboard/messages");
    EXPECT_EQ(bar.selectedIndex(), 3);
    // Settings is not on the bar, so the mark returns to Home and does not stay on Messages.
    bar.setCurrentRoute("/dashboard/settings");
    EXPECT_EQ(bar.selectedIndex(), 0);
}

TEST_F(ShellLayoutTest, DrawerGroupsBadgesAndSelection)
{
    DashboardDrawerState drawer;
    drawer.componentComplete();
    drawer.setCurrentRoute("/dashboard/wallet");
    // Account starts expanded, Reports collapsed.
    EXPECT_TRUE(drawer.accountExpanded());
    EXPECT_FALSE(drawer.reportsExpanded());
    EXPECT_TRUE(rowFor(drawer, "/dashboard/wallet")["selected"].toBool());
    EXPECT_FALSE(rowFor(drawer, "/dashboard/settings")["selected"].toBool());
    // Entries of a collapsed group are absent from the rows altogether, not listed with a hidden
    // flag, so an empty map is the right check.
    EXPECT_TRUE(rowFor(drawer, "/dashboard/temperature-logs").isEmpty());

    drawer.toggleGroup("reports");
    EXPECT_FALSE(rowFor(drawer, "/dashboard/temperature-logs").isEmpty());
    EXPECT_FALSE(rowFor(drawer, "/dashboard/reports").isEmpty());
    drawer.toggleGroup("account");
    EXPECT_TRUE(rowFor(drawer, "/dashboard/wallet").isEmpty());
    // Toggling a second time opens the group again, so the rest of the test starts with Account
    // expanded as before.
    drawer.toggleGroup("account");

    // Messages is on the bar by default; unpinned it carries the unread badge.
    ASSERT_FALSE(NavPrefs::setPinned("/dashboard/messages", false).has_value());
    // The two counts differ on purpose, 150 and 3, so that a badge reading the wrong counter would
    // be noticed.
    UnreadService::instance().setDmCount(150);
    UnreadService::instance().setIncomingConnCount(3);
    EXPECT_EQ(rowFor(drawer, "/dashboard/messages")["badge"].toString(), "99+");
    EXPECT_EQ(rowFor(drawer, "/dashboard/connections")["badge"].toString(), "3");
    UnreadService::instance().setDmCount(0);
    UnreadService::instance().setIncomingConnCount(0);
    EXPECT_EQ(rowFor(drawer, "/dashboard/messages")["badge"].toString(), "");
    EXPECT_EQ(rowFor(drawer, "/dashboard/connections")["badge"].toString(), "");

    // Waiting connection requests ring the red bells of the Account group
    // and of Connections.
    auto accountBell = [&] {
        for (const QVariant& v : drawer.rows()) {
            if (v.toMap()["key"] == "account")
                return v.toMap()["bell"].toBool();
        }
        return false;
    };
    EXPECT_FALSE(accountBell());
    // One call has to reach three places: the bell of the group, the bell of Connections, and its
    // badge through the unread count.
    ConnectionNotificationService::instance().syncIncomingCount(2);
    EXPECT_TRUE(accountBell());
    EXPECT_TRUE(rowFor(drawer, "/dashboard/connections")["bell"].toBool());
    EXPECT_EQ(rowFor(drawer, "/dashboard/connections")["badge"].toString(), "2");
    // A negative count is treated as none: the bell goes off and the stored count becomes 0, not
    // -1.
    ConnectionNotificationService::instance().syncIncomingCount(-1);
    EXPECT_FALSE(accountBell());
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 0);
    // The fixture does not reset this service, so the test does it itself.
    ConnectionNotificationService::instance().resetForTest();
}
