// The agent's tools as a model would call them: the definitions it is
// offered, the reading of whatever JSON it sends, and every executor against
// the application's voice command engine (fake backend and device hub), a
// recording browser, and fake weather, city search and place services on
// loopback.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/agent_tools.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/platform/package_info.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/time_zone_name.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/recording_url_opener.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A city search answer with one hit. Its coordinates come back in the forecast addresses and its
// timezone in the current time answer, so a change here changes the expected strings in those
// tests.
const Json kAgentLondonSearch = {
    {"results",
     Json::array(
         {{{"name", "London"}, {"latitude", 51.50853}, {"longitude", -0.12574}, {"timezone", "Europe/London"}}})}};

// Wraps the given values as the "current" part of a forecast answer, the part the tools' sentences
// are made from; the latitude is only there to give the body another key.
Json agentForecast(Json current)
{
    return Json{{"latitude", 51.5}, {"current", std::move(current)}};
}

// Gives each test two switchable sockets, a hub that accepts every switch command, a city search
// that finds London, and executors pointed at the fake backend. There is no forecast route by
// default: tests that need the weather set their own.
class AgentToolsTest : public HubFixture {
protected:
    // The base goes first because the routes, the hub handler and settings() all use what it sets
    // up.
    void SetUp() override
    {
        HubFixture::SetUp();
        // The two devices cover both ways a socket gets its spoken name. D1's socket has no name
        // and goes by its device, "Desk lamp"; D2's is called "Left", and that is what the answers
        // say, not "Heater".
        plugs = Json::array({Json{{"deviceId", "D1"},
                                  {"deviceName", "Desk lamp"},
                                  {"isAlive", true},
                                  {"sockets", Json::array({Json{{"id", "1"}, {"name", ""}, {"status", false}}})}},
                             Json{{"deviceId", "D2"},
                                  {"deviceName", "Heater"},
                                  {"isAlive", true},
                                  {"sockets", Json::array({Json{{"id", "1"}, {"name", "Left"}, {"status", false}}})}}});
        // The handler reads plugs at the time of each request, so a test can change the devices by
        // assigning plugs, without setting the route again.
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::value(true);
        });
        backend->route("GET", "/geo/v1/search", FakeResponse::json(200, kAgentLondonSearch));
        tools = AgentToolExecutors(settings());
    }

    // replace hands back the service that was registered, and reset lets go of it right here,
    // before the base takes down what it was using.
    void TearDown() override
    {
        // The engine's hub client runs on this test's clock: it goes first.
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        HubFixture::TearDown();
    }

    // Weather, city search, places and postcodes share one fake server under different path
    // prefixes, which is how requestsBelow tells them apart. The two .test bases are only ever
    // handed to the recording browser. The video base ends in a slash on purpose: the address
    // built from it must not contain a double one.
    AgentToolSettings settings() const
    {
        AgentToolSettings s;
        s.webSearchBase = QStringLiteral("https://search.test");
        s.videoSearchBase = QStringLiteral("https://video.test/");
        s.weather.forecastBase = backend->baseUrl() + "/wx";
        s.weather.geocodingBase = backend->baseUrl() + "/geo";
        s.places.geocoderBase = backend->baseUrl() + "/places";
        s.places.postcodeBase = backend->baseUrl() + "/pc";
        return s;
    }

    // Runs a tool's task to its end and returns its text, with a limit of 20000 ms. The task is
    // moved in, as a QCoro task cannot be copied.
    QString call(QCoro::Task<QString> task) { return runSync(std::move(task), 20000); }

    // Counts the switch commands since the test began, leaving out whatever else was invoked on
    // the hub. The number is a running total, not the count for the latest call.
    int hubCommands()
    {
        int n = 0;
        for (const auto& i : hub(SignalRService::kPath).invocations())
            n += i.target == QLatin1String("ChangeSocketStatus") ? 1 : 0;
        return n;
    }

    // Returns copies in the order the requests came, so back() is the latest one. A list taken
    // earlier does not grow and has to be fetched again after another call.
    QList<RecordedRequest> requestsBelow(const QString& prefix) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : backend->requests())
            if (r.path.startsWith(prefix))
                found.append(r);
        return found;
    }

    Json plugs;
    AgentToolExecutors tools;
};

