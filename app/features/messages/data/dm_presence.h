#pragma once
// The other user's presence as the hub reports it ("GetPresence",
// "PresenceChanged"), and the line under their name in the thread header:
// "Online", "Last seen 5 mins ago", "Last seen 2 days 5 hours ago" ...
//
//   if (auto p = dmParsePresence(payload)) presence_[p->userId] = *p;
//   header.setSubtitle(dmPresenceLabel(presence_.value(peer)));

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

struct DmPresence {
    QString userId;  // never empty
    bool online = false;
    std::optional<QDateTime> lastSeen;

    bool operator==(const DmPresence&) const = default;
};

// None without a user id. Online only for the boolean true or the text
// "true" exactly; "lastSeenIso" is ISO-8601 (none when it does not parse).
std::optional<DmPresence> dmParsePresence(const Json& map);

// "" without a presence or, when offline, without a last-seen time;
// "Online"; else "Last seen …" by the time since then (a time in the future
// counts as just now). The one-argument form reads the app clock.
QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now);
QString dmPresenceLabel(const std::optional<DmPresence>& presence);

}  // namespace casoru::messages
