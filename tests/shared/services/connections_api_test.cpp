// Connections, user search and moderation against the fake backend: the
// requests as sent (paths, encoded segments, query values, body keys), the
// records and their display names, the list shapes that count and those that
// do not, and the incoming-request badge on the virtual clock.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/connections_api.h"
#include "app/shared/services/moderation_api.h"
#include "app/shared/services/unread_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Each test starts signed in as "u1". The notification and unread services are singletons that
// outlive a test, so they are reset both before and after it; otherwise a count or badge from one
// test would show up in the next.
class Connections : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // "access-1" is the token the list test later expects back in the authorization header, as
        // "Bearer access-1".
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
    }
    void TearDown() override
    {
        // Undone in reverse order: the singletons are cleared first and the base fixture goes down
        // last.
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
        ApiFixture::TearDown();
    }
    // Runs the call and answers what it threw, or "" when it returned.
    template <typename T>
    static QString failureOf(QCoro::Task<T> task)
    {
        // Catches only what derives from std::exception. A returned value is dropped, and ""
        // stands for success, so a caller that expects a failure has to check for a non-empty
        // text.
        try {
            runSync(std::move(task));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

TEST_F(Connections, ListSendsItsTypeAndReadsRowsUnderDataOnly)
{
    // The row mixes key spellings ("connectionId" beside "Status" and "UserId") and has a numeric
    // id. The reader must accept both spellings and turn 17 into the string "17".
    const Json row{{"connectionId", 17}, {"Status", "Pending"}, {"User", {{"UserId", "u2"}, {"FirstName", "Ann"}}}};
    // An object with neither id nor user still counts as a row; its missing fields are read as
    // empty strings.
    const Json bare{{"status", "Accepted"}};
    struct Case {
        const char* name;
        Json answer;  // the data object of the envelope
        int rows;
    };
    // In the first case three entries give two rows, because the 5 is not an object and is
    // skipped. A list under "value" or "items", or an object where the list belongs, gives an
    // empty list and no error.
    for (const Case& c :
         {Case{"data", Json{{"data", Json::array({row, 5, bare})}}, 2},
          Case{"Data", Json{{"Data", Json::array({row})}}, 1}, Case{"value", Json{{"value", Json::array({row})}}, 0},
          Case{"items", Json{{"items", Json::array({row})}}, 0}, Case{"data not a list", Json{{"data", row}}, 0}}) {
        // Setting the same route again replaces its answer, which lets one loop run all the cases
        // against one path.
        backend->route("GET", "/connections/list", FakeResponse::envelope(c.answer));
        const QList<ConnectionListItem> list = runSync(ConnectionsApi::list(QStringLiteral("incoming")));
        // This must be an ASSERT: a shorter list would make the indexing below read past its end.
        ASSERT_EQ(list.size(), c.rows) << c.name;
        if (c.rows == 0)
            continue;
        EXPECT_EQ(list[0].connectionId, "17");
        EXPECT_EQ(list[0].status, "Pending");
        EXPECT_EQ(list[0].user.userId, "u2");
        EXPECT_EQ(list[0].user.displayName(), "Ann");
        if (c.rows > 1) {
            EXPECT_EQ(list[1].connectionId, "");
            EXPECT_EQ(list[1].user.userId, "");
            EXPECT_FALSE(list[1].user.email);
            EXPECT_EQ(list[1].user.displayName(), "User");
        }
    }
    // The requests of all five rounds have piled up here. Every round made the same call, so the
    // first one speaks for them all.
    const auto sent = backend->requestsTo("GET", "/connections/list");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].rawPath, "/connections/list?type=incoming");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");

    // A bare object answer carries its list under "data" too.
    backend->route("GET", "/connections/list", FakeResponse::json(200, Json{{"data", Json::array({row})}}));
    EXPECT_EQ(runSync(ConnectionsApi::list(QStringLiteral("connected"))).size(), 1);

    // A "user" that is not an object fails the whole list.
    backend->route("GET", "/connections/list",
                   FakeResponse::envelope(Json{{"data", Json::array({row, Json{{"user", "u3"}}})}}));
    // Unlike the stray 5 above, which is skipped, a "user" of the wrong type throws even though a
    // good row comes before it. No partial list is returned.
    EXPECT_THROW(runSync(ConnectionsApi::list(QStringLiteral("incoming"))), JsonTypeError);
}