// Pins the names and their order, then samples of the schemas and descriptions. The order matters
// to other tests as well: they pick a tool by its index, such as 11 for get_weather.
TEST_F(AgentToolsTest, TheThirteenDefinitionsInTheirOrderWithTheirSchemas)
{
    const QList<ToolImpl> table = buildAgentTools(tools);
    QStringList names;
    for (const ToolImpl& t : table)
        names.append(t.name());
    EXPECT_EQ(names,
              QStringList({"control_device", "get_device_status", "list_devices", "search_google", "search_google_maps",
                           "get_directions", "search_youtube", "open_website", "compose_email", "get_current_time",
                           "calculator", "get_weather", "get_device_info"}));

    // Key order is part of what the model reads.
    EXPECT_EQ(table[0].definition.parameters.dump(),
              R"({"type":"object","properties":{"device":{"type":"string","description":"Name of the device or )"
              R"(socket to control, as the user said it — e.g. \"living room lamp\", \"kitchen plug\". Use )"
              R"(\"everything\" for all devices."},"action":{"type":"string","enum":["on","off"],"description":)"
              R"("Whether to turn the device on or off."}},"required":["device","action"]})");
    // A tool without arguments still offers an object schema, with empty properties and no
    // "required" key.
    EXPECT_EQ(table[2].definition.parameters.dump(), R"({"type":"object","properties":{}})");
    EXPECT_EQ(table[12].definition.parameters.dump(), R"({"type":"object","properties":{}})");
    // The city is optional, which the schema shows by having no "required" key at all.
    EXPECT_EQ(table[9].definition.parameters.dump(),
              R"({"type":"object","properties":{"city":{"type":"string","description":"City name. Optional — )"
              R"(when supplied the response also includes the time at that city via timezone lookup."}}})");
    EXPECT_EQ(table[5].definition.parameters["properties"]["mode"]["enum"],
              (Json{"driving", "walking", "bicycling", "transit"}));
    // Origin and mode may be left out. The braces build a list with one entry, not a bare string.
    EXPECT_EQ(table[5].definition.parameters["required"], Json{"destination"});
    EXPECT_EQ(table[8].definition.parameters["properties"].size(), 3u);
    EXPECT_EQ(table[2].definition.description,
              "List the CaSORU smart-home devices the user can control. Use when the user asks \"what can I "
              "control?\" or \"what devices do I have?\".");
    EXPECT_EQ(table[11].definition.description,
              "Look up current weather for a city via Open-Meteo (free, no API key). Returns temperature, "
              "conditions, wind speed.");
}

// Each tool reaches its own executor: called with no arguments, each
// answers its own missing-argument text (or what needs none).
TEST_F(AgentToolsTest, EachToolRunsItsOwnExecutor)
{
    // Without devices, the status and list tools both give the same fixed sentence. control_device
    // still complains about its argument, so it looks at that before it looks for devices.
    plugs = Json::array();
    RecordingUrlOpener browser;
    const QList<ToolImpl> table = buildAgentTools(tools);
    // One entry for each tool, in table order. They are beginnings, not whole answers, because the
    // time and the system's description differ from run to run.
    const QStringList expected = {
        "Error: device is required.",
        "I could not find any devices on your account.",
        "I could not find any devices on your account.",
        "Error: query is required.",
        "Error: query is required.",
        "Error: destination is required.",
        "Error: query is required.",
        "Error: url is required.",
        "Error: recipient is required.",
        "Local time on this device: ",
        "Error: expression is required.",
        "Error: city is required.",
        "OS: linux ",
    };
    // This has to stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(table.size(), expected.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QString answer = call(table[i].executor(Json::object()));
        EXPECT_TRUE(answer.startsWith(expected[i])) << table[i].name().toStdString() << ": " << answer.toStdString();
    }
    // A call without its argument is refused before it reaches out: no page was opened and no city
    // looked up.
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(requestsBelow("/geo").isEmpty());
}

