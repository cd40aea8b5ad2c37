// The conversation list against the fake backend over HTTPS and a real chat
// cache file: pages of 20 and when paging ends, a failed page, names and
// unread counts, the cache painting before the server answers and surviving
// a restart, changes from the chat, search, and row-level announcements.

#include "app/features/messages/presentation/conversation_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/presentation/avatar_cache.h"
#include "app/features/messages/presentation/conversation_pane_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "tests/features/messages/dm_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_source.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using Model = ConversationListModel;

class ConversationListTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            if (MessageService::instance()->isVisible())
                shown << MessageService::instance()->text();
        });
        session = std::make_unique<MessagesSession>(MessagesSession{ServiceRegistry::current().get<DMSSignalRService>(),
                                                                    calls,
                                                                    ServiceRegistry::current().get<ChatLocalDb>(),
                                                                    ServiceRegistry::current().get<ChatOutbox>(),
                                                                    ServiceRegistry::current().get<ChatViewService>(),
                                                                    QStringLiteral("U1"),
                                                                    {},
                                                                    {}});
        model = std::make_unique<Model>(*session);
    }
    void TearDown() override
    {
        model.reset();
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        MessageService::instance()->dismiss();
        ApiFixture::TearDown();
    }

    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }

    // Serves peers p0..p(n-1), newest first, in the pages asked for.
    void serve(int peers, std::optional<int> total = std::nullopt)
    {
        backend->route("GET", "/DirectMessage/conversations", [peers, total](const RecordedRequest& r) {
            const int from = r.query.queryItemValue("from").toInt();
            const int to = r.query.queryItemValue("to").toInt();
            Json rows = Json::array();
            for (int i = from; i <= to && i < peers; ++i)
                rows.push_back(Json{{"OtherUserId", QStringLiteral("p%1").arg(i).toStdString()},
                                    {"DisplayName", QStringLiteral("Peer %1").arg(i).toStdString()},
                                    {"LastMessageAt", 1'700'000'000'000LL - i * 60'000LL}});
            Json data{{"conversations", rows}};
            if (total)
                data["total"] = *total;
            return FakeResponse::envelope(data);
        });
    }
    std::vector<std::pair<QString, QString>> pagesAsked()
    {
        std::vector<std::pair<QString, QString>> out;
        for (const RecordedRequest& r : backend->requestsTo("GET", "/DirectMessage/conversations")) {
            EXPECT_EQ(r.query.queryItemValue("userId"), "U1");
            out.emplace_back(r.query.queryItemValue("from"), r.query.queryItemValue("to"));
        }
        return out;
    }
    QStringList names()
    {
        QStringList out;
        for (int i = 0; i < model->count(); ++i)
            out << model->data(model->index(i), Model::LabelRole).toString();
        return out;
    }

    FakeCallSource calls;
    std::unique_ptr<MessagesSession> session;
    std::unique_ptr<Model> model;
    QStringList shown;

private:
    QObject host_;
};

struct PagingCase {
    const char* name;
    int peers;
    std::optional<int> total;
    int pagesUntilDone;
    int rows;
};

class ConversationPaging : public ConversationListTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ConversationPaging, PagesOfTwentyUntilTheServerHasNoMore)
{
    const PagingCase& c = GetParam();
    serve(c.peers, c.total);
    runSync(model->loadPreviousChats(true));
    // A row this screen added for an interaction does not count toward the total.
    model->ensureConversationEntry(Json{{"userId", "local-peer"}, {"displayName", "Opened here"}});
    for (int i = 1; i < c.pagesUntilDone + 2; ++i)
        runSync(model->loadPreviousChats());
    const auto asked = pagesAsked();
    ASSERT_EQ(int(asked.size()), c.pagesUntilDone);
    EXPECT_EQ(asked[0], (std::pair<QString, QString>{"0", "19"}));
    if (asked.size() > 1) {
        EXPECT_EQ(asked[1], (std::pair<QString, QString>{"20", "39"}));
    }
    EXPECT_FALSE(model->hasMoreConversations());
    EXPECT_EQ(model->count(), c.rows);
    EXPECT_EQ(model->conversationOffset(), c.peers);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationPaging,
                         ::testing::Values(PagingCase{"nineteen_end_paging", 19, std::nullopt, 1, 20},
                                           PagingCase{"twenty_page_on", 20, std::nullopt, 2, 21},
                                           PagingCase{"total_45_stops_at_45", 45, 45, 3, 46}),
                         [](const ::testing::TestParamInfo<PagingCase>& info) { return info.param.name; });

TEST_F(ConversationListTest, AFailedPageSaysSoAndKeepsTheRows)
{
    serve(3);
    runSync(model->loadPreviousChats(true));
    ASSERT_EQ(model->count(), 3);
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    runSync(model->loadPreviousChats(true));
    EXPECT_EQ(model->count(), 3);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), "Unable to refresh conversations. Check your network and try again.");
    EXPECT_FALSE(model->isLoadingConversations());
    EXPECT_TRUE(model->hasMoreConversations());
}