TEST_F(Connections, DisplayNamesFallBackInOrder)
{
    struct UserCase {
        Json map;
        const char* shown;
    };
    // First and last name are joined as they are and only the ends are trimmed: " Ann " and "Lee"
    // give "Ann  Lee" with two spaces. A blank name falls back to the email, which keeps its own
    // spaces, an empty email to the user id, where 42 becomes "42", and nothing at all to "User".
    for (const UserCase& c : {UserCase{{{"firstName", " Ann "}, {"lastName", "Lee"}, {"email", "a@x"}}, "Ann  Lee"},
                              UserCase{{{"lastName", "Lee"}}, "Lee"},
                              UserCase{{{"firstName", "  "}, {"email", " a@x "}, {"userId", "u2"}}, " a@x "},
                              UserCase{{{"email", ""}, {"userId", "u2"}}, "u2"}, UserCase{{{"UserId", 42}}, "42"},
                              UserCase{Json::object(), "User"}}) {
        EXPECT_EQ(ConnectionUser::fromJson(c.map).displayName(), c.shown) << c.map.dump();
    }

    struct HitCase {
        Json map;
        const char* shown;
        const char* handle;  // "" when none
    };
    // Search hits differ from list users: each name part is trimmed on its own, so " Ann " and "
    // Lee " give "Ann Lee" with one space. After the name come the handle, the email, the phone
    // and then "User". A blank account name counts as none, so the third case shows its email and
    // has no handle.
    for (const HitCase& c :
         {HitCase{{{"firstName", " Ann "}, {"lastName", " Lee "}, {"accountName", "ann"}}, "Ann Lee", "@ann"},
          HitCase{{{"accountName", "  ann  "}, {"email", "a@x"}}, "@ann", "@ann"},
          HitCase{{{"accountName", "  "}, {"Email", "a@x"}, {"phone", "+1"}}, "a@x", ""},
          HitCase{{{"email", ""}, {"Phone", 441234}}, "441234", ""}, HitCase{Json::object(), "User", ""}}) {
        const ConnectionSearchResult r = ConnectionSearchResult::fromJson(c.map);
        EXPECT_EQ(r.displayName(), c.shown) << c.map.dump();
        // value_or turns a missing handle into "", the table's mark for none.
        EXPECT_EQ(r.atHandle().value_or(QString()), c.handle) << c.map.dump();
    }
}

