// The weather tools' readers of the city search and forecast answers over
// any body: a city has finite coordinates, a forecast is read, absent or
// refused with a reason, and every value it reports is some text.
#include <cmath>

#include "app/features/edge_ai/data/weather_lookup.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(weather_answers)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray body = in.rest();

    if (const std::optional<casoru::CityMatch> city = casoru::WeatherLookup::readCityAnswer(body)) {
        CASORU_FUZZ_CHECK(std::isfinite(city->latitude) && std::isfinite(city->longitude));
        const casoru::WeatherLookup lookup;
        CASORU_FUZZ_CHECK(lookup.forecastUrl(city->latitude, city->longitude, true).isValid());
        if (!city->timeZone.isEmpty())
            CASORU_FUZZ_CHECK(lookup.localTimeUrl(city->latitude, city->longitude, city->timeZone).isValid());
    }
    const casoru::ForecastReading reading = casoru::WeatherLookup::readForecastAnswer(body);
    CASORU_FUZZ_CHECK(reading.error.isEmpty() || !reading.current);
    if (reading.current) {
        CASORU_FUZZ_CHECK(!reading.current->conditions.isEmpty());
        CASORU_FUZZ_CHECK(!reading.current->temperature.isNull() && !reading.current->humidity.isNull() &&
                          !reading.current->windSpeed.isNull());
    }
    (void)casoru::WeatherLookup::readLocalTimeAnswer(body);
    return 0;
}
