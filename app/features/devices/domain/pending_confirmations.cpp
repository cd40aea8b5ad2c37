#include "app/features/devices/domain/pending_confirmations.h"

#include <utility>

namespace casoru {

void PendingConfirmations::cancel(const Entry& entry)
{
    // A test's clock may be gone before the screen that used it.
    if (entry.clock && Clock::isAlive(entry.clock))
        entry.clock->cancel(entry.id);
}

void PendingConfirmations::start(const QString& key, qint64 delayMs, std::function<void()> onExpire)
{
    finish(key);
    Clock& clock = Clock::instance();
    // The timer outlives nothing: the destructor cancels it, so `this` holds.
    const Clock::TimerId id = clock.schedule(delayMs, [this, key, expire = std::move(onExpire)] {
        timers_.remove(key);
        if (expire)
            expire();
    });
    timers_.insert(key, Entry{&clock, id});
}

bool PendingConfirmations::finish(const QString& key)
{
    const auto it = timers_.find(key);
    if (it == timers_.end())
        return false;
    const Entry entry = it.value();
    timers_.erase(it);
    cancel(entry);
    return true;
}

void PendingConfirmations::cancelAll()
{
    const QHash<QString, Entry> timers = std::exchange(timers_, {});
    for (const Entry& entry : timers)
        cancel(entry);
}

}  // namespace casoru
