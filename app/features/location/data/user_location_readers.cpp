#include "app/features/location/data/user_location_readers.h"

#include <QString>

#include <algorithm>
#include <limits>

#include "app/core/json_depth.h"

namespace casoru {

namespace {

using HistoryJson = nlohmann::ordered_json;

// A whole number that fits a count: a JSON integer, or text spelling one.
std::optional<int> historyCount(const HistoryJson& value)
{
    qint64 n = -1;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        n = u > std::uint64_t(std::numeric_limits<int>::max()) ? -1 : qint64(u);
    } else if (value.is_number_integer()) {
        n = value.get<std::int64_t>();
    } else if (value.is_string()) {
        bool ok = false;
        n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A negative or oversized count says nothing true about the range.
    if (n < 0 || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

}  // namespace

UserLocationHistoryResult readUserLocationHistory(const HistoryJson& data)
{
    UserLocationHistoryResult r;
    if (!data.is_object())
        return r;
    const HistoryJson* list = nullptr;
    // A bare list answer arrives as "value"; the first key present decides,
    // even when it holds no list.
    for (const char* key : {"locations", "Locations", "items", "Items", "value"}) {
        const auto it = data.find(key);
        if (it != data.end() && !it->is_null()) {
            list = &*it;
            break;
        }
    }
    if (list && list->is_array()) {
        for (const HistoryJson& e : *list) {
            if (e.is_object())
                r.locations.append(UserLocation::fromMap(e));
        }
    }
    std::stable_sort(r.locations.begin(), r.locations.end(),
                     [](const UserLocation& a, const UserLocation& b) { return a.reportedAtUtc < b.reportedAtUtc; });
    std::optional<int> count;
    for (const char* key : {"count", "Count"}) {
        const auto it = data.find(key);
        if (it != data.end()) {
            count = historyCount(*it);
            break;
        }
    }
    r.count = count.value_or(int(r.locations.size()));
    return r;
}

std::optional<UserLocation> readUserLocationEvent(const HistoryJson& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return std::nullopt;
    HistoryJson first = arguments.front();
    if (first.is_string()) {
        // A text that does not decode stays text, and so is no fix.
        HistoryJson decoded = parseJsonBounded(QByteArray::fromStdString(first.get<std::string>()));
        if (decoded.is_object())
            first = std::move(decoded);
    }
    if (!first.is_object())
        return std::nullopt;
    return UserLocation::fromMap(first);
}

}  // namespace casoru
