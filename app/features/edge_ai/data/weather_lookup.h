#pragma once
// The public weather forecast and city geocoding services the agent's
// weather and time tools ask: a city name becomes a position (and its IANA
// time zone), a position becomes its current weather or its local time.
// Every request has eight seconds on the application clock.
//
//   WeatherLookup weather;                                   // public bases
//   std::optional<CityMatch> city = co_await weather.findCity("London");
//   HttpResponse r = co_await weather.currentWeather(city->latitude, city->longitude, false);
//   ForecastReading now = WeatherLookup::readForecastAnswer(r.body);
//   // now.current->temperature == "12.0" when the answer carried 12.0
//
// Positions enter the addresses in their shortest round-trip form with a
// whole number keeping ".0" (51.50853, 35.0), as the services print them.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/shared/services/pinned_http_client.h"

namespace casoru {

struct WeatherServiceSettings {
    QString forecastBase = QStringLiteral("https://api.open-meteo.com");
    QString geocodingBase = QStringLiteral("https://geocoding-api.open-meteo.com");
};

struct CityMatch {
    double latitude = 0.0;
    double longitude = 0.0;
    QString timeZone;  // empty when the service named none
};

// The current conditions as the forecast carries them; each number in its
// JSON form ("12", "12.0"), "null" when the answer left it out.
struct CurrentWeather {
    QString conditions;
    QString temperature;
    QString humidity;
    QString windSpeed;
};

struct ForecastReading {
    std::optional<CurrentWeather> current;  // none: no "current" object
    QString error;                          // not empty: the body could not be read at all
};

class WeatherLookup {
public:
    static constexpr int kTimeoutMs = 8000;
    // No answer of these services comes near it.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    explicit WeatherLookup(WeatherServiceSettings settings = {});

    // The first match of the city search; none on any failure or time-out.
    QCoro::Task<std::optional<CityMatch>> findCity(QString city) const;
    // The forecast service's answer, whatever its status. Throws
    // TransportError (or BodyTooLargeError) when no whole answer came.
    QCoro::Task<HttpResponse> currentWeather(double latitude, double longitude, bool fahrenheit) const;
    // "2024-05-01T14:30 (Europe/London)": the city's time as the forecast
    // service gives it; none on any failure or time-out.
    QCoro::Task<std::optional<QString>> cityTime(QString city) const;

    QUrl citySearchUrl(const QString& city) const;
    QUrl forecastUrl(double latitude, double longitude, bool fahrenheit) const;
    QUrl localTimeUrl(double latitude, double longitude, const QString& timeZone) const;

    // The readers of the answers, apart from the network.
    static std::optional<CityMatch> readCityAnswer(const QByteArray& body);
    static ForecastReading readForecastAnswer(const QByteArray& body);
    static std::optional<QString> readLocalTimeAnswer(const QByteArray& body);
    // The words for a WMO weather interpretation code; null for a missing one.
    static QString conditionsFor(const nlohmann::ordered_json* code);

private:
    WeatherServiceSettings settings_;
    std::shared_ptr<PinnedHttpClient> http_;
};

}  // namespace casoru
