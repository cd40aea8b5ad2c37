// The call hub client against the fake hub over TLS on loopback: the HTTPS
// rule, the lenient reading of inbound signals, the sends and their waits,
// and at most one live connection.

#include "app/services/calls/call_signalr_service.h"

#include "app/core/debug_print.h"
#include "app/shared/services/hub_rules.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/deep_json.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Service = CallSignalRService;

// One row of the coercion table. Both value and expected are parsed as JSON before they are
// compared, so spacing does not matter, and a payload sent as text has to be written as a quoted
// JSON string with its inner quotes escaped.
struct CoerceCase {
    const char* name;
    const char* value;     // the payload argument as the hub sent it
    const char* expected;  // what the handler is given
};

// Only an object, or text that parses to an object, keeps its content; the other rows become an
// empty map instead of failing. For object_text the first parse yields a string, and the string's
// own text then yields the map. array_text is valid JSON too, but a list is no map, so it ends as
// {}.
const CoerceCase kCoerceCases[] = {
    {"map", R"({"sdp": "v=0", "type": "offer", "n": 1})", R"({"sdp": "v=0", "type": "offer", "n": 1})"},
    {"object_text", R"("{\"sdp\": \"v=0\", \"type\": \"offer\"}")", R"({"sdp": "v=0", "type": "offer"})"},
    {"array", R"([1, 2])", "{}"},
    {"array_text", R"("[\"sdp\"]")", "{}"},
    {"plain_text", R"("hello")", "{}"},
    {"number", "42", "{}"},
    {"null", "null", "{}"},
};

class CallHubCoerce : public ::testing::TestWithParam<CoerceCase> {};

TEST_P(CallHubCoerce, PayloadsBecomeMaps)
{
    EXPECT_EQ(Service::coercePayload(Json::parse(GetParam().value)), Json::parse(GetParam().expected));
}

// The row's name becomes the test's suffix. GoogleTest accepts only letters, digits and
// underscores there and refuses duplicates, so a new row needs a fresh name of that form.
INSTANTIATE_TEST_SUITE_P(Values, CallHubCoerce, ::testing::ValuesIn(kCoerceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CallHubDispatch, ASignalNeedsTwoArgumentsAndASender)
{
    QStringList heard;
    // Dumping the payload gives compact JSON, so the strings compared below also show that payload
    // text was decoded into a map before the handler got it.
    const Service::SignalHandler h = [&](const QString& from, const Json& p) {
        heard << from + " " + QString::fromStdString(p.dump());
    };
    Service::dispatchSignal(Json::parse(R"(["U2", "{\"a\":1}"])"), h);
    Service::dispatchSignal(Json::parse(R"([7, {"b": 2}])"), h);  // a plain id, written as a number
    // These four must not reach the handler: no payload argument, an empty sender, a null sender,
    // and an object where the argument list should be.
    Service::dispatchSignal(Json::parse(R"(["U2"])"), h);
    Service::dispatchSignal(Json::parse(R"(["", {}])"), h);
    Service::dispatchSignal(Json::parse(R"([null, {}])"), h);
    Service::dispatchSignal(Json::parse(R"({"U2": {}})"), h);
    EXPECT_EQ(heard, (QStringList{R"(U2 {"a":1})", R"(7 {"b":2})"}));

    // Room events are stricter than signals: both the room and the user must be there and
    // non-empty, so of the four only the first is passed on.
    QStringList rooms;
    const Service::RoomHandler r = [&](const QString& room, const QString& user) { rooms << room + "/" + user; };
    Service::dispatchRoomEvent(Json::parse(R"(["room-1", "U3"])"), r);
    Service::dispatchRoomEvent(Json::parse(R"(["", "U3"])"), r);
    Service::dispatchRoomEvent(Json::parse(R"(["room-1", ""])"), r);
    Service::dispatchRoomEvent(Json::parse(R"(["room-1"])"), r);
    EXPECT_EQ(rooms, QStringList{"room-1/U3"});
}

TEST(CallHubRoster, ListsTextAndOtherValues)
{
    // Entries are trimmed, blank and null ones are dropped, and a number is kept as its text, so
    // five entries leave three.
    EXPECT_EQ(Service::rosterFrom(Json::parse(R"(["a", " ", " b ", null, 5])")), (QStringList{"a", "b", "5"}));
    // Json built from a C string is a JSON string, not a parsed list. The roster is therefore read
    // from the text inside it, as when a hub answers with a serialized array.
    EXPECT_EQ(Service::rosterFrom(Json("[\"a\",\" \",\"b\"]")), (QStringList{"a", "b"}));
    EXPECT_EQ(Service::rosterFrom(Json(" a ")), QStringList{"a"});
    // Text that is not a list counts as a single name, even when it happens to be a JSON object.
    EXPECT_EQ(Service::rosterFrom(Json("{\"a\": 1}")), QStringList{"{\"a\": 1}"});
    EXPECT_EQ(Service::rosterFrom(Json("  ")), QStringList{});
    // A bare number gives no roster, although the 5 inside a list above counted as a name.
    EXPECT_EQ(Service::rosterFrom(Json(12)), QStringList{});
    EXPECT_EQ(Service::rosterFrom(Json()), QStringList{});
}

// Holds one service per test and records what its handlers are told: events go to heard in order
// of arrival, link changes to states. Tests drive the fake hub from the other end and compare
// these lists.
class CallHubTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        service = std::make_unique<Service>();
    }
    // The service goes before the base fixture is torn down, the reverse of SetUp. Its handlers
    // point back into this fixture, so it must not outlive it.
    void TearDown() override
    {
        service.reset();
        CallFixture::TearDown();
    }

    Service::Handlers handlers()
    {
        Service::Handlers h;
        const auto record = [this](const char* event) {
            // The inner lambda keeps only the pointer to the event name. That holds because each
            // name passed to record is a string literal, which lives as long as the program.
            return [this, event](const QString& from, const Json& p) {
                heard << QString::fromLatin1(event) + " " + from + " " + QString::fromStdString(p.dump());
            };
        };
        h.onOffer = record("offer");
        h.onAnswer = record("answer");
        h.onHangUp = record("hangup");
        h.onDecline = record("decline");
        h.onHandledElsewhere = record("elsewhere");
        h.onParticipantJoined = [this](const QString& room, const QString& user) {
            heard << "joined " + room + " " + user;
        };
        h.onConnectionState = [this](bool up) { states << up; };
        return h;
    }
    // Waits for both ends: the service's own view first, then the hub's count, since the hub may
    // register the client a little later. Without the second wait a test could invoke a client the
    // hub does not know yet.
    void connectService()
    {
        EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 3000), "");
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 1; }));
    }

    std::unique_ptr<Service> service;
    QStringList heard;
    QList<bool> states;
};