TEST_F(ConversationListTest, NamesAndUnreadCountsFollowConnectionsAndTheLargerCount)
{
    runSync(db().saveContacts("U1", {Json{{"userId", "c1"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}));
    runSync(model->loadCachedConnections());
    model->setUnreadCount("c1", 3);
    backend->route("GET", "/DirectMessage/conversations", [](const RecordedRequest&) {
        return FakeResponse::envelope(Json{
            {"Conversations",
             Json::array(
                 {{{"OtherUserId", "c1"},
                   {"DisplayName", ""},
                   {"Email", "mia@x.test"},
                   {"UnreadCount", 0},
                   {"LastMessageAt", "2024-05-01T10:00:00Z"}},
                  {{"otherUserId", "e1"},
                   {"displayName", ""},
                   {"email", "leo@x.test"},
                   {"unreadCount", "2"},
                   {"lastMessageAt", "2024-05-01T11:00:00Z"}},
                  {{"_id", "n1"}, {"unread", 4.7}},
                  {{"userId", "blank"}, {"name", "  "}, {"email", ""}, {"lastCreatedDate", "2024-05-01T09:00:00Z"}},
                  {{"DisplayName", "no id"}}})}});
    });
    runSync(model->loadPreviousChats(true));
    // Dated rows newest first; the undated one last.
    EXPECT_EQ(names(), (QStringList{"leo@x.test", "Mia Chen", "Unknown", "n1"}));
    EXPECT_EQ(model->unreadCount("c1"), 3);
    EXPECT_EQ(model->unreadCount("e1"), 2);
    EXPECT_EQ(model->unreadCount("n1"), 4);
    EXPECT_EQ(UnreadService::instance().dmCount(), 9);
    EXPECT_EQ(Model::resolvePersonLabel("", ""), "Unknown");
    EXPECT_EQ(model->resolveConversationDisplayName("", ""), "Unknown");
}

TEST_F(ConversationListTest, TheCachePaintsBeforeTheServerAndTheRowsOutliveARestart)
{
    runSync(db().saveConversations(
        "U1",
        {Json{{"userId", "a"}, {"displayName", "Ann"}, {"lastMessage", "hey"}, {"lastAt", "2024-05-01T10:00:00.000"}},
         Json{{"userId", "empty"}, {"displayName", "Nobody"}}}));
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations",
                                                Json::array({{{"OtherUserId", "b"},
                                                              {"DisplayName", "Ben"},
                                                              {"LastMessageAt", "2024-05-02T10:00:00Z"},
                                                              {"LastMessage", "new"}}})}})
                       .heldBy(hold));
    model->setConversations(runSync(model->loadCachedConversations("U1")));
    EXPECT_EQ(names(), QStringList{"Ann"});
    // A row with nothing to show and no stored message has left the cache.
    EXPECT_EQ(runSync(db().getConversations("U1")).size(), 1u);

    auto loading = model->loadPreviousChats(true);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    EXPECT_EQ(names(), QStringList{"Ann"});
    EXPECT_TRUE(model->isLoadingConversations());
    hold->release();
    runSync(std::move(loading));
    EXPECT_EQ(names(), QStringList{"Ben"});

    // The next screen of this user starts from what was written back.
    ASSERT_TRUE(waitUntil([&] { return runSync(db().getConversations("U1")).size() == 2; }));
    Model again(*session);
    again.setConversations(runSync(again.loadCachedConversations("U1")));
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(again.data(again.index(0), Model::LabelRole).toString(), "Ben");
}

