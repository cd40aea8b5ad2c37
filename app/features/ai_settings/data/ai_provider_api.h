#pragma once
// The user's AI provider configuration as the backend keeps it
// (GET "/AiProvider/config"): which provider answers the user's AI chats,
// whether the user stored a key for it, whether the workspace manages it,
// and the computer that hosts a local provider.
//
//   AiProviderConfig c = co_await AiProviderApi::getConfig();   // REST failures reach the caller

#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

namespace casoru {

struct AiProviderConfig {
    QString provider = QStringLiteral("casoru");
    bool hasApiKey = false;
    bool managed = false;
    // The AI host device that runs a "local" provider; empty: any.
    QString hostDeviceId;

    // Lenient: camelCase or PascalCase keys, booleans in their text forms; a
    // missing or blank provider reads as "casoru".
    static AiProviderConfig fromJson(const nlohmann::ordered_json& map);
};

class AiProviderApi {
public:
    // An answer without data reads as an empty configuration.
    static QCoro::Task<AiProviderConfig> getConfig();
};

}  // namespace casoru
