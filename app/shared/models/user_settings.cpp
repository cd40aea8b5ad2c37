#include "app/shared/models/user_settings.h"

#include "app/shared/models/model_json.h"

namespace casoru {

namespace {

bool strictBool(const nlohmann::ordered_json& map, const char* key)
{
    const auto* value = model_json::entry(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

const nlohmann::ordered_json* eitherKey(const nlohmann::ordered_json& map, const char* first, const char* second)
{
    const auto* value = model_json::entry(map, first);
    return value ? value : model_json::entry(map, second);
}

}  // namespace

UserSettings UserSettings::fromMap(const nlohmann::ordered_json& map)
{
    using model_json::entry;
    using model_json::lenientBool;
    UserSettings s;
    s.id = model_json::firstText(map, {"id"}).value_or(QString());
    s.useVekAiAgentHistory = strictBool(map, "UseVekAiAgentHistory");
    s.allowPushNotification = strictBool(map, "AllowPushNotification");
    s.showVoiceButton = lenientBool(entry(map, "ShowVoiceButton"));
    s.allowChatNotification = lenientBool(entry(map, "AllowChatNotification"));
    s.trackUserLocation = lenientBool(eitherKey(map, "TrackUserLocation", "trackUserLocation"));
    s.showCompanyOnDashboard = lenientBool(eitherKey(map, "ShowCompanyOnDashboard", "showCompanyOnDashboard"));
    return s;
}

}  // namespace casoru
