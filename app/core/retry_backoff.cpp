/*
 * Computes growing, randomly spread waits between failed attempts.
 */
#include "app/core/retry_backoff.h"

#include <QRandomGenerator>

#include <algorithm>

namespace casoru {

RetryBackoff::RetryBackoff(qint64 firstMs, qint64 maxMs) : firstMs_(std::max<qint64>(1, firstMs)), maxMs_(maxMs)
{
    maxMs_ = std::max(maxMs_, firstMs_);
}

qint64 RetryBackoff::next()
{
    const int n = failures_++;
    if (n == 0)
        return firstMs_;
    qint64 wait = firstMs_;
    for (int i = 0; i < n && wait < maxMs_; ++i)
        wait *= 2;
    wait = std::min(wait, maxMs_);
    // With 5000 and 300000, the second failure gives a wait of 10000 and a spread of 2000, so the
    // answer lies between 8000 and 12000.
    const qint64 spread = wait / 5;
    wait += qint64(QRandomGenerator::global()->bounded(quint64(2 * spread + 1))) - spread;
    return std::clamp<qint64>(wait, firstMs_, maxMs_ + spread);
}

}  // namespace casoru
