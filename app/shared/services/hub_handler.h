#pragma once
// A handler that a long-lived hub service keeps for its callers: a function
// bound to a context QObject. The service never forgets handlers on its own,
// so the context decides their life: once it is destroyed the handler never
// runs again. Two handlers are the same when they are the same member
// function of the same object (or carry the same key for the same object),
// which lets a screen hand its handlers to every connect without hearing an
// event twice.
//
//   HubHandler<const Json&> h(screen, &MessagesScreenState::onDirectMessage);
//   HubHandler<bool> s(screen, "state", [screen](bool up) { ... });

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace casoru {

template <typename Arg>
class HubHandler {
public:
    HubHandler() = default;

    template <typename T, typename = std::enable_if_t<std::is_base_of_v<QObject, T>>>
    HubHandler(T* context, void (T::*method)(Arg))
        : context_(context), bound_(context != nullptr), key_(typeid(T).name())
    {
        key_.append(reinterpret_cast<const char*>(&method), sizeof(method));
        if (context)
            fn_ = [context, method](Arg value) { (context->*method)(std::forward<Arg>(value)); };
    }

    HubHandler(QObject* context, const QString& key, std::function<void(Arg)> fn)
        : context_(context), bound_(context != nullptr), key_("key:" + key.toUtf8()), fn_(std::move(fn))
    {}

    explicit operator bool() const { return bool(fn_); }
    // Its context still exists.
    bool alive() const { return fn_ && bound_ && context_; }
    bool sameAs(const HubHandler& other) const
    {
        return alive() && other.alive() && context_ == other.context_ && key_ == other.key_;
    }
    // Does nothing once the context is gone.
    void operator()(Arg value) const
    {
        if (alive())
            fn_(std::forward<Arg>(value));
    }

private:
    QPointer<QObject> context_;
    bool bound_ = false;
    QByteArray key_;
    std::function<void(Arg)> fn_;
};

}  // namespace casoru
