#pragma once
// What the backend hands the location map: a history answer and a live
// "userLocationUpdated" event, read leniently. Neither reader fails: an
// answer of another shape is an empty history, an event of another shape is
// no fix.
//
//   UserLocationHistoryResult r = readUserLocationHistory(response.dataOrEmpty());
//   std::optional<UserLocation> fix = readUserLocationEvent(arguments);

#include <nlohmann/json.hpp>

#include <QList>

#include <optional>

#include "app/services/user_location.h"

namespace casoru {

struct UserLocationHistoryResult {
    QList<UserLocation> locations;  // oldest first
    // How many fixes the backend holds for the range; may exceed the list.
    int count = 0;

    bool operator==(const UserLocationHistoryResult&) const = default;
};

// The envelope's data map of GET "/UserLocation/history".
UserLocationHistoryResult readUserLocationHistory(const nlohmann::ordered_json& data);

// The argument list of one "userLocationUpdated" event: its first argument,
// a location object or the JSON text of one.
std::optional<UserLocation> readUserLocationEvent(const nlohmann::ordered_json& arguments);

}  // namespace casoru
