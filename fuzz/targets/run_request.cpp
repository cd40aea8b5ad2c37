// A RunRequest as another device sends it through the hub: either a request
// with a correlation id to answer, or nothing at all, never a half-read one.
#include "app/core/json_depth.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(run_request)
{
    using Json = nlohmann::ordered_json;
    casoru::fuzz::Input in(data, size);
    // The first byte picks the hub's shape: the request as a text argument,
    // or the argument list itself as the hub decoded it.
    const bool asText = in.byte() % 2 == 0;
    const QByteArray body = in.rest();
    Json arguments = Json::array();
    if (asText) {
        arguments.push_back(body.toStdString());
    } else {
        arguments = casoru::parseJsonBounded(body);
        if (arguments.is_discarded())
            return 0;
    }
    const std::optional<casoru::RunRequest> r = casoru::readRunRequest(arguments);
    if (!r)
        return 0;
    CASORU_FUZZ_CHECK(!r->correlationId.isEmpty());
    CASORU_FUZZ_CHECK(arguments.is_array() && !arguments.empty());
    return 0;
}