TEST_F(ConversationListTest, InteractionsMergeAndOnlyOpeningOrSendingClearsTheCount)
{
    model->setConversations({Json{{"userId", "a"},
                                  {"displayName", "Ann"},
                                  {"email", "ann@x.test"},
                                  {"pictureUrl", "https://m/ann.png"},
                                  {"lastMessage", "newer"},
                                  {"lastAt", "2024-05-02T10:00:00Z"}}});
    model->setUnreadCount("a", 2);
    // A call logged earlier than the last message: what the person lacks
    // stays, the newer text stays, the count stays.
    model->ensureConversationEntry(Json{{"userId", "a"}, {"firstName", "Ann"}, {"lastName", "Lee"}},
                                   casoru::testing::utc("2024-05-01T10:00:00Z"), "call");
    const Json& row = *model->conversationOf("a");
    EXPECT_EQ(row["lastMessage"], "newer");
    EXPECT_EQ(row["displayName"], "Ann Lee");
    EXPECT_EQ(row["email"], "ann@x.test");
    EXPECT_EQ(row["pictureUrl"], "https://m/ann.png");
    EXPECT_EQ(model->unreadCount("a"), 2);
    model->ensureConversationEntry(Json{{"userId", "a"}, {"firstName", "Ann"}, {"lastName", "Lee"}}, std::nullopt, {},
                                   false, Model::Unread::reset);
    EXPECT_EQ(model->unreadCount("a"), 0);

    // A message from someone who is no connection keeps what the row knew.
    model->upsertConversationFromMessage(
        "a",
        Json{{"from", "a"}, {"to", "U1"}, {"body", "later"}, {"type", "voice"}, {"timestamp", "2024-05-03T10:00:00Z"}});
    EXPECT_EQ((*model->conversationOf("a"))["displayName"], "Ann Lee");
    EXPECT_EQ((*model->conversationOf("a"))["email"], "ann@x.test");
    EXPECT_EQ((*model->conversationOf("a"))["lastVoice"], true);
    model->upsertConversationFromMessage("z", Json{{"from", "U1"}, {"to", "z"}, {"body", "hi"}});
    EXPECT_EQ((*model->conversationOf("z"))["displayName"], "z");
    EXPECT_EQ((*model->conversationOf("z"))["lastOutgoing"], true);
}

