#include "app/services/caller_name_cache.h"
#include "app/core/service_registry.h"

namespace casoru {
namespace {

struct CacheState {
    QHash<QString, QString> names;
    int warmUps = 0;
};

CacheState& state()
{
    return ServiceRegistry::current().state<CacheState>();
}

}  // namespace

void CallerNameCache::remember(const QString& userId, const QString& displayName)
{
    if (userId.isEmpty() || displayName.trimmed().isEmpty())
        return;
    state().names.insert(userId, displayName.trimmed());
}

QString CallerNameCache::nameFor(const QString& userId)
{
    return state().names.value(userId);
}

void CallerNameCache::clear()
{
    state().names.clear();
}

QCoro::Task<> CallerNameCache::warmUp()
{
    ++state().warmUps;
    // The contacts list that fills the cache comes with the connections
    // client; the names remembered so far stay as they are.
    co_return;
}

int CallerNameCache::warmUpCount()
{
    return state().warmUps;
}

int CallerNameCache::size()
{
    return static_cast<int>(state().names.size());
}

}  // namespace casoru