// Pins how one argument becomes text. Strings are trimmed and blank ones count as absent; numbers
// and booleans keep their JSON spelling, so 12.0 stays "12.0". A list stands for its first entry
// alone, which is why [[" "],"b"] gives nothing instead of "b". An object gives a usable value
// from inside it, passing over blank ones, and "name" wins over "text" even when "text" comes
// first.
TEST_F(AgentToolsTest, ArgumentsReadAsTextWhateverTheModelSent)
{
    struct Case {
        const char* json;
        std::optional<QString> text;
    };
    // Sixty lists inside one another around "x". A shallow list would give "x", but this one must
    // give nothing, so the unwrapping stops at some depth. The bytes are held in a variable
    // because the case below keeps only a pointer to them.
    const QByteArray deep = QByteArray(60, '[') + "\"x\"" + QByteArray(60, ']');
    for (const Case& c : {
             Case{"null", std::nullopt},
             Case{R"("  Desk lamp  ")", "Desk lamp"},
             Case{R"(" \t ")", std::nullopt},
             Case{"12", "12"},
             Case{"-3", "-3"},
             Case{"3.5", "3.5"},
             Case{"12.0", "12.0"},
             Case{"true", "true"},
             Case{R"(["a","b"])", "a"},
             Case{"[]", std::nullopt},
             Case{R"([[" "],"b"])", std::nullopt},
             Case{R"({"name":"Desk lamp"})", "Desk lamp"},
             Case{R"({"text":"t","query":"  ","name":"n"})", "n"},
             Case{R"({"zone":"", "id":7})", "7"},
             Case{R"({"a":{},"b":[]})", std::nullopt},
             Case{deep.constData(), std::nullopt},
         }) {
        EXPECT_EQ(coerceArgument(Json::parse(c.json)), c.text) << c.json;
    }
}

