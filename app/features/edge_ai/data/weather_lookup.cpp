#include "app/features/edge_ai/data/weather_lookup.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "app/core/json_depth.h"
#include "app/shared/utils/number_text.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

QString weatherJoined(const QString& base, const char* path, const QByteArray& query)
{
    QByteArray b = QUrl(base).toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (b.endsWith('/'))
        b.chop(1);
    return QString::fromLatin1(b + path + '?' + query);
}

QUrl weatherUrl(const QString& base, const char* path, const QByteArray& query)
{
    return QUrl::fromEncoded(weatherJoined(base, path, query).toLatin1(), QUrl::StrictMode);
}

QByteArray weatherPosition(double latitude, double longitude)
{
    return "latitude=" + ecmaNumberText(latitude).toLatin1() + "&longitude=" + ecmaNumberText(longitude).toLatin1();
}

// A number as the answer carries it: whole numbers without a point, others
// in their shortest form keeping ".0"; a missing one as "null".
QString weatherValueText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_number_unsigned())
        return QString::number(it->get<quint64>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number_float())
        return ecmaNumberText(it->get<double>());
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<double> weatherCoordinate(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// Answers the body of a 200 answer that came in time; none otherwise.
QCoro::Task<std::optional<QByteArray>> weatherFetchOk(std::shared_ptr<PinnedHttpClient> http, QUrl url)
{
    std::optional<QByteArray> body;
    if (!url.isValid())
        co_return body;
    HttpRequest request;
    request.url = std::move(url);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(WeatherLookup::kTimeoutMs);
    options.maxBodyBytes = WeatherLookup::kMaxAnswerBytes;
    try {
        const HttpResponse response = co_await http->send(std::move(request), options);
        if (response.status == 200)
            body = response.body;
    } catch (...) {
        body.reset();
    }
    co_return body;
}

}  // namespace

WeatherLookup::WeatherLookup(WeatherServiceSettings settings)
    : settings_(std::move(settings)), http_(std::make_shared<PinnedHttpClient>())
{}

QUrl WeatherLookup::citySearchUrl(const QString& city) const
{
    return weatherUrl(settings_.geocodingBase, "/v1/search",
                      "name=" + encodeQueryComponent(city) + "&count=1&format=json");
}

QUrl WeatherLookup::forecastUrl(double latitude, double longitude, bool fahrenheit) const
{
    QByteArray query = weatherPosition(latitude, longitude) +
        "&current=temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m";
    if (fahrenheit)
        query += "&temperature_unit=fahrenheit";
    return weatherUrl(settings_.forecastBase, "/v1/forecast", query);
}

QUrl WeatherLookup::localTimeUrl(double latitude, double longitude, const QString& timeZone) const
{
    return weatherUrl(settings_.forecastBase, "/v1/forecast",
                      weatherPosition(latitude, longitude) +
                          "&current=temperature_2m&timezone=" + encodeQueryComponent(timeZone));
}

QCoro::Task<std::optional<CityMatch>> WeatherLookup::findCity(QString city) const
{
    // The lookup may go while a request is out: only this copy is used.
    const WeatherLookup self = *this;
    const std::optional<QByteArray> body = co_await weatherFetchOk(self.http_, self.citySearchUrl(city));
    if (!body)
        co_return std::nullopt;
    co_return readCityAnswer(*body);
}

QCoro::Task<HttpResponse> WeatherLookup::currentWeather(double latitude, double longitude, bool fahrenheit) const
{
    const std::shared_ptr<PinnedHttpClient> http = http_;
    HttpRequest request;
    request.url = forecastUrl(latitude, longitude, fahrenheit);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kTimeoutMs);
    options.maxBodyBytes = kMaxAnswerBytes;
    HttpResponse response = co_await http->send(std::move(request), options);
    co_return response;
}

