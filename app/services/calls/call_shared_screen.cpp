#include "app/services/calls/call_shared_screen.h"

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"

namespace casoru {

const CallManager* CallSharedScreen::engine() const
{
    if (engine_)
        return engine_;
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    return registry ? registry->find<CallManager>() : nullptr;
}

bool CallSharedScreen::sharingTo(const QString& peerId) const
{
    const CallManager* e = engine();
    // A group's share goes to every member; remote control has no place there.
    return e && !peerId.isEmpty() && e->isScreenSharing() && !e->groupSession() && e->activePeerId() == peerId;
}

std::optional<QRectF> CallSharedScreen::sharedRect() const
{
    const CallManager* e = engine();
    return e ? e->screenShareArea() : std::nullopt;
}

}  // namespace casoru
