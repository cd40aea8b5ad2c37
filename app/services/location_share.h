#pragma once
// Who may see the signed-in user's location, as the backend keeps it: the
// master switch, the default precision and the people with a grant. The
// states are immutable values; a change makes a new one.
//
//   LocationSharingState s = co_await LocationShareApi::getState();   // ApiException on failure
//   s.activeConsumers().size();
//   co_await LocationShareApi::setSharingEnabled(true, LocationSharingPrecision::approximate);
//   LocationShareConsumer c = co_await LocationShareApi::grant(userId, LocationSharingPrecision::exact, 8);
//   co_await LocationShareApi::revoke(c.userId);
//
// This family of answers is read strictly: camelCase keys only, and only
// true or the text "true" (any letter case) counts as true. It stays off the
// lenient readers on purpose: a PascalCase key or a 1 would widen who sees
// the location.

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

// The client never moves a coordinate for the precision: it only carries
// the choice to the backend and shows it.
enum class LocationSharingPrecision { exact, approximate };

// "exact" or "approximate", as the wire and the preferences spell it.
QString locationPrecisionName(LocationSharingPrecision precision);

struct LocationShareConsumer {
    QString userId;                      // empty when the server sent none
    QString displayName;                 // empty when the server sent none
    std::optional<QDateTime> expiresAt;  // UTC; none: the grant never ends
    LocationSharingPrecision precision = LocationSharingPrecision::exact;

    // Ended strictly before `now`: a grant whose end is now still holds.
    bool isExpired(const QDateTime& now) const;
    bool isExpired() const;

    // Never fails: missing or unreadable members fall back to empty, exact
    // and no expiry. A time without a zone is local time.
    static LocationShareConsumer fromMap(const nlohmann::ordered_json& map);

    bool operator==(const LocationShareConsumer&) const = default;
};

struct LocationSharingState {
    bool sharingEnabled = false;
    QList<LocationShareConsumer> consumers;  // the server's order, expired grants included
    LocationSharingPrecision precision = LocationSharingPrecision::exact;
    // Carried along unchanged; nothing shows it.
    std::optional<int> defaultExpiresAfterHours;

    // The one default: sharing off, nobody, exact, no default expiry.
    static const LocationSharingState& defaultState();

    // defaultExpiresAfterHours always stays as it is.
    LocationSharingState copyWith(std::optional<bool> sharingEnabled,
                                  std::optional<QList<LocationShareConsumer>> consumers = std::nullopt,
                                  std::optional<LocationSharingPrecision> precision = std::nullopt) const;

    // The consumers whose grant has not ended, in list order.
    QList<LocationShareConsumer> activeConsumers(const QDateTime& now) const;
    QList<LocationShareConsumer> activeConsumers() const;

    bool operator==(const LocationSharingState&) const = default;
};

class LocationShareApi {
public:
    // GET "/location-share/state".
    static QCoro::Task<LocationSharingState> getState();
    // PUT "/location-share/settings": {"sharingEnabled"} and, only when
    // given, "precision".
    static QCoro::Task<> setSharingEnabled(bool enabled,
                                           std::optional<LocationSharingPrecision> precision = std::nullopt);
    // POST "/location-share/grant"; `target` is a user id or a user name,
    // sent as given. No hours: the grant never ends (no key is sent).
    static QCoro::Task<LocationShareConsumer> grant(QString target, LocationSharingPrecision precision,
                                                    std::optional<int> expiresAfterHours = std::nullopt);
    // DELETE "/location-share/revoke?targetUserId=…", without a body.
    static QCoro::Task<> revoke(QString targetUserId);

    // The state in an answer's data; data that is not an object is the
    // default state. Never fails.
    static LocationSharingState readState(const nlohmann::ordered_json& data);

private:
    friend struct LocationShareConsumer;
    // true, or a text that lower-cased is "true"; everything else is false.
    static bool readBool(const nlohmann::ordered_json* value);
    // An integer, or a text that is one; anything else (24.0 too) is none.
    static std::optional<int> readInt(const nlohmann::ordered_json* value);
    // approximate for the text "approximate" in any case; exact otherwise.
    static LocationSharingPrecision parsePrecision(const nlohmann::ordered_json* value);
};

}  // namespace casoru