QCoro::Task<std::optional<QString>> WeatherLookup::cityTime(QString city) const
{
    const WeatherLookup self = *this;
    const std::optional<QByteArray> found = co_await weatherFetchOk(self.http_, self.citySearchUrl(city));
    const std::optional<CityMatch> match = found ? readCityAnswer(*found) : std::nullopt;
    if (!match || match->timeZone.isEmpty())
        co_return std::nullopt;
    const std::optional<QByteArray> body =
        co_await weatherFetchOk(self.http_, self.localTimeUrl(match->latitude, match->longitude, match->timeZone));
    if (!body)
        co_return std::nullopt;
    const std::optional<QString> time = readLocalTimeAnswer(*body);
    if (!time)
        co_return std::nullopt;
    co_return *time + QStringLiteral(" (") + match->timeZone + u')';
}

std::optional<CityMatch> WeatherLookup::readCityAnswer(const QByteArray& body)
{
    const Json doc = parseJsonBounded(body);
    if (!doc.is_object())
        return std::nullopt;
    const auto results = doc.find("results");
    if (results == doc.end() || !results->is_array() || results->empty() || !results->front().is_object())
        return std::nullopt;
    const Json& first = results->front();
    const std::optional<double> lat = weatherCoordinate(first, "latitude");
    const std::optional<double> lon = weatherCoordinate(first, "longitude");
    if (!lat || !lon)
        return std::nullopt;
    CityMatch match{*lat, *lon, {}};
    const auto zone = first.find("timezone");
    if (zone != first.end() && zone->is_string())
        match.timeZone = QString::fromStdString(zone->get<std::string>()).trimmed();
    return match;
}

ForecastReading WeatherLookup::readForecastAnswer(const QByteArray& body)
{
    ForecastReading reading;
    QString why;
    const Json doc = parseJsonBounded(body, &why);
    if (doc.is_discarded()) {
        reading.error = QStringLiteral("the forecast answer is not JSON (") + why + u')';
        return reading;
    }
    if (!doc.is_object()) {
        reading.error = QStringLiteral("the forecast answer is not a JSON object");
        return reading;
    }
    const auto current = doc.find("current");
    if (current == doc.end() || !current->is_object())
        return reading;
    const auto code = current->find("weather_code");
    reading.current = CurrentWeather{
        conditionsFor(code == current->end() ? nullptr : &*code),
        weatherValueText(*current, "temperature_2m"),
        weatherValueText(*current, "relative_humidity_2m"),
        weatherValueText(*current, "wind_speed_10m"),
    };
    return reading;
}

std::optional<QString> WeatherLookup::readLocalTimeAnswer(const QByteArray& body)
{
    const Json doc = parseJsonBounded(body);
    if (!doc.is_object())
        return std::nullopt;
    const auto current = doc.find("current");
    if (current == doc.end() || !current->is_object())
        return std::nullopt;
    const auto time = current->find("time");
    if (time == current->end() || !time->is_string())
        return std::nullopt;
    return QString::fromStdString(time->get<std::string>());
}

QString WeatherLookup::conditionsFor(const Json* code)
{
    const QString unknown = QStringLiteral("unknown conditions");
    if (!code || !code->is_number())
        return unknown;
    if (code->is_number_unsigned() && code->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return QStringLiteral("thunderstorm");
    double whole = 0.0;
    if (code->is_number_float()) {
        // A code written as 2.0 is still code 2; 2.5 is no code.
        const double v = code->get<double>();
        if (!std::isfinite(v) || std::modf(v, &whole) != 0.0)
            return unknown;
    } else {
        whole = static_cast<double>(code->get<qint64>());
    }
    if (whole == 0)
        return QStringLiteral("clear");
    if (whole < 0 || (whole >= 1 && whole <= 3))
        return QStringLiteral("partly cloudy");
    if (whole == 45 || whole == 48)
        return QStringLiteral("foggy");
    if (whole >= 51 && whole <= 57)
        return QStringLiteral("drizzle");
    if (whole >= 61 && whole <= 67)
        return QStringLiteral("rain");
    if (whole >= 71 && whole <= 77)
        return QStringLiteral("snow");
    if (whole >= 80 && whole <= 82)
        return QStringLiteral("rain showers");
    if (whole == 85 || whole == 86)
        return QStringLiteral("snow showers");
    if (whole >= 95)
        return QStringLiteral("thunderstorm");
    return unknown;
}

}  // namespace casoru
