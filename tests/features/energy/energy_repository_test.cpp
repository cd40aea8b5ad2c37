// Loading the energy figures from the fake backend on loopback, on the
// virtual clock and in Europe/Berlin: what the sample request carries, how
// samples and names are read, and what a failure leaves.
#include <gtest/gtest.h>

#include "app/features/energy/data/energy_api.h"
#include "app/features/energy/domain/energy_repository.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the repository, the name reader and the controller, the first and last against answers
// scripted per test. The fixture pins the clock to this moment and signs a user in; plugs and
// samples then set what the two routes return, and a load joins both answers into one
// EnergyAnalytics. Tests look at both ends: the query that was sent and the readings and labels
// that came out. The quarter second in the time shows that milliseconds survive into the request.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-01-01T12:30:15.250Z"), Qt::ISODateWithMs);

class EnergyLoading : public ApiFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the backend and the sign-in used here come from it.
        ApiFixture::SetUp();
        clock.setNow(kNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // The rows go under "extensions" inside the envelope, while samples passes its data on
    // unwrapped. A later call for the same route replaces the answer.
    void plugs(Json rows)
    {
        backend->route("GET", "/extension/getByUserId", FakeResponse::envelope(Json{{"extensions", std::move(rows)}}));
    }
    void samples(Json data) { backend->route("GET", "/EnergyUsage/get", FakeResponse::envelope(std::move(data))); }

    VirtualClock clock;
};

// Of the seven entries sent, two become readings. The others lack a socket, a numeric power or a
// readable time, or are no object at all, and each is dropped without spoiling its neighbours.
TEST_F(EnergyLoading, ASampleRequestOfTheLastDayAndTheSamplesKept)
{
    // Ids come as numbers or strings and keys in several spellings. Socket 2 has no name and p2 an
    // empty one, which are the two cases where a label falls back to the id.
    plugs(Json::array({{{"deviceId", "p1"},
                        {"deviceName", "Desk plug"},
                        {"sockets", Json::array({{{"id", 1}, {"name", "Lamp"}}, {{"socketId", "2"}}, "junk"})}},
                       {{"Id", "p2"}, {"DeviceName", ""}}}));
    // Power may be text, as "12.5" is, and a time without a zone is read as local time. The third
    // to seventh entries each break one requirement.
    samples(Json::array({
        {{"Usage", "12.5"}, {"DateTime", "2024-01-01T10:00:00"}, {"deviceId", "p1"}, {"socketId", "1"}},
        {{"power", 40}, {"dateTime", "2024-01-01T11:00:00Z"}, {"DeviceId", "p2"}, {"SocketId", 7}},
        {{"power", 40}, {"dateTime", "2024-01-01T11:00:00Z"}, {"deviceId", "p1"}},
        {{"power", "lots"}, {"dateTime", "2024-01-01T11:00:00Z"}, {"deviceId", "p1"}, {"socketId", "1"}},
        {{"power", 5}, {"dateTime", "yesterday"}, {"deviceId", "p1"}, {"socketId", "1"}},
        {{"power", 3}, {"deviceId", "p1"}, {"socketId", "2"}},
        "not a sample",
    }));
    const EnergyAnalytics a = runSync(EnergyRepository().load());

    const auto sent = backend->requestsTo("GET", "/EnergyUsage/get");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
    // The query is decoded before comparing, since the colons of the time may be percent-encoded.
    // The range is exactly 24 hours up to the pinned time.
    EXPECT_EQ(sent[0].query.queryItemValue("from", QUrl::FullyDecoded), "2023-12-31T12:30:15.250Z");
    EXPECT_EQ(sent[0].query.queryItemValue("to", QUrl::FullyDecoded), "2024-01-01T12:30:15.250Z");
    EXPECT_EQ(backend->requestsTo("GET", "/extension/getByUserId")[0].query.queryItemValue("userId"), "u1");

    ASSERT_EQ(a.readings().size(), 2);
    EXPECT_EQ(a.readings()[0].watts, 12.5);
    // Ten o'clock in Berlin in winter.
    EXPECT_EQ(a.readings()[0].dateTime, QDateTime::fromString("2024-01-01T09:00:00Z", Qt::ISODate));
    // QDateTime equality compares instants, so the line above would also pass for a local time;
    // the UTC form needs its own check.
    EXPECT_EQ(a.readings()[0].dateTime.timeSpec(), Qt::UTC);
    EXPECT_EQ(a.readings()[1].socketId, "7");

    // Names where the plug list has them, the ids elsewhere.
    EXPECT_EQ(a.socketLabel("p1", "1"), "Lamp");
    EXPECT_EQ(a.socketLabel("p1", "2"), "2");
    EXPECT_EQ(a.deviceLabel("p1"), "Desk plug");
    EXPECT_EQ(a.deviceLabel("p2"), "p2");
    const QList<EnergySegment> donut = a.donutByDevice();
    ASSERT_EQ(donut.size(), 2);
    // The larger consumer comes first: p2 with one sample of 40 W stands before the desk plug with
    // one of 12.5 W.
    EXPECT_EQ(donut[0].label, "p2");
    EXPECT_EQ(donut[1].label, "Desk plug");
}

