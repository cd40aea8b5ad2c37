/*
 * Turns free text into a place with a centre, box and optional outline, and a place into a map
 * marker string. A query shaped like a full postcode goes to the postcode service first and falls
 * through to the geocoder if unknown; other queries go straight to the geocoder. The fixture plays
 * both services with one local server, which lets tests count requests and hold answers back.
 * Parsing and thinning are checked directly through the static readers, without a network.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "app/features/edge_ai/data/place_lookup.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// The blanks around the district are there to be trimmed: the display name must come out as "NN2
// 7LP, Northampton, England".
const Json kNorthampton = {
    {"result",
     {{"latitude", 52.25}, {"longitude", -0.88}, {"admin_district", " Northampton "}, {"country", "England"}}}};

// Builds positions in GeoJSON order, longitude first, each 0.0001 degrees further on in both
// directions. The start values let a test recognise which ring was chosen from its first point.
Json ring(int positions, double lon0 = -0.1, double lat0 = 51.5)
{
    Json r = Json::array();
    for (int i = 0; i < positions; ++i)
        r.push_back(Json::array({lon0 + i * 0.0001, lat0 + i * 0.0001}));
    return r;
}

// Numbers are strings here, as the geocoder sends them, and the box runs south, north, west, east.
// The default null leaves the geojson key out altogether instead of sending a null.
Json geocoderEntry(Json geojson = nullptr)
{
    Json e = {{"lat", "51.5"},
              {"lon", "-0.12"},
              {"display_name", " London, Greater London, England "},
              {"boundingbox", {"51.475", "51.525", "-0.121", "-0.119"}}};
    if (!geojson.is_null())
        e["geojson"] = std::move(geojson);
    return e;
}

class PlaceLookupTest : public ::testing::Test {
protected:
    // The two prefixes, /geo and /pc, are how the tests tell which service a request was meant
    // for.
    PlaceLookupSettings settings() const
    {
        PlaceLookupSettings s;
        s.geocoderBase = backend.baseUrl() + "/geo";
        s.postcodeBase = backend.baseUrl() + "/pc";
        return s;
    }
    // The look-up object lives until runSync() returns, so the request never outlasts it here;
    // dropping it midway has a test of its own.
    std::optional<GeoResult> lookUp(const QString& query)
    {
        PlaceLookup lookup(settings());
        return runSync(lookup.geocodeFreeform(query));
    }
    FakeBackend backend;
};

TEST_F(PlaceLookupTest, FullPostcodeIsAskedOfThePostcodeLookupFirst)
{
    backend.route("GET", "/pc/postcodes/NN2 7LP", FakeResponse::json(200, kNorthampton));
    // Both spellings must become "NN2 7LP": letters are raised, outer blanks trimmed and the
    // single space put before the last three characters.
    for (const QString& query : {QStringLiteral("nn2 7lp"), QStringLiteral(" NN27LP ")}) {
        backend.clearRequests();
        const std::optional<GeoResult> place = lookUp(query);
        ASSERT_TRUE(place) << query.toStdString();
        ASSERT_EQ(backend.requests().size(), 1);
        EXPECT_EQ(backend.requests().at(0).rawPath, "/pc/postcodes/NN2%207LP");
        EXPECT_EQ(place->displayName, "NN2 7LP, Northampton, England");
        EXPECT_EQ(place->lat, 52.25);
        ASSERT_TRUE(place->bbox);
        // The postcode service gives only a centre, so the box is made around it: 0.0009 degrees
        // of latitude and 0.00135 of longitude each way, here 52.2491 to 52.2509 and -0.88135 to
        // -0.87865.
        EXPECT_DOUBLE_EQ((*place->bbox)[0], 52.25 - 0.0009);
        EXPECT_DOUBLE_EQ((*place->bbox)[1], 52.25 + 0.0009);
        EXPECT_DOUBLE_EQ((*place->bbox)[2], -0.88 - 0.00135);
        EXPECT_DOUBLE_EQ((*place->bbox)[3], -0.88 + 0.00135);
        EXPECT_FALSE(place->polygon);
    }
}

TEST_F(PlaceLookupTest, UnknownFullPostcodeFallsThroughWithoutBias)
{
    backend.route("GET", "/pc/postcodes/*",
                  FakeResponse::json(404, {{"status", 404}, {"error", "Postcode not found"}}));
    backend.route("GET", "/geo/search", FakeResponse::json(200, Json::array({geocoderEntry()})));
    const std::optional<GeoResult> place = lookUp("ZZ9 9ZZ");
    ASSERT_TRUE(place);
    // The order matters as well as the count: the postcode service is request 0, the geocoder
    // request 1.
    ASSERT_EQ(backend.requests().size(), 2);
    const auto& search = backend.requests().at(1);
    EXPECT_EQ(search.query.queryItemValue("q"), "ZZ9 9ZZ");
    EXPECT_FALSE(search.query.hasQueryItem("countrycodes"));
}

TEST_F(PlaceLookupTest, PartialPostcodesAreBiasedToGreatBritain)
{
    backend.route("GET", "/geo/search", FakeResponse::json(200, Json::array({geocoderEntry()})));
    struct Case {
        const char* query;
        bool biased;
    };
    // The biased queries are the first half of a postcode, alone or with the first digit of the
    // second half. The last case holds characters that have a meaning of their own in an address.
    for (const Case& c : {Case{"NN2", true}, Case{"NN2 7", true}, Case{"ec1a 1", true}, Case{"London", false},
                          Case{"Fish & Chips+Co #1", false}}) {
        backend.clearRequests();
        ASSERT_TRUE(lookUp(QString::fromUtf8(c.query))) << c.query;
        ASSERT_EQ(backend.requests().size(), 1) << c.query;  // none of them is a full postcode
        const auto& r = backend.requests().at(0);
        EXPECT_EQ(r.path, "/geo/search");
        // Unless "&", "+" and "#" are escaped, the server would see the text split, changed or cut
        // off, so the decoded value must equal the query exactly.
        EXPECT_EQ(r.query.queryItemValue("q", QUrl::FullyDecoded), QString::fromUtf8(c.query));
        EXPECT_EQ(r.query.queryItemValue("format"), "json");
        EXPECT_EQ(r.query.queryItemValue("limit"), "1");
        EXPECT_EQ(r.query.queryItemValue("polygon_geojson"), "1");
        // queryItemValue() gives an empty string for an item that is absent, so the unbiased cases
        // compare with "".
        EXPECT_EQ(r.query.queryItemValue("countrycodes"), c.biased ? "gb" : "") << c.query;
        EXPECT_TRUE(r.header("user-agent").endsWith("/1.0 (LocalAI agent)")) << r.header("user-agent").toStdString();
    }
}

TEST_F(PlaceLookupTest, FailedAnswersGiveNone)
{
    struct Case {
        const char* name;
        FakeResponse response;
    };
    // Brackets nested 100,000 deep could exhaust the stack of a reader that recurses once per
    // level; the answer has to end as none like other bad input.
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    // The status case carries a perfectly usable body, so it fails on its code alone. The object
    // case is a good entry that lacks the list around it.
    for (const Case& c : {
             Case{"not JSON", FakeResponse::text(200, "<html>busy</html>")},
             Case{"status", FakeResponse::json(500, Json::array({geocoderEntry()}))},
             Case{"empty list", FakeResponse::json(200, Json::array())},
             Case{"object", FakeResponse::json(200, geocoderEntry())},
             Case{"no lat", FakeResponse::json(200, Json::array({{{"lon", "1"}}}))},
             Case{"lat not a number", FakeResponse::json(200, Json::array({{{"lat", "north"}, {"lon", "1"}}}))},
             Case{"too deep", FakeResponse::text(200, deep, "application/json")},
             Case{"dropped",
                  [] {
                      FakeResponse r;
                      r.close = true;
                      return r;
                  }()},
         }) {
        backend.route("GET", "/geo/search", c.response);
        EXPECT_FALSE(lookUp("London")) << c.name;
    }
    // A query of blanks has nothing to look up and gives none.
    EXPECT_FALSE(lookUp("   "));
}

TEST_F(PlaceLookupTest, PostcodeAnswersMissingTheCentreGiveNone)
{
    // The third body has its latitude as a string: unlike the geocoder reader, this one takes only
    // real numbers.
    for (const char* body : {R"({"result":{"latitude":52.25}})", R"({"result":null})",
                             R"({"result":{"latitude":"52.25","longitude":-0.88}})", R"([{"result":1}])"}) {
        EXPECT_FALSE(PlaceLookup::readPostcodeAnswer("NN2 7LP", body)) << body;
    }
    // A blank district and a null country are left out together with their commas, so the name is
    // just the postcode.
    const auto bare = PlaceLookup::readPostcodeAnswer(
        "NN2 7LP", R"({"result":{"latitude":1,"longitude":2,"admin_district":"  ","country":null}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->displayName, "NN2 7LP");
}

TEST_F(PlaceLookupTest, TimesOutOnTheVirtualClock)
{
    casoru::testing::VirtualClock clock;
    FakeResponse hang;
    hang.hang = true;
    backend.route("GET", "/geo/search", hang);
    PlaceLookup lookup(settings());
    bool done = false;
    // Starts out holding a place, so finding it empty at the end proves that the coroutine
    // assigned none.
    std::optional<GeoResult> result = GeoResult{};
    // The lambda captures nothing and takes references as parameters, because a coroutine's
    // parameters are kept in its frame while captures stay in the lambda object. The locals
    // referred to must still outlive the task.
    auto drive = [](PlaceLookup& l, bool& d, std::optional<GeoResult>& out) -> QCoro::Task<> {
        out = co_await l.geocodeFreeform(QStringLiteral("London"));
        d = true;
    };
    QCoro::Task<> task = drive(lookup, done, result);
    // The request has to be on its way before the clock moves; otherwise the time would pass
    // before the timeout starts to count.
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 1; }));
    clock.advance(PlaceLookup::kGeocoderTimeoutMs - 1);
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
}

// The tools may drop a look-up while its request is out: the request is
// aborted and the look-up ends with none, touching nothing that went.
TEST_F(PlaceLookupTest, DroppedLookUpEndsWithNone)
{
    FakeResponse hang;
    hang.hang = true;
    backend.route("GET", "/pc/postcodes/*", hang);
    // Held by pointer so that the test can destroy it while the coroutine is still suspended
    // inside geocodeFreeform().
    auto lookup = std::make_unique<PlaceLookup>(settings());
    bool done = false;
    std::optional<GeoResult> result = GeoResult{};
    auto drive = [](PlaceLookup& l, bool& d, std::optional<GeoResult>& out) -> QCoro::Task<> {
        out = co_await l.geocodeFreeform(QStringLiteral("NN2 7LP"));
        d = true;
    };
    QCoro::Task<> task = drive(*lookup, done, result);
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 1; }));
    // From here on the reference held by the coroutine dangles. That is harmless to the driver,
    // which only stores the result and sets the flag once the look-up returns.
    lookup.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
    // A failed postcode request normally leads on to the geocoder, so a second request would mean
    // that the look-up continued on the destroyed object.
    EXPECT_EQ(backend.requests().size(), 1);  // the geocoder is not asked after the object went
}

TEST(GeocoderAnswer, OutlinesAreThinnedToEveryKthPoint)
{
    struct Case {
        int positions;
        int want;
    };
    // The step is the number of positions divided by 80, rounded up. 200 gives a step of 3 and
    // keeps 67 points, 81 gives 2 and keeps 41, 161 gives 3 and keeps 54, and up to 80 nothing is
    // dropped.
    for (const Case& c : {Case{200, 67}, {81, 41}, {160, 80}, {161, 54}, {80, 80}, {3, 3}}) {
        const Json body =
            Json::array({geocoderEntry({{"type", "Polygon"}, {"coordinates", Json::array({ring(c.positions)})}})});
        const auto place = PlaceLookup::readGeocoderAnswer("q", QByteArray::fromStdString(body.dump()));
        ASSERT_TRUE(place && place->polygon) << c.positions;
        EXPECT_EQ(place->polygon->size(), c.want) << c.positions;
        // Latitude first, from the second entry of each position; the first point stays.
        EXPECT_DOUBLE_EQ(place->polygon->front().lat, 51.5);
        EXPECT_DOUBLE_EQ(place->polygon->front().lon, -0.1);
    }
}

TEST(GeocoderAnswer, MultiPolygonTakesTheLongestOuterRing)
{
    // The first ring of each polygon is its outer one. Those have 5, 12 and 7 positions, and one
    // polygon is empty, so 12 wins although the hole beside it has 50.
    const Json geojson = {{"type", "MultiPolygon"},
                          {"coordinates",
                           Json::array({Json::array({ring(5, 1.0)}), Json::array(),
                                        Json::array({ring(12, 2.0), ring(50, 9.0)}),  // a hole does not count
                                        Json::array({ring(7, 3.0)})})}};
    const auto place =
        PlaceLookup::readGeocoderAnswer("q", QByteArray::fromStdString(Json::array({geocoderEntry(geojson)}).dump()));
    ASSERT_TRUE(place && place->polygon);
    EXPECT_EQ(place->polygon->size(), 12);
    EXPECT_DOUBLE_EQ(place->polygon->front().lon, 2.0);

    // Positions that are no numbers are skipped; nothing left is no outline.
    const Json junk = Json::parse(R"({"type":"Polygon","coordinates":[[["x","1"],[1],"y",["2.5","51"]]]})");
    const auto mixed =
        PlaceLookup::readGeocoderAnswer("q", QByteArray::fromStdString(Json::array({geocoderEntry(junk)}).dump()));
    ASSERT_TRUE(mixed && mixed->polygon);
    ASSERT_EQ(mixed->polygon->size(), 1);
    EXPECT_EQ(mixed->polygon->front().lat, 51.0);
    const Json none = Json::parse(R"({"type":"Polygon","coordinates":[[["x","1"],[null,2]]]})");
    // Losing the outline does not lose the place: the result is still engaged, which is why it is
    // dereferenced directly.
    EXPECT_FALSE(
        PlaceLookup::readGeocoderAnswer("q", QByteArray::fromStdString(Json::array({geocoderEntry(none)}).dump()))
            ->polygon);
}

TEST(GeocoderAnswer, WideBoxIsTightenedOnlyWithoutOutline)
{
    const auto plain = PlaceLookup::readGeocoderAnswer(
        "q", QByteArray::fromStdString(Json::array({geocoderEntry()}).dump()));  // spans 0.05 of latitude
    ASSERT_TRUE(plain && plain->bbox);
    // The box sent was 51.475 to 51.525; with no outline to justify it, it is replaced by the same
    // small box around the centre that postcodes get.
    EXPECT_DOUBLE_EQ((*plain->bbox)[0], 51.5 - 0.0009);
    EXPECT_DOUBLE_EQ((*plain->bbox)[3], -0.12 + 0.00135);
    EXPECT_EQ(plain->displayName, "London, Greater London, England");

    const auto outlined = PlaceLookup::readGeocoderAnswer(
        "q",
        QByteArray::fromStdString(
            Json::array({geocoderEntry({{"type", "Polygon"}, {"coordinates", Json::array({ring(4)})}})}).dump()));
    ASSERT_TRUE(outlined && outlined->bbox);
    // With an outline present the box is kept as sent, although it is just as wide.
    EXPECT_DOUBLE_EQ((*outlined->bbox)[0], 51.475);
    EXPECT_DOUBLE_EQ((*outlined->bbox)[1], 51.525);

    // Entries that are no numbers drop out; fewer than four left is no box.
    Json thin = geocoderEntry();
    // Dropping "x" leaves 51.50, 51.51, -0.125 and -0.115. The box spans only 0.01 of latitude and
    // is kept, so its west edge is -0.125 and not the tightened -0.12135.
    thin["boundingbox"] = {"51.50", "x", "51.51", "-0.125", "-0.115"};
    // Without a display name the query itself becomes the name.
    thin.erase("display_name");
    const auto kept = PlaceLookup::readGeocoderAnswer("Soho", QByteArray::fromStdString(Json::array({thin}).dump()));
    ASSERT_TRUE(kept && kept->bbox);
    EXPECT_DOUBLE_EQ((*kept->bbox)[2], -0.125);
    EXPECT_EQ(kept->displayName, "Soho");
    // Three numbers remain once "x" is gone, one too few for a box.
    thin["boundingbox"] = {"51.50", "x", "51.51", "-0.125"};
    EXPECT_FALSE(PlaceLookup::readGeocoderAnswer("q", QByteArray::fromStdString(Json::array({thin}).dump()))->bbox);
}

TEST(MapMarker, WritesCentreBoxOutlineAndLabel)
{
    GeoResult place;
    place.lat = 35;
    place.lon = -0.12;
    // A whole number still gets its decimal, 35.0. The missing box and outline leave their fields
    // empty but keep the separators, so the label stays the fourth field after the tag.
    EXPECT_EQ(encodeMapMarker(place, "London"), "[MAP::35.0,-0.12::::::London]");

    place.bbox = std::array<double, 4>{51.0, 52.5, -1.0, 0.25};
    place.polygon = QList<GeoPoint>{{51.0, -1.0}, {52.5, 0.25}};
    // The label is written as it stands, even with "|" and "::" in it. It is the last field, so
    // the separators before it keep their positions.
    EXPECT_EQ(encodeMapMarker(place, "a | b :: c"),
              "[MAP::35.0,-0.12::51.0,52.5,-1.0,0.25::51.0,-1.0|52.5,0.25::a | b :: c]");
}

TEST(MapMarker, HugeMultiPolygonThinsAndEncodesQuickly)
{
    Json polygons = Json::array();
    // Ring 3 has 46,000 positions and the nine others 6,000 each, 100,000 together. Starting each
    // ring at longitude i lets the first point reveal that ring 3 was chosen.
    for (int i = 0; i < 10; ++i)
        polygons.push_back(Json::array({ring(i == 3 ? 46'000 : 6'000, i)}));
    const QByteArray body = QByteArray::fromStdString(
        Json::array({geocoderEntry({{"type", "MultiPolygon"}, {"coordinates", polygons}})}).dump());
    QElapsedTimer timer;
    timer.start();
    const auto place = PlaceLookup::readGeocoderAnswer("q", body);
    ASSERT_TRUE(place && place->polygon);
    // 46,000 divided by 80 is a step of exactly 575, which keeps 80 points.
    EXPECT_EQ(place->polygon->size(), 80);
    EXPECT_DOUBLE_EQ(place->polygon->front().lon, 3.0);
    const QString marker = encodeMapMarker(*place, "q");
    // A few milliseconds optimised; the bound only catches work that grows
    // faster than the positions do, with room for the sanitizers and a busy machine.
    EXPECT_LT(timer.elapsed(), 3000);
    // With 80 points this allows about 100 characters for each, so the marker's length follows the
    // thinned outline and not the size of the answer.
    EXPECT_LT(marker.size(), 8000);
}

}  // namespace
}  // namespace casoru