TEST_F(CallHubTest, AnHttpBaseFailsBeforeAnyNetworkUse)
{
    useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(backend->port()));
    EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 1000),
              QStringLiteral("Insecure SignalR URL: http://127.0.0.1:%1. HTTPS is required for calling.")
                  .arg(backend->port()));
    EXPECT_EQ(callHub().negotiateCount(), 0);
    // The refusal comes before a start is attempted, so not even a false is reported, unlike a
    // failed negotiation, which does report one.
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(service->hasConnection());
}

TEST_F(CallHubTest, NoSignedInUserMeansNoConnection)
{
    // With the stored session cleared, connect ends without an error: the empty failure text means
    // it simply did nothing, and the hub saw no negotiation.
    runSync(AuthStorage::clear());
    EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 1000), "");
    EXPECT_FALSE(service->hasConnection());
    EXPECT_EQ(callHub().negotiateCount(), 0);
}

TEST_F(CallHubTest, ConnectsWithTheAccessTokenAndNoQuery)
{
    connectService();
    EXPECT_EQ(states, QList<bool>{true});
    const FakeSignalRHub::Client client = callHub().clients().value(0);
    EXPECT_EQ(client.token, "tok-1");
    // The token alone says who is calling; the user id must not appear in the address as well.
    EXPECT_FALSE(client.query.hasQueryItem(QStringLiteral("userId")));
}

