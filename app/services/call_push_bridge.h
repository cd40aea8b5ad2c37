#pragma once
// Push-delivered call invites: an invite that arrived while the application
// was closed waits under the preference "casoru:call:pending" for the next
// start; the bridge hands it to the call console when the user can see it.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/call_push_invite.h"

namespace casoru {

class CallPushBridge {
public:
    static constexpr const char* kPendingKey = kCallPushPendingKey;
    static constexpr qint64 kFreshInviteMs = 90000;
    static constexpr qint64 kTokenRetryMs = 600;

    // The stored invite, removed as it is read. A missed one (older than
    // 90 s) is recorded as a missed call and not answered. Any failure
    // answers nothing.
    static QCoro::Task<std::optional<CallInvite>> consumeStoredPayload();
    // Shows the messages screen's call console when there is a reason to.
    static QCoro::Task<> ensureCallConsoleVisible();
    static QCoro::Task<> clearActivePayload();
    // Stores a push message's call invitation for the next start.
    static QCoro::Task<> handleBackgroundMessage(QVariantMap data);
    static void expandCall();
    // Whether the call page (the messages screen's call console) is on
    // screen. Shown while minimised ends the minimised state; hidden while
    // not minimised brings the console back when a call or a fresh invite
    // still needs it.
    static void markCallPageVisible(bool visible);
    static bool isCallPageVisible();

    static bool hasReasonToShowCallConsole();
    static std::optional<CallInvite> activeInvite();
    static bool isMinimised();
    static void resetForTest();
};

// The invite a push data map carries, when it carries one.
std::optional<CallInvite> callInviteFromPushData(const QVariantMap& data, const QDateTime& receivedAt);

}  // namespace casoru
