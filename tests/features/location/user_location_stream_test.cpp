// The live location stream: its own link to the device hub (no user id in
// the address, the session's bearer, HTTPS only), the fixes it hands out
// and the events it drops, and how it gives up and starts again.
#include <gtest/gtest.h>

#include "app/features/location/data/user_location_stream_service.h"
#include "app/shared/services/auth_storage.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Holds one stream and the list of fixes it has handed out. A test links up with connect(), pushes
// hub events with send() and then reads the list, which grows until a test clears it.
class LocationStream : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        QObject::connect(&live, &UserLocationStreamService::fixReceived, &live,
                         [this](const UserLocation& f) { fixes.push_back(f); });
    }
    void TearDown() override
    {
        // Disposed here because members are destroyed in reverse order: fixes goes before live,
        // and the connected lambda writes to fixes.
        runSync(live.dispose());
        HubFixture::TearDown();
    }
    FakeSignalRHub& device() { return hub(QStringLiteral("/SignalRConnectionHub")); }
    // The end of start() is not taken as proof of a link: the hub itself has to count exactly one
    // client. False means the wait ran out.
    [[nodiscard]] bool connect()
    {
        runSync(live.start());
        return waitUntil([&] { return device().connectedCount() == 1; });
    }
    // Takes the event's whole argument list, so a single fix is sent as an array of one. It
    // settles before returning, so a test can also check that nothing arrived.
    void send(const Json& arguments)
    {
        device().invokeClient(QStringLiteral("userLocationUpdated"), arguments);
        settle();
    }

    UserLocationStreamService live;
    std::vector<UserLocation> fixes;
};

// The speed is text while the coordinates are numbers; the stream has to accept both.
const Json kFix{{"id", "f1"},
                {"userId", "U1"},
                {"latitude", 51.5},
                {"longitude", -0.12},
                {"speedMetersPerSecond", "1.5"},
                {"reportedAtUtc", "2026-03-01T12:00:00Z"}};

TEST_F(LocationStream, ConnectsWithTheBearerAndNoUserId)
{
    ASSERT_TRUE(connect());
    const QList<FakeSignalRHub::Client> clients = device().clients();
    ASSERT_EQ(clients.size(), 1);
    EXPECT_FALSE(clients.at(0).query.hasQueryItem(QStringLiteral("userId")));
    EXPECT_EQ(clients.at(0).token, "tok-1");
    EXPECT_TRUE(live.hasConnection());
    // A second start keeps the one link.
    runSync(live.start());
    settle();
    // Counts upgrades, not open links: dropping the first link and opening another would leave one
    // client but give 2 here.
    EXPECT_EQ(device().upgradeCount(), 1);
}

TEST_F(LocationStream, HandsOutOwnFixesAndDropsEverythingElse)
{
    ASSERT_TRUE(connect());
    Json otherUser = kFix;
    otherUser["userId"] = "U2";
    Json noOwner = kFix;
    noOwner["userId"] = "";
    noOwner["id"] = "f2";
    struct Case {
        const char* what;
        Json arguments;
        int fixes;
    };
    // Each row gives the number of fixes expected from one event. "[1,2]" parses as JSON yet is no
    // fix, so it tests a different step from "{not json".
    const Case cases[] = {
        {"the JSON text of one fix", Json::array({kFix.dump()}), 1},
        {"an object", Json::array({kFix}), 1},
        {"a fix without an owner", Json::array({noOwner}), 1},
        {"no arguments", Json::array(), 0},
        {"a number", Json::array({42}), 0},
        {"text that is not JSON", Json::array({"{not json"}), 0},
        {"the text of a list", Json::array({"[1,2]"}), 0},
        {"a fix of another user", Json::array({otherUser}), 0},
        {"a fix of another user as text", Json::array({otherUser.dump()}), 0},
    };
    for (const Case& c : cases) {
        fixes.clear();
        send(c.arguments);
        EXPECT_EQ(int(fixes.size()), c.fixes) << c.what;
    }
    // A good fix after the dropped events shows that bad input has not stopped the stream.
    send(Json::array({kFix.dump()}));
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes.at(0).id, "f1");
    EXPECT_DOUBLE_EQ(fixes.at(0).longitude, -0.12);
    EXPECT_EQ(fixes.at(0).speedMetersPerSecond, 1.5);
}

TEST_F(LocationStream, NoTokenOrNoHttpsMeansNoConnection)
{
    runSync(AuthStorage::clear());
    runSync(live.start());
    settle();
    EXPECT_FALSE(live.hasConnection());
    EXPECT_EQ(device().negotiateCount(), 0);

    // Signed in again, so that the address's scheme is the one thing left to refuse.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    QString base = backend->baseUrl();
    useApiBase(base.replace(QStringLiteral("https://"), QStringLiteral("http://")));
    runSync(live.start());
    settle();
    EXPECT_FALSE(live.hasConnection());
    EXPECT_EQ(device().negotiateCount(), 0);
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(LocationStream, GivesUpAfterFourReconnectsThenStartsAfresh)
{
    ASSERT_TRUE(connect());
    // Set before the drop, as the first reconnect comes after 0 ms; 100 is more than the four
    // attempts can use up.
    device().failNegotiations(100);
    device().drop();
    for (const qint64 delay : {0, 2000, 10000, 30000}) {
        EXPECT_TRUE(live.hasConnection()) << "still reconnecting before the attempt after " << delay << " ms";
        clock.advance(delay);
        // Lets the failed attempt finish before the clock moves through the next wait.
        settle(200);
    }
    ASSERT_TRUE(waitUntil([&] { return !live.hasConnection(); }));
    // One negotiation for the first link and four for the reconnects; the fresh start below makes
    // the sixth.
    EXPECT_EQ(device().negotiateCount(), 5);

    device().failNegotiations(0);
    ASSERT_TRUE(connect());
    EXPECT_EQ(device().negotiateCount(), 6);
    send(Json::array({kFix}));
    EXPECT_EQ(fixes.size(), 1u);
}

TEST_F(LocationStream, AFailedStartLeavesNoConnectionAndDisposeEndsTheStream)
{
    // Unlike a dropped link, a first start that fails is not retried: no connection is left, and
    // the next start() succeeds.
    device().failNegotiations(1);
    runSync(live.start());
    settle();
    EXPECT_FALSE(live.hasConnection());

    ASSERT_TRUE(connect());
    // TearDown disposes the same stream again, so dispose() must bear a second call.
    runSync(live.dispose());
    EXPECT_FALSE(live.hasConnection());
    EXPECT_TRUE(waitUntil([&] { return device().connectedCount() == 0; }));
    runSync(live.start());
    settle();
    EXPECT_FALSE(live.hasConnection()) << "a disposed stream stays closed";
}

}  // namespace
