// Titles of AI rooms, kept per account in the preferences store.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/services/chat_room_name_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

// A title is the first six words joined by single spaces, at most 50 UTF-16 code units long. Text
// without a word gives no title at all, not an empty one.
TEST(ChatRoomNameStoreTitle, FromTheFirstMessage)
{
    const QString fiftyUnits = QString(40, 'a') + " b c d e f";  // six words, 50 code units
    const QString fiftyOne = QString(41, 'a') + " b c d e f";
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    struct Case {
        QString text;
        std::optional<QString> title;
    };
    // The last three rows sit around the limit. At 50 units the text stays whole; at 51 it is cut
    // to 47 units plus three dots, 50 again. In the last row the emoji takes units 46 and 47,
    // counted from 0, so a cut after 47 units would split its surrogate pair; the cut moves back
    // to 46 and the title has 49 units.
    const Case cases[] = {
        {"", std::nullopt},
        {"   \t\n ", std::nullopt},
        {"  hello  ", QString("hello")},
        {"one\ttwo\n\nthree   four five six seven eight nine ten", QString("one two three four five six")},
        {fiftyUnits, fiftyUnits},
        {fiftyOne, fiftyOne.left(47) + "..."},
        // A character outside the basic plane is never cut in two.
        {QString(46, 'a') + emoji + QString(10, 'b'), QString(46, 'a') + "..."},
    };
    ASSERT_EQ(fiftyUnits.size(), 50);
    ASSERT_EQ(fiftyOne.size(), 51);
    for (const Case& c : cases)
        EXPECT_EQ(ChatRoomNameStore::deriveTitle(c.text), c.title) << c.text.toStdString();
    EXPECT_EQ(ChatRoomNameStore::deriveTitle(fiftyOne)->size(), 50);
}

class ChatRoomNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<PreferencesStore>(QDir(dir.path()).filePath("preferences.db"));
    }
    ChatRoomNameStore storeFor(const QString& user)
    {
        // The user is captured by copy, since the argument may be a temporary that is gone when
        // the store asks for the account.
        return ChatRoomNameStore(*prefs, [user]() -> QCoro::Task<QString> { co_return user; });
    }

    // Declared before prefs and so destroyed after it: the directory outlasts the store that has
    // its file there.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> prefs;
};

TEST_F(ChatRoomNames, EachAccountKeepsItsOwnTitles)
{
    ChatRoomNameStore a = storeFor("A");
    ChatRoomNameStore b = storeFor("B");
    runSync(a.save("r1", "Trip plans"));
    runSync(b.save("r1", "Recipes"));
    EXPECT_EQ(runSync(a.get("r1")), QString("Trip plans"));
    EXPECT_EQ(runSync(b.get("r1")), QString("Recipes"));
    // The key joins the prefix, the user and the room id, which keeps the two r1 rooms apart.
    EXPECT_EQ(prefs->getString("chat_room_title_A_r1"), QString("Trip plans"));
    EXPECT_EQ(prefs->keysWithPrefix("chat_room_title_").size(), 2);

    runSync(a.remove("r1"));
    EXPECT_EQ(runSync(a.get("r1")), std::nullopt);
    EXPECT_EQ(runSync(b.get("r1")), QString("Recipes"));
}

TEST_F(ChatRoomNames, EmptyIdsAndTitlesChangeNothing)
{
    ChatRoomNameStore a = storeFor("A");
    runSync(a.save("r1", "Kept"));
    // An empty title is not a way to delete: the one saved before stays.
    runSync(a.save("r1", ""));
    runSync(a.save("", "Lost"));
    runSync(a.remove(""));
    EXPECT_EQ(runSync(a.get("r1")), QString("Kept"));
    EXPECT_EQ(runSync(a.get("")), std::nullopt);
    EXPECT_EQ(prefs->keysWithPrefix("chat_room_title_"), QStringList{"chat_room_title_A_r1"});
}

TEST_F(ChatRoomNames, TheScopeIsTheSignedInUserOrAnon)
{
    QTemporaryDir root;
    // These settings are process-wide and the last lines of the test put them back. The checks in
    // between use EXPECT, because a failed ASSERT would return early and leave them set for later
    // tests.
    AppPaths::setTestRoot(root.path());
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    AuthStorage::resetForTest();
    ChatRoomNameStore titles(*prefs);  // the application's scope
    runSync(titles.save("r1", "Before sign-in"));
    EXPECT_EQ(prefs->getString("chat_room_title_anon_r1"), QString("Before sign-in"));

    api_deps::Session session;
    session.token = "t";
    session.userId = "u7";
    runSync(api_deps::saveSession(session));
    EXPECT_EQ(runSync(titles.keyFor("r1")), "chat_room_title_u7_r1");
    // One store object serves both scopes, as the user is looked up at each call. The title saved
    // under anon is not carried over to u7.
    EXPECT_EQ(runSync(titles.get("r1")), std::nullopt);

    AuthStorage::resetForTest();
    SecureStore::setInstance(nullptr);
    AppPaths::setTestRoot({});
}

}  // namespace
}  // namespace casoru
