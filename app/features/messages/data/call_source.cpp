#include "app/features/messages/data/call_source.h"

namespace casoru::messages {

CallManagerSource::CallManagerSource(CallManager& calls, QObject* parent) : CallSource(parent), calls_(calls)
{
    connect(&calls_, &CallManager::changed, this, &CallSource::changed);
}

std::optional<QString> CallManagerSource::pendingOfferCallerId() const
{
    if (!calls_.pendingOffer())
        return std::nullopt;
    return calls_.pendingOffer()->callerId;
}

}  // namespace casoru::messages
