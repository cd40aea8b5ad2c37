#include "app/features/location/data/user_location_repository.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QCoro::Task<UserLocationHistoryResult> UserLocationRepository::history(std::optional<QDateTime> from,
                                                                       std::optional<QDateTime> to)
{
    ApiRequestOptions o;
    if (from && from->isValid())
        o.query.emplace_back(QStringLiteral("from"), toIsoUtc(*from));
    if (to && to->isValid())
        o.query.emplace_back(QStringLiteral("to"), toIsoUtc(*to));
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/UserLocation/history"), std::move(o));
    co_return readUserLocationHistory(r.dataOrEmpty());
}

}  // namespace casoru
