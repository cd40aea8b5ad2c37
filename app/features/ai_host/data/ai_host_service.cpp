#include "app/features/ai_host/data/ai_host_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"

namespace casoru {

AiHostService& AiHostService::instance()
{
    return ServiceRegistry::current().get<AiHostService>();
}

AiHostService::~AiHostService() = default;

HostDiscovery& AiHostService::discovery()
{
    if (!discovery_)
        discovery_ = std::make_shared<HostDiscovery>();
    return *discovery_;
}

bool AiHostService::isEnabled() const
{
    return PreferencesStore::instance().getBool(QStringLiteral("ai_host_enabled")).value_or(false);
}

QString AiHostService::currentDeviceId() const
{
    return PreferencesStore::instance().getString(QStringLiteral("ai_host_device_id")).value_or(QString());
}

QCoro::Task<> AiHostService::resumeIfEnabled()
{
    if (!isEnabled())
        co_return;
    wanted_ = true;
    debugPrint(QStringLiteral("[AiHost] hosting is enabled but not available in this build"));
}

QCoro::Task<> AiHostService::registerInventoryIfPossible()
{
    ++requests_;
    if (!OnDeviceAiGate::instance().enabled() || !connected_)
        co_return;
    ++registrations_;
}

QCoro::Task<> AiHostService::stop()
{
    wanted_ = false;
    connected_ = false;
    co_return;
}

}  // namespace casoru
