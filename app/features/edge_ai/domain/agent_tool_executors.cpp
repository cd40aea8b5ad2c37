/*
 * Carries out the agent's tool calls. Most public methods hand the shared state, the JSON
 * arguments or both to a coroutine in the unnamed namespace, which reads its arguments through
 * toolArgument, does the work and returns a sentence for the model. Those calls run under
 * toolAnswerAlways, which turns an exception into an answer; getDeviceInfo alone replies directly
 * from local facts. Coroutines that need the shared state hold it by shared_ptr, so it outlives
 * the executors object that started them. A missing required argument is answered before any
 * service is called or link opened.
 */
#include "app/features/edge_ai/domain/agent_tool_executors.h"

#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

#include <exception>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/expression_parser.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/platform/package_info.h"
#include "app/platform/platform_info.h"
#include "app/platform/url_opener.h"
#include "app/shared/utils/number_text.h"
#include "app/shared/utils/time_zone_name.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

using Json = nlohmann::ordered_json;

// State common to an executors object, its copies and their running calls, which see it through a
// pointer to const. Weather is held by value, so only its const methods can be called that way,
// while places, behind a unique_ptr, is still reached as non-const.
struct AgentToolExecutors::Shared {
    AgentToolSettings settings;
    bool ownDevices = false;  // a voice command engine was handed over
    // Turns null when the engine is destroyed. Null alone could also mean that none was handed
    // over, which is why ownDevices is kept beside it.
    QPointer<IotCommandService> devices;
    std::unique_ptr<PlaceLookup> places;
    WeatherLookup weather;
};

