#include "app/services/call_manager.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

CallManager& CallManager::instance()
{
    return ServiceRegistry::current().get<CallManager>();
}

bool CallManager::incomingOfferHasVideo() const
{
    return pendingOffer_ && pendingOffer_->sdp.contains(QLatin1String("m=video"));
}

QCoro::Task<> CallManager::initialize()
{
    ++initializeCalls_;
    if (!initialized_) {
        initialized_ = true;
        debugPrint(QStringLiteral("[CallManager] initialized"));
    }
    // Connecting the call hub needs its client, which comes with calls.
    hubConnected_ = false;
    co_return;
}

QCoro::Task<> CallManager::reconnectForAccountSwitch()
{
    if (phase_ == CallPhase::calling || phase_ == CallPhase::connecting || phase_ == CallPhase::inCall) {
        phase_ = CallPhase::idle;
        video_ = false;
        emit changed();
    }
    hubConnected_ = false;
    co_return;
}

}  // namespace casoru