// Goes from the model's arguments to the commands that arrive at the hub. The action may be a
// boolean or one of several words in any case, such as "Turn_Off" or "ENABLE", and the device may
// come wrapped in an object or a list.
TEST_F(AgentToolsTest, ControlDeviceSwitchesThroughTheVoiceEngine)
{
    struct Case {
        Json arguments;
        QString answer;
        int commands;  // device commands sent so far
    };
    // The rows depend on their order, because the count runs on. Four switches bring it to 4, the
    // refused and unmatched rows leave it there, and "everything" sends one command for each of
    // the two sockets, making 6. A new row in the middle shifts the counts after it if it sends
    // anything.
    for (const Case& c : {
             Case{{{"device", "desk lamp"}, {"action", true}}, "Turned on Desk lamp.", 1},
             Case{{{"device", "desk lamp"}, {"action", "Turn_Off"}}, "Turned off Desk lamp.", 2},
             Case{{{"device", {{"name", "Desk lamp"}}}, {"action", "ENABLE"}}, "Turned on Desk lamp.", 3},
             Case{{{"device", Json::array({"left", "desk lamp"})}, {"action", "deactivate"}}, "Turned off Left.", 4},
             Case{{{"device", "desk lamp"}, {"action", "toggle"}}, R"(Error: action must be "on" or "off".)", 4},
             Case{{{"device", "desk lamp"}}, R"(Error: action must be "on" or "off".)", 4},
             Case{{{"device", "  "}, {"action", "on"}}, "Error: device is required.", 4},
             Case{{{"action", "on"}}, "Error: device is required.", 4},
             Case{{{"device", std::string(10'000, 'x')}, {"action", "on"}},
                  "I could not find a device matching that name.",
                  4},
             Case{{{"device", "everything"}, {"action", false}}, "Turned off all devices.", 6},
         }) {
        // The arguments are cut to 80 characters in the message because one row carries a name of
        // 10,000.
        EXPECT_EQ(call(tools.controlDevice(c.arguments)), c.answer) << c.arguments.dump().substr(0, 80);
        EXPECT_EQ(hubCommands(), c.commands) << c.arguments.dump().substr(0, 80);
    }
    // The hub method takes its argument as a string that itself holds JSON, so it is parsed once
    // more before status can be read.
    const auto& last = hub(SignalRService::kPath).invocations().back();
    EXPECT_EQ(Json::parse(last.arguments.at(0).get<std::string>())["status"], false);
}

TEST_F(AgentToolsTest, StatusAndListReadTheDeviceList)
{
    // A blank name counts as no name, and the tool then lists what can be controlled instead of
    // reporting an error.
    EXPECT_EQ(call(tools.getDeviceStatus({{"device", "   "}})), "You can control: Desk lamp, Left.");
    EXPECT_EQ(call(tools.getDeviceStatus({{"device", "left"}})), "Left is off.");
    EXPECT_EQ(call(tools.listDevices(Json::object())), "You can control: Desk lamp, Left.");
    // Asking for the status or the list must not switch anything.
    EXPECT_EQ(hubCommands(), 0);

    // Another account, without devices.
    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    // The route gives out plugs whoever asks, so emptying it is what leaves this account without
    // devices.
    plugs = Json::array();
    EXPECT_EQ(call(tools.listDevices(Json::object())), "I could not find any devices on your account.");
    EXPECT_EQ(call(tools.getDeviceStatus({{"device", "desk lamp"}})), "I could not find any devices on your account.");
}

// Checks both the sentence the model gets and the exact address handed to the browser, for the
// four tools that open one. A second round has the browser refuse.
TEST_F(AgentToolsTest, WebToolsOpenTheBrowser)
{
    RecordingUrlOpener browser;
    struct Case {
        // A pointer to the executor's method lets one table drive all four tools.
        QCoro::Task<QString> (AgentToolExecutors::*run)(Json) const;
        Json arguments;
        QString answer;
        QByteArray opened;  // empty: nothing opened
    };
    for (Case& c : std::vector<Case>{
             {&AgentToolExecutors::openWebsite,
              {{"url", "example.org"}},
              "Opened https://example.org.",
              "https://example.org"},
             {&AgentToolExecutors::openWebsite,
              {{"url", " http://a.test/x?y=1 "}},
              "Opened http://a.test/x?y=1.",
              "http://a.test/x?y=1"},
             // Case counts: "HTTP://" is no scheme here, so the address reads it as the host "http".
             {&AgentToolExecutors::openWebsite, {{"url", "HTTP://x"}}, "Opened https://HTTP://x.", "https://http//x"},
             {&AgentToolExecutors::openWebsite,
              {{"url", "javascript:alert(1)"}},
              "Error: could not open https://javascript:alert(1).",
              ""},
             {&AgentToolExecutors::searchGoogle,
              {{"query", "a b"}},
              R"(Opened Google search for "a b".)",
              "https://search.test/search?q=a+b"},
             {&AgentToolExecutors::searchGoogle,
              {{"query", "1+1 & c=d#e"}},
              R"(Opened Google search for "1+1 & c=d#e".)",
              "https://search.test/search?q=1%2B1+%26+c%3Dd%23e"},
             {&AgentToolExecutors::searchYoutube,
              {{"query", Json::array({"cats", "dogs"})}},
              R"(Opened YouTube search for "cats".)",
              "https://video.test/results?search_query=cats"},
             {&AgentToolExecutors::composeEmail,
              {{"to", "a@b.c"}},
              "Opened email composer addressed to a@b.c.",
              "mailto:a@b.c"},
             {&AgentToolExecutors::composeEmail,
              {{"to", "a@b.c"}, {"subject", "Hi there"}, {"body", "x&y=1\nbye"}},
              "Opened email composer addressed to a@b.c.",
              "mailto:a@b.c?subject=Hi%20there&body=x%26y%3D1%0Abye"},
             {&AgentToolExecutors::composeEmail,
              {{"to", "a@b.c"}, {"body", "only"}},
              "Opened email composer addressed to a@b.c.",
              "mailto:a@b.c?body=only"},
             {&AgentToolExecutors::composeEmail, {{"to", "a@b.c?cc=x@y.z"}}, "Error: recipient is required.", ""},
             {&AgentToolExecutors::composeEmail, {{"to", "a@b.c&bcc=x@y.z"}}, "Error: recipient is required.", ""},
             {&AgentToolExecutors::composeEmail, {{"to", "a@b.c, x@y.z"}}, "Error: recipient is required.", ""},
             {&AgentToolExecutors::composeEmail, {{"to", "a@b.c x@y.z"}}, "Error: recipient is required.", ""},
         }) {
        // The recorder lives through the whole table, so it is emptied to make the count of one
        // below belong to this row.
        browser.opened.clear();
        EXPECT_EQ(call((tools.*c.run)(c.arguments)), c.answer) << c.arguments.dump();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(browser.opened.isEmpty()) << c.arguments.dump();
        } else {
            ASSERT_EQ(browser.opened.size(), 1) << c.arguments.dump();
            // The encoded form is compared because a readable form of the address could hide
            // whether a character such as "&" was escaped.
            EXPECT_EQ(browser.opened[0].toEncoded(), c.opened);
        }
    }

    // From here the browser turns every address down, and each tool has to answer with its own
    // failure sentence instead of "Opened".
    browser.accept = false;
    EXPECT_EQ(call(tools.openWebsite({{"url", "example.org"}})), "Error: could not open https://example.org.");
    EXPECT_EQ(call(tools.searchGoogle({{"query", "q"}})), "Error: could not open browser.");
    EXPECT_EQ(call(tools.searchYoutube({{"query", "q"}})), "Error: could not open YouTube.");
    EXPECT_EQ(call(tools.composeEmail({{"to", "a@b.c"}})), "Error: could not open mail client.");
}

// A weather call makes two requests: the city search gives the coordinates, and the forecast is
// asked for with them. Both raw paths are compared, which fixes the order of the parameters and
// their encoding.
TEST_F(AgentToolsTest, WeatherSentenceFromTheForecast)
{
    backend->route("GET", "/wx/v1/forecast",
                   FakeResponse::json(200,
                                      agentForecast({{"time", "2024-05-01T14:30"},
                                                     {"temperature_2m", 12.0},
                                                     {"relative_humidity_2m", 80},
                                                     {"weather_code", 2},
                                                     {"wind_speed_10m", 5}})));
    // Code 2 reads as "partly cloudy", and the temperature is printed as the service wrote it:
    // 12.0 keeps its decimal here, while the 54 further down gets none.
    EXPECT_EQ(call(tools.getWeather({{"city", "London"}})),
              "London: partly cloudy, 12.0°C, humidity 80%, wind 5 km/h.");
    const QList<RecordedRequest> search = requestsBelow("/geo");
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search[0].rawPath, "/geo/v1/search?name=London&count=1&format=json");
    QList<RecordedRequest> asked = requestsBelow("/wx");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].rawPath,
              "/wx/v1/forecast?latitude=51.50853&longitude=-0.12574&current=temperature_2m,"
              "relative_humidity_2m,weather_code,wind_speed_10m");

    // A whole-number position keeps its ".0"; Fahrenheit is asked for, the
    // wind stays in km/h; a value left out prints as null.
    backend->route("GET", "/geo/v1/search",
                   FakeResponse::json(200, {{"results", Json::array({{{"latitude", 35}, {"longitude", 139.5}}})}}));
    backend->route("GET", "/wx/v1/forecast",
                   FakeResponse::json(200, agentForecast({{"temperature_2m", 54}, {"weather_code", 99}})));
    // The search hit has no name this time, so "New York" in the answer comes from the argument.
    // The unit is accepted with a capital letter although the request spells it in lower case.
    EXPECT_EQ(call(tools.getWeather({{"city", "New York"}, {"unit", "Fahrenheit"}})),
              "New York: thunderstorm, 54°F, humidity null%, wind null km/h.");
    EXPECT_EQ(requestsBelow("/geo").back().rawPath, "/geo/v1/search?name=New+York&count=1&format=json");
    // The earlier list is a copy from before the second call, so it is fetched again.
    asked = requestsBelow("/wx");
    EXPECT_EQ(asked.back().rawPath,
              "/wx/v1/forecast?latitude=35.0&longitude=139.5&current=temperature_2m,"
              "relative_humidity_2m,weather_code,wind_speed_10m&temperature_unit=fahrenheit");
}

