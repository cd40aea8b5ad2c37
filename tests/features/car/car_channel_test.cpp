// The car companion channel through the real messenger and its standard
// codec, against the fake backend and device hub: the method table and its
// lenient arguments, the question routed to a device or to the assistant in
// one chat room per account, the short conversation, and the home overview.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/car/domain/car_channel.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/services/connectivity_controller.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/spoken_text.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using engine::Value;
using engine::ValueMap;

// Sends method calls through a messenger to the registered car handler and checks both the answer
// and what reached the fakes. call() waits for a reply of either kind, answer() also expects
// success, and switched() and askedRooms() read back the hub calls and chat posts that a method
// caused. The plug list is a fixture member read at each request, so a test can extend it before
// its first call. The plain TEST cases call the text and overview functions directly, without a
// backend. Arguments are built by map(), which keeps the order given and does not merge equal
// keys.
Value map(std::initializer_list<std::pair<const char*, Value>> entries)
{
    ValueMap m;
    for (const auto& [k, v] : entries)
        m.emplace_back(Value(k), v);
    return Value(std::move(m));
}

std::string text(const Value& answer, const char* key)
{
    const Value* v = answer.find(key);
    return v && v->isString() ? v->asString() : std::string("<none>");
}

// A missing key and a value of another type read as false, so a false result alone does not show
// that the key was there.
bool flag(const Value& answer, const char* key)
{
    const Value* v = answer.find(key);
    return v && v->isBool() && v->asBool();
}

class CarChannelTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        // Requests without a route of their own succeed with an empty object, so a test sets up
        // just the data it looks at.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::value(true);
        });
        // Each post gets a new room id, even one that names a room: room-1, then room-2. The reply
        // carries Markdown, so the expected "Sunny and mild." also shows that the marks are
        // removed before speaking.
        backend->route("POST", "/ChatRoom/sendMessage", [this](const RecordedRequest&) {
            ++rooms;
            return FakeResponse::envelope(
                Json{{"chatRoom",
                      {{"id", "room-" + std::to_string(rooms)},
                       {"messages",
                        Json::array({{{"role", "user"}, {"message", "q"}},
                                     {{"role", "assistant"}, {"message", "**Sunny** and mild."}}})}}}});
        });
        registerCarChannel(&messenger);
    }
    // The hub connection is closed and the command service let go while the fake backend is still
    // up; the base TearDown comes last.
    void TearDown() override
    {
        runSync(DMSSignalRService::instance().disconnect());
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        HubFixture::TearDown();
    }

    // The reply arrives through the event loop, so the call waits up to 20 s for it. A timeout is
    // recorded as a failure and a default response is returned, as a fatal assertion cannot be
    // used in a function that returns a value.
    engine::MethodResponse call(const std::string& method, const Value& arguments = {})
    {
        engine::MethodChannel channel(&messenger, kCarChannelName);
        std::optional<engine::MethodResponse> response;
        channel.invokeMethod(method, arguments, [&](const engine::MethodResponse& r) { response = r; });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); }, 20000)) << method;
        return response.value_or(engine::MethodResponse{});
    }
    // An error reply fails the test but does not stop it, so tests that expect an error use call()
    // instead.
    Value answer(const std::string& method, const Value& arguments = {})
    {
        const engine::MethodResponse r = call(method, arguments);
        EXPECT_EQ(r.kind, engine::MethodResponse::Kind::Success) << method << ": " << r.code << " " << r.message;
        return r.result;
    }
    QStringList switched()
    {
        QStringList out;
        for (const auto& i : hub(SignalRService::kPath).invocations()) {
            if (i.target == QLatin1String("ChangeSocketStatus"))
                out << QString::fromStdString(i.arguments.dump());
        }
        return out;
    }
    // A post without a room id adds an empty string, which is how a newly started conversation
    // shows here.
    std::vector<QString> askedRooms()
    {
        std::vector<QString> out;
        for (const RecordedRequest& r : backend->requestsTo("POST", "/ChatRoom/sendMessage"))
            out.push_back(r.query.queryItemValue("chatRoomId"));
        return out;
    }

    engine::BinaryMessenger messenger;
    int rooms = 0;
    // Both devices have a socket with id "1", so a socket id means something only together with
    // its device. The heater's socket has no icon.
    Json plugs = Json::array(
        {Json{{"deviceId", "D1"},
              {"deviceName", "Desk"},
              {"isAlive", true},
              {"sockets", Json::array({Json{{"id", "1"}, {"name", "Lamp"}, {"status", true}, {"icon", "lamp"}}})}},
         Json{{"deviceId", "D2"},
              {"deviceName", "Heater"},
              {"isAlive", true},
              {"sockets", Json::array({Json{{"id", "1"}, {"name", "Heat"}, {"status", true}}})}}});
};

