#pragma once
// The STUN and TURN servers a call's peer connections use, as the backend
// hands them out, read leniently: the list under "iceServers" in any letter
// case, each server's "urls" (or "url") as a list or one text, and the
// credentials' lifetime, kept so that expired TURN credentials are fetched
// again instead of failing every relayed call.
//
//   WebRtcConfiguration c = WebRtcConfiguration::fromMap(data);
//   for (const WebRtcIceServerConfig& s : c.iceServers) list.push_back(s.toJson());
//   iceConfigStatus(list) == IceConfigStatus::usable   // a TURN relay is there

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace casoru {

struct WebRtcIceServerConfig {
    using Json = nlohmann::ordered_json;
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;

    // Never fails: missing or ill-typed keys give no URLs or no credentials.
    static WebRtcIceServerConfig fromMap(const Json& map);
    // {"urls": [...], "username" and "credential" only when set}.
    Json toJson() const;
    bool operator==(const WebRtcIceServerConfig&) const = default;
};

struct WebRtcConfiguration {
    using Json = nlohmann::ordered_json;
    // Every entry has at least one URL, in the answer's order.
    std::vector<WebRtcIceServerConfig> iceServers;
    // When the TURN credentials stop working, as the answer gave it (an
    // ISO-8601 time), and their lifetime in seconds. Read for the record
    // only: one answer serves the whole run.
    std::optional<QDateTime> credentialExpiresAt;
    std::optional<qint64> credentialTtlSeconds;

    static WebRtcConfiguration fromMap(const Json& map);
};

enum class IceConfigStatus { empty, stunOnly, usable };

// "IceConfigStatus.usable" ...
QString iceConfigStatusText(IceConfigStatus status);
QString iceConfigStatusName(IceConfigStatus status);

// Classifies servers in their toJson form: usable when any URL is a TURN URL
// ("turn:" or "turns:" in any letter case), stunOnly when URLs exist but none
// is, empty otherwise.
IceConfigStatus iceConfigStatus(const std::vector<nlohmann::ordered_json>& servers);

namespace ice {
// Every entry of map under its key as written, lower-cased, and with only its
// first character lower-cased; a later entry overwrites an earlier one that
// lands on the same key. Anything but an object gives an empty object.
nlohmann::ordered_json normalizeKeys(const nlohmann::ordered_json& map);
}  // namespace ice

}  // namespace casoru
