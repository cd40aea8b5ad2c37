/*
 * Forwards remote-control work to the host program as method calls on one channel and awaits each
 * reply. Event JSON is first converted to the engine's value type, and the messenger is looked up
 * again for each call. Error replies are logged here by their code, and only ensureReady passes a
 * result back to its caller.
 */
#include "app/services/calls/remote_input_injector.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/host_method_call.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace casoru {

namespace {

// Integers are tested before numbers in general because is_number() also accepts them: 3 stays an
// integer, 0.5 becomes a double. Objects convert recursively; null and arrays end as an empty
// value.
engine::Value remoteInputValue(const nlohmann::ordered_json& j)
{
    if (j.is_boolean())
        return engine::Value(j.get<bool>());
    if (j.is_number_integer())
        return engine::Value(j.get<std::int64_t>());
    if (j.is_number())
        return engine::Value(j.get<double>());
    if (j.is_string())
        return engine::Value(j.get<std::string>());
    if (j.is_object()) {
        engine::ValueMap map;
        for (const auto& [key, value] : j.items())
            map.emplace_back(engine::Value(key), remoteInputValue(value));
        return engine::Value(std::move(map));
    }
    return engine::Value();
}

}  // namespace

RemoteInputInjector::RemoteInputInjector(engine::BinaryMessenger* messenger)
    : ownMessenger_(std::make_unique<engine::BinaryMessenger>()), messenger_(messenger)
{}

// The result is not cached, so a messenger lent after construction is picked up by the next call.
engine::BinaryMessenger* RemoteInputInjector::messenger() const
{
    if (messenger_)
        return messenger_;
    // Start-up lends the host's messenger once its channels are registered,
    // which may be after this was made.
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull())
        if (engine::BinaryMessenger* lent = registry->find<engine::BinaryMessenger>())
            return lent;
    return ownMessenger_.get();
}

// Defined here because the unique_ptr member needs the complete BinaryMessenger type to delete it.
RemoteInputInjector::~RemoteInputInjector() = default;

QCoro::Task<bool> RemoteInputInjector::ensureReady()
{
    const engine::MethodResponse r =
        co_await invokeHostMethod(messenger(), RemoteInputInjector::kChannel, "ensureReady", engine::Value());
    if (r.kind == engine::MethodResponse::Kind::Error)
        debugPrint(QStringLiteral("[RemoteControl] ensureReady failed: ") + QString::fromStdString(r.code));
    // A successful reply with a non-boolean result counts as not ready; the isBool test must
    // precede asBool.
    co_return r.kind == engine::MethodResponse::Kind::Success&& r.result.isBool() && r.result.asBool();
}

QCoro::Task<> RemoteInputInjector::inject(RemoteControlEvent event)
{
    // Control words such as a grant or a stop end here and never reach the host.
    if (!event.isInputPlane())
        co_return;
    const engine::MethodResponse r = co_await invokeHostMethod(messenger(), RemoteInputInjector::kChannel, "inject",
                                                               remoteInputValue(event.toJson()));
    if (r.kind == engine::MethodResponse::Kind::Error)
        debugPrint(QStringLiteral("[RemoteControl] inject failed: ") + QString::fromStdString(r.code));
}

QCoro::Task<> RemoteInputInjector::releaseHeld()
{
    const engine::MethodResponse r =
        co_await invokeHostMethod(messenger(), RemoteInputInjector::kChannel, "releaseHeld", engine::Value());
    if (r.kind == engine::MethodResponse::Kind::Error)
        debugPrint(QStringLiteral("[RemoteControl] releaseHeld failed: ") + QString::fromStdString(r.code));
}

}  // namespace casoru
