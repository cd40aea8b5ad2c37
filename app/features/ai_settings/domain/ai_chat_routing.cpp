#include "app/features/ai_settings/domain/ai_chat_routing.h"

#include "app/core/service_registry.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

AiChatRouting::AiChatRouting(std::function<QString()> thisHostDeviceId) : thisHostDeviceId_(std::move(thisHostDeviceId))
{}

AiChatRouting& AiChatRouting::instance()
{
    return ServiceRegistry::current().get<AiChatRouting>();
}

bool AiChatRouting::prefersLocalFor(const std::optional<AiProviderConfig>& config,
                                    const std::function<QString()>& thisHostDeviceId)
{
    if (!config || config->provider.toLower() != QLatin1String("local"))
        return false;
    if (config->hostDeviceId.isEmpty())
        return true;
    try {
        return thisHostDeviceId && config->hostDeviceId == thisHostDeviceId();
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> AiChatRouting::prefersLocal()
{
    QPointer<AiChatRouting> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return false;
    const QString userId = session.userId.value_or(QString());
    if (!keptFor_ || *keptFor_ != userId) {
        std::optional<AiProviderConfig> fetched;
        try {
            fetched = co_await AiProviderApi::getConfig();
        } catch (...) {
        }
        if (!self)
            co_return false;
        if (fetched) {
            kept_ = fetched;
            keptFor_ = userId;
        } else if (keptFor_ && *keptFor_ != userId) {
            // Another user's configuration says nothing about this one.
            kept_.reset();
            keptFor_.reset();
        }
    }
    co_return prefersLocalFor(kept_, thisHostDeviceId_);
}

}  // namespace casoru