// Tries the mapping directly on single codes, then once through a full request to show that an
// unknown code still gives a complete sentence.
TEST_F(AgentToolsTest, WeatherCodesReadAsConditions)
{
    struct Case {
        const char* code;  // JSON; null: no code at all
        const char* text;
    };
    // Codes are read by range, not from an exact list: -4 falls in with "partly cloudy", while 4
    // and 90 lie in gaps and are unknown. The largest unsigned 64-bit number must stay large;
    // wrapped to -1 it would land in the low range and no longer read as a thunderstorm. A number
    // counts when its value is whole, so 2.0 works and 2.5 does not, and the text "2" is no code.
    for (const Case& c :
         {Case{"0", "clear"}, Case{"2", "partly cloudy"}, Case{"-4", "partly cloudy"}, Case{"48", "foggy"},
          Case{"55", "drizzle"}, Case{"61", "rain"}, Case{"77", "snow"}, Case{"82", "rain showers"},
          Case{"86", "snow showers"}, Case{"99", "thunderstorm"}, Case{"18446744073709551615", "thunderstorm"},
          Case{"90", "unknown conditions"}, Case{"4", "unknown conditions"}, Case{"2.0", "partly cloudy"},
          Case{"2.5", "unknown conditions"}, Case{R"("2")", "unknown conditions"}, Case{"null", "unknown conditions"},
          Case{nullptr, "unknown conditions"}}) {
        // Two kinds of absence are kept apart: the text "null" becomes a JSON null that is passed
        // in, while a null pointer stands for a forecast without the key.
        const Json code = c.code ? Json::parse(c.code) : Json();
        EXPECT_EQ(WeatherLookup::conditionsFor(c.code ? &code : nullptr), c.text) << (c.code ? c.code : "missing");
    }
    // And through the whole request.
    backend->route("GET", "/wx/v1/forecast", FakeResponse::json(200, agentForecast({{"weather_code", 90}})));
    EXPECT_EQ(call(tools.getWeather({{"city", "London"}})),
              "London: unknown conditions, null°C, humidity null%, wind null km/h.");
}

