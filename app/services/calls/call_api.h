#pragma once
// The call endpoints of the backend. The ICE servers come from GET
// "/Call/ice-config" through the REST client (bearer token, renewal, one
// repetition after a 401, the offline cache); the answer's data may hold the
// configuration itself or wrap it in "value" or "data".
//
//   WebRtcConfiguration c = co_await CallApi::loadIceConfiguration();   // ApiException
//
// The call log lives under "/Call/logs": the newest 100 entries, a new
// entry, and the removal of one (its id is one path segment):
//
//   std::vector<CallLogDto> logs = co_await CallApi::fetchCallLogs();
//   CallLogDto created = co_await CallApi::createCallLog(request);
//   bool gone = co_await CallApi::deleteCallLog(id);

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/services/calls/call_log.h"
#include "app/services/calls/ice_config.h"

namespace casoru {

class CallApi {
public:
    static constexpr const char* kIceConfigPath = "/Call/ice-config";
    static QCoro::Task<WebRtcConfiguration> loadIceConfiguration();
    // The configuration inside a REST answer's data.
    static WebRtcConfiguration parseIceAnswer(const nlohmann::ordered_json& data);

    static constexpr const char* kCallLogsPath = "/Call/logs";
    static constexpr int kCallLogLimit = 100;
    // GET with "limit" = "100"; ApiException when the request fails.
    static QCoro::Task<std::vector<CallLogDto>> fetchCallLogs();
    // POST; ApiException, or std::runtime_error "Unexpected response when
    // creating call log" when the answer holds no log.
    static QCoro::Task<CallLogDto> createCallLog(CallLogCreateRequest request);
    // DELETE; answers the envelope's success flag. An id that is empty,
    // "." or "..", or holds control characters, fails with
    // std::invalid_argument before any request.
    static QCoro::Task<bool> deleteCallLog(QString id);

    // The items of a list answer's data: its "items", "Items", "value" or
    // "data" as a list (its objects) or one object; else the data itself
    // when it is a non-empty object.
    static std::vector<nlohmann::ordered_json> extractCallLogItems(const nlohmann::ordered_json& data);
    // The created log in an answer's data: its "data" object, else its
    // "value" object, else the data itself; none when data is no object.
    static std::optional<nlohmann::ordered_json> extractCallLogPayload(const nlohmann::ordered_json& data);
    // Why an id cannot name a call log in a path; empty when it can.
    static QString callLogIdProblem(const QString& id);
};

}  // namespace casoru
