#include "app/platform/push_service.h"

namespace casoru {

namespace {
std::unique_ptr<PushService>& current()
{
    static std::unique_ptr<PushService> service;
    return service;
}
}  // namespace

PushService& PushService::instance()
{
    auto& s = current();
    if (!s)
        s = std::make_unique<NoPushService>();
    return *s;
}

std::unique_ptr<PushService> PushService::setInstance(std::unique_ptr<PushService> service)
{
    std::unique_ptr<PushService> previous = std::move(current());
    current() = std::move(service);
    return previous;
}

QCoro::Task<std::optional<QString>> NoPushService::token()
{
    co_return std::nullopt;
}

}  // namespace casoru