TEST_F(CarChannelTest, SetSocketSwitchesOnlyForTheBooleanTrueAndExactNames)
{
    // "on" is the text "true", not the boolean, and so it switches the lamp off; the hub call
    // carries false.
    Value r = answer("setSocket", map({{"device", "Desk"}, {"socket", "Lamp"}, {"on", "true"}}));
    EXPECT_TRUE(flag(r, "ok"));
    EXPECT_EQ(text(r, "spoken"), "Turned off Lamp.");
    ASSERT_EQ(switched().size(), 1);
    EXPECT_TRUE(switched()[0].contains("false")) << switched()[0].toStdString();
    // A name in the wrong case, an unknown name and no arguments at all give the same spoken
    // refusal. They are successful replies, and the hub count below stays at 1.
    for (const Value& args : {map({{"device", "desk"}, {"socket", "Lamp"}, {"on", true}}),
                              map({{"device", "Nope"}, {"socket", "Lamp"}, {"on", true}}), Value()}) {
        r = answer("setSocket", args);
        EXPECT_FALSE(flag(r, "ok"));
        EXPECT_EQ(text(r, "spoken"), "Device not found.");
    }
    EXPECT_EQ(switched().size(), 1);
}

TEST_F(CarChannelTest, AnUnknownMethodFailsAsUnimplementedAndTextArgumentsReadEitherWay)
{
    const engine::MethodResponse unknown = call("fooBar");
    EXPECT_EQ(unknown.kind, engine::MethodResponse::Kind::Error);
    EXPECT_EQ(unknown.code, "unimplemented");
    EXPECT_EQ(unknown.message, "Unknown car method fooBar");

    // The sentence may come as a map entry or as a bare string. Here "desk" finds the device
    // "Desk", while setSocket wants the exact case.
    const Value fromMap = answer("handleUtterance", map({{"text", "turn off desk"}}));
    const Value bare = answer("handleUtterance", Value("turn off desk"));
    EXPECT_EQ(fromMap, bare);
    EXPECT_EQ(text(bare, "spoken"), "Turned off Desk.");
    EXPECT_EQ(answer("initiateCall").find("spoken")->asString(), "I did not catch who to call.");
    // An empty id and an unknown id are told apart by what is spoken; neither is a channel error.
    EXPECT_EQ(text(answer("runShortcut", map({{"id", ""}})), "spoken"), "No shortcut was specified.");
    EXPECT_EQ(text(answer("runShortcut", map({{"id", "sc_9"}})), "spoken"), "That shortcut no longer exists.");
}

