#include "app/services/call_history_store.h"
#include "app/core/service_registry.h"

namespace casoru {

CallHistoryStore& CallHistoryStore::instance()
{
    return ServiceRegistry::current().get<CallHistoryStore>();
}

void CallHistoryStore::recordMissed(const QString& callId, const QString& peerId, const QString& peerName,
                                    const QDateTime& at)
{
    entries_.prepend({callId, peerId, peerName, QStringLiteral("missed"), at});
    emit changed();
}

void CallHistoryStore::reset()
{
    entries_.clear();
    emit changed();
}

}  // namespace casoru
