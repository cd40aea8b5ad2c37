#pragma once
// Push-delivered call invites and the call console's place on screen.
//
// An invite that arrived while the application was closed waits under the
// preference "casoru:call:pending" for the next start, where it is handed
// over once: fresh (90 s) it becomes the active invite and the console
// opens, stale it becomes a missed call. While a call rings, is placed or
// runs, or a fresh invite waits, the bridge brings the messages screen's
// call page ("/dashboard/messages" with {"callRestore": true}) back whenever
// it is not shown, unless the call is minimised to the floating window.
//
//   co_await CallPushBridge::handleBackgroundMessage(push.data);  // stores it
//   auto invite = co_await CallPushBridge::consumeStoredPayload(); // next start
//   co_await CallPushBridge::ensureCallConsoleVisible();
//   CallPushBridge::minimizeCall();  CallPushBridge::expandCall();
//
// This desktop has no push platform: payloads come only from tests and the
// local backend's demo.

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
    static constexpr qint64 kNavigatorRetryMs = 350;
    static constexpr qint64 kTokenRetryMs = 600;
    static constexpr const char* kConsoleRoute = "/dashboard/messages";

    // The stored invite, removed before it is read, so it is handed over at
    // most once. A missed one (older than 90 s) is recorded as a missed call
    // with its notice and not answered; one addressed to another account is
    // dropped. Any failure is logged and answers nothing.
    static QCoro::Task<std::optional<CallInvite>> consumeStoredPayload();
    // Shows the messages screen's call console when there is a reason to,
    // retrying while the navigator (350 ms) or the session (600 ms) is missing.
    static QCoro::Task<> ensureCallConsoleVisible();
    static QCoro::Task<> clearActivePayload();
    // Removes the stored invite; a failure is logged.
    static void clearStoredPayload();
    // Stores a push message's call invite for the next start (a newer one
    // replaces the older); anything else is left alone.
    static QCoro::Task<> handleBackgroundMessage(QVariantMap data);
    // Whether the call page (the messages screen's call console) is on
    // screen. Shown while minimised ends the minimised state; hidden while
    // not minimised brings the console back when a call or a fresh invite
    // still needs it.
    static void markCallPageVisible(bool visible);
    static bool isCallPageVisible();
    // The call goes to the floating window: nothing brings the console back.
    static void minimizeCall();
    // Back from the floating window to the call console.
    static void expandCall();
    static bool isMinimised();
    // The global overlay asks the messages screen to show the call page.
    static bool requestIncomingCallPage();
    static bool clearIncomingCallPageRequest();
    static bool incomingCallPageRequested();

    // A call rings, is placed or runs, or the active invite is still fresh.
    static bool hasReasonToShowCallConsole();
    static std::optional<CallInvite> activeInvite();
    static void resetForTest();
};

// Whether a push data map is a call invitation: not a missed, ended or
// handled call; "type"/"event" "call" or "call.invite", or a call or caller
// id key (any letter case).
bool looksLikeCallInvite(const QVariantMap& data);
// The invite a push data map carries, when it is one and names its caller.
// Without a readable "sentAt" the invite was received at fallbackTime (now
// when none is given).
std::optional<CallInvite> callInviteFromPushData(const QVariantMap& data,
                                                 const std::optional<QDateTime>& fallbackTime = std::nullopt);

}  // namespace casoru
