// The router from broker messages to device callbacks: the topic grammar,
// payload shapes, the kind tables and their order, the kind memory and the
// alive fan-out, and sets whose owner has gone.

#include "app/services/mqtt_device_router.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "tests/services/mqtt_recorder.h"
#include "tests/support/deep_json.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One row of a table-driven test: topic is the part after "casoru/u/U1/device/D1/", and expected
// holds the recorder's lines in order. An empty list means the message must deliver nothing.
struct Case {
    const char* topic;
    const char* payload;
    QStringList expected;
};

// gtest builds a new fixture for each test, so the kind memory starts empty every time. Within one
// test, memory and sets last from one route() call to the next.
class MqttDeviceRouterTest : public ::testing::Test {
protected:
    // Returning the lines straight after the call works only because the router delivers
    // synchronously. Just rec is cleared here: a test with more recorders has to clear those
    // itself.
    QStringList route(const QString& topic, const QString& payload, const QString& userId = QStringLiteral("U1"))
    {
        rec.lines.clear();
        routeMqttDeviceMessage(memory, sets, payload, topic, userId);
        return rec.lines;
    }

    void SetUp() override { sets[QStringLiteral("dashboard")] = rec.handlers(); }

    // The handlers in sets point back at this recorder. Members are destroyed in reverse order, so
    // rec must stay declared before sets.
    MqttRecorder rec;
    MqttHandlerSets sets;
    MqttKindMemory memory;
};

TEST_F(MqttDeviceRouterTest, TopicsOutsideTheUsersDeviceTreeAreIgnored)
{
    const char* payload = R"({"id":"2","status":true})";
    // Each topic is wrong in one place: another user, no kind, cmd for device, x for u, a foreign
    // root, an empty device id, an empty kind, and a capital in the root, where case does count.
    for (const char* topic :
         {"casoru/u/U2/device/D1/socketstate", "casoru/u/U1/device/D1", "casoru/u/U1/cmd/D1/socketstate",
          "casoru/x/U1/device/D1/socketstate", "other/u/U1/device/D1/socketstate", "casoru/u/U1/device//socketstate",
          "casoru/u/U1/device/D1/", "Casoru/u/U1/device/D1/alive"}) {
        EXPECT_EQ(route(QString::fromLatin1(topic), QString::fromLatin1(payload)), QStringList()) << topic;
    }
    // An empty user id matches no tree, even with a well-formed topic. The line after it sends the
    // same payload as U1 and is heard, so the refusals above come from the topic and not from the
    // payload.
    EXPECT_EQ(route("casoru/u/U1/device/D1/socketstate", payload, QString()), QStringList());
    EXPECT_EQ(route("casoru/u/U1/device/D1/socketstate", payload), QStringList{"socket D1 2 1"});
}