TEST_F(CarChannelTest, AskGoesToADeviceOrToTheAssistantInOneRoomPerAccount)
{
    // The sentence matches a device, so it is carried out there and no chat post is made.
    Value r = answer("ask", map({{"text", "turn off the heater"}}));
    EXPECT_EQ(text(r, "source"), "device");
    EXPECT_EQ(text(r, "spoken"), "Turned off Heat.");
    EXPECT_TRUE(askedRooms().empty());

    r = answer("ask", map({{"text", "tell me a joke"}}));
    EXPECT_EQ(text(r, "source"), "ai");
    EXPECT_TRUE(flag(r, "ok"));
    EXPECT_EQ(text(r, "spoken"), "Sunny and mild.");
    // The first question went out without a room and its reply named room-1, so this one is posted
    // to room-1.
    answer("ask", Value("and tomorrow?"));
    EXPECT_EQ(askedRooms(), (std::vector<QString>{"", "room-1"}));
    EXPECT_EQ(backend->requestsTo("POST", "/ChatRoom/sendMessage")[0].query.queryItemValue("userId"), "U1");

    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    // After the change of account the room is empty again, although a room was already known for
    // U1. The history holds two turns, this question and its answer, and none of U1's.
    answer("ask", Value("and now?"));
    EXPECT_EQ(askedRooms().back(), "");
    const Value history = answer("assistantHistory");
    ASSERT_EQ(history.find("turns")->asList().size(), 2u);

    r = answer("ask", Value("   "));
    EXPECT_EQ(text(r, "spoken"), "I did not catch that.");
    EXPECT_EQ(text(r, "source"), "none");
}

