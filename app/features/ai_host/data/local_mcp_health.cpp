/*
 * Tells from status and body together whether an answer is our own server's; the cheap status test
 * comes before any parsing.
 */
#include "app/features/ai_host/data/local_mcp_health.h"

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"

namespace casoru {

bool isOwnMcpHealthAnswer(int status, const QByteArray& body)
{
    if (status != 200)
        return false;
    const nlohmann::ordered_json answer = parseJsonBounded(body);
    if (!answer.is_object())
        return false;
    const auto service = answer.find("service");
    const auto ok = answer.find("ok");
    // Types are checked before values: {"ok": "true"} stops at is_boolean().
    return service != answer.end() && service->is_string() && service->get<std::string>() == "casoru_mcp" &&
        ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

}  // namespace casoru
