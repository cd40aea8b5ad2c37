/*
 * Awaits the backend save before clearing the routing's cache, so a false result or an exception
 * leaves the kept configuration and its generation untouched.
 */
#include "app/features/ai_settings/domain/ai_config_save.h"

#include "app/features/ai_settings/domain/ai_chat_routing.h"

namespace casoru {

QCoro::Task<bool> AiConfigSave::save(QString provider, bool useDeviceControl, AiProviderApi::SaveConfigOptions options)
{
    const bool saved = co_await AiProviderApi::saveConfig(std::move(provider), useDeviceControl, std::move(options));
    if (saved)
        AiChatRouting::instance().clearCache();
    co_return saved;
}

}  // namespace casoru
