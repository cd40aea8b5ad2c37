// The history of fixes read back from the backend: the answer's shapes the
// reader takes (lists under several keys, counts as numbers or text), the
// order it hands out, and the query it sends for a range.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/features/location/data/user_location_repository.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Position and user are the same for each fix; tests tell fixes apart by id and order them by
// time.
Json fix(const char* id, const char* at)
{
    return Json{{"id", id}, {"userId", "u1"}, {"latitude", 51.5}, {"longitude", -0.12}, {"reportedAtUtc", at}};
}

// Keeps the order of the result, so comparing with an expected list checks the sorting as well as
// the contents.
QStringList idsOf(const UserLocationHistoryResult& r)
{
    QStringList out;
    for (const UserLocation& l : r.locations)
        out << l.id;
    return out;
}

// Signs a user in before each test, then reads the history through the real repository. The token
// given here is the one the authorization check further down expects.
class LocationHistory : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // Sets the route again on each call, so the newest response is the one served, while the
    // record of requests keeps growing. A bound left at nullopt is passed on as not given.
    UserLocationHistoryResult answer(const FakeResponse& response, std::optional<QDateTime> from = std::nullopt,
                                     std::optional<QDateTime> to = std::nullopt)
    {
        backend->route("GET", "/UserLocation/history", response);
        return runSync(UserLocationRepository::history(from, to));
    }
};

TEST_F(LocationHistory, ReadsTheShapesTheBackendAnswers)
{
    const Json a = fix("a", "2026-03-01T12:00:00Z");
    const Json b = fix("b", "2026-03-01T12:01:00Z");
    const Json c = fix("c", "2026-03-01T12:02:00Z");
    // count is the total the result should report, which may differ from the number of ids: one
    // fix with a count of "250" gives 250.
    struct Case {
        const char* what;
        FakeResponse response;
        QStringList ids;
        int count;
    };
    // Two rules run through the table. A count is taken if it is a whole number of zero or more,
    // also as text; otherwise the length of the list stands in, so 3.5 with two fixes gives 2. For
    // the list, a locations key that holds anything but null wins even when it is no list, and the
    // result is then empty; null passes the choice on to items.
    const Case cases[] = {
        {"a bare list arrives as value", FakeResponse::envelope(Json::array({a, b})), {"a", "b"}, 2},
        {"out of order comes back sorted",
         FakeResponse::envelope(Json{{"locations", Json::array({c, a, b})}}),
         {"a", "b", "c"},
         3},
        {"count as integer text",
         FakeResponse::envelope(Json{{"locations", Json::array({a})}, {"count", "250"}}),
         {"a"},
         250},
        {"PascalCase keys",
         FakeResponse::envelope(Json{{"Locations", Json::array({a, b})}, {"Count", 7}}),
         {"a", "b"},
         7},
        {"count with a fraction: the list length",
         FakeResponse::envelope(Json{{"items", Json::array({a, b})}, {"count", 3.5}}),
         {"a", "b"},
         2},
        {"count in words: the list length",
         FakeResponse::envelope(Json{{"Items", Json::array({a})}, {"count", "many"}}),
         {"a"},
         1},
        {"a negative count: the list length",
         FakeResponse::envelope(Json{{"items", Json::array({a})}, {"count", -4}}),
         {"a"},
         1},
        {"locations not a list hides items",
         FakeResponse::envelope(Json{{"locations", Json::object()}, {"items", Json::array({a, b})}}),
         {},
         0},
        {"null locations gives way to items",
         FakeResponse::envelope(Json{{"locations", nullptr}, {"items", Json::array({b})}}),
         {"b"},
         1},
        {"non-objects in the list are skipped",
         FakeResponse::envelope(Json{{"locations", Json::array({1, "x", a, nullptr, Json::array()})}}),
         {"a"},
         1},
        {"no data at all", FakeResponse::envelope(nullptr), {}, 0},
        {"a text answer", FakeResponse::envelope("nothing here"), {}, 0},
    };
    for (const Case& c : cases) {
        const UserLocationHistoryResult r = answer(c.response);
        EXPECT_EQ(idsOf(r), c.ids) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
    }
}

TEST_F(LocationHistory, SendsEachBoundOnlyWhenGivenInUtc)
{
    const FakeResponse empty = FakeResponse::envelope(Json::array());
    answer(empty);
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(backend->requestsTo("GET", "/UserLocation/history").size(), 1);
    // Taken by value, so it does not depend on the list returned by requestsTo, which is a
    // temporary here.
    const RecordedRequest bare = backend->requestsTo("GET", "/UserLocation/history").at(0);
    EXPECT_TRUE(bare.query.isEmpty()) << bare.rawPath.toStdString();
    EXPECT_EQ(bare.header("authorization"), "Bearer access-1");

    // 13:30 at UTC+2 is 11:30 UTC.
    const QDateTime from(QDate(2026, 3, 1), QTime(13, 30), QTimeZone(2 * 3600));
    // One bound at a time, so that a bound sent under the wrong name or sent twice would show up.
    answer(empty, from, std::nullopt);
    answer(empty, std::nullopt, from.addDays(1));
    // Changing the route does not clear the record: index 0 is the bare request, 1 the one with
    // from, 2 the one with to.
    const auto sent = backend->requestsTo("GET", "/UserLocation/history");
    ASSERT_EQ(sent.size(), 3);
    // Fully decoded, so the comparison does not depend on how the colons were escaped in the
    // address. The expected text also fixes the form: milliseconds and a trailing Z.
    EXPECT_EQ(sent.at(1).query.queryItemValue("from", QUrl::FullyDecoded), "2026-03-01T11:30:00.000Z");
    EXPECT_FALSE(sent.at(1).query.hasQueryItem("to"));
    EXPECT_EQ(sent.at(2).query.queryItemValue("to", QUrl::FullyDecoded), "2026-03-02T11:30:00.000Z");
    EXPECT_FALSE(sent.at(2).query.hasQueryItem("from"));
}

TEST_F(LocationHistory, AFailedRequestReachesTheCaller)
{
    // A server error must throw; an empty history would look the same as a user without fixes.
    backend->route("GET", "/UserLocation/history",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    EXPECT_THROW(runSync(UserLocationRepository::history()), ApiException);
}

}  // namespace
