// The scheduled-message requests against the fake backend over TLS on
// loopback: every shape the list may come in, what is kept of it, and the
// bodies and queries the client sends.

#include "app/features/messages/data/message_schedules_api.h"

#include "app/shared/services/api_response.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Runs the list, create and remove calls of MessageSchedulesApi against routes of the fake backend
// and checks both directions: which rows survive reading, and what the recorded requests contain.
// A test sets a route, makes the call with runSync, then looks at the returned list or at the
// requests. Listing drops rows whose time has come, so the fixture holds the clock at this
// instant; the times in the rows are chosen around it and have to move with it.
const QDateTime kNow = QDateTime::fromString("2026-12-10T12:00:00Z", Qt::ISODate);

class MessageSchedules : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The token given here is the one the list request must carry as its bearer header.
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        clock = std::make_unique<VirtualClock>(kNow);
    }
    void TearDown() override
    {
        // Members outlive TearDown, so without this reset the base class would be taken down with
        // the virtual clock still in place.
        clock.reset();
        ApiFixture::TearDown();
    }
    // Keeps the list's order, so one comparison covers both which rows were kept and where they
    // stand.
    static QStringList ids(const QList<MessageSchedule>& list)
    {
        QStringList out;
        for (const MessageSchedule& s : list)
            out << s.id;
        return out;
    }
    std::unique_ptr<VirtualClock> clock;
};

TEST_F(MessageSchedules, EveryListShapeGivesTheSameRows)
{
    // Both times lie after kNow, so the filter for past rows removes neither and a wrong count
    // points at the list's shape.
    const Json rows = Json::array({Json{{"id", "s1"},
                                        {"recipientUserId", "u7"},
                                        {"text", "hi"},
                                        {"whenUtc", "2026-12-14T08:30:00.000Z"},
                                        {"status", "Pending"}},
                                   Json{{"Id", 2},
                                        {"RecipientUserId", "u8"},
                                        {"Text", "later"},
                                        {"WhenUtc", "2027-01-01T00:00:00Z"},
                                        {"Status", "Pending"}}});
    struct Case {
        const char* name;
        FakeResponse answer;
    };
    // envelope() puts its argument under the envelope's own data, so the "data" case holds the
    // list one level deeper than "list as the envelope's data". The last case has no envelope
    // around it.
    const Case cases[] = {
        {"data", FakeResponse::envelope(Json{{"data", rows}})},
        {"Data", FakeResponse::envelope(Json{{"Data", rows}})},
        {"items", FakeResponse::envelope(Json{{"items", rows}})},
        {"data.items", FakeResponse::envelope(Json{{"data", Json{{"items", rows}}}})},
        {"data.data", FakeResponse::envelope(Json{{"data", Json{{"data", rows}}}})},
        {"list as the envelope's data", FakeResponse::envelope(rows)},
        {"bare list", FakeResponse::json(200, rows)},
    };
    for (const Case& c : cases) {
        // Setting the same route again replaces the previous answer, so each round reads its own
        // shape.
        backend->route("GET", "/messages/schedule", c.answer);
        const QList<MessageSchedule> list = runSync(MessageSchedulesApi::list());
        // The checks below index two rows, so a shorter list has to end the test here.
        ASSERT_EQ(list.size(), 2) << c.name;
        EXPECT_EQ(list[0].id, "s1") << c.name;
        EXPECT_EQ(list[0].recipientUserId, "u7");
        EXPECT_EQ(list[0].text, "hi");
        EXPECT_EQ(list[0].whenUtc, "2026-12-14T08:30:00.000Z");
        EXPECT_EQ(list[0].status, "Pending");
        // PascalCase keys, and a number as text.
        EXPECT_EQ(list[1].id, "2") << c.name;
        EXPECT_EQ(list[1].recipientUserId, "u8");
        EXPECT_EQ(list[1].text, "later");
        EXPECT_EQ(list[1].whenUtc, "2027-01-01T00:00:00Z");
    }
    // A list under an unknown key gives an empty result, not an exception.
    backend->route("GET", "/messages/schedule", FakeResponse::envelope(Json{{"data", Json{{"other", rows}}}}));
    EXPECT_TRUE(runSync(MessageSchedulesApi::list()).isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/messages/schedule")[0].header("authorization"), "Bearer tok-1");
}

TEST_F(MessageSchedules, OnlyPendingRowsWithAnIdAreKeptInTheServersOrder)
{
    // The time test is strict: one second after kNow stays, one second before goes, and so does
    // kNow itself. A time that is missing or cannot be read does not count as past, so that row
    // stays. 13:30 at +01:00 is 12:30 UTC, half an hour ahead.
    const Json rows = Json::array({
        Json{{"id", "future"}, {"whenUtc", "2026-12-10T12:00:01Z"}},
        Json{{"id", "past"}, {"whenUtc", "2026-12-10T11:59:59Z"}},
        Json{{"id", "now"}, {"whenUtc", "2026-12-10T12:00:00.000Z"}},
        Json{{"id", "unreadable"}, {"whenUtc", "next tuesday"}},
        Json{{"id", "missing time"}},
        Json{{"id", ""}, {"whenUtc", "2027-01-01T00:00:00Z"}},
        Json{{"whenUtc", "2027-01-01T00:00:00Z"}},
        "not a row",
        Json{{"id", "zone"}, {"whenUtc", "2026-12-10T13:30:00+01:00"}},
    });
    backend->route("GET", "/messages/schedule", FakeResponse::envelope(rows));
    const QList<MessageSchedule> kept = runSync(MessageSchedulesApi::list());
    EXPECT_EQ(ids(kept), QStringList({"future", "unreadable", "missing time", "zone"}));
}

TEST_F(MessageSchedules, CreateAndRemoveSendWhatTheServiceReads)
{
    backend->route("POST", "/messages/schedule", FakeResponse::envelope(Json{{"id", "s9"}}));
    // The answer carries null data, which remove() has to accept as success.
    backend->route("DELETE", "/messages/schedule", FakeResponse::envelope(nullptr));
    // 09:30 at an offset of 3600 seconds is 08:30 UTC, the time the body must name.
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    runSync(MessageSchedulesApi::create("u7", "see you", when));
    const auto posts = backend->requestsTo("POST", "/messages/schedule");
    ASSERT_EQ(posts.size(), 1);
    // The whole object is compared, so an extra key fails the test just as a missing one does.
    EXPECT_EQ(posts[0].json,
              (Json{{"recipientUserId", "u7"}, {"text", "see you"}, {"whenUtc", "2026-12-14T08:30:00.000Z"}}));

    // The id holds a blank and an ampersand on purpose: left unescaped, the ampersand would end
    // the value and the id would read "a b".
    runSync(MessageSchedulesApi::remove("a b&c"));
    const auto deletes = backend->requestsTo("DELETE", "/messages/schedule");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].query.queryItemValue("id", QUrl::FullyDecoded), "a b&c");

    // Replaces the successful answer from above, so the same kind of call now has to throw.
    backend->route("POST", "/messages/schedule", FakeResponse::json(400, Json{{"success", false}, {"message", "No"}}));
    EXPECT_THROW(runSync(MessageSchedulesApi::create("u7", "x", when)), ApiException);
}

}  // namespace