// Whatever goes wrong, the model gets a sentence. Every failure of the city search, even a dropped
// connection, reads as a city that was not found; failures of the forecast say what happened.
TEST_F(AgentToolsTest, WeatherFailuresAreSentences)
{
    struct Case {
        const char* name;
        FakeResponse search;
        FakeResponse forecast;
        QString answer;  // a prefix
    };
    FakeResponse dropped;
    dropped.close = true;
    const FakeResponse london = FakeResponse::json(200, kAgentLondonSearch);
    const FakeResponse fine = FakeResponse::json(200, agentForecast({{"weather_code", 0}}));
    // The row "search status" sends a good body with a 503 and must still find nothing, so the
    // status decides before the body is read. In "latitude as text" the hit is refused because its
    // position is not a number.
    for (const Case& c : std::vector<Case>{
             {"status", london, FakeResponse::json(500, {{"error", true}}), "Open-Meteo returned 500."},
             {"no current", london, FakeResponse::json(200, {{"latitude", 1}}), "No current weather data."},
             {"current not an object", london, FakeResponse::json(200, {{"current", "now"}}),
              "No current weather data."},
             {"not JSON", london, FakeResponse::text(200, "<html>busy</html>"), "Error fetching weather: "},
             {"a list", london, FakeResponse::json(200, Json::array({1})), "Error fetching weather: "},
             {"forecast dropped", london, dropped, "Error fetching weather: "},
             {"no results", FakeResponse::json(200, {{"results", Json::array()}}), fine,
              R"(Could not find "London" on the map.)"},
             {"no results key", FakeResponse::json(200, {{"generationtime_ms", 0.5}}), fine,
              R"(Could not find "London" on the map.)"},
             {"search status", FakeResponse::json(503, kAgentLondonSearch), fine,
              R"(Could not find "London" on the map.)"},
             {"search not JSON", FakeResponse::text(200, "{"), fine, R"(Could not find "London" on the map.)"},
             {"latitude as text",
              FakeResponse::json(200, {{"results", Json::array({{{"latitude", "51"}, {"longitude", 0}}})}}), fine,
              R"(Could not find "London" on the map.)"},
             {"search dropped", dropped, fine, R"(Could not find "London" on the map.)"},
         }) {
        // Both routes are set anew in each round, so no row sees an answer left by the one before.
        backend->route("GET", "/geo/v1/search", c.search);
        backend->route("GET", "/wx/v1/forecast", c.forecast);
        const QString answer = call(tools.getWeather({{"city", "London"}}));
        EXPECT_TRUE(answer.startsWith(c.answer)) << c.name << ": " << answer.toStdString();
        // An expected text ending in a full stop is the whole sentence and has to match exactly.
        // The ones ending in a colon and a space are followed by details of the error, which are
        // not pinned.
        if (c.answer.endsWith(u'.')) {
            EXPECT_EQ(answer, c.answer) << c.name;
        }
    }
}

// The forecast never answers, and the limit is reached by moving the test's clock instead of
// waiting.
TEST_F(AgentToolsTest, WeatherGivesUpAfterEightSecondsOnTheClock)
{
    FakeResponse hang;
    hang.hang = true;
    backend->route("GET", "/wx/v1/forecast", hang);
    QCoro::Task<QString> pending = tools.getWeather(Json{{"city", "London"}});
    // The forecast request has to be out before the clock moves; otherwise the time could pass
    // before the call has begun to wait on it.
    ASSERT_TRUE(waitUntil([&] { return requestsBelow("/wx").size() == 1; }));
    // One millisecond short of the limit the call must still be waiting; the single one added
    // afterwards ends it. Together they pin the limit exactly.
    clock.advance(WeatherLookup::kTimeoutMs - 1);
    settle();
    EXPECT_FALSE(pending.isReady());
    clock.advance(1);
    const QString answer = call(std::move(pending));
    EXPECT_TRUE(answer.startsWith("Error fetching weather: TimeoutException")) << answer.toStdString();
}