TEST_F(CallHubTest, InboundSignalsAreReadLenientlyAndBadOnesDropped)
{
    connectService();
    // Of the seven events sent here four are heard. The list payload still arrives as an offer
    // with {}, while the answer without a sender, the hang-up without a payload and the join
    // without a room are dropped.
    callHub().invokeClient("ReceiveOffer", Json::array({"U2", "{\"sdp\":\"v=0\",\"type\":\"offer\"}"}));
    callHub().invokeClient("ReceiveOffer", Json::array({"U2", Json::array({"sdp"})}));
    callHub().invokeClient("ReceiveAnswer", Json::array({"", {{"sdp", "x"}}}));
    callHub().invokeClient("ReceiveHangUp", Json::array({"U2"}));
    callHub().invokeClient("ParticipantJoined", Json::array({"", "U3"}));
    callHub().invokeClient("ParticipantJoined", Json::array({"room-1", "U3"}));
    // A valid event goes last on purpose: once it is heard, the ones before it have been dealt
    // with, so a wrongly accepted one would already show in heard.
    callHub().invokeClient("ReceiveDecline", Json::array({"U2", {{"reason", "busy"}}}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard,
              (QStringList{R"(offer U2 {"sdp":"v=0","type":"offer"})", "offer U2 {}", "joined room-1 U3",
                           R"(decline U2 {"reason":"busy"})"}));
    EXPECT_TRUE(service->isConnected());
}

// A peer can put any text in a payload string: nested past the limit, it
// is never built (a copy of it would overflow the stack); the event goes and
// the link stays.
TEST_F(CallHubTest, APayloadTextNestedTooDeeplyDropsItsEventAndSaysSo)
{
    connectService();
    // The capture has to be in place before the first bad event, or its log line would be missed.
    ScopedDebugCapture debug;
    const std::string deep = R"({"x":)" + nestedArrays(100000) + "}";
    // The depth is tried both inside an object and as a bare list. Had the list been coerced like
    // a shallow one, it would have arrived as an offer with {}.
    callHub().invokeClient("ReceiveHangUp", Json::array({"1001", deep}));
    callHub().invokeClient("ReceiveOffer", Json::array({"1001", nestedArrays(100000)}));
    // Sixty levels are within the limit, so this event must get through whole; it also marks the
    // point where the two before it have been handled.
    callHub().invokeClient("ReceiveDecline", Json::array({"1001", R"({"x":)" + nestedArrays(60) + "}"}));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    settle(100);
    EXPECT_EQ(heard, QStringList{"decline 1001 {\"x\":" + QString::fromStdString(nestedArrays(60)) + "}"});
    EXPECT_EQ(debug.matching("[CallHub] dropped an event from 1001").size(), 2)
        << debug.lines().join('\n').toStdString();
    EXPECT_TRUE(service->isConnected());
}

TEST_F(CallHubTest, SendsCarryTheTargetAndPayloadInOrder)
{
    connectService();
    // The reply is text holding a list with a blank entry, so the join result also passes through
    // the roster reading: three entries come back as a and b.
    callHub().onInvoke("JoinCallRoom", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::value("[\"a\",\" \",\"b\"]");
    });
    runSync(service->sendOffer("U2", Json{{"sdp", "v=0"}, {"type", "offer"}}));
    EXPECT_EQ(runSync(service->joinCallRoom("room-1")), (QStringList{"a", "b"}));
    runSync(service->inviteToCallRoom("room-1", "U3", Json{{"video", true}}));
    const auto& inv = callHub().invocations();
    ASSERT_EQ(inv.size(), 3);
    EXPECT_EQ(inv[0].target, "SendOffer");
    EXPECT_EQ(inv[0].arguments, Json::parse(R"(["U2", {"sdp": "v=0", "type": "offer"}])"));
    EXPECT_EQ(inv[1].target, "JoinCallRoom");
    EXPECT_EQ(inv[2].arguments, Json::parse(R"(["room-1", "U3", {"video": true}])"));
}

TEST_F(CallHubTest, SendFailures)
{
    // No connection held.
    EXPECT_EQ(failureWhileAdvancing(service->sendHangUp("U2", Json{{"reason", "hangup"}}), 500),
              "Call hub not connected");

    connectService();
    // A null payload and a null target are refused with the same text, which names the hub method.
    // The target below is a null QString, not merely an empty one.
    EXPECT_EQ(failureWhileAdvancing(service->sendOffer("U2", nullptr), 500),
              "Null argument not supported for SendOffer");
    EXPECT_EQ(failureWhileAdvancing(service->sendOffer(QString(), Json::object()), 500),
              "Null argument not supported for SendOffer");
    callHub().onInvoke("SendReaction", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::fail("HubException: nope");
    });
    EXPECT_TRUE(failureWhileAdvancing(service->sendReaction("U2", Json::object()), 500).contains("nope"));

    // The link drops and every reconnect fails: the send waits 10 s, then
    // gives up with the waiting text.
    callHub().failNegotiations(100);
    callHub().drop();
    // The send must begin after the service has noticed the drop; before that it would go out on
    // the old link instead of waiting for a new one.
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    bool done = false;
    QString failure;
    const qint64 began = clock.monotonicMs();
    start(service->sendIceCandidate("U2", Json{{"candidate", "c"}}), done, failure);
    // Stops 100 ms short of the limit to show the send still waiting. The next step allows up to
    // 1000 ms more, and the last check rules out giving up before 10 000 ms.
    advance(9900);
    EXPECT_FALSE(done);
    ASSERT_TRUE(advanceUntil([&] { return done; }, 1000));
    EXPECT_EQ(failure, "Timed out waiting for call hub connection");
    EXPECT_GE(clock.monotonicMs() - began, 10000);
}

