#pragma once
// The socket commands of one screen that wait for the device to confirm
// them: one entry per socket key ("<deviceId>-<socketId>") with its timer on
// the application clock. A realtime report or a LAN/queued outcome finishes
// an entry; the timer firing first calls the screen's expiry action.
//
//   PendingConfirmations pending;
//   pending.start(key, 3000, [self] { if (self) self->noConfirmation(); });
//   pending.finish(key);          // confirmed: the timer is cancelled
//   pending.contains(key);        // the row shows its busy state

#include <QHash>
#include <QString>

#include <functional>

#include "app/core/clock.h"

namespace casoru {

class PendingConfirmations {
public:
    static constexpr qint64 kConfirmMs = 3000;

    PendingConfirmations() = default;
    ~PendingConfirmations() { cancelAll(); }
    PendingConfirmations(const PendingConfirmations&) = delete;
    PendingConfirmations& operator=(const PendingConfirmations&) = delete;

    static QString keyOf(const QString& deviceId, const QString& socketId) { return deviceId + u'-' + socketId; }

    // Replaces a timer already held under key. onExpire runs after the entry
    // is gone.
    void start(const QString& key, qint64 delayMs, std::function<void()> onExpire);
    // Answers whether an entry was held.
    bool finish(const QString& key);
    bool contains(const QString& key) const { return timers_.contains(key); }
    bool isEmpty() const { return timers_.isEmpty(); }
    QList<QString> keys() const { return timers_.keys(); }
    void cancelAll();

private:
    struct Entry {
        Clock* clock = nullptr;
        Clock::TimerId id = 0;
    };
    static void cancel(const Entry& entry);

    QHash<QString, Entry> timers_;
};

}  // namespace casoru
