#pragma once
// The user's local consent to location tracking and who the location is
// shared with, as screens outside the location settings read them.
//
//   bool tracking = co_await LocationConsentGate::ensureLoaded();
//   LocationSharingState s = co_await LocationShareApi::getState();   // ApiException on failure
//   s.activeConsumers().size();

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class LocationConsentGate {
public:
    static constexpr auto kConsentKey = "location_tracking_consent";
    // The preference as stored now (absent or not a boolean: no); the
    // preferences store is already in memory, so nothing waits.
    static QCoro::Task<bool> ensureLoaded();
    static bool consent();
};

struct LocationConsumer {
    QString userId;
    std::optional<QDateTime> expiresAt;
};

struct LocationSharingState {
    bool enabled = false;
    QList<LocationConsumer> consumers;
    QString precision;
    std::optional<int> defaultExpiryHours;

    // Consumers whose grant has no end or has not ended at `now`.
    QList<LocationConsumer> activeConsumers(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    static LocationSharingState fromJson(const nlohmann::ordered_json& data);
};

class LocationShareApi {
public:
    // GET "/location-share/state"; data that is not an object is the empty state.
    static QCoro::Task<LocationSharingState> getState();
};

}  // namespace casoru