// The table may go while a call waits on its answer: the call keeps what
// it needs and still answers.
TEST_F(AgentToolsTest, ACallOutlivesItsTable)
{
    // Keeps the forecast's answer back until release, which leaves time to destroy the table while
    // the call is under way.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/wx/v1/forecast",
                   FakeResponse::json(200, agentForecast({{"weather_code", 0}})).heldBy(hold));
    // Replaces the fixture's executors, and the table below is built from a temporary, so neither
    // is left to keep things alive for the call.
    tools = AgentToolExecutors();
    auto table = std::make_unique<QList<ToolImpl>>(buildAgentTools(AgentToolExecutors(settings())));
    // Index 11 is get_weather in the order pinned by the definitions test.
    QCoro::Task<QString> pending = table->at(11).executor({{"city", "London"}});
    // Once the hold has a request waiting, the city search is over and the call is suspended on
    // the forecast, the point at which losing the table matters.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    table.reset();
    hold->release();
    EXPECT_EQ(call(std::move(pending)), "London: clear, null°C, humidity null%, wind null km/h.");
}

// The local time always comes first in the answer. With a city, the tool takes the zone from the
// search hit and the time from the forecast, and adds them as a second sentence.
TEST_F(AgentToolsTest, CurrentTimeFromTheClockAndTheCitysZone)
{
    clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 3), Qt::LocalTime));
    // The zone's name is asked for at run time because it depends on the machine. The one-digit
    // parts of 9:05:03 must be padded with zeros.
    const QString local =
        QStringLiteral("Local time on this device: 09:05:03 (") + localTimeZoneName() + "), date 2024-05-01.";
    EXPECT_EQ(call(tools.getCurrentTime(Json::object())), local);
    // A blank city is treated as none: the same answer, and no search.
    EXPECT_EQ(call(tools.getCurrentTime({{"city", " "}})), local);
    EXPECT_TRUE(requestsBelow("/geo").isEmpty());

    backend->route("GET", "/wx/v1/forecast",
                   FakeResponse::json(200, agentForecast({{"time", "2024-05-01T08:05"}, {"temperature_2m", 9.5}})));
    // The time is repeated as the forecast wrote it, not worked out from the test's clock.
    EXPECT_EQ(call(tools.getCurrentTime({{"city", "London"}})),
              local + " Time in London: 2024-05-01T08:05 (Europe/London).");
    // Only one value is requested, since the time comes along with any current reading. The zone's
    // slash has to be escaped as %2F.
    EXPECT_EQ(requestsBelow("/wx").back().rawPath,
              "/wx/v1/forecast?latitude=51.50853&longitude=-0.12574&current=temperature_2m&timezone=Europe%2FLondon");

    struct Case {
        const char* name;
        FakeResponse search;
        FakeResponse forecast;
    };
    // Each row breaks one link: no hit, a hit without a zone, a forecast without a time, and a
    // forecast with an error status around a usable body. All give the same remark after the local
    // time, so the model still has something to tell the user.
    for (const Case& c : std::vector<Case>{
             {"unknown city", FakeResponse::json(200, {{"results", Json::array()}}), FakeResponse::json(200, {})},
             {"no zone", FakeResponse::json(200, {{"results", Json::array({{{"latitude", 1}, {"longitude", 2}}})}}),
              FakeResponse::json(200, agentForecast({{"time", "2024-05-01T08:05"}}))},
             {"no time", FakeResponse::json(200, kAgentLondonSearch),
              FakeResponse::json(200, agentForecast({{"x", 1}}))},
             {"forecast status", FakeResponse::json(200, kAgentLondonSearch),
              FakeResponse::json(500, agentForecast({{"time", "2024-05-01T08:05"}}))},
         }) {
        backend->route("GET", "/geo/v1/search", c.search);
        backend->route("GET", "/wx/v1/forecast", c.forecast);
        EXPECT_EQ(call(tools.getCurrentTime({{"city", "Nowhere"}})),
                  local + R"( (Could not resolve "Nowhere" timezone.))")
            << c.name;
    }
}

