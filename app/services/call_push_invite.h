#pragma once
// The invite a push brought and the call console's marks, kept apart from
// the push bridge so that the call engine, which the bridge consults, can
// let the invite go when a call is over without the two including each other.
//
//   callPushInvites().active = invite;     // the bridge, at start
//   releaseCallPushInvite();                // the engine, when a call ends

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace casoru {

struct CallInvite {
    QString callId;
    QString callerId;
    QString callerName;
    QString callType;  // "audio" or "video"
    QDateTime receivedAt;
    QVariantMap data;
};

// The preference an invite waits under for the next start.
inline constexpr const char* kCallPushPendingKey = "casoru:call:pending";

struct CallPushInvites {
    std::optional<CallInvite> active;
    bool minimised = false;
    bool pushPending = false;
    bool callPageVisible = false;
};

// This root's state (a fresh one per test root).
CallPushInvites& callPushInvites();

// The active invite and the minimised mark go, and so does an invite still
// stored for the next start; a store that cannot be written is logged.
void releaseCallPushInvite();

}  // namespace casoru
