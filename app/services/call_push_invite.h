#pragma once
// The invite a push brought and the call console's marks, kept apart from
// the push bridge so that the call engine, which the bridge consults, can
// let the invite go when a call is over without the two including each other.
//
//   callPushInvites().active = invite;     // the bridge, at start
//   releaseCallPushInvite();                // the engine, when a call ends
//   connect(&callPushSignals(), &CallPushSignals::minimizedChanged, ...);

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace casoru {

// One call invitation as a push delivered it, and as it waits in the
// preferences store for the next start.
struct CallInvite {
    QString callId;    // never empty
    QString callerId;  // never empty
    QString callerName;
    bool isVideo = false;
    // When the invite was sent, or read when the push carried no time.
    QDateTime receivedAt;
    // The account the push was addressed to, when it named one.
    QString recipientId;

    // The caller's name, else the caller's id.
    QString displayLabel() const { return callerName.isEmpty() ? callerId : callerName; }
    // {"callId", "callerId", "callerName", "isVideo", "receivedAt"} (local
    // time with its offset), and "toUserId" when the push named its account.
    QJsonObject toJson() const;
    // None without a caller id. A missing call id becomes the caller id,
    // "_" and the time in milliseconds; a time that does not read is now.
    static std::optional<CallInvite> fromJson(const QVariantMap& map);
};

// The preference an invite waits under for the next start.
inline constexpr const char* kCallPushPendingKey = "casoru:call:pending";

struct CallPushInvites {
    std::optional<CallInvite> active;
    bool minimised = false;
    bool callPageVisible = false;
    bool incomingCallPageRequested = false;
    // A timed retry or an end-of-frame restore of the call console waits.
    bool restoreScheduled = false;
};

// What the floating call window and the messages screen follow.
class CallPushSignals : public QObject {
    Q_OBJECT
signals:
    void activeInviteChanged();
    void minimizedChanged(bool minimized);
    void callPageVisibleChanged(bool visible);
    void incomingCallPageRequestedChanged(bool requested);
};

// This root's state (a fresh one per test root).
CallPushInvites& callPushInvites();
CallPushSignals& callPushSignals();

// The active invite and the minimised mark go, and so does an invite still
// stored for the next start; a store that cannot be written is logged.
void releaseCallPushInvite();

}  // namespace casoru
