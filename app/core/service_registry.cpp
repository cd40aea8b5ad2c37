#include "app/core/service_registry.h"

#include <algorithm>
#include <atomic>

namespace casoru {
namespace {

std::atomic<ServiceRegistry*> currentRegistry{nullptr};

}  // namespace

ServiceRegistry& ServiceRegistry::current()
{
    ServiceRegistry* registry = currentRegistry.load();
    if (!registry)
        qFatal("[Services] a service was asked for before the application's root was built");
    return *registry;
}

ServiceRegistry* ServiceRegistry::currentOrNull()
{
    return currentRegistry.load();
}

ServiceRegistry* ServiceRegistry::makeCurrent(ServiceRegistry* registry)
{
    return currentRegistry.exchange(registry);
}

ServiceRegistry::~ServiceRegistry()
{
    // A destructor may still use a service made before its own (or even make
    // one): the dying instance stays reachable until its destructor returns,
    // and whatever is made meanwhile is destroyed next.
    std::unique_lock lock(mutex_);
    destroying_ = true;
    while (!made_.empty()) {
        const std::type_index type = made_.back();
        made_.pop_back();
        Entry& e = entries_[type];
        void* object = e.object;
        std::function<void(void*)> deleter = e.deleter;
        lock.unlock();
        if (object && deleter)
            deleter(object);
        lock.lock();
        if (e.object == object) {
            e.object = nullptr;
            e.deleter = nullptr;
        }
    }
    if (currentRegistry.load() == this)
        currentRegistry.store(nullptr);
}

void* ServiceRegistry::getErased(const std::type_index& type)
{
    std::lock_guard lock(mutex_);
    Entry& e = entries_[type];
    if (e.object)
        return e.object;
    if (!e.factory)
        qFatal("[Services] no %s in the application's services: provide it in the root", type.name());
    if (e.making)
        qFatal("[Services] %s needs itself while it is being made", type.name());
    e.making = true;
    void* object = nullptr;
    try {
        object = e.factory();
    } catch (...) {
        e.making = false;
        throw;
    }
    e.making = false;
    // The factory may have put an instance in place meanwhile; the first one stays.
    if (e.object) {
        e.deleterForFactory(object);
        return e.object;
    }
    e.object = object;
    e.deleter = e.deleterForFactory;
    made_.push_back(type);
    return object;
}

void ServiceRegistry::forgetLocked(Entry& e, const std::type_index& type)
{
    if (!e.object)
        return;
    e.object = nullptr;
    e.deleter = nullptr;
    auto it = std::find(made_.rbegin(), made_.rend(), type);
    if (it != made_.rend())
        made_.erase(std::next(it).base());
}

}  // namespace casoru
