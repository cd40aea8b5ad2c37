#include "app/features/ai_settings/data/ai_provider_api.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

AiProviderConfig AiProviderConfig::fromJson(const nlohmann::ordered_json& map)
{
    using namespace jsonread;
    AiProviderConfig c;
    if (!map.is_object())
        return c;
    const QString provider = strOr(map, {"provider"}).trimmed();
    if (!provider.isEmpty())
        c.provider = provider;
    c.hasApiKey = boolOr(map, {"hasApiKey"}, false);
    c.managed = boolOr(map, {"managed", "isManaged"}, false);
    c.hostDeviceId = strOr(map, {"hostDeviceId"}).trimmed();
    return c;
}

QCoro::Task<AiProviderConfig> AiProviderApi::getConfig()
{
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/config"));
    co_return AiProviderConfig::fromJson(answer.dataOrEmpty());
}

}  // namespace casoru
