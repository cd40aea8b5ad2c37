#pragma once
// The direct path between a device and an AI host, read as each end reads
// it: on the device, the hub's "WebRtcFromHost" signals and the replies on
// the data channel "ai"; on the host, the hub's "WebRtcFromClient" signals
// and the requests on the channel; on both, the backend's ICE servers. Each
// reader answers none for anything that is to be ignored, and never throws.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "app/services/calls/ice_config.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru::ai_host_direct {

// A "WebRtcFromHost" event's arguments (kind, JSON text): an "answer" with
// its "sdp", or an "ice" candidate with "candidate", "sdpMid" and
// "sdpMLineIndex" (a number, truncated).
struct HostSignal {
    enum class Kind { answer, ice };
    Kind kind = Kind::answer;
    QString sdp;
    peer::IceCandidate candidate;
};
std::optional<HostSignal> readHostSignal(const nlohmann::ordered_json& arguments);

// A "WebRtcFromClient" event's arguments (client id, kind, JSON text): an
// "offer" with its "sdp", or an "ice" candidate read as in readHostSignal.
// The client id is taken as it is; an empty one is none.
struct ClientSignal {
    enum class Kind { offer, ice };
    QString clientId;
    Kind kind = Kind::offer;
    QString sdp;
    peer::IceCandidate candidate;
};
std::optional<ClientSignal> readClientSignal(const nlohmann::ordered_json& arguments);

// The largest request a host reads off the channel; a longer message is
// dropped unread.
inline constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

// A device's chat request on the channel: a text message of at most
// kMaxRequestBytes holding a JSON object, with "correlationId" (empty when
// missing), "backend" ("ollama" when missing) and "request" (as sent).
struct ClientRequest {
    QString correlationId;
    QString backend = QStringLiteral("ollama");
    nlohmann::ordered_json request;
};
std::optional<ClientRequest> readClientRequest(const peer::DataChannelMessage& message);

// A text message holding a JSON object: its "correlationId" (empty when
// missing) and, when "ok" is exactly true, its "result".
struct Reply {
    QString correlationId;
    std::optional<QString> result;
};
std::optional<Reply> readReply(const peer::DataChannelMessage& message);

// The servers of a 200 answer's body: the object, or its "data" (else
// "value") entry; its "iceServers" list (the key in any letter case), each
// object with an address one server. None when the body holds no such list.
std::optional<std::vector<WebRtcIceServerConfig>> readIceAnswer(const QByteArray& body);

}  // namespace casoru::ai_host_direct
