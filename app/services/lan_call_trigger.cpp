#include "app/services/lan_call_trigger.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/services/connectivity_controller.h"

namespace casoru {

LanCallTrigger& LanCallTrigger::instance()
{
    return ServiceRegistry::current().get<LanCallTrigger>();
}

void LanCallTrigger::attach(ConnectivityController* controller)
{
    if (attached_)
        return;
    attached_ = true;
    if (!controller)
        controller = &ConnectivityController::instance();
    connect(controller, &ConnectivityController::modeChanged, this, &LanCallTrigger::reconcile);
    reconcile(controller->mode());
}

void LanCallTrigger::reconcile(ConnMode mode)
{
    const bool wanted = mode != ConnMode::offline;
    if (wanted == listenerWanted_)
        return;
    listenerWanted_ = wanted;
    debugPrint(QStringLiteral("[LanCall] listener ") + (wanted ? QStringLiteral("wanted") : QStringLiteral("stopped")) +
               QStringLiteral(" (") + connModeName(mode) + QStringLiteral(")"));
}

}  // namespace casoru
