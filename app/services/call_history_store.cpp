#include "app/services/call_history_store.h"

namespace casoru {

CallHistoryStore& CallHistoryStore::instance()
{
    static CallHistoryStore* s = new CallHistoryStore();
    return *s;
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
