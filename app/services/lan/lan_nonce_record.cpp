#include "app/services/lan/lan_nonce_record.h"

#include "app/core/clock.h"

namespace casoru {

bool LanNonceRecord::consume(const QString& keyId, const QString& nonce, qint64 ts)
{
    const qint64 now = Clock::instance().nowMs() / 1000;
    prune(now);
    const QString key = keyId + QLatin1Char('|') + nonce;
    if (expiry_.contains(key))
        return false;
    if (expiry_.size() >= kMaxEntries)
        return false;
    const qint64 until = ts + kWindowSecs;
    expiry_.insert(key, until);
    byExpiry_.emplace(until, key);
    return true;
}

void LanNonceRecord::prune(qint64 nowSecs)
{
    while (!byExpiry_.empty() && byExpiry_.begin()->first < nowSecs) {
        expiry_.remove(byExpiry_.begin()->second);
        byExpiry_.erase(byExpiry_.begin());
    }
}

void LanNonceRecord::clear()
{
    expiry_.clear();
    byExpiry_.clear();
}

}  // namespace casoru
