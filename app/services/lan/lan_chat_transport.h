#pragma once
// How LAN chat reaches a peer: the LAN call layer's signed post to the peer's
// "/lan/message" with the envelope {"from", "type": "message", "payload"}.
// That layer implements it and binds it to LanMessaging while its signalling
// runs; LanMessaging only hands it payloads.

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class LanChatTransport {
public:
    virtual ~LanChatTransport() = default;
    // Completes once the peer known as toUserId took the payload; fails with
    // the layer's error (peer unknown or unreachable, no LAN key, time-out).
    virtual QCoro::Task<> send(QString toUserId, nlohmann::ordered_json payload) = 0;
};

}  // namespace casoru
