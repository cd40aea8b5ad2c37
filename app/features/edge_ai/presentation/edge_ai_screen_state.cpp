#include "app/features/edge_ai/presentation/edge_ai_screen_state.h"

#include <QPointer>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/on_device_ai_gate.h"

namespace casoru {
namespace {

// Shared by every instance of the screen for the application's run.
struct EdgeAiBoot {
    bool started = false;
};

EdgeAiBoot& boot()
{
    return ServiceRegistry::current().state<EdgeAiBoot>();
}

}  // namespace

EdgeAiScreenState::EdgeAiScreenState(QObject* parent) : QObject(parent)
{
    connect(&OnDeviceAiGate::instance(), &OnDeviceAiGate::enabledChanged, this, [this] {
        if (enabled())
            bootIfNeeded();
        emit enabledChanged();
    });
}

bool EdgeAiScreenState::enabled() const
{
    return OnDeviceAiGate::instance().enabled();
}

bool EdgeAiScreenState::runtimeStarted()
{
    return boot().started;
}

void EdgeAiScreenState::componentComplete()
{
    if (enabled())
        bootIfNeeded();
}

void EdgeAiScreenState::bootIfNeeded()
{
    if (boot().started)
        return;
    boot().started = true;
    spawnGuarded(
        []() -> QCoro::Task<> {
            bool failed = false;
            try {
                co_await ensureLocalAiInitialized();
            } catch (...) {
                failed = true;
                reportUncaught(std::current_exception(), QStringLiteral("edgeai.boot"));
            }
            // The next opening of the hub tries again (in this run: the
            // root may have gone while the initialisation failed).
            if (ServiceRegistry* root = ServiceRegistry::currentOrNull(); failed && root)
                root->state<EdgeAiBoot>().started = false;
        },
        QStringLiteral("edgeai.boot"));
}

void EdgeAiScreenState::enable()
{
    spawnGuarded(enableNow(), QStringLiteral("edgeai.enable"));
}

QCoro::Task<> EdgeAiScreenState::enableNow()
{
    if (enabling_)
        co_return;
    QPointer<EdgeAiScreenState> self(this);
    enabling_ = true;
    emit enablingChanged();
    co_await OnDeviceAiGate::instance().setEnabled(true);
    // The runtime starts even when the screen closed meanwhile: the switch is on.
    bootIfNeeded();
    if (!self)
        co_return;
    enabling_ = false;
    emit enablingChanged();
}

}  // namespace casoru
