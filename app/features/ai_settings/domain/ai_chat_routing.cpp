/*
 * Combines a cached copy of the signed-in user's configuration with the host id source given at
 * construction to decide whether a chat starts on this computer. prefersLocal awaits config, which
 * answers from the cache when the session's user id matches and otherwise asks the backend, and
 * then applies the static rule. The cache, its user id and the generation counter are shared by
 * overlapping calls, so each coroutine checks its QPointer after an await before touching them
 * again.
 */
#include "app/features/ai_settings/domain/ai_chat_routing.h"

#include "app/core/service_registry.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

AiChatRouting::AiChatRouting(std::function<QString()> thisHostDeviceId) : thisHostDeviceId_(std::move(thisHostDeviceId))
{}

AiChatRouting& AiChatRouting::instance()
{
    return ServiceRegistry::current().get<AiChatRouting>();
}

bool AiChatRouting::isLocalProvider(const QString& provider)
{
    return provider == QLatin1String("local") || provider == QLatin1String("hub");
}

void AiChatRouting::clearCache()
{
    kept_.reset();
    keptFor_.reset();
    ++generation_;
}

bool AiChatRouting::prefersLocalFor(const std::optional<AiProviderConfig>& config,
                                    const std::function<QString()>& thisHostDeviceId)
{
    // The hub answers through the cloud's ordinary path.
    if (!config || !isLocalProvider(config->provider) || config->provider == QLatin1String("hub"))
        return false;
    const QString wanted = config->hostDeviceId.trimmed();
    // A local provider without a named computer is taken to be this one.
    if (wanted.isEmpty())
        return true;
    QString here;
    try {
        here = thisHostDeviceId ? thisHostDeviceId().trimmed() : QString();
    } catch (...) {
        // When the id source throws, a named host cannot be matched, so the answer is false and no
        // exception leaves this function.
        return false;
    }
    return !here.isEmpty() && wanted == here;
}

QCoro::Task<std::optional<AiProviderConfig>> AiChatRouting::config()
{
    QPointer<AiChatRouting> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return std::nullopt;
    const QString userId = session.userId.value_or(QString()).trimmed();
    if (kept_ && keptFor_ == userId) {
        // A copy: returning the member itself would move it away.
        const std::optional<AiProviderConfig> kept = kept_;
        co_return kept;
    }
    // If clearCache runs during the fetch, say moving the generation from 4 to 5, this caller
    // still gets the answer but it is not kept.
    const quint64 generation = generation_;
    std::optional<AiProviderConfig> fetched;
    try {
        fetched = co_await AiProviderApi::getConfig();
    } catch (...) {
        // Nothing is kept: the next question asks again.
    }
    if (!self)
        co_return fetched;
    if (fetched) {
        if (generation == generation_) {
            kept_ = fetched;
            keptFor_ = userId;
        }
        co_return fetched;
    }
    if (keptFor_ != userId) {
        // Another user's configuration says nothing about this one.
        kept_.reset();
        keptFor_.reset();
    }
    // After a failed fetch this is usually none, but an overlapping call may have filled the cache
    // for the same user meanwhile.
    const std::optional<AiProviderConfig> kept = kept_;
    co_return kept;
}

QCoro::Task<bool> AiChatRouting::prefersLocal()
{
    QPointer<AiChatRouting> self(this);
    const std::optional<AiProviderConfig> c = co_await config();
    if (!self)
        co_return false;
    co_return prefersLocalFor(c, thisHostDeviceId_);
}

}  // namespace casoru
