// Bottom-bar pins (limits, refusals, order, storage), the catalogue of
// navigation items, and the unread counters.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/navigation/nav_registry.h"
#include "app/shared/services/unread_service.h"

using namespace casoru;

namespace {
// The first four routes are the ones expected as default pins, in this order. kAiRoom and kReports
// can be pinned but are not defaults, so the tests use them to show a change.
const QString kDevices = QStringLiteral("/dashboard/devices");
const QString kCameras = QStringLiteral("/dashboard/cameras");
const QString kMessages = QStringLiteral("/dashboard/messages");
const QString kConfig = QStringLiteral("/dashboard/configuration");
const QString kAiRoom = QStringLiteral("/dashboard/ai-room");
const QString kReports = QStringLiteral("/dashboard/reports");
}  // namespace

// PreferencesStore and NavPrefs are process-wide, so what one test pins would leak into the next.
// The fixture gives each test its own directory and resets both singletons before and after it.
class NavPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is switched before the resets, so a store created afterwards works under dir_
        // and not under an earlier root.
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        NavPrefs::resetForTest();
    }
    void TearDown() override
    {
        // The pins are dropped first, then the store beneath them, then the root. dir_ is a member
        // and is deleted only after TearDown, so its directory still exists while the store is
        // being reset.
        NavPrefs::resetForTest();
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    // Imitates a new process: both singletons lose what they hold in memory and the pins are
    // loaded again. dir_ stays the same, so only what had reached the storage can come back.
    void restart()
    {
        PreferencesStore::resetInstance();
        NavPrefs::resetForTest();
        NavPrefs::load();
    }
    QTemporaryDir dir_;
};

TEST_F(NavPrefsTest, DefaultsOnAFreshInstallation)
{
    NavPrefs::load();
    // The comparison covers order as well as content, since the list is the order of the bar.
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kDevices, kCameras, kMessages, kConfig}));
}

TEST_F(NavPrefsTest, PinAndUnpinRules)
{
    // The four defaults already fill the bar, which is why the first attempt to pin kAiRoom is
    // refused. setPinned answers a message when it refuses and std::nullopt when the change was
    // made or nothing had to change.
    NavPrefs::load();
    // Full bar.
    EXPECT_EQ(NavPrefs::setPinned(kAiRoom, true), QStringLiteral("The bottom bar is full (4 max). Remove one first."));
    // Not pinnable, also the Company and Home items the catalogue knows.
    EXPECT_EQ(NavPrefs::setPinned("/dashboard/company", true), QStringLiteral("That item can't go on the bottom bar."));
    // The bar is still full here, yet the answer is the one for an item that can't be pinned. That
    // reason therefore has to win over the full bar.
    EXPECT_EQ(NavPrefs::setPinned("/dashboard", true), QStringLiteral("That item can't go on the bottom bar."));
    // Already pinned / not pinned: nothing to do.
    EXPECT_EQ(NavPrefs::setPinned(kDevices, true), std::nullopt);
    // A repeated pin on a full bar is no refusal either, so the check for an unchanged state must
    // come before the limit of four.
    EXPECT_EQ(NavPrefs::setPinned(kAiRoom, false), std::nullopt);

    // Removing one of four makes room, and the new pin goes to the end: devices, messages,
    // configuration, then ai-room. It does not take over the slot cameras had.
    EXPECT_EQ(NavPrefs::setPinned(kCameras, false), std::nullopt);
    EXPECT_EQ(NavPrefs::setPinned(kAiRoom, true), std::nullopt);
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kDevices, kMessages, kConfig, kAiRoom}));
    EXPECT_TRUE(NavPrefs::isPinned(kAiRoom));
    EXPECT_FALSE(NavPrefs::isPinned(kCameras));

    // Takes the bar from four pins down to one, the smallest size allowed.
    for (const QString& r : {kDevices, kMessages, kConfig})
        EXPECT_EQ(NavPrefs::setPinned(r, false), std::nullopt);
    // The refusal must leave the list as it was, which the next line checks.
    EXPECT_EQ(NavPrefs::setPinned(kAiRoom, false), QStringLiteral("Keep at least one shortcut on the bottom bar."));
    EXPECT_EQ(NavPrefs::pinned(), QStringList{kAiRoom});

    // No save is called anywhere in this test, so the pin surviving a restart shows that setPinned
    // stores the change itself.
    restart();
    EXPECT_EQ(NavPrefs::pinned(), QStringList{kAiRoom});
}

TEST_F(NavPrefsTest, Reorder)
{
    NavPrefs::load();
    // The second argument is the index the item has after the move. Devices leaves index 0, the
    // other three shift up, and it lands at index 3.
    NavPrefs::reorder(0, 3);
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kCameras, kMessages, kConfig, kDevices}));
    // A target below zero is clamped to 0: messages moves from index 1 to the front.
    NavPrefs::reorder(1, -2);
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kMessages, kCameras, kConfig, kDevices}));
    // A target past the end is clamped to the last index: configuration at 2 changes places with
    // devices at 3.
    NavPrefs::reorder(2, 99);
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kMessages, kCameras, kDevices, kConfig}));
    // The spy is attached after the valid moves, so it counts only the two calls below. Their
    // source indices, 5 and -1, lie outside 0 to 3. A bad source is ignored without a signal,
    // whereas a bad target is clamped.
    QSignalSpy spy(&NavPrefs::instance(), &NavPrefs::pinnedChanged);
    NavPrefs::reorder(5, 0);
    NavPrefs::reorder(-1, 0);
    EXPECT_EQ(spy.count(), 0);
    restart();
    EXPECT_EQ(NavPrefs::pinned(), (QStringList{kMessages, kCameras, kDevices, kConfig}));
}