TEST_F(CallHubTest, AConnectReplacesTheHeldConnectionAfterStoppingIt)
{
    connectService();
    const QString first = callHub().clients().value(0).connectionId;
    EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 3000), "");
    // The count alone would not do, as it was already 1 before the second connect. The differing
    // connection id shows that the one client is the new one.
    ASSERT_TRUE(waitUntil(
        [&] { return callHub().connectedCount() == 1 && callHub().clients().value(0).connectionId != first; }));
    // The replaced link's close was ours: nobody heard a disconnect.
    EXPECT_EQ(states, (QList<bool>{true, true}));
    callHub().invokeClient("ReceiveHangUp", Json::array({"U2", Json::object()}));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    // A condition that never holds makes this a plain 100 ms wait, time for a second copy of the
    // hang-up to show if the old link still delivered.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(heard, QStringList{"hangup U2 {}"});

    runSync(service->dispose());
    EXPECT_FALSE(service->hasConnection());
    ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 0; }));
}

// A hub that is down is not a reason to renew the session: one start, no
// renewal, the state told no. A refused token is renewed once and tried
// once more with the new one.
TEST_F(CallHubTest, OnlyARefusedTokenRenewsTheSession)
{
    refreshAnswers("tok-2");
    // Two failures are prepared though one is expected to be used: a hidden second try would fail
    // as well and show as a negotiate count of 2.
    callHub().failNegotiations(2);
    EXPECT_FALSE(failureWhileAdvancing(service->connect(handlers()), 5000).isEmpty());
    EXPECT_EQ(refreshes(), 0);
    EXPECT_EQ(callHub().negotiateCount(), 1);
    EXPECT_EQ(states, QList<bool>{false});
    EXPECT_FALSE(service->hasConnection());

    callHub().failNegotiations(0);
    callHub().requireToken("tok-2");
    states.clear();
    EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 5000), "");
    EXPECT_EQ(refreshes(), 1);
    // The first token is skipped because it belongs to the failed connect above. What remains is
    // the refused tok-1, then tok-2 for the new negotiation and again for the upgrade.
    EXPECT_EQ(callHub().tokens().mid(1), (QStringList{"tok-1", "tok-2", "tok-2"}))
        << "negotiate, then negotiate and upgrade";
    EXPECT_EQ(states, QList<bool>{true});
}

// The waits between connects grow with each failure, with some spread, and
// start again from 5 s once one succeeds.
TEST_F(CallHubTest, TheWaitAfterAFailedConnectGrowsAndASuccessResetsIt)
{
    callHub().failNegotiations(100);
    QList<qint64> waits;
    for (int i = 0; i < 9; ++i) {
        failureWhileAdvancing(service->connect(handlers()), 5000);
        waits << service->retryDelayMs();
    }
    EXPECT_EQ(waits[0], Service::kRetryFirstMs);
    for (int i = 1; i < waits.size(); ++i) {
        // Doubles per failure up to the maximum, with a fifth either way allowed: from 5000 ms, i
        // = 1 gives 10 000, so 8000 to 12 000 passes. The spread applies to the capped value too,
        // so a wait may lie a little above the maximum. Only the very first wait is exact.
        const qint64 plain = std::min<qint64>(Service::kRetryFirstMs << i, Service::kRetryMaxMs);
        EXPECT_GE(waits[i], plain - plain / 5) << i;
        EXPECT_LE(waits[i], plain + plain / 5) << i;
    }
    callHub().failNegotiations(0);
    EXPECT_EQ(failureWhileAdvancing(service->connect(handlers()), 5000), "");
    EXPECT_EQ(service->retryDelayMs(), Service::kRetryFirstMs);
    EXPECT_EQ(refreshes(), 0);
}

}  // namespace
