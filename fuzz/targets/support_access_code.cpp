// The support-access answer's data as the code screen reads it. The reader
// either refuses the data (JsonTypeError) or answers a request whose
// expiry is whole, non-negative seconds; a code it answers is text that a
// number or a string gave.
#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/features/support/data/support_access_api.h"
#include "app/shared/models/device_models.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(support_access_code)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray body = in.all();
    const nlohmann::ordered_json json = casoru::parseJsonBounded(body);
    try {
        const auto pending = casoru::SupportAccessApi::readPending(json);
        if (pending) {
            CASORU_FUZZ_CHECK(pending->expiresInSeconds >= 0);
            CASORU_FUZZ_CHECK(pending->expiresInSeconds <= 1'000'000'000);
        }
    } catch (const casoru::JsonTypeError&) {
    }
    return 0;
}
