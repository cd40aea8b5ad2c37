#pragma once
// The stored fixes of a time range, read from the backend.
//
//   UserLocationHistoryResult r = co_await UserLocationRepository::history(from, to);
//   // GET "/UserLocation/history?from=…&to=…" (each bound only when given);
//   // ApiException when the request fails

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/location/data/user_location_readers.h"

namespace casoru {

class UserLocationRepository {
public:
    // Local or UTC times; both go as UTC ISO-8601 text.
    static QCoro::Task<UserLocationHistoryResult> history(std::optional<QDateTime> from = std::nullopt,
                                                          std::optional<QDateTime> to = std::nullopt);
};

}  // namespace casoru
