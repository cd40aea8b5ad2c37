#pragma once
// The call endpoints of the backend. The ICE servers come from GET
// "/Call/ice-config" through the REST client (bearer token, renewal, one
// repetition after a 401, the offline cache); the answer's data may hold the
// configuration itself or wrap it in "value" or "data".
//
//   WebRtcConfiguration c = co_await CallApi::loadIceConfiguration();   // ApiException

#include <qcoro/qcorotask.h>

#include "app/services/calls/ice_config.h"

namespace casoru {

class CallApi {
public:
    static constexpr const char* kIceConfigPath = "/Call/ice-config";
    static QCoro::Task<WebRtcConfiguration> loadIceConfiguration();
    // The configuration inside a REST answer's data.
    static WebRtcConfiguration parseIceAnswer(const nlohmann::ordered_json& data);
};

}  // namespace casoru
