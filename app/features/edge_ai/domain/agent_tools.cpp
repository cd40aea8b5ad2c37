/*
 * Builds the table of tools offered to the model by joining two parallel lists: rows of text that
 * describe each tool, and member pointers that carry it out. buildAgentTools walks the rows, turns
 * each row's parameters into a JSON schema and pairs it with the pointer at the same index. Only
 * position ties a definition to its executor, so a tool added, removed or moved in one list must
 * change in the other as well.
 */
#include "app/features/edge_ai/domain/agent_tools.h"

#include <iterator>
#include <vector>

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// One entry in a tool's schema. It has no type field because agentToolParameters declares every
// parameter a string. The pointers refer to string literals, so nothing here is owned.
struct AgentToolParameter {
    // Also the key the executor looks up: renaming "city" here means changing
    // toolArgument(arguments, "city") too.
    const char* name;
    const char* description;
    // This only tells the model what to send. Executors still have to handle other values, as
    // agentControlDevice does by refusing an action that is neither on nor off.
    std::vector<const char*> choices;  // the "enum" list; empty: none
};

// One tool as plain data, before it is turned into a Tool with its schema.
struct AgentToolRow {
    const char* name;
    const char* description;
    std::vector<AgentToolParameter> parameters;
    // Each name must repeat one from parameters; nothing checks this, so a renamed parameter has
    // to be renamed here too.
    std::vector<const char*> required;  // empty: no "required" list
};

// The definitions as the model reads them, in the order it is offered them.
std::vector<AgentToolRow> agentToolRows()
{
    // The descriptions steer the model's choice of tool, so a change of wording can change which
    // tool it calls. Some name another tool, as search_google_maps and get_directions do, and must
    // follow if that one is renamed. In each row the two braced lists after the description are
    // the parameters and the required names.
    return {
        {"control_device",
         "Turn one of the user's CaSORU smart-home devices on or off (smart plugs, power strips, lights, IR appliances "
         "like the AC or TV). Use for ANY request to turn, switch, power, enable, disable, or activate a device by "
         "name — "
         "e.g. \"turn on the living room lamp\", \"switch off the heater\", \"kill the porch light\". Pass "
         "device=\"everything\" to control all devices at once.",
         {{"device",
           "Name of the device or socket to control, as the user said it — e.g. \"living room lamp\", \"kitchen "
           "plug\". "
           "Use \"everything\" for all devices.",
           {}},
          {"action", "Whether to turn the device on or off.", {"on", "off"}}},
         {"device", "action"}},
        {"get_device_status",
         "Report whether one of the user's CaSORU smart-home devices is currently on or off, WITHOUT changing it. Use "
         "for "
         "status questions like \"is the kitchen plug on?\", \"what's the state of the heater?\", \"did I leave the "
         "iron "
         "on?\".",
         {{"device", "Name of the device or socket to check.", {}}},
         {"device"}},
        {"list_devices",
         "List the CaSORU smart-home devices the user can control. Use when the user asks \"what can I control?\" or "
         "\"what devices do I have?\".",
         {},
         {}},
        {"search_google",
         "Search Google for the given query. Opens the result page in the user's default browser. Use for general web "
         "research, facts, news, definitions.",
         {{"query", "Search query.", {}}},
         {"query"}},
        {"search_google_maps",
         "Show a place on a map. Use this for ANY request to \"show\", \"find\", \"locate\", \"where is\", or \"look "
         "up\" "
         "a place, address, postcode, business, restaurant, shop, ATM, or landmark on a map. Examples that pick this "
         "tool: "
         "\"show London on the map\", \"find NN2 7LP on the map\", \"where is the Eiffel Tower\". Do NOT use "
         "get_directions for these — only use get_directions when the user explicitly asks for a route from A to B.",
         {{"query",
           "Place to show on the map, as a single string — e.g. \"London\", \"NN2 7LP\", \"Eiffel Tower\", \"pizza "
           "near "
           "Shibuya station\".",
           {}}},
         {"query"}},
        {"get_directions",
         "Show driving / walking / transit directions between two specific places. Use ONLY when the user asks for a "
         "ROUTE "
         "from A to B (e.g. \"how do I get from X to Y\", \"directions from X to Y\"). Do NOT use this just to show a "
         "single place on the map — that is search_google_maps.",
         {{"destination", "Destination address or place name.", {}},
          {"origin", "Origin address or place name. Optional — defaults to the user's current location.", {}},
          {"mode", "Travel mode. Defaults to driving.", {"driving", "walking", "bicycling", "transit"}}},
         {"destination"}},
        {"search_youtube",
         "Search YouTube. Opens the search results page in the browser.",
         {{"query", "Search query.", {}}},
         {"query"}},
        {"open_website",
         "Open a URL in the user's default browser. Use only when the user explicitly mentions a website to open.",
         {{"url", "Full URL including https:// scheme.", {}}},
         {"url"}},
        {"compose_email",
         "Open the user's email client with a pre-filled message. Use when the user asks to draft / send an email.",
         {{"to", "Recipient email.", {}}, {"subject", "Subject line.", {}}, {"body", "Message body.", {}}},
         {"to"}},
        {"get_current_time",
         "Get the current local time. Returns the device clock plus the system timezone.",
         {{"city",
           "City name. Optional — when supplied the response also includes the time at that city via timezone lookup.",
           {}}},
         {}},
        {"calculator",
         "Evaluate a basic arithmetic expression. Supports + - * / % () and decimal numbers. Use for any math the user "
         "asks.",
         {{"expression", "Arithmetic expression in standard infix notation, e.g. \"(12 * 7) + 3.5\".", {}}},
         {"expression"}},
        {"get_weather",
         "Look up current weather for a city via Open-Meteo (free, no API key). Returns temperature, conditions, wind "
         "speed.",
         {{"city", "City name, e.g. \"London\" or \"Tokyo\".", {}},
          {"unit", "Temperature unit. Defaults to celsius.", {"celsius", "fahrenheit"}}},
         {"city"}},
        {"get_device_info",
         "Return the device operating system, version, locale, and app version. Use when the user asks about their "
         "device.",
         {},
         {}},
    };
}

