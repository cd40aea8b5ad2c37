#pragma once
// What an AI host sends to a device on the direct path, read as the device
// reads it: the hub's "WebRtcFromHost" signals, the replies on the data
// channel "ai", and the backend's ICE servers. Each reader answers none for
// anything that is to be ignored, and never throws.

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

// A text message holding a JSON object: its "correlationId" (empty when
// missing) and, when "ok" is exactly true, its "result".
struct Reply {
    QString correlationId;
    std::optional<QString> result;
};
std::optional<Reply> readReply(const peer::DataChannelMessage& message);

// The servers of a 200 answer's body: the object, or its "data" (else
// "value") entry; its "iceServers" (else "iceservers") list, each object with
// an address one server. None when the body holds no such list.
std::optional<std::vector<WebRtcIceServerConfig>> readIceAnswer(const QByteArray& body);

}  // namespace casoru::ai_host_direct
