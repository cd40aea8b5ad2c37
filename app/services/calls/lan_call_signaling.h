#pragma once
// The LAN call transport as the call engine sees it: while LAN mode is on,
// one-to-one call signals go to the peer's installation on the local network
// instead of through the call hub.

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class LanCallSignaling {
public:
    using Json = nlohmann::ordered_json;
    virtual ~LanCallSignaling() = default;
    virtual QCoro::Task<> sendOffer(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendAnswer(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendIceCandidate(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendHangUp(QString toUserId, Json payload) = 0;
    virtual QCoro::Task<> sendDecline(QString toUserId, Json payload) = 0;
};

}  // namespace casoru