TEST_F(MqttDeviceRouterTest, KindsDeliverTheirCallbacks)
{
    // Some rows hold easily missed rules. "True" and "true" switch a socket on, but "TRUE" reads
    // as off. The kind ignores case, and an object inside a list is unwrapped. temperatureC wins
    // over temperature, so 20 is delivered and not 9. Bare "hub" counts only as a temperature, so
    // a battery reading there is dropped, while "hubReading" goes to the detectors. Empty objects
    // and payloads that are not JSON objects deliver nothing.
    const Case cases[] = {
        // Sockets: the id under any of its three names, the flag as boolean or text.
        {"socketstate", R"({"id":"2","status":"True"})", {"socket D1 2 1"}},
        {"socketstate", R"({"socketId":3,"Status":"true"})", {"socket D1 3 1"}},
        {"socketstate", R"({"SocketId":"4","status":"TRUE"})", {"socket D1 4 0"}},
        {"socketstate", R"({"status":true})", {}},
        {"SocketState", R"([{"id":"1","status":false}])", {"socket D1 1 0"}},
        // Temperatures: numbers or numeric text; bare "hub" is one of them.
        {"temperature", R"({"temperature":"21.5"})", {"temperature D1 21.5 -"}},
        {"temperature/room", R"({"temperatureC":20,"humidityPercent":"40","temperature":9})", {"temperature D1 20 40"}},
        {"temperature", R"({"humidity":55})", {"temperature D1 - 55"}},
        {"temperature", R"({"temperature":"warm"})", {}},
        {"temperature", "{}", {}},
        {"hub", R"({"temperature":18,"humidity":30})", {"temperature D1 18 30"}},
        {"hub", R"({"battery":80})", {}},
        // Detectors and sensors, by prefix and in table order.
        {"hubReading", R"({"battery":80})", {R"(detectorReading hub D1 {"battery":80})"}},
        {"flameDetector", R"({"level":3})", {R"(detectorReading flame D1 {"level":3})"}},
        {"probetemp", R"({"t":1})", {R"(detectorReading probeThermometer D1 {"t":1})"}},
        {"presence/zone", R"({"on":true})", {R"(detectorReading presenceSensor D1 {"on":true})"}},
        {"multizoneirrigation", R"({"z":2})", {R"(detectorReading multiZoneIrrigation D1 {"z":2})"}},
        {"gas", "{}", {}},
        {"smoke", "alarm", {}},
        // Covers.
        {"garage", R"({"open":true})", {R"(coverReading garageDoor D1 {"open":true})"}},
        {"GarageDoor", R"({"open":false})", {R"(coverReading garageDoor D1 {"open":false})"}},
        {"doorrail", R"({"pos":10})", {R"(coverReading doorRail D1 {"pos":10})"}},
        {"blind", "[]", {}},
        // Voice hubs.
        {"voice", R"({"text":"hi"})", {R"(voiceHub D1 {"text":"hi"})"}},
        {"voicehub", "[\"not json\"]", {}},
        // Recognised and ignored, and unknown.
        {"camera", R"({"frame":"x"})", {}},
        {"irlearned", R"({"protocol":"NEC"})", {}},
        {"ack", R"({"ok":true})", {}},
        {"usage", R"({"kwh":1})", {}},
        {"weather", R"({"x":1})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route("casoru/u/U1/device/D1/" + QString::fromLatin1(c.topic), QString::fromUtf8(c.payload)),
                  c.expected)
            << c.topic << " " << c.payload;
    }
}

TEST_F(MqttDeviceRouterTest, AliveAndStatusReachEveryAliveCallback)
{
    // The list comparison also fixes the order of the callbacks. The two spaces after
    // detectorAlive and coverAlive are an empty kind: no reading of D1 has been remembered, and
    // alive messages do not add one.
    const QStringList online = {"alive D1 1", "temperatureAlive D1 1", "voiceHubAlive D1 1", "detectorAlive  D1 1",
                                "coverAlive  D1 1"};
    const QStringList offline = {"alive D1 0", "temperatureAlive D1 0", "voiceHubAlive D1 0", "detectorAlive  D1 0",
                                 "coverAlive  D1 0"};
    // The two topics read the same field differently. For status, the text "online" or a boolean
    // true means online, and the text "True" does not; for alive it is the other way round with
    // the two texts. A list element that is itself JSON text is parsed again. An alive payload
    // that is empty or cut off reports offline and is not ignored.
    const Case cases[] = {
        {"Status", "  online ", online},
        {"status", R"({"status":"online"})", online},
        {"status", R"({"Status":true})", online},
        {"status", R"({"status":"offline"})", offline},
        {"status", R"({"status":"True"})", offline},
        {"status", "offline", offline},
        {"alive", R"({"status":"True"})", online},
        {"alive", R"({"Status":true})", online},
        {"alive", R"({"status":"online"})", offline},
        {"alive", R"(["{\"status\":true}"])", online},
        {"alive", R"([])", offline},
        {"alive", R"({"status":)", offline},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route("casoru/u/U1/device/D1/" + QString::fromLatin1(c.topic), QString::fromUtf8(c.payload)),
                  c.expected)
            << c.topic << " " << c.payload;
    }
}