// The answer repeats the trimmed expression before the result, and a failure repeats it before the
// reason.
TEST_F(AgentToolsTest, CalculatorAnswersTheSumOrTheFailure)
{
    struct Case {
        Json expression;
        QString answer;
    };
    // Whole results print without decimals: 12 * 7 is 84, plus 3 gives 87, while 7 / 2 gives 3.5.
    // There is no power operator, so in "2 ** 3" the second star, at position 3 counted from zero,
    // stands where a number should. The bare 12 and the list show that the expression goes through
    // the same reading as other arguments.
    for (const Case& c : {
             Case{"(12 * 7) + 3", "(12 * 7) + 3 = 87"},
             Case{"  7 / 2 ", "7 / 2 = 3.5"},
             Case{"1/0", R"(Error evaluating "1/0": FormatException: Division by zero)"},
             Case{"2 ** 3", R"(Error evaluating "2 ** 3": FormatException: Expected number at position 3)"},
             Case{12, "12 = 12"},
             Case{Json::array({"1+1", "2+2"}), "1+1 = 2"},
             Case{"", "Error: expression is required."},
         }) {
        EXPECT_EQ(call(tools.calculator({{"expression", c.expression}})), c.answer) << c.expression.dump();
    }
}

// The map tools answer with a sentence and a [MAP::...] marker on a line of its own. The marker
// holds the position, the four bounds in the order the service sent them, an empty field, and the
// name that was asked for, not the longer display name.
TEST_F(AgentToolsTest, MapToolsAnswerThePlaceWithItsMarker)
{
    RecordingUrlOpener browser;
    backend->route("GET", "/places/search",
                   FakeResponse::json(200,
                                      Json::array({{{"lat", "51.5"},
                                                    {"lon", "-0.12"},
                                                    {"display_name", "London, England"},
                                                    {"boundingbox", {"51.499", "51.501", "-0.121", "-0.119"}}}})));
    // The query comes wrapped in an object under "place" and is still read as "London".
    EXPECT_EQ(call(tools.searchGoogleMaps({{"query", {{"place", "London"}}}})),
              "Showing \"London\" on the map at London, England.\n"
              "[MAP::51.5,-0.12::51.499,51.501,-0.121,-0.119::::London]");
    // The origin appears only in the sentence and the mode nowhere; the marker is the same as for
    // a plain search.
    EXPECT_EQ(call(tools.getDirections({{"destination", "London"}, {"origin", "Leeds"}, {"mode", "walking"}})),
              "Showing route to \"London\" from \"Leeds\" on the map at London, England.\n"
              "[MAP::51.5,-0.12::51.499,51.501,-0.121,-0.119::::London]");
    // Without an origin the "from" part is left out of the sentence.
    EXPECT_TRUE(call(tools.getDirections({{"destination", "London"}}))
                    .startsWith("Showing route to \"London\" on the map at London, England.\n[MAP::"));
    // Only the destination is looked up.
    for (const RecordedRequest& r : requestsBelow("/places"))
        EXPECT_EQ(r.query.queryItemValue("q"), "London");

    // An empty list means the place is unknown. Both tools then give the same advice, and
    // directions name the destination, not the origin.
    backend->route("GET", "/places/search", FakeResponse::json(200, Json::array()));
    const QString notFound = QStringLiteral("Could not find \"Atlantis\" on the map. Try a more specific address, "
                                            "postcode, or place name, or check your connection.");
    EXPECT_EQ(call(tools.searchGoogleMaps({{"query", "Atlantis"}})), notFound);
    EXPECT_EQ(call(tools.getDirections({{"destination", "Atlantis"}, {"origin", "Leeds"}})), notFound);
    // Despite their names, these tools answer with the marker alone and never open a browser.
    EXPECT_TRUE(browser.opened.isEmpty());
}

// Matches the answer's shape instead of fixed text, since the system and locale belong to the
// machine. A locale such as "en" or "en-US" fits the pattern.
TEST_F(AgentToolsTest, DeviceInfoNamesThePlatformLocaleAndPackage)
{
    const QString info = call(tools.getDeviceInfo(Json::object()));
    // The package name and version are escaped because a dot in them would otherwise match any
    // character.
    const QRegularExpression shape(QStringLiteral(R"(^OS: linux \S.*\. Locale: [a-z]{2,3}(-[A-Z0-9]{2,3})?\. App: )") +
                                   QRegularExpression::escape(packageName() + u' ' + appVersionText()) +
                                   QStringLiteral(R"(\.$)"));
    EXPECT_TRUE(shape.match(info).hasMatch()) << info.toStdString();
}

}  // namespace
