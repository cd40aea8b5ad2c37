// The shortcut store in the real app data cache: each user's list apart
// from every other's, a sign-out that leaves nothing stale behind, writes
// that keep each other's changes, the next free id, and the home-screen
// publication that follows every write.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_os_sync.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/recording_home_shortcut_bridge.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Gives each shortcut one step that needs no device details, since these tests look at ids, names
// and order only. The icon and colour keep their defaults.
UserShortcut shortcut(const char* id, const char* name = "")
{
    UserShortcut s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    ShortcutAction a;
    a.type = ShortcutActionType::allOnOff;
    s.actions = {a};
    return s;
}

// Order and duplicates are kept, so a comparison also shows a misplaced or repeated entry.
QStringList idsOf(const QList<UserShortcut>& list)
{
    QStringList out;
    for (const UserShortcut& s : list)
        out << s.id;
    return out;
}

class ShortcutStoreTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Every test starts signed in as A, because the store's writes do nothing without a user.
        signIn(QStringLiteral("A"), QStringLiteral("tok-a"), QStringLiteral("ref-a"));
    }
    ShortcutStore& store() { return ShortcutStore::instance(); }
    // What the cache file holds for the signed-in user, read by a cache that
    // opens the file afresh.
    QStringList storedIds(const QString& userId)
    {
        // Dropping the cache object forces the next read to come from the file, so what it returns
        // was really written and wasn't just held in memory. A reference to the earlier cache
        // object must not be used after this call.
        AppDataCache::resetInstance();
        const std::optional<AppDataCache::Json> doc =
            runSync(AppDataCache::instance().readJson(ShortcutStore::cacheKey(userId)));
        QStringList out;
        // A user with no document gives an empty list. A document without "items" makes at()
        // throw, which fails the test loudly.
        if (doc) {
            for (const auto& item : doc->at("items"))
                out << QString::fromStdString(item.value("id", ""));
        }
        return out;
    }
};

TEST_F(ShortcutStoreTest, EachUsersListIsKeptApartUnderTheirOwnKey)
{
    runSync(store().upsert(shortcut("sc_1", "Lights out")));
    // The user id is in the stored key twice: once in the cache's own prefix and once in the key
    // the store asks for.
    EXPECT_EQ(runSync(AppDataCache::instance().storedKey(ShortcutStore::cacheKey("A"))),
              "casoru:app_cache:A:shortcuts:A");
    EXPECT_EQ(storedIds("A"), QStringList{"sc_1"});

    signIn(QStringLiteral("B"), QStringLiteral("tok-b"), QStringLiteral("ref-b"));
    EXPECT_TRUE(runSync(store().load()).isEmpty());
    EXPECT_FALSE(runSync(store().byId("sc_1")).has_value());
    // B uses the same id as A on purpose. Were the lists shared, this write would replace A's
    // entry and the name read back at the end would be "B's own".
    runSync(store().upsert(shortcut("sc_1", "B's own")));

    signIn(QStringLiteral("A"), QStringLiteral("tok-a"), QStringLiteral("ref-a"));
    const std::optional<UserShortcut> mine = runSync(store().byId("sc_1"));
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->name, "Lights out");
}

TEST_F(ShortcutStoreTest, AfterSignOutAndBackTheSameUsersShortcutsAreFoundAndKept)
{
    runSync(store().upsert(shortcut("sc_1", "Lights out")));
    // Sign-out clears the session but not the file. The store must then give an empty list and
    // forget whose list it had loaded, or A's shortcuts would stay on view.
    runSync(AuthStorage::clear());
    EXPECT_TRUE(runSync(store().load()).isEmpty());
    EXPECT_EQ(store().loadedUserId(), "");
    // Signed out, writes do nothing.
    runSync(store().upsert(shortcut("sc_9")));

    signIn(QStringLiteral("A"), QStringLiteral("tok-a"), QStringLiteral("ref-a"));
    ASSERT_TRUE(runSync(store().byId("sc_1")).has_value());
    // This write comes after a load that found A's stored list, so it must add to it. Had it
    // started from the signed-out empty list, sc_1 would be gone; sc_9, written while signed out,
    // must not turn up either.
    runSync(store().upsert(shortcut("sc_2")));
    EXPECT_EQ(storedIds("A"), (QStringList{"sc_1", "sc_2"})) << storedIds("A").join(",").toStdString();
}

