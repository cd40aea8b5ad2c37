#pragma once
// The services of one application run, by type. The application's root
// (app/app_services.h) fills a registry at start-up with how each service is
// made; code in any layer reaches a service through the current registry
// without knowing the layer that made it:
//
//   registry.provideFactory<SecureStore>([] { return std::make_unique<AutoSecureStore>(); });
//   SecureStore& store = ServiceRegistry::current().get<SecureStore>();
//
// A service is made on first use, so whatever it uses while being made is
// made before it; the registry destroys them in the reverse order of making.
// A module's private state (a cache, a pending flag) lives here too, made on
// first use by `state<T>()`, so that every root starts from a clean slate.
// Tests swap a service with `replace` (owned) or `borrow` (not owned).
//
// Lookups are guarded by a lock, so other threads may use them; a service's
// own thread rules stay its own.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace casoru {

class ServiceRegistry {
public:
    ServiceRegistry() = default;
    // Destroys what it holds, the last made first.
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // The registry of the running root. A program that uses a service before
    // building a root is a programming error and stops with the type's name.
    static ServiceRegistry& current();
    static ServiceRegistry* currentOrNull();
    // Makes `registry` current; answers the one it replaces.
    static ServiceRegistry* makeCurrent(ServiceRegistry* registry);

    // An instance made elsewhere, owned from now on.
    template <class T>
    void provide(std::unique_ptr<T> service)
    {
        replace<T>(std::move(service)).reset();
    }

    // How to make T when it is first asked for.
    template <class T>
    void provideFactory(std::function<std::unique_ptr<T>()> make)
    {
        std::lock_guard lock(mutex_);
        entry(typeid(T)).factory = [make = std::move(make)]() -> void* { return make().release(); };
        entry(typeid(T)).deleterForFactory = [](void* p) { delete static_cast<T*>(p); };
    }

    // The service; made by its factory on first use.
    template <class T>
    T& get()
    {
        return *static_cast<T*>(getErased(typeid(T)));
    }

    // The service if it is there already (never makes it).
    template <class T>
    T* find()
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(typeid(T));
        return it == entries_.end() ? nullptr : static_cast<T*>(it->second.object);
    }

    // The service, made by its factory on first use, or nullptr when the
    // root provides none or its factory answers none (an optional facility
    // this build or computer may lack).
    template <class T>
    T* tryGet()
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(typeid(T));
        if (it == entries_.end() || (!it->second.object && !it->second.factory))
            return nullptr;
        return static_cast<T*>(getErased(typeid(T)));
    }

    // Puts `service` in place of the current instance and answers that one
    // when it was owned here. nullptr only drops it: the next use makes a new
    // one by the factory.
    template <class T>
    std::unique_ptr<T> replace(std::unique_ptr<T> service)
    {
        std::unique_ptr<T> previous;
        {
            std::lock_guard lock(mutex_);
            Entry& e = entry(typeid(T));
            if (e.object && e.deleter)
                previous.reset(static_cast<T*>(e.object));
            forgetLocked(e, typeid(T));
            if (service) {
                e.object = service.release();
                e.deleter = [](void* p) { delete static_cast<T*>(p); };
                made_.push_back(typeid(T));
            }
        }
        return previous;
    }

    // Uses `service` (owned by the caller) in place of the current instance,
    // which is destroyed when it was owned here; nullptr goes back to the factory.
    template <class T>
    void borrow(T* service)
    {
        void* dropped = nullptr;
        std::function<void(void*)> deleter;
        {
            std::lock_guard lock(mutex_);
            Entry& e = entry(typeid(T));
            if (e.object && e.deleter) {
                dropped = e.object;
                deleter = e.deleter;
            }
            forgetLocked(e, typeid(T));
            if (service) {
                e.object = service;
                made_.push_back(typeid(T));
            }
        }
        if (dropped)
            deleter(dropped);
    }

    // Lets go of `service` without destroying it, if it is the current one
    // (an object that leaves before the registry calls this from its destructor).
    template <class T>
    void forget(T* service)
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(typeid(T));
        if (it != entries_.end() && it->second.object == service)
            forgetLocked(it->second, typeid(T));
    }

    // Destroys the instance (when owned here); the next use makes a new one.
    template <class T>
    void reset()
    {
        borrow<T>(nullptr);
    }

    // A module's own state, default-made on first use and kept with this root.
    // T is the module's own type (a struct in an unnamed namespace): the type
    // is the key, so a shared type such as QString would mix two modules' state.
    template <class T>
    T& state()
    {
        static_assert(std::is_class_v<T>, "state<T>() needs a type of the module's own");
        {
            std::lock_guard lock(mutex_);
            Entry& e = entry(typeid(T));
            if (!e.factory) {
                e.factory = []() -> void* { return new T(); };
                e.deleterForFactory = [](void* p) { delete static_cast<T*>(p); };
            }
        }
        return get<T>();
    }

private:
    struct Entry {
        void* object = nullptr;
        std::function<void(void*)> deleter;  // empty: borrowed
        std::function<void*()> factory;
        std::function<void(void*)> deleterForFactory;
        bool making = false;
    };

    Entry& entry(const std::type_index& type) { return entries_[type]; }
    void* getErased(const std::type_index& type);
    // Takes the instance out of the order of making without destroying it.
    void forgetLocked(Entry& e, const std::type_index& type);

    std::recursive_mutex mutex_;
    std::unordered_map<std::type_index, Entry> entries_;
    std::vector<std::type_index> made_;  // in the order of making
    bool destroying_ = false;
};

}  // namespace casoru