TEST_F(NavPrefsTest, StoredListsAreCleanedOnLoad)
{
    // One row: the list put into storage, the pins expected after loading it, and a text that
    // names the row when it fails.
    struct Case {
        QStringList stored;
        QStringList loaded;
        const char* what;
    };
    // In the first row company is removed before the list is cut to four, which leaves devices,
    // cameras, messages and ai-room. Cutting first would let company use up a slot and only three
    // pins would remain.
    const Case cases[] = {
        {{"/dashboard/company", kDevices, kCameras, kMessages, kAiRoom, kReports, "/dashboard/products"},
         {kDevices, kCameras, kMessages, kAiRoom},
         "company dropped, first four pinnable kept"},
        {{kReports, kReports, kDevices}, {kReports, kDevices}, "a route stored twice shows once"},
        {{"/dashboard/company", "/gone"}, NavPrefs::defaultPins(), "nothing pinnable: the defaults"},
        {{}, NavPrefs::defaultPins(), "an empty list: the defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight to the store, because setPinned would refuse lists like these.
        PreferencesStore::instance().setStringList(NavPrefs::kKey, c.stored);
        restart();
        EXPECT_EQ(NavPrefs::pinned(), c.loaded);
    }
}

TEST_F(NavPrefsTest, LoadsOncePerProcessAndSurvivesBadValues)
{
    // The key holds a string where a list is expected. Loading must fall back to the defaults.
    PreferencesStore::instance().setString(NavPrefs::kKey, QStringLiteral("not a list"));
    NavPrefs::load();
    EXPECT_EQ(NavPrefs::pinned(), NavPrefs::defaultPins());
    // A valid list is stored after the first load. If the second load read the storage again, the
    // pins would be kReports alone.
    PreferencesStore::instance().setStringList(NavPrefs::kKey, {kReports});
    NavPrefs::load();  // already loaded: nothing read
    EXPECT_EQ(NavPrefs::pinned(), NavPrefs::defaultPins());
}

TEST(NavRegistry, Catalogue)
{
    // Fatal on purpose: the next line reads index 3, which needs a list of at least four entries.
    ASSERT_EQ(NavRegistry::pinnable().size(), 10);
    EXPECT_EQ(NavRegistry::pinnable()[3].label, QStringLiteral("AI Chat"));
    EXPECT_EQ(NavRegistry::byRoute(kConfig)->icon, QStringLiteral("tune"));
    EXPECT_EQ(NavRegistry::byRoute(kMessages)->activeIcon, QStringLiteral("chat_bubble_rounded"));
    EXPECT_EQ(NavRegistry::byRoute("/dashboard/location-tracking")->label, QStringLiteral("Location"));
    EXPECT_EQ(NavRegistry::byRoute("/dashboard/company")->label, QStringLiteral("Company"));
    EXPECT_EQ(NavRegistry::byRoute("/dashboard")->label, QStringLiteral("Home"));
    // Routes are matched exactly. The same address with a trailing slash is a different, unknown
    // route.
    EXPECT_EQ(NavRegistry::byRoute("/dashboard/devices/"), std::nullopt);
    // Company and Home are found by byRoute above and still can't be pinned, so being in the
    // catalogue is not enough to go on the bar.
    EXPECT_FALSE(NavRegistry::isPinnable("/dashboard/company"));
    EXPECT_FALSE(NavRegistry::isPinnable("/dashboard"));
    EXPECT_TRUE(NavRegistry::isPinnable(kReports));
}

TEST(UnreadService, CountsAreClampedAtZero)
{
    UnreadService& u = UnreadService::instance();
    // The service is shared by the whole process, so counts left by other tests are cleared first.
    u.reset();
    // The setter answers the value it kept, not the one it was given: -3 becomes 0, and the
    // increments continue from there to 1 and 2.
    EXPECT_EQ(u.setDmCount(-3), 0);
    EXPECT_EQ(u.incrementDmCount(), 1);
    EXPECT_EQ(u.incrementDmCount(), 2);
    EXPECT_EQ(u.setIncomingConnCount(-1), 0);
    EXPECT_EQ(u.setIncomingConnCount(5), 5);
    // Attached while the count is 2, so setting 2 again must stay silent.
    QSignalSpy dm(&u, &UnreadService::dmCountChanged);
    u.setDmCount(2);  // unchanged
    EXPECT_EQ(dm.count(), 0);
    u.reset();
    EXPECT_EQ(u.dmCount(), 0);
    EXPECT_EQ(u.incomingConnCount(), 0);
    // The reset took the count from 2 to 0, which is the one signal the spy has seen.
    EXPECT_EQ(dm.count(), 1);
}