TEST_F(ShortcutStoreTest, UpsertReplacesInPlaceOrAppendsAndDeleteRemovesEveryCopy)
{
    // Here and below, reorder serves to set the whole list at once. It takes the list as given,
    // the repeated sc_2 included.
    runSync(store().reorder({shortcut("sc_1"), shortcut("sc_2", "old"), shortcut("sc_3"), shortcut("sc_2", "dup")}));
    runSync(store().upsert(shortcut("sc_2", "new")));
    // The new name goes to the first sc_2, at index 1, and the copy at index 3 stays "dup";
    // nothing is appended when the id is found.
    EXPECT_EQ(idsOf(store().shortcuts()), (QStringList{"sc_1", "sc_2", "sc_3", "sc_2"}));
    EXPECT_EQ(store().shortcuts()[1].name, "new");
    EXPECT_EQ(store().shortcuts()[3].name, "dup");
    runSync(store().upsert(shortcut("sc_7")));
    // Before this call the list is sc_1, sc_2, sc_3, sc_2, sc_7. Deleting takes out both copies of
    // sc_2, unlike upsert, which touches the first alone.
    runSync(store().remove("sc_2"));
    EXPECT_EQ(storedIds("A"), (QStringList{"sc_1", "sc_3", "sc_7"}));
}

TEST_F(ShortcutStoreTest, AWriteWaitsForTheOneBeforeItSoPublishesNeverOverlap)
{
    // The starting list is written before the listener is set, so it isn't among the lists heard.
    runSync(store().reorder({shortcut("sc_1"), shortcut("sc_2"), shortcut("sc_3")}));
    // Holds the first publish open until the test lets it go.
    casoru::testing::Gate hold;
    QList<QStringList> heard;
    int running = 0;
    int overlapped = 0;
    store().setOnChanged([&](QList<UserShortcut> list) -> QCoro::Task<> {
        // A publish that starts while another is unfinished finds running above zero and is
        // counted. The counter goes up before the first wait and down after it, so it covers the
        // time spent at the gate.
        overlapped += running > 0 ? 1 : 0;
        ++running;
        heard << idsOf(list);
        // Only the first publish stops at the gate; the second runs through, so opening the gate
        // once is enough to finish the test.
        if (heard.size() == 1)
            co_await hold;
        --running;
    });
    bool done = false;
    // What the screen does on a drop (not waited for), then a delete at once.
    spawnGuarded(store().reorder({shortcut("sc_2"), shortcut("sc_3"), shortcut("sc_1")}), QStringLiteral("t"));
    // The coroutine outlives the lambda object: what it needs comes as
    // arguments, which live in its frame.
    spawnGuarded(
        [](ShortcutStore* s, bool* finished) -> QCoro::Task<> {
            // The flag is set after the delete has fully finished, its publish included, which is
            // what tells a waiting delete from a completed one.
            co_await s->remove(QStringLiteral("sc_3"));
            *finished = true;
        }(&store(), &done),
        QStringLiteral("t"));
    // The condition is never true, so this just keeps the event loop turning for a while and gives
    // the delete every chance to run too early.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(heard, (QList<QStringList>{{"sc_2", "sc_3", "sc_1"}}));
    EXPECT_FALSE(done);
    hold.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(overlapped, 0);
    // The delete worked on the reordered list. Had it begun from the order before the drop, the
    // result would be sc_1, sc_2 and the drag would be lost.
    EXPECT_EQ(heard.last(), (QStringList{"sc_2", "sc_1"}));
    EXPECT_EQ(storedIds("A"), (QStringList{"sc_2", "sc_1"}));
}

TEST_F(ShortcutStoreTest, TheNextIdStartsAtTheCountAndSkipsTakenOnes)
{
    // The number starts at one more than the count of different ids. An empty list gives 0 + 1;
    // sc_1 and sc_3 give 2 + 1 = 3, which is taken, so 4; two entries that are both "x" count as
    // one id and give 2.
    EXPECT_EQ(store().newId(), "sc_1");
    runSync(store().reorder({shortcut("sc_1"), shortcut("sc_3")}));
    EXPECT_EQ(store().newId(), "sc_4");
    runSync(store().reorder({shortcut("x"), shortcut("x")}));
    EXPECT_EQ(store().newId(), "sc_2");
}

TEST_F(ShortcutStoreTest, AFailingListenerNeitherFailsNorUndoesTheWrite)
{
    int heard = 0;
    // The co_return is never reached, but it makes the lambda a coroutine. The exception therefore
    // comes out when the returned task is awaited, not from the call itself, as with a real
    // listener that fails.
    store().setOnChanged([&](QList<UserShortcut>) -> QCoro::Task<> {
        ++heard;
        throw std::runtime_error("listener broke");
        co_return;
    });
    // The listener's exception must stop inside the store: it would otherwise come out of this
    // wait and fail the test.
    runSync(store().upsert(shortcut("sc_1")));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(storedIds("A"), QStringList{"sc_1"});
}