TEST_F(EnergyLoading, FailuresGiveFewerFiguresNeverAnError)
{
    // Data without a list, then a refused request: no samples either way.
    plugs(Json::array({{{"deviceId", "p1"}, {"deviceName", "Desk plug"}}}));
    samples(Json{{"items", Json::array({{{"power", 3}, {"dateTime", "2024-01-01T11:00:00Z"}}})}});
    EXPECT_TRUE(runSync(EnergyRepository().load()).isEmpty());
    backend->route("GET", "/EnergyUsage/get", FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    EXPECT_TRUE(runSync(EnergyRepository().load()).isEmpty());

    // A failed plug listing leaves the raw ids.
    backend->route("GET", "/extension/getByUserId", FakeResponse::json(500, {{"success", false}, {"message", "x"}}));
    samples(
        Json::array({{{"power", 60}, {"dateTime", "2024-01-01T11:00:00Z"}, {"deviceId", "p1"}, {"socketId", "1"}}}));
    // The two requests fail independently: without the plug list the reading is still there, and
    // its labels fall back to the ids.
    const EnergyAnalytics a = runSync(EnergyRepository().load());
    ASSERT_EQ(a.readings().size(), 1);
    EXPECT_EQ(a.deviceLabel("p1"), "p1");
    EXPECT_EQ(a.socketLabel("p1", "1"), "1");
}

// Devices are read in order, and a device's name is taken before its sockets. At b the sockets are
// text, so b keeps its name, the reading stops, and c is not reached.
TEST(EnergyNamesOf, SocketsThatAreNoListEndTheReadingWithWhatWasFound)
{
    using Json = nlohmann::ordered_json;
    const EnergyNames names = EnergyApi::namesOf({
        Json{{"deviceId", "a"}, {"deviceName", "A"}, {"Sockets", Json::array({{{"Id", "1"}, {"SocketName", "One"}}})}},
        Json{{"deviceId", "b"}, {"deviceName", "B"}, {"sockets", "broken"}},
        Json{{"deviceId", "c"}, {"deviceName", "C"}},
    });
    // Socket names are keyed by device and socket id joined with a colon, because socket ids
    // repeat between devices.
    EXPECT_EQ(names.sockets.value("a:1"), "One");
    EXPECT_EQ(names.devices.value("a"), "A");
    EXPECT_EQ(names.devices.value("b"), "B");
    EXPECT_FALSE(names.devices.contains("c"));
}

TEST_F(EnergyLoading, TheControllerNotifiesAroundALoadAndKeepsTheLastFigures)
{
    plugs(Json::array());
    samples(
        Json::array({{{"power", 60}, {"dateTime", "2024-01-01T11:00:00Z"}, {"deviceId", "p1"}, {"socketId", "1"}}}));
    EnergyController c;
    QList<bool> seen;
    // Records loading() at the moment of each signal, so the list shows both how often the
    // controller notified and in which state.
    QObject::connect(&c, &EnergyController::changed, [&] { seen << c.loading(); });
    EXPECT_FALSE(c.hasData());
    runSync(c.loadNow());
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    EXPECT_TRUE(c.hasData());
    EXPECT_EQ(c.analytics()->readings().size(), 1);

    samples(Json::array());
    runSync(c.loadNow());
    // A load without samples still leaves an analytics value. hasData tells an empty day from a
    // day with readings, so the two checks are not interchangeable.
    ASSERT_TRUE(c.analytics().has_value());
    EXPECT_FALSE(c.hasData());
}

}  // namespace