// Turns a row into the schema object. For control_device, "properties" holds "device" with a type
// and description and "action" with the enum ["on", "off"] between the two, and "required" lists
// both names. ordered_json keeps the keys in the order they are added here.
Json agentToolParameters(const AgentToolRow& row)
{
    // Made an object explicitly, so a tool without parameters, such as list_devices, gets {} and
    // not null.
    Json properties = Json::object();
    for (const AgentToolParameter& p : row.parameters) {
        // The library reads a braced list of pairs that each start with a text as an object, so
        // this is {"type": "string"} and not a list.
        Json property = {{"type", "string"}};
        // Left out when there are no choices: in JSON Schema an empty enum would match no value at
        // all.
        if (!p.choices.empty()) {
            Json choices = Json::array();
            for (const char* choice : p.choices)
                choices.push_back(choice);
            property["enum"] = std::move(choices);
        }
        property["description"] = p.description;
        properties[p.name] = std::move(property);
    }
    Json parameters = {{"type", "object"}, {"properties", std::move(properties)}};
    // A tool whose parameters are all optional, such as get_current_time, gets no "required" key
    // instead of an empty list.
    if (!row.required.empty()) {
        Json required = Json::array();
        for (const char* name : row.required)
            required.push_back(name);
        parameters["required"] = std::move(required);
    }
    return parameters;
}

using AgentExecutorMember = QCoro::Task<QString> (AgentToolExecutors::*)(Json) const;

// Beside agentToolRows(), row for row.
const AgentExecutorMember kAgentExecutors[] = {
    &AgentToolExecutors::controlDevice,  &AgentToolExecutors::getDeviceStatus,  &AgentToolExecutors::listDevices,
    &AgentToolExecutors::searchGoogle,   &AgentToolExecutors::searchGoogleMaps, &AgentToolExecutors::getDirections,
    &AgentToolExecutors::searchYoutube,  &AgentToolExecutors::openWebsite,      &AgentToolExecutors::composeEmail,
    &AgentToolExecutors::getCurrentTime, &AgentToolExecutors::calculator,       &AgentToolExecutors::getWeather,
    &AgentToolExecutors::getDeviceInfo,
};
// Stops the build when the number of executors changes. It checks neither their order nor the
// number of rows, which are built at run time; with more rows than executors, the loop in
// buildAgentTools would read past the end of this array.
static_assert(std::size(kAgentExecutors) == 13);

}  // namespace

// Taking executors by value lets each tool keep its own copy, and all those copies share one set
// of services.
QList<ToolImpl> buildAgentTools(AgentToolExecutors executors)
{
    QList<ToolImpl> tools;
    const std::vector<AgentToolRow> rows = agentToolRows();
    tools.reserve(static_cast<qsizetype>(rows.size()));
    // Moves in step with rows and picks the executor that belongs to each.
    std::size_t i = 0;
    for (const AgentToolRow& row : rows) {
        const AgentExecutorMember run = kAgentExecutors[i++];
        // The texts are copied into QStrings and the lambda captures its own executors and member
        // pointer, so a tool stays usable after this function's locals are gone. The call works on
        // the captured const copy because the executor methods are const.
        tools.append(ToolImpl{
            Tool{QString::fromUtf8(row.name), QString::fromUtf8(row.description), agentToolParameters(row)},
            [executors, run](Json arguments) { return (executors.*run)(std::move(arguments)); },
        });
    }
    return tools;
}

}  // namespace casoru