// Adds helpers that build the lines the recording bridge is expected to hold, on top of the store
// fixture and its signed-in user.
class ShortcutOsSyncTest : public ShortcutStoreTest {
protected:
    // The expected line is built with listJson itself, so it checks when and with which list a
    // save is made. The JSON format is checked separately against literal text.
    QString listSave(std::initializer_list<std::pair<const char*, const char*>> items)
    {
        QList<UserShortcut> list;
        for (const auto& [id, name] : items)
            list << shortcut(id, name);
        return QStringLiteral("save casoru_shortcuts ") + ShortcutOsSync::listJson(list);
    }
    const QString refresh = QStringLiteral("refresh CaSORUShortcutWidgetProvider,CaSORUWidget");
};

TEST_F(ShortcutOsSyncTest, EveryWritePublishesExactlyTheCurrentListThenAsksForARedraw)
{
    RecordingHomeShortcutBridge bridge;
    ShortcutOsSync sync(store(), bridge);
    runSync(sync.initialize());
    // The second call must add nothing: the recorded calls below hold one group line and one
    // opening save of the empty list.
    runSync(sync.initialize());
    UserShortcut first = shortcut("sc_1", "Night");
    first.iconKey = "bed";
    first.accessible = true;
    runSync(store().upsert(first));
    runSync(store().upsert(shortcut("sc_2", "Morning")));

    // Only four keys are published for each shortcut. The first one is marked accessible and both
    // have a step, yet neither of those reaches the home screen.
    EXPECT_EQ(ShortcutOsSync::listJson(store().shortcuts()),
              R"([{"id":"sc_1","name":"Night","iconKey":"bed","colorKey":"primary"},)"
              R"({"id":"sc_2","name":"Morning","iconKey":"bolt","colorKey":"primary"}])");
    // The first save must hold the list as it was then, with one entry, so its text is built from
    // that one shortcut and not from the store's current list.
    const QString afterFirst = QStringLiteral("save casoru_shortcuts ") + ShortcutOsSync::listJson({first});
    EXPECT_EQ(bridge.calls,
              (QStringList{"group group.com.casoru.shortcuts", listSave({}), refresh, afterFirst, refresh,
                           QStringLiteral("save casoru_shortcuts ") + ShortcutOsSync::listJson(store().shortcuts()),
                           refresh}));
}

TEST_F(ShortcutOsSyncTest, AFailedSaveSkipsTheRedrawAndAFailedTileIdLeavesTheLabel)
{
    RecordingHomeShortcutBridge bridge;
    // Three calls are set to fail, and they are recorded all the same. A failed group doesn't stop
    // the save after it, a failed save leaves out the refresh, and a failed tile id leaves out the
    // label. None of these errors reaches the caller.
    bridge.failing = {"group", "save casoru_shortcuts", "save tile_shortcut_id"};
    ShortcutOsSync sync(store(), bridge);
    runSync(sync.initialize());
    runSync(sync.setTileShortcut(shortcut("sc_1", "Night")));
    EXPECT_EQ(bridge.calls,
              (QStringList{"group group.com.casoru.shortcuts", listSave({}), "save tile_shortcut_id sc_1"}));
}

TEST_F(ShortcutOsSyncTest, OnTheDesktopEveryCallCompletesWithNoEffectAndNothingShown)
{
    ServiceRegistry::current().replace<HomeShortcutBridge>(std::make_unique<DesktopHomeShortcutBridge>()).reset();
    ShortcutOsSync& sync = ShortcutOsSync::instance();
    // The serial is taken before any call and compared at the end, so a notice raised in between
    // would show even if it had already gone.
    const int notices = MessageService::instance()->serial();
    runSync(sync.initialize());
    EXPECT_TRUE(sync.isInitialized());
    EXPECT_TRUE(store().hasOnChanged());
    // With the listener in place this write also passes through the desktop bridge, and the stored
    // list checked below shows that the write itself still lasts.
    runSync(store().upsert(shortcut("sc_1", "Night")));
    runSync(sync.sync(store().shortcuts()));
    runSync(sync.setTileShortcut(store().shortcuts().first()));
    EXPECT_EQ(storedIds("A"), QStringList{"sc_1"});
    EXPECT_EQ(MessageService::instance()->serial(), notices);
    EXPECT_TRUE(tapped.empty());
}

}  // namespace
