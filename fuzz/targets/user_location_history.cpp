// The location map's two readers over any JSON: a history answer's data and
// a live event's argument list. Neither fails; the history is sorted oldest
// first, holds no more fixes than the answer's list has objects, and its
// count is never negative; an event gives a fix only from an object or the
// text of one.
#include "app/core/json_depth.h"
#include "app/features/location/data/user_location_readers.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(user_location_history)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray body = in.rest();
    bool tooDeep = false;
    const nlohmann::ordered_json doc = casoru::parseJsonBounded(body, nullptr, &tooDeep);
    if (doc.is_discarded() || tooDeep)
        return 0;

    const casoru::UserLocationHistoryResult history = casoru::readUserLocationHistory(doc);
    CASORU_FUZZ_CHECK(history.count >= 0);
    for (qsizetype i = 1; i < history.locations.size(); ++i)
        CASORU_FUZZ_CHECK(!(history.locations.at(i).reportedAtUtc < history.locations.at(i - 1).reportedAtUtc));
    if (!doc.is_object()) {
        CASORU_FUZZ_CHECK(history.locations.isEmpty() && history.count == 0);
    }

    const std::optional<casoru::UserLocation> fix = casoru::readUserLocationEvent(doc);
    if (fix) {
        CASORU_FUZZ_CHECK(doc.is_array() && !doc.empty());
        CASORU_FUZZ_CHECK(doc.front().is_object() || doc.front().is_string());
    }
    // Any value as the event's only argument, bare and as its text.
    (void)casoru::readUserLocationEvent(nlohmann::ordered_json::array({doc}));
    (void)casoru::readUserLocationEvent(nlohmann::ordered_json::array({doc.dump()}));
    return 0;
}