namespace {

using AgentShared = std::shared_ptr<const AgentToolExecutors::Shared>;

// Nesting past this is no argument a model means; it reads as none rather
// than recursing on.
constexpr int kAgentCoerceMaxDepth = 32;

// Descends through lists and objects until something reads as a text; depth counts the containers
// entered. For {"query": [" Paris "]} the object is depth 0, the list 1 and the string 2, and the
// result is "Paris".
std::optional<QString> agentCoerce(const Json& value, int depth)
{
    // A scalar inside 32 nested lists still reads; inside 33 it gives none.
    if (depth > kAgentCoerceMaxDepth)
        return std::nullopt;
    switch (value.type()) {
    case Json::value_t::string: {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        // A blank counts as absent, so the "is required" answers cover it and an object's search
        // moves on to its next entry.
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    // The JSON library parses a non-negative whole number as unsigned, so 42 arrives here, and
    // values above the signed 64-bit range keep their digits.
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    case Json::value_t::number_float: return ecmaNumberText(value.get<double>());
    case Json::value_t::array:
        if (value.empty())
            return std::nullopt;
        // Only the first element is tried: ["", "lamp"] gives none, whereas an object goes on to
        // its next entry.
        return agentCoerce(value.front(), depth + 1);
    case Json::value_t::object: {
        // This order decides, not the object's own: {"name": "lamp", "value": 3} gives "3". A key
        // that is present but reads as none does not end the search.
        for (const char* key : {"query", "value", "address", "place", "name", "text"}) {
            const auto it = value.find(key);
            if (it == value.end())
                continue;
            if (std::optional<QString> text = agentCoerce(*it, depth + 1))
                return text;
        }
        // No preferred key gave a text, so the entries are tried in the order they were sent,
        // which ordered_json keeps: {"id": null, "city": "Oslo"} gives "Oslo".
        for (const auto& entry : value.items()) {
            if (std::optional<QString> text = agentCoerce(entry.value(), depth + 1))
                return text;
        }
        return std::nullopt;
    }
    // Null lands here, so an argument sent as null is treated like one left out.
    default: return std::nullopt;
    }
}

// The argument under key, read as a text; none when absent or blank.
std::optional<QString> toolArgument(const Json& arguments, const char* key)
{
    // A list or bare text sent in place of the argument object has no named entries, so every key
    // reads as absent.
    if (!arguments.is_object())
        return std::nullopt;
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return std::nullopt;
    return agentCoerce(*it, 0);
}

// Hands an address to the desktop: to the browser, or to the mail client
// for a mail link. Any failure is a no.
bool toolOpen(const QUrl& url)
{
    // QUrl accepts a relative reference as valid, so the scheme needs its own check.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Catching here lets each caller answer with its own sentence instead of the general one from
    // toolAnswerAlways.
    try {
        return UrlOpener::instance().openUrl(url);
    } catch (...) {
        return false;
    }
}

QUrl toolSearchUrl(const QString& base, const char* path, const char* key, const QString& query)
{
    // A query or fragment on the configured base would end up in front of the path, so both are
    // dropped.
    QByteArray b = QUrl(base).toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The path brings its own slash; one left here would double it.
    while (b.endsWith('/'))
        b.chop(1);
    // The bytes are already encoded, so strict parsing takes them as they stand, and a malformed
    // result becomes an invalid QUrl that toolOpen refuses.
    return QUrl::fromEncoded(b + path + '?' + key + '=' + encodeQueryComponent(query), QUrl::StrictMode);
}

// One mail address and nothing more: a "?", "&" or "," (or a blank) would
// let the text add recipients or other fields to the link.
bool toolIsSingleAddress(const QString& address)
{
    // An empty text would pass, but the caller never sends one, since toolArgument gives none for
    // a blank.
    for (const QChar c : address) {
        if (c == u'?' || c == u'&' || c == u',' || c.isSpace())
            return false;
    }
    return true;
}

// The engine handed over, else the application's; null when the one handed
// over has gone.
IotCommandService* toolDevices(const AgentShared& d)
{
    // When the engine handed over is gone the result is null, not the application's engine, so a
    // call never switches to another set of devices.
    if (d->ownDevices)
        return d->devices.data();
    // Asked for at each call and not in the constructor, so building the executors needs no
    // registered engine.
    return &ServiceRegistry::current().get<IotCommandService>();
}

// The lookup's empty result carries no reason, so the sentence mentions both a vague address and a
// lost connection.
QString toolNotOnMap(const QString& place)
{
    return QStringLiteral("Could not find \"") + place +
        QStringLiteral(
               "\" on the map. Try a more specific address, postcode, or place name, or check your connection.");
}

// Builds a language tag from the system locale: German in Austria gives "de-AT", and a locale
// without a territory gives the language code alone.
QString toolLocaleTag()
{
    const QLocale locale = QLocale::system();
    // The C locale writes numbers and dates as US English does.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en-US");
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    return tag;
}

// The kernel version stands in when Qt reports no product name.
QString toolOsVersion()
{
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.isEmpty() ? QSysInfo::kernelVersion() : pretty;
}

// The executors' work may throw (a failed allocation, a service gone); the
// model still gets a sentence.
QCoro::Task<QString> toolAnswerAlways(QCoro::Task<QString> work)
{
    // Stays unset only when the work threw, so an empty answer is passed on and not mistaken for a
    // failure.
    std::optional<QString> answer;
    QString failure;
    try {
        // The task stores an exception raised in the work, even one from before its first
        // suspension, and rethrows it at this co_await.
        answer = co_await work;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!answer)
        co_return QStringLiteral("Error: ") + failure;
    co_return *answer;
}

QCoro::Task<QString> agentListDevices(AgentShared d)
{
    // A QPointer, because the engine is used again after an await during which it may be
    // destroyed.
    const QPointer<IotCommandService> devices = toolDevices(d);
    if (!devices)
        co_return iotanswers::kNoDevices;
    co_await devices->loadDevices();
    // Null here means that the engine went away during the load, and describing the devices would
    // use a dead object.
    if (!devices)
        co_return iotanswers::kNoDevices;
    co_return devices->describeDevices();
}

// Both parameters are taken by value: the caller returns at the first suspension, and a reference
// to its arguments would then dangle. The other coroutines here do the same.
QCoro::Task<QString> agentControlDevice(AgentShared d, Json arguments)
{
    const std::optional<QString> device = toolArgument(arguments, "device");
    if (!device)
        co_return QStringLiteral("Error: device is required.");
    static const QStringList onWords{QStringLiteral("on"), QStringLiteral("true"), QStringLiteral("enable"),
                                     QStringLiteral("turn_on"), QStringLiteral("activate")};
    static const QStringList offWords{QStringLiteral("off"), QStringLiteral("false"), QStringLiteral("disable"),
                                      QStringLiteral("turn_off"), QStringLiteral("deactivate")};
    // Lower-casing lets "ON" match, and a JSON true has already become "true", which counts as on.
    // A missing action becomes an empty text, found in neither list.
    const QString action = toolArgument(arguments, "action").value_or(QString()).toLower();
    const bool on = onWords.contains(action);
    // An unknown word such as "toggle" is refused and not taken as off, so no device is switched
    // on a guess.
    if (!on && !offWords.contains(action))
        co_return QStringLiteral("Error: action must be \"on\" or \"off\".");
    // This coroutine does not use the pointer after its await, so it needs no second check like
    // the one in agentListDevices.
    IotCommandService* devices = toolDevices(d);
    if (!devices)
        co_return iotanswers::kNoDevices;
    // The name goes on as the model gave it, "everything" included; finding the device is left to
    // controlByName.
    const IotCommandResult result = co_await devices->controlByName(*device, on);
    co_return result.spoken;
}

QCoro::Task<QString> agentDeviceStatus(AgentShared d, Json arguments)
{
    const std::optional<QString> device = toolArgument(arguments, "device");
    // A status question that names no device is answered with the whole list instead of an error.
    if (!device) {
        const QString list = co_await agentListDevices(d);
        co_return list;
    }
    IotCommandService* devices = toolDevices(d);
    if (!devices)
        co_return iotanswers::kNoDevices;
    const IotCommandResult result = co_await devices->statusByName(*device);
    co_return result.spoken;
}

QCoro::Task<QString> agentSearchGoogle(AgentShared d, Json arguments)
{
    const std::optional<QString> query = toolArgument(arguments, "query");
    if (!query)
        co_return QStringLiteral("Error: query is required.");
    // The results are not read back: the model learns only that the page was handed to the
    // browser.
    if (!toolOpen(toolSearchUrl(d->settings.webSearchBase, "/search", "q", *query)))
        co_return QStringLiteral("Error: could not open browser.");
    co_return QStringLiteral("Opened Google search for \"") + *query + QStringLiteral("\".");
}

QCoro::Task<QString> agentSearchYoutube(AgentShared d, Json arguments)
{
    const std::optional<QString> query = toolArgument(arguments, "query");
    if (!query)
        co_return QStringLiteral("Error: query is required.");
    // The video site takes its query under a different path and field name than the web search.
    if (!toolOpen(toolSearchUrl(d->settings.videoSearchBase, "/results", "search_query", *query)))
        co_return QStringLiteral("Error: could not open YouTube.");
    co_return QStringLiteral("Opened YouTube search for \"") + *query + QStringLiteral("\".");
}

QCoro::Task<QString> agentSearchMaps(AgentShared d, Json arguments)
{
    const std::optional<QString> query = toolArgument(arguments, "query");
    if (!query)
        co_return QStringLiteral("Error: query is required.");
    const std::optional<GeoResult> place = co_await d->places->geocodeFreeform(*query);
    if (!place)
        co_return toolNotOnMap(*query);
    // The encoded marker follows the sentence after a line break and carries both the place found
    // and the words asked for.
    co_return QStringLiteral("Showing \"") + *query + QStringLiteral("\" on the map at ") + place->displayName +
        QStringLiteral(".\n") + encodeMapMarker(*place, *query);
}

QCoro::Task<QString> agentDirections(AgentShared d, Json arguments)
{
    const std::optional<QString> destination = toolArgument(arguments, "destination");
    if (!destination)
        co_return QStringLiteral("Error: destination is required.");
    // Optional: it only adds a "from" phrase to the answer. The lookup and the marker use the
    // destination alone.
    const std::optional<QString> origin = toolArgument(arguments, "origin");
    const std::optional<GeoResult> place = co_await d->places->geocodeFreeform(*destination);
    if (!place)
        co_return toolNotOnMap(*destination);
    QString text = QStringLiteral("Showing route to \"") + *destination + u'"';
    if (origin)
        text += QStringLiteral(" from \"") + *origin + u'"';
    text += QStringLiteral(" on the map at ") + place->displayName + QStringLiteral(".\n") +
        encodeMapMarker(*place, *destination);
    co_return text;
}

QCoro::Task<QString> agentOpenWebsite(Json arguments)
{
    const std::optional<QString> given = toolArgument(arguments, "url");
    if (!given)
        co_return QStringLiteral("Error: url is required.");
    QString url = *given;
    // Only a web address opens: anything without its scheme, "file:" and
    // "javascript:" included, becomes a https address.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QStringLiteral("https://"));
    // Models write addresses as people type them, so tolerant parsing encodes characters such as a
    // blank. A text it cannot parse gives an invalid QUrl, which toolOpen refuses.
    if (!toolOpen(QUrl(url, QUrl::TolerantMode)))
        co_return QStringLiteral("Error: could not open ") + url + u'.';
    co_return QStringLiteral("Opened ") + url + u'.';
}

QCoro::Task<QString> agentComposeEmail(Json arguments)
{
    const std::optional<QString> to = toolArgument(arguments, "to");
    // A recipient that is missing and one that is not a single address get the same answer.
    if (!to || !toolIsSingleAddress(*to))
        co_return QStringLiteral("Error: recipient is required.");
    // The "@" is kept as it is; other reserved characters in the address are percent-encoded.
    QByteArray link = "mailto:" + QUrl::toPercentEncoding(*to, QByteArrayLiteral("@"));
    QByteArrayList fields;
    // Mail links write a blank as %20: mail clients show a "+" as it is.
    if (const std::optional<QString> subject = toolArgument(arguments, "subject"))
        fields.append("subject=" + QUrl::toPercentEncoding(*subject));
    if (const std::optional<QString> body = toolArgument(arguments, "body"))
        fields.append("body=" + QUrl::toPercentEncoding(*body));
    // The "?" is added only when a field follows. Subject "Hi there" and body "A&B" give
    // ?subject=Hi%20there&body=A%26B; the encoded "&" keeps the body from starting another field.
    if (!fields.isEmpty())
        link += '?' + fields.join('&');
    if (!toolOpen(QUrl::fromEncoded(link, QUrl::StrictMode)))
        co_return QStringLiteral("Error: could not open mail client.");
    co_return QStringLiteral("Opened email composer addressed to ") + *to + u'.';
}

QCoro::Task<QString> agentCurrentTime(AgentShared d, Json arguments)
{
    // Read once, so that time and date describe the same instant even around midnight.
    const QDateTime now = Clock::instance().now().toLocalTime();
    const QString local = QStringLiteral("Local time on this device: ") + now.toString(QStringLiteral("HH:mm:ss")) +
        QStringLiteral(" (") + localTimeZoneName() + QStringLiteral("), date ") + QString::number(now.date().year()) +
        now.toString(QStringLiteral("-MM-dd")) + u'.';
    const std::optional<QString> city = toolArgument(arguments, "city");
    if (!city)
        co_return local;
    const std::optional<QString> there = co_await d->weather.cityTime(*city);
    // An unresolved city costs only the added sentence; the local time is still answered.
    if (!there)
        co_return local + QStringLiteral(" (Could not resolve \"") + *city + QStringLiteral("\" timezone.)");
    co_return local + QStringLiteral(" Time in ") + *city + QStringLiteral(": ") + *there + u'.';
}

QCoro::Task<QString> agentCalculator(Json arguments)
{
    const std::optional<QString> expression = toolArgument(arguments, "expression");
    if (!expression)
        co_return QStringLiteral("Error: expression is required.");
    QString answer;
    try {
        answer = *expression + QStringLiteral(" = ") + evaluateExpression(*expression).text();
    } catch (const ExpressionFormatError& e) {
        // Only errors in the expression itself are worded here; any other exception goes on to
        // toolAnswerAlways.
        answer = QStringLiteral("Error evaluating \"") + *expression + QStringLiteral("\": ") + e.text();
    }
    co_return answer;
}

QCoro::Task<QString> agentWeather(AgentShared d, Json arguments)
{
    const std::optional<QString> city = toolArgument(arguments, "city");
    if (!city)
        co_return QStringLiteral("Error: city is required.");
    // Case is ignored, and anything other than "fahrenheit", a missing unit or "F" included, means
    // Celsius.
    const bool fahrenheit =
        toolArgument(arguments, "unit").value_or(QString()).toLower() == QLatin1String("fahrenheit");
    // The forecast is asked for by coordinates, so the city has to be matched first.
    const std::optional<CityMatch> match = co_await d->weather.findCity(*city);
    if (!match)
        co_return QStringLiteral("Could not find \"") + *city + QStringLiteral("\" on the map.");

    // Kept apart from failure so that an exception from the request gets a weather-specific
    // answer; a response with an error status is still a response and is handled below.
    std::optional<HttpResponse> response;
    QString failure;
    try {
        response = co_await d->weather.currentWeather(match->latitude, match->longitude, fahrenheit);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!response)
        co_return QStringLiteral("Error fetching weather: ") + failure;
    // Checked before the body is read, since an error reply need not hold a forecast. A 503 is
    // answered as "Open-Meteo returned 503."
    if (response->status != 200)
        co_return QStringLiteral("Open-Meteo returned ") + QString::number(response->status) + u'.';
    const ForecastReading reading = WeatherLookup::readForecastAnswer(response->body);
    if (!reading.error.isEmpty())
        co_return QStringLiteral("Error fetching weather: ") + reading.error;
    // A reading can be free of errors and still hold no current weather; this check must come
    // before the dereference below.
    if (!reading.current)
        co_return QStringLiteral("No current weather data.");
    const CurrentWeather& now = *reading.current;
    // The unit changes only the temperature sign. Percent and km/h are fixed in the text, so
    // asking the service for other units means changing this sentence too.
    co_return *city + QStringLiteral(": ") + now.conditions + QStringLiteral(", ") + now.temperature +
        (fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C")) + QStringLiteral(", humidity ") + now.humidity +
        QStringLiteral("%, wind ") + now.windSpeed + QStringLiteral(" km/h.");
}

QString agentDeviceInfo()
{
    return QStringLiteral("OS: ") + platformName() + u' ' + toolOsVersion() + QStringLiteral(". Locale: ") +
        toolLocaleTag() + QStringLiteral(". App: ") + packageName() + u' ' + appVersionText() + u'.';
}

}  // namespace

// Starts the count at 0, so callers get the full nesting allowance without seeing the depth
// parameter.
std::optional<QString> coerceArgument(const Json& value)
{
    return agentCoerce(value, 0);
}

// The lookups take their settings once, here. Whether an engine was handed over is also recorded
// now, because later a null QPointer can only mean that it has gone. The engine is not owned.
AgentToolExecutors::AgentToolExecutors(AgentToolSettings settings, IotCommandService* devices)
    : d_(std::make_shared<Shared>(Shared{settings, devices != nullptr, QPointer<IotCommandService>(devices),
                                         std::make_unique<PlaceLookup>(settings.places),
                                         WeatherLookup(settings.weather)}))
{}

// Not a coroutine itself: it starts the inner task with a copy of d_ and returns the wrapper, so
// the call does not depend on this object afterwards. The other wrapped methods that need the
// shared state work the same way.
QCoro::Task<QString> AgentToolExecutors::controlDevice(Json arguments) const
{
    return toolAnswerAlways(agentControlDevice(d_, std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::getDeviceStatus(Json arguments) const
{
    return toolAnswerAlways(agentDeviceStatus(d_, std::move(arguments)));
}

// The unused parameter keeps the signature equal to that of the other executors, which the member
// pointer table in agent_tools.cpp requires.
QCoro::Task<QString> AgentToolExecutors::listDevices(Json /*arguments*/) const
{
    return toolAnswerAlways(agentListDevices(d_));
}

QCoro::Task<QString> AgentToolExecutors::searchGoogle(Json arguments) const
{
    return toolAnswerAlways(agentSearchGoogle(d_, std::move(arguments)));
}

// Opens no page, unlike the other two searches: the place is looked up and answered with a map
// marker.
QCoro::Task<QString> AgentToolExecutors::searchGoogleMaps(Json arguments) const
{
    return toolAnswerAlways(agentSearchMaps(d_, std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::getDirections(Json arguments) const
{
    return toolAnswerAlways(agentDirections(d_, std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::searchYoutube(Json arguments) const
{
    return toolAnswerAlways(agentSearchYoutube(d_, std::move(arguments)));
}

// Needs no shared state, so only the arguments are passed on; composeEmail and calculator do
// likewise.
QCoro::Task<QString> AgentToolExecutors::openWebsite(Json arguments) const
{
    return toolAnswerAlways(agentOpenWebsite(std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::composeEmail(Json arguments) const
{
    return toolAnswerAlways(agentComposeEmail(std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::getCurrentTime(Json arguments) const
{
    return toolAnswerAlways(agentCurrentTime(d_, std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::calculator(Json arguments) const
{
    return toolAnswerAlways(agentCalculator(std::move(arguments)));
}

QCoro::Task<QString> AgentToolExecutors::getWeather(Json arguments) const
{
    return toolAnswerAlways(agentWeather(d_, std::move(arguments)));
}

// Awaits nothing, so the answer is already there when the task is returned.
QCoro::Task<QString> AgentToolExecutors::getDeviceInfo(Json /*arguments*/) const
{
    co_return agentDeviceInfo();
}

}  // namespace casoru
