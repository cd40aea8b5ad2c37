#include "app/services/calls/call_api.h"

#include "app/shared/services/api_client.h"

namespace casoru {

WebRtcConfiguration CallApi::parseIceAnswer(const nlohmann::ordered_json& data)
{
    if (!data.is_object())
        return {};
    const auto value = data.find("value");
    if (value != data.end() && value->is_object())
        return WebRtcConfiguration::fromMap(*value);
    const auto inner = data.find("data");
    if (inner != data.end() && inner->is_object())
        return WebRtcConfiguration::fromMap(*inner);
    return WebRtcConfiguration::fromMap(data);
}

QCoro::Task<WebRtcConfiguration> CallApi::loadIceConfiguration()
{
    const ApiResponse response = co_await ApiClient::request(QString::fromLatin1(kIceConfigPath));
    co_return parseIceAnswer(response.dataOrEmpty());
}

}  // namespace casoru