TEST_F(Connections, SearchSendsThePlusAndIdsTravelAsOneSegment)
{
    backend->route("GET", "/connections/search",
                   FakeResponse::envelope(
                       Json{{"data", Json::array({{{"email", "b@x"}, {"status", "Incoming"}, {"connectionId", 9}}})}}));
    // A bare "+" in a query is commonly decoded as a space, which would change a phone number, so
    // it has to travel as %2B. Both the raw and the decoded form are checked below.
    const QList<ConnectionSearchResult> hits = runSync(ConnectionsApi::search(QStringLiteral("+441234")));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].status, "Incoming");
    EXPECT_EQ(hits[0].connectionId, "9");
    const auto searched = backend->requestsTo("GET", "/connections/search");
    ASSERT_EQ(searched.size(), 1);
    EXPECT_EQ(searched[0].rawPath, "/connections/search?q=%2B441234");
    EXPECT_EQ(searched[0].query.queryItemValue("q", QUrl::FullyDecoded), "+441234");

    backend->route("POST", "/connections/request", FakeResponse::envelope(nullptr));
    // The wildcard answers the accept call, and the one for DELETE also takes an id whose decoded
    // form holds a slash.
    backend->route("POST", "/connections/*", FakeResponse::envelope(nullptr));
    backend->route("DELETE", "/connections/*", FakeResponse::envelope(nullptr));
    // The address is sent exactly as typed: neither the spaces nor the capital letter are changed.
    runSync(ConnectionsApi::request(QStringLiteral(" B@x ")));
    runSync(ConnectionsApi::accept(QStringLiteral("c 1")));
    runSync(ConnectionsApi::remove(QStringLiteral("a/b")));
    const auto requested = backend->requestsTo("POST", "/connections/request");
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0].body, R"({"targetEmail":" B@x "})");
    // requestsTo looks up the decoded path, so "c 1" is found by its plain text. The escaping
    // shows only in rawPath.
    const auto accepted = backend->requestsTo("POST", "/connections/c 1/accept");
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0].rawPath, "/connections/c%201/accept");
    EXPECT_TRUE(accepted[0].body.isEmpty());
    // Decoded, the id "a/b" looks like two segments. Only the %2F in rawPath proves that it was
    // sent as one.
    const auto removed = backend->requestsTo("DELETE", "/connections/a/b");
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].rawPath, "/connections/a%2Fb");

    // Ids that would address another endpoint are refused before sending.
    const int before = backend->requests().size();
    // Escaping can't help with these ids. An empty one leaves no segment at all, and "." and ".."
    // are dot segments that URL handling may resolve away, so that ".." would climb out of
    // "/connections/".
    for (const char* id : {"", ".", ".."}) {
        EXPECT_FALSE(failureOf(ConnectionsApi::remove(QString::fromLatin1(id))).isEmpty()) << id;
        EXPECT_FALSE(failureOf(ModerationApi::unblock(QString::fromLatin1(id))).isEmpty()) << id;
    }
    // The failures alone would not prove a local refusal, since an error answer from the backend
    // raises one too. The unchanged request count does.
    EXPECT_EQ(backend->requests().size(), before);

    // A refusal reaches the caller with the server's message.
    backend->removeRoute("POST", "/connections/*");
    backend->route("POST", "/connections/request",
                   FakeResponse::json(404, Json{{"success", false}, {"message", "No such user"}}));
    // The text joins the HTTP status and the message from the body, so both must survive the trip.
    EXPECT_EQ(failureOf(ConnectionsApi::request(QStringLiteral("nobody@x"))), "ApiException(404): No such user");
}