TEST_F(MqttDeviceRouterTest, AliveNamesTheFamilyOfTheLastReading)
{
    route("casoru/u/U1/device/D7/garageDoorState", R"({"open":true})");
    // "garageDoorState" matched the garage door by prefix, so the cover line now carries
    // garageDoor. The detector line keeps its empty kind, since a device has one remembered family
    // at a time.
    EXPECT_EQ(route("casoru/u/U1/device/D7/alive", R"({"status":true})"),
              (QStringList{"alive D7 1", "temperatureAlive D7 1", "voiceHubAlive D7 1", "detectorAlive  D7 1",
                           "coverAlive garageDoor D7 1"}));

    route("casoru/u/U1/device/D8/smoke", R"({"ppm":3})");
    EXPECT_TRUE(route("casoru/u/U1/device/D8/status", "online").contains("detectorAlive smoke D8 1"));
    EXPECT_TRUE(route("casoru/u/U1/device/D8/status", "online").contains("coverAlive  D8 1"));

    // A sensor family is remembered but is neither detector nor cover.
    route("casoru/u/U1/device/D8/dimmer", R"({"level":3})");
    // The dimmer reading has replaced smoke in the memory, so the detector kind is empty again.
    EXPECT_TRUE(route("casoru/u/U1/device/D8/status", "online").contains("detectorAlive  D8 1"));
    // An empty reading does not change what is remembered.
    route("casoru/u/U1/device/D7/curtain", "{}");
    // D7 still answers as garageDoor: the empty curtain reading was dropped, and the readings of
    // D8 in between did not touch it, as the memory is kept per device.
    EXPECT_TRUE(route("casoru/u/U1/device/D7/status", "online").contains("coverAlive garageDoor D7 1"));
}

TEST_F(MqttDeviceRouterTest, EverySetHearsItAndGoneOwnersDoNot)
{
    MqttRecorder devices;
    sets[QStringLiteral("devices")] = devices.handlers();
    auto owner = std::make_unique<QObject>();
    MqttRecorder bound;
    MqttDeviceHandlers boundSet = bound.handlers();
    boundSet.context = owner.get();
    // The flag tells a set whose owner has gone from one that never had an owner. The sets
    // straight from handlers() leave it alone and are heard for as long as they are in the map.
    boundSet.bound = true;
    sets[QStringLiteral("screen")] = boundSet;

    route("casoru/u/U1/device/D1/socketstate", R"({"id":"2","status":"True"})");
    EXPECT_EQ(rec.lines, QStringList{"socket D1 2 1"});
    EXPECT_EQ(devices.lines, QStringList{"socket D1 2 1"});
    EXPECT_EQ(bound.lines, QStringList{"socket D1 2 1"});

    // Only the owner goes; its set stays in the map, so the router itself has to pass over it.
    owner.reset();
    bound.lines.clear();
    route("casoru/u/U1/device/D1/socketstate", R"({"id":"2","status":false})");
    EXPECT_EQ(rec.lines, QStringList{"socket D1 2 0"});
    EXPECT_EQ(bound.lines, QStringList());
}

TEST_F(MqttDeviceRouterTest, ACallbackThatReplacesSetsDuringDeliveryIsSafe)
{
    MqttRecorder second;
    int calls = 0;
    MqttDeviceHandlers replacing;
    replacing.onAlive = [&](const QString&, bool) { ++calls; };
    replacing.onSocket = [&](const QString&, const QString&, bool) {
        ++calls;
        // This removes the very set whose callback is running, and the dashboard's with it. The
        // router must not go on using a map entry or an iterator after a callback returns.
        sets.clear();
        sets[QStringLiteral("late")] = second.handlers();
    };
    sets[QStringLiteral("a")] = replacing;
    route("casoru/u/U1/device/D1/socketstate", R"({"id":"2","status":true})");
    EXPECT_EQ(calls, 1);
    // The set that came in during delivery hears the next message.
    route("casoru/u/U1/device/D1/socketstate", R"({"id":"2","status":true})");
    // route() does not clear this recorder, so a single line also shows that the late set did not
    // hear the message during which it was added.
    EXPECT_EQ(second.lines, QStringList{"socket D1 2 1"});
}

}  // namespace

TEST_F(MqttDeviceRouterTest, PayloadsNestedPastTheLimitAreRefused)
{
    for (const DepthCase& c : kDepthCases) {
        // The payload's list and its object are two of the levels.
        const std::string payload = R"([{"id":"2","status":true,"extra":)" + nestedArrays(c.depth - 2) + "}]";
        // Past the limit the whole message is dropped, although id and status sit near the top.
        // For a depth of 5 the extra field holds 3 nested arrays inside the object and the list.
        const QStringList expected = c.accepted ? QStringList{"socket D1 2 1"} : QStringList();
        EXPECT_EQ(route("casoru/u/U1/device/D1/socketstate", QString::fromStdString(payload)), expected) << c.depth;
    }
}