TEST_F(ConversationListTest, ChangesAreAnnouncedRowByRow)
{
    model->setConversations({Json{{"userId", "a"}, {"lastAt", "2024-05-03T10:00:00Z"}},
                             Json{{"userId", "b"}, {"lastAt", "2024-05-02T10:00:00Z"}},
                             Json{{"userId", "c"}, {"lastAt", "2024-05-01T10:00:00Z"}}});
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    model->upsertConversationFromMessage("c",
                                         Json{{"from", "c"}, {"body", "up"}, {"timestamp", "2024-05-04T10:00:00Z"}});
    EXPECT_EQ(model->conversationUserIds(), (QStringList{"c", "a", "b"}));
    model->upsertConversationFromMessage("d",
                                         Json{{"from", "d"}, {"body", "new"}, {"timestamp", "2024-04-01T10:00:00Z"}});
    EXPECT_EQ(model->conversationUserIds(), (QStringList{"c", "a", "b", "d"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_GE(changes.count(), 1);

    model->setConversationSearchQuery("  C ");
    ASSERT_EQ(model->filteredConversations().size(), 1u);
    EXPECT_EQ(model->filteredConversations()[0]["userId"], "c");
}

// What the pane shows is what the list holds under the search, and the view
// hears each change as the list made it: a live message is one move and one
// changed row, never a new layout.
TEST_F(ConversationListTest, ThePaneCarriesMovesAsMovesAndStaysInStepWithTheList)
{
    std::vector<Json> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(Json{
            {"userId", QStringLiteral("peer%1").arg(i).toStdString()},
            {"displayName", i % 2 ? "Odd" : "Even"},
            {"lastAt", QDateTime(QDate(2024, 5, 20 - i), QTime(10, 0), Qt::UTC).toString(Qt::ISODate).toStdString()}});
    model->setConversations(rows);
    AvatarCache avatars;
    ConversationPaneModel pane(*model, avatars);
    QAbstractItemModelTester tester(&pane, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto shownIds = [&] {
        QStringList ids;
        for (int i = 0; i < pane.rowCount(); ++i)
            ids << pane.userIdAt(i);
        return ids;
    };
    const auto listedIds = [&] {
        QStringList ids;
        for (const Json& row : model->filteredConversations())
            ids << QString::fromStdString(row["userId"].get<std::string>());
        return ids;
    };
    const auto message = [&](const char* peer, int day, const char* body) {
        model->upsertConversationFromMessage(
            peer,
            Json{{"from", peer},
                 {"body", body},
                 {"timestamp",
                  QDateTime(QDate(2024, 5, day), QTime(12, 0), Qt::UTC).toString(Qt::ISODate).toStdString()}});
    };

    QSignalSpy layouts(&pane, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&pane, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&pane, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&pane, &QAbstractItemModel::dataChanged);
    message("peer5", 25, "to the top");
    EXPECT_EQ(shownIds(), listedIds());
    EXPECT_EQ(shownIds().front(), "peer5");
    EXPECT_EQ(moves.count(), 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(pane.data(pane.index(0, 0), ConversationPaneModel::PreviewRole).toString(), "to the top");
    // The top row's own message changes its row alone.
    message("peer5", 26, "still on top");
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 2);

    // Under a search: hidden rows move unseen, shown ones move among the shown.
    pane.setSearchQuery(QStringLiteral("odd"));
    ASSERT_EQ(shownIds(), listedIds());
    layouts.clear();
    resets.clear();
    moves.clear();
    const struct {
        const char* peer;
        int day;
        int shownMoves;
    } steps[] = {{"peer4", 27, 0}, {"peer7", 28, 1}, {"peer3", 1, 0}, {"new-peer", 29, 0}, {"peer1", 30, 1}};
    int expectedMoves = 0;
    for (const auto& step : steps) {
        message(step.peer, step.day, "moved");
        expectedMoves += step.shownMoves;
        EXPECT_EQ(shownIds(), listedIds()) << step.peer;
        EXPECT_EQ(moves.count(), expectedMoves) << step.peer;
    }
    model->removeConversation("peer7");
    EXPECT_EQ(shownIds(), listedIds());
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
}

// A server that answers more than the page asked for costs one page.
TEST_F(ConversationListTest, APageTakesTheTwentyRowsAskedForWhateverTheServerSends)
{
    backend->route("GET", "/DirectMessage/conversations", [](const RecordedRequest&) {
        Json rows = Json::array();
        for (int i = 0; i < 10'000; ++i)
            rows.push_back(Json{{"OtherUserId", QStringLiteral("p%1").arg(i).toStdString()},
                                {"LastMessageAt", 1'700'000'000'000LL - i * 60'000LL}});
        return FakeResponse::envelope(Json{{"conversations", rows}, {"total", 10'000}});
    });
    runSync(model->loadPreviousChats(true));
    EXPECT_EQ(model->count(), Model::kPageSize);
    EXPECT_EQ(model->conversationOffset(), Model::kPageSize);
    EXPECT_TRUE(model->hasMoreConversations());
    // The next page merges by peer: the same rows again add nothing.
    runSync(model->loadPreviousChats());
    EXPECT_EQ(model->count(), Model::kPageSize);
    EXPECT_EQ(model->conversationUserIds().front(), "p0");
}

}  // namespace