TEST_F(Connections, ModerationBodiesBlockedListAndLabels)
{
    backend->route("POST", "/Report", FakeResponse::envelope(nullptr));
    backend->route("POST", "/Report/block", FakeResponse::envelope(nullptr));
    backend->route("DELETE", "/Report/block/*", FakeResponse::envelope(nullptr));
    // The first report has no target id and empty details, the second an empty reported text. Such
    // values are left out of the body altogether instead of being sent as null or "".
    EXPECT_TRUE(runSync(ModerationApi::report(QStringLiteral("ai"), std::nullopt, QStringLiteral("harmful"), QString(),
                                              QStringLiteral("x"))));
    EXPECT_TRUE(runSync(ModerationApi::report(QStringLiteral("user"), QStringLiteral("u2"), QStringLiteral("spam"),
                                              QStringLiteral("again"), QString())));
    const auto reports = backend->requestsTo("POST", "/Report");
    ASSERT_EQ(reports.size(), 2);
    // Comparing the raw text also fixes the key order: "targetType" comes before "reason", so the
    // keys follow insertion and are not sorted.
    EXPECT_EQ(reports[0].body, R"({"targetType":"ai","reason":"harmful","reportedText":"x"})");
    EXPECT_EQ(reports[1].body, R"({"targetType":"user","targetId":"u2","reason":"spam","details":"again"})");
    EXPECT_TRUE(runSync(ModerationApi::block(QStringLiteral("u2"))));
    EXPECT_EQ(backend->requestsTo("POST", "/Report/block").at(0).body, R"({"userId":"u2"})");
    EXPECT_TRUE(runSync(ModerationApi::unblock(QStringLiteral("u/2"))));
    ASSERT_EQ(backend->requestsTo("DELETE", "/Report/block/u/2").size(), 1);
    EXPECT_EQ(backend->requestsTo("DELETE", "/Report/block/u/2").at(0).rawPath, "/Report/block/u%2F2");

    // An HTTP 200 with "success" false still counts as a failure, and an empty message is replaced
    // by "Request failed".
    backend->route("DELETE", "/Report/block/*", FakeResponse::json(200, Json{{"success", false}, {"message", ""}}));
    EXPECT_EQ(failureOf(ModerationApi::unblock(QStringLiteral("u2"))), "ApiException(200): Request failed");

    // A bare array of ids: the empty one is dropped, a long one is cut.
    backend->route("GET", "/Report/blocked", FakeResponse::json(200, Json::array({"0123456789", ""})));
    QList<BlockedUser> blocked = runSync(ModerationApi::blocked());
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(blocked[0].userId, "0123456789");
    // The label of an entry with nothing but an id keeps the first eight characters and adds an
    // ellipsis, so "0123456789" becomes "01234567" plus the mark.
    EXPECT_EQ(blocked[0].label(), QStringLiteral("01234567\u2026"));

    // Four entries give three users, because the one with a name but no id is dropped. Name and
    // email are trimmed for the label, and an id of exactly eight characters is shown whole,
    // without the ellipsis.
    backend->route("GET", "/Report/blocked",
                   FakeResponse::envelope(Json{{"items",
                                                Json::array({{{"UserId", "u3"}, {"Name", "  Bo  "}},
                                                             {{"userId", "u4"}, {"email", " e@x "}},
                                                             {{"userId", "01234567"}},
                                                             {{"name", "no id"}}})}}));
    blocked = runSync(ModerationApi::blocked());
    ASSERT_EQ(blocked.size(), 3);
    EXPECT_EQ(blocked[0].label(), "Bo");
    EXPECT_EQ(blocked[1].label(), "e@x");
    EXPECT_EQ(blocked[2].label(), "01234567");

    // The accepted keys are the reverse of the connections list: here "items" is read and "data"
    // is not.
    backend->route("GET", "/Report/blocked", FakeResponse::envelope(Json{{"data", Json::array({"u5"})}}));
    EXPECT_TRUE(runSync(ModerationApi::blocked()).isEmpty());
}

TEST_F(Connections, BadgeRefreshSkipsAfterSuccessRetriesAfterFailureAndFollowsTheCount)
{
    VirtualClock clock;
    ConnectionNotificationService& s = ConnectionNotificationService::instance();
    Json rows = Json::array({{{"connectionId", "c1"}}, {{"connectionId", "c2"}}});
    backend->route("GET", "/connections/list", [&](const RecordedRequest&) {
        return FakeResponse::envelope(Json{{"data", rows}});
    });
    // The first refresh succeeds and stores 2, the number of rows. The second comes 10000 later on
    // the virtual clock, still too soon after a success, so it sends nothing and the request count
    // stays at 1.
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    clock.advance(10000);
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 1);
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 2);
    EXPECT_TRUE(s.hasNewConnectionEvent());

    // Viewing the requests leaves the badge on while two still wait.
    s.markRequestsViewed();
    EXPECT_TRUE(s.hasNewConnectionEvent());

    // Without this reset the success above could still hold back the next refresh. UnreadService
    // is deliberately left alone: its count of 2 is what the failed refreshes below must not
    // change.
    s.resetForTest();
    backend->clearRequests();
    backend->route("GET", "/connections/list", FakeResponse::json(500, Json{{"success", false}}));
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    // The same gap as before, but a failed refresh does not start the waiting period, so the
    // second call goes out as well.
    clock.advance(10000);
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 2);
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 2) << "a failure keeps the count";

    // A negative count is stored as 0. From the 2 left above the stored value goes to 0, then 1,
    // then 0, so each step is a real change, and the badge is on exactly when the count is above
    // zero.
    for (auto [count, stored, on] : {std::tuple{-3, 0, false}, std::tuple{1, 1, true}, std::tuple{0, 0, false}}) {
        s.syncIncomingCount(count);
        EXPECT_EQ(UnreadService::instance().incomingConnCount(), stored) << count;
        EXPECT_EQ(s.hasNewConnectionEvent(), on) << count;
    }
}

}  // namespace
