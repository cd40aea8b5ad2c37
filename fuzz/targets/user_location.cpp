// One location fix read from any JSON document: it never fails, its time of
// measurement is always a valid instant, its figures are finite, and the
// upload body it makes is JSON that reads back the same coordinates.
#include <cmath>

#include "app/core/json_depth.h"
#include "app/services/user_location.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(user_location)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray body = in.rest();
    bool tooDeep = false;
    const nlohmann::ordered_json doc = casoru::parseJsonBounded(body, nullptr, &tooDeep);
    if (doc.is_discarded() || tooDeep)
        return 0;
    const casoru::UserLocation fix = casoru::UserLocation::fromMap(doc);
    CASORU_FUZZ_CHECK(fix.reportedAtUtc.isValid());
    CASORU_FUZZ_CHECK(std::isfinite(fix.latitude) && std::isfinite(fix.longitude));
    for (const std::optional<double>& v :
         {fix.accuracyMeters, fix.altitudeMeters, fix.speedMetersPerSecond, fix.batteryLevelPercent})
        CASORU_FUZZ_CHECK(!v || std::isfinite(*v));
    CASORU_FUZZ_CHECK(fix.platform == fix.platform.toLower());
    const std::string sent = fix.trackBody().dump();
    const nlohmann::ordered_json back = nlohmann::ordered_json::parse(sent, nullptr, false);
    CASORU_FUZZ_CHECK(!back.is_discarded() && back["batteryLevelPercent"].is_null());
    CASORU_FUZZ_CHECK(casoru::UserLocation::fromMap(back).latitude == fix.latitude);
    return 0;
}
