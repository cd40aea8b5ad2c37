#pragma once
// One location fix: made on this computer for upload, or read back from the
// backend (history, the live stream). Immutable.
//
//   UserLocation fix = UserLocation::fromMap(json);   // never fails
//   Json body = fix.trackBody();                      // POST "/UserLocation/track"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

struct UserLocation {
    QString id;      // the server's id; empty for a fix made here
    QString userId;  // the owner; empty for a fix made here
    double latitude = 0;
    double longitude = 0;
    std::optional<double> accuracyMeters;
    std::optional<double> altitudeMeters;
    std::optional<double> speedMetersPerSecond;
    std::optional<double> batteryLevelPercent;
    QDateTime reportedAtUtc;                // when the position was measured
    std::optional<QDateTime> createdAtUtc;  // when it was recorded
    QString platform;                       // lower case; may be empty

    // Reads a server object leniently: for each field the first key present
    // wins; a number may come as text. No usable time of measurement reads
    // as now; an unreadable coordinate reads as 0.
    static UserLocation fromMap(const nlohmann::ordered_json& map);

    // The upload body. The battery level is always null (nothing here reads
    // one), and a figure that is missing or not finite goes as null.
    nlohmann::ordered_json trackBody() const;

    bool operator==(const UserLocation&) const = default;
};

}  // namespace casoru
