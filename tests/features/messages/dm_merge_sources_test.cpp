// One thread from two real sources: the chat database file with the local
// bubble and its echo, and the hub's "GetMessages" page through the
// direct-message hub client, merged into one map per message and ordered by
// instant although the database writes local times and the hub UTC.

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/features/messages/data/dm_message_merge.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/features/messages/dm_test_support.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;
using casoru::messages::dmMergeNewestFirst;

namespace {

class DmMergeSources : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<ChatLocalDb>(QDir(dir.path()).filePath("databases/chat_cache.db"));
        dms = std::make_unique<DMSSignalRService>();
    }
    void TearDown() override
    {
        dms.reset();
        db.reset();
        HubFixture::TearDown();
    }

    // The database writes times back in local time: three hours ahead makes
    // a reader that took them for UTC put them in the wrong place.
    ScopedLocalZone zone{"XYZ-3"};
    QTemporaryDir dir;
    std::unique_ptr<ChatLocalDb> db;
    std::unique_ptr<DMSSignalRService> dms;
};

TEST_F(DmMergeSources, TheCachedEchoAndTheHubsCopyAreOneMessage)
{
    // The optimistic bubble, then the hub's echo naming the server's id.
    runSync(db->saveMessage(
        "U1",
        Json{{"localId", "L1"}, {"from", "U1"}, {"to", "P"}, {"body", "hi"}, {"timestamp", "2024-05-01T10:00:00Z"}}));
    runSync(db->saveMessage("U1",
                            Json{{"id", "S9"},
                                 {"localId", "L1"},
                                 {"from", "U1"},
                                 {"to", "P"},
                                 {"body", "hi"},
                                 {"timestamp", "2024-05-01T10:00:00Z"},
                                 {"isDelivered", true}}));
    runSync(db->saveMessage(
        "U1",
        Json{{"id", "S8"}, {"from", "P"}, {"to", "U1"}, {"body", "hello"}, {"timestamp", "2024-05-01T09:00:00Z"}}));
    const std::vector<Json> cached = runSync(db->getMessages("U1", "P"));
    ASSERT_EQ(cached.size(), 2u);

    FakeSignalRHub& hub = this->hub("/ConnectionsChatHub");
    hub.onInvoke("GetMessages", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::value(Json::array({
            {{"id", "S10"}, {"from", "P"}, {"to", "U1"}, {"body", "later"}, {"timestamp", "2024-05-01T10:30:00Z"}},
            {{"id", "S9"},
             {"from", "U1"},
             {"to", "P"},
             {"body", "hi"},
             {"timestamp", "2024-05-01T10:00:00Z"},
             {"isDelivered", true},
             {"isRead", true}},
            {{"id", "S8"},
             {"from", "P"},
             {"to", "U1"},
             {"body", "hello"},
             {"timestamp", "2024-05-01T09:00:00Z"},
             {"isRead", true}},
        }));
    });
    runSync(dms->connect());
    ASSERT_TRUE(dms->isConnected());
    const std::vector<Json> page = runSync(dms->getMessages("P"));
    ASSERT_EQ(page.size(), 3u);

    const std::vector<Json> thread = dmMergeNewestFirst(cached, page);
    ASSERT_EQ(thread.size(), 3u);
    EXPECT_EQ(thread[0]["id"], "S10");
    EXPECT_EQ(thread[1]["id"], "S9");
    EXPECT_EQ(thread[2]["id"], "S8");
    EXPECT_EQ(thread[1]["messageId"], "S9");
    EXPECT_EQ(thread[1]["localId"], "L1") << "what only the cache knows stays";
    EXPECT_EQ(thread[1]["isRead"], true) << "the hub's newer state wins";
    EXPECT_EQ(thread[1]["timestamp"], "2024-05-01T10:00:00Z");
}

}  // namespace
