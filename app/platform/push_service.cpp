/*
 * Finds the current service through the registry, so a replacement serves the next instance()
 * call.
 */
#include "app/platform/push_service.h"
#include "app/core/service_registry.h"

namespace casoru {

PushService& PushService::instance()
{
    return ServiceRegistry::current().get<PushService>();
}

std::unique_ptr<PushService> PushService::setInstance(std::unique_ptr<PushService> service)
{
    return ServiceRegistry::current().replace<PushService>(std::move(service));
}

void PushService::messageOpened(const QVariantMap& data)
{
    // Calling an empty std::function throws, so without a handler the message is dropped.
    if (onMessageOpened_)
        onMessageOpened_(data);
}

QCoro::Task<std::optional<QString>> NoPushService::token()
{
    co_return std::nullopt;
}

}  // namespace casoru
