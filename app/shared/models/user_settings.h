#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

// The server-side settings flags of the signed-in user ("/Setting/get").
struct UserSettings {
    QString id;
    bool useVekAiAgentHistory = false;
    bool allowPushNotification = false;
    bool showVoiceButton = false;
    bool allowChatNotification = false;
    bool trackUserLocation = false;
    bool showCompanyOnDashboard = false;

    static UserSettings fromMap(const nlohmann::ordered_json& map);
};

}  // namespace casoru