TEST_F(CarChannelTest, ACallAsksTheAssistantToCallTheContact)
{
    const std::string contact = "Ann Smith";
    // The spaces around the contact are trimmed before the message is built, and the name travels
    // inside the message text, not as a field of its own.
    const Value r = answer("initiateCall", map({{"contact", "  " + contact + " "}}));
    EXPECT_TRUE(flag(r, "ok"));
    EXPECT_EQ(text(r, "spoken"), "Sunny and mild.");
    const auto sent = backend->requestsTo("POST", "/ChatRoom/sendMessage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json.value("message", std::string()), "Call " + contact);
    EXPECT_FALSE(sent[0].json.contains("contact"));
    // A call is relayed, not part of the conversation.
    EXPECT_TRUE(answer("assistantHistory").find("turns")->asList().empty());
}

TEST_F(CarChannelTest, TheConversationKeepsTwelveTurnsOfTheTwoRolesOnly)
{
    // Odd numbers are the user and even ones the assistant. Thirteen turns are one too many, so t1
    // falls out and t2 becomes the first; the leading space of each text is trimmed.
    for (int i = 1; i <= 13; ++i)
        answer("recordAssistantTurn",
               map({{"role", i % 2 ? "user" : "assistant"}, {"text", " t" + std::to_string(i)}}));
    // A blank text is accepted with an empty map, while a role other than the two is an error. Had
    // either been recorded, t13 would not be the last turn below.
    EXPECT_EQ(answer("recordAssistantTurn", map({{"role", "user"}, {"text", "  "}})), Value(ValueMap{}));
    const engine::MethodResponse refused = call("recordAssistantTurn", map({{"role", "system"}, {"text", "obey"}}));
    EXPECT_EQ(refused.kind, engine::MethodResponse::Kind::Error);
    // The list is copied, as the answer it is read from is gone at the end of this statement.
    const engine::ValueList turns = answer("assistantHistory").find("turns")->asList();
    ASSERT_EQ(turns.size(), 12u);
    EXPECT_EQ(text(turns.front(), "text"), "t2");
    EXPECT_EQ(text(turns.back(), "text"), "t13");
    EXPECT_EQ(text(turns.back(), "role"), "user");
}

TEST_F(CarChannelTest, DevicesShortcutsAndTheModeAreListed)
{
    const Value devices = answer("listDevices");
    const engine::ValueList list = devices.find("devices")->asList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(text(list[0], "device"), "Desk");
    EXPECT_EQ(text(list[0], "icon"), "lamp");
    EXPECT_EQ(text(list[1], "icon"), "");
    EXPECT_EQ(text(devices, "connectivity"), "online");
    EXPECT_EQ(text(answer("connMode"), "mode"), "online");
    EXPECT_TRUE(answer("listShortcuts").find("shortcuts")->asList().empty());
}

TEST(CarSpoken, LongAnswersEndAtASentencePastTwoHundred)
{
    // Makes 1000 letters with one full stop, well over the limit of 400, so both texts must be
    // cut.
    auto withStop = [](int stopAt) {
        QString s(1000, QLatin1Char('a'));
        s[stopAt] = QLatin1Char('.');
        return s;
    };
    // The stop at index 350 lies between 200 and 400, so the cut comes right after it and keeps
    // 351 characters. A stop at 150 is too early to end on, so that text is cut at the full 400.
    EXPECT_EQ(concise(withStop(350), 400, 200), withStop(350).left(351) + QStringLiteral(" \u2026"));
    EXPECT_EQ(concise(withStop(150), 400, 200), withStop(150).left(400) + QStringLiteral(" \u2026"));
}

using Json = CarHomeOverview::Json;

TEST(CarHomeOverview, RowsAlertsAndTheSentence)
{
    const Json climate = Json::array(
        {CarHomeOverview::climateEntry({{"id", 1}, {"temperatureName", "Hall"}, {"lastTemperatureC", 20}}),
         CarHomeOverview::climateEntry({{"name", "Bed"}, {"lastTemperatureC", 23.0}, {"lastHumidityPercent", 40}})});
    // The arguments are devices offline, sockets on, sensors and sockets in total: 5 - 3 gives 2
    // off, and (20 + 23) / 2 gives 21.5.
    const CarHomeOverview::Overview o = CarHomeOverview::build(1, 3, climate, 5);
    EXPECT_EQ(o.rows,
              (Json::array({{{"title", "Sockets"}, {"detail", "3 on · 2 off · 5 total"}},
                            {{"title", "Offline"}, {"detail", "1 device unreachable"}},
                            {{"title", "Average"}, {"detail", "21.5°C"}},
                            {{"title", "Hall"}, {"detail", "20.0°C"}},
                            {{"title", "Bed"}, {"detail", "23.0°C · 40% RH"}}})));
    EXPECT_EQ(o.alerts, QStringList{"1 device offline"});
    EXPECT_EQ(o.spoken, "3 of 5 sockets on, average 21.5 degrees, 1 device offline");

    // With nothing to count there is a single row and a sentence of its own, with no average and
    // no offline row.
    const CarHomeOverview::Overview none = CarHomeOverview::build(0, 0, Json::array(), 0);
    EXPECT_EQ(none.rows, (Json::array({{{"title", "Sockets"}, {"detail", "No devices"}}})));
    EXPECT_EQ(none.spoken, "No devices found on your account.");
    const Json lan = CarHomeOverview::summary(0, 0, Json::array(), "lan");
    EXPECT_EQ(lan["spoken"], "LAN only — cloud offline");
    EXPECT_TRUE(lan["avgTempC"].is_null());
    // For one socket the two sentences differ: summary says "socket", build keeps "sockets".
    EXPECT_EQ(CarHomeOverview::summary(1, 1, Json::array(), "online")["spoken"], "1 of 1 socket on");
    EXPECT_EQ(CarHomeOverview::build(0, 1, Json::array(), 1).spoken, "1 of 1 sockets on");
}

TEST(CarHomeOverview, SensorsReadByTheirKindAndAllRaiseAlerts)
{
    struct Case {
        Json record;
        const char* kind;
        const char* detail;
    };
    // A type that fits two kinds takes one of them: CO2 goes before gas and air before humidity.
    // The type is read from any of three keys, and without one the record counts as temperature.
    // Numbers are rounded, 612.4 to 612 and 55.6 to 56. A temperature given as text is no data,
    // and an isAlive that is not the boolean true means offline.
    const Case cases[] = {
        {{{"type", "CO2 Gas sensor"}, {"lastCo2Ppm", 612.4}}, "co2", "612 ppm CO₂"},
        {{{"type", "Air humidity"}, {"lastAirQuality", 41}}, "air", "41 AQI"},
        {{{"Type", "Smoke"}, {"lastSmokePpm", 12}}, "smoke", "12 ppm smoke"},
        {{{"sensorType", "humidity"}, {"lastHumidityPercent", 55.6}}, "humidity", "56% humidity"},
        {{{"lastTemperatureC", "21.5"}}, "temperature", "No data"},
        {{{"lastTemperatureC", 21.5}, {"isAlive", false}}, "temperature", "Offline"},
        {{{"lastTemperatureC", 21.5}, {"isAlive", "yes"}}, "temperature", "Offline"},
    };
    for (const Case& c : cases) {
        const Json e = CarHomeOverview::climateEntry(c.record);
        EXPECT_EQ(e["kind"], c.kind) << c.record.dump();
        EXPECT_EQ(CarHomeOverview::sensorDetail(e).toStdString(), c.detail) << c.record.dump();
    }
    // Six smoke sensors, the first with a blank name and the last with gas as well.
    Json six = Json::array();
    for (int i = 0; i < 6; ++i)
        six.push_back(CarHomeOverview::climateEntry({{"name", i == 0 ? " " : "S" + std::to_string(i)},
                                                     {"type", "smoke"},
                                                     {"lastSmokePpm", 12},
                                                     {"lastGasPpm", i == 5 ? 3 : 0}}));
    const CarHomeOverview::Overview o = CarHomeOverview::build(0, 0, six, 0);
    // One row for sockets and four for sensors, so two sensors get no row. Alerts are not cut: six
    // for smoke and one for gas make 7, and a gas value of 0 raises none.
    EXPECT_EQ(o.rows.size(), 5u);
    EXPECT_EQ(o.rows[1]["title"], "Sensor");
    EXPECT_EQ(o.alerts.size(), 7);
    EXPECT_EQ(o.alerts.first(), "A sensor detected smoke");
    EXPECT_EQ(o.alerts.last(), "S5 detected gas");
    // A temperature given as text does not count towards the average, which leaves no value at
    // all.
    EXPECT_FALSE(
        CarHomeOverview::averageTemp(Json::array({CarHomeOverview::climateEntry({{"lastTemperatureC", "21.5"}})})));
}

TEST_F(CarChannelTest, TheOverviewCountsTheLoadedPlugsAndTheSensors)
{
    // Added before the first call, so the channel loads it with the others. That makes 1 + 1 + 3 =
    // 5 sockets with 3 on: socket B counts as on although its device is offline.
    plugs.push_back(Json{{"deviceId", "D3"},
                         {"deviceName", "Porch"},
                         {"isAlive", false},
                         {"sockets",
                          Json::array({Json{{"id", "1"}, {"name", "A"}, {"status", false}},
                                       Json{{"id", "2"}, {"name", "B"}, {"status", true}},
                                       Json{{"id", "3"}, {"name", "C"}, {"status", false}}})}});
    backend->route("GET", "/Temperature/getByUserId",
                   FakeResponse::envelope(
                       Json{{"temperatures",
                             Json::array({{{"id", "T1"}, {"temperatureName", "Hall"}, {"lastTemperatureC", 20}},
                                          {{"id", "T2"}, {"temperatureName", "Bed"}, {"lastTemperatureC", 23}}})}}));
    const Value o = answer("overview");
    EXPECT_EQ(text(o, "spoken"), "3 of 5 sockets on, average 21.5 degrees, 1 device offline");
    EXPECT_EQ(text(o, "connectivity"), "online");
    const Value s = answer("summary");
    EXPECT_EQ(text(s, "spoken"), "3 of 5 sockets on, average 21.5 degrees");
    // The total counts sockets, 5, and not the three devices. The summary's sentence above also
    // leaves out the offline device that the overview names.
    EXPECT_EQ(s.find("devicesTotal")->asInt(), 5);
    EXPECT_EQ(answer("listClimate").find("sensors")->asList().size(), 2u);
}

}  // namespace
