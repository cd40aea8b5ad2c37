#pragma once
// What each agent tool does with one call: the device tools ask the voice
// command engine, the web tools open the user's browser or mail client
// through the URL opener, the map tools look places up, the weather and time
// tools ask the public forecast and city search services, and the calculator
// evaluates the expression. Each answers the text the model reads; none
// throws.
//
//   AgentToolExecutors tools;                           // public services
//   co_await tools.openWebsite({{"url", "example.org"}}); // "Opened https://example.org."
//
// A copy shares the services of the original; a call still running when
// the last copy goes keeps them until it ends.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/features/edge_ai/data/place_lookup.h"
#include "app/features/edge_ai/data/weather_lookup.h"

namespace casoru {

class IotCommandService;

struct AgentToolSettings {
    // The web search and video search pages opened in the browser.
    QString webSearchBase = QStringLiteral("https://www.google.com");
    QString videoSearchBase = QStringLiteral("https://www.youtube.com");
    WeatherServiceSettings weather;
    PlaceLookupSettings places;
};

// One argument as a text, whatever JSON the model sent: a text trimmed
// (none when blank), a number or yes/no in its text form, a list by its
// first element, an object by its "query", "value", "address", "place",
// "name" or "text" entry, else by its first value that reads; none for
// anything else.
std::optional<QString> coerceArgument(const nlohmann::ordered_json& value);

class AgentToolExecutors {
public:
    using Json = nlohmann::ordered_json;

    // devices: the voice command engine to use; null: the application's.
    explicit AgentToolExecutors(AgentToolSettings settings = {}, IotCommandService* devices = nullptr);

    QCoro::Task<QString> controlDevice(Json arguments) const;
    QCoro::Task<QString> getDeviceStatus(Json arguments) const;
    QCoro::Task<QString> listDevices(Json arguments) const;
    QCoro::Task<QString> searchGoogle(Json arguments) const;
    QCoro::Task<QString> searchGoogleMaps(Json arguments) const;
    QCoro::Task<QString> getDirections(Json arguments) const;
    QCoro::Task<QString> searchYoutube(Json arguments) const;
    QCoro::Task<QString> openWebsite(Json arguments) const;
    QCoro::Task<QString> composeEmail(Json arguments) const;
    QCoro::Task<QString> getCurrentTime(Json arguments) const;
    QCoro::Task<QString> calculator(Json arguments) const;
    QCoro::Task<QString> getWeather(Json arguments) const;
    QCoro::Task<QString> getDeviceInfo(Json arguments) const;

    struct Shared;

private:
    std::shared_ptr<Shared> d_;
};

}  // namespace casoru
