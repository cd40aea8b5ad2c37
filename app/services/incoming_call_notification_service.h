#pragma once
// Telling the user that someone calls, has called or wrote, outside the
// call screens: the invite record of a call delivered by push, and the
// service that shows incoming-call, missed-call and direct-message notices
// through the desktop's notification service (DesktopNotifier). The desktop
// has no incoming-call surface; where no notification service answers
// either, notices are skipped with one log line, so a desktop without one
// never turns each message into an error.
//
//   auto& notices = IncomingCallNotificationService::instance();
//   co_await notices.showIncomingCall(IncomingCallData::fromMap(pushData));
//   co_await notices.showMissedCall(callId, callerId, "Mia Chen", /*isVideo*/ false);
//   co_await notices.showDirectMessage("See you", senderId, "Mia Chen");

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/platform/desktop_notifier.h"

namespace casoru {

struct IncomingCallData {
    QString callId;
    QString callerId;
    QString callerName;
    std::optional<QString> callerAvatarUrl;
    QString callType;  // "voice" or "video", as the sender wrote it
    QDateTime timestamp;

    // Snake-case keys first, then camel-case; a present value must be text.
    static IncomingCallData fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    // The name, and the picture address when one is given; the rest stays.
    IncomingCallData copyWith(const std::optional<QString>& avatarUrl, const QString& name) const;
};

// The "timestamp" of an invite: an integer of 100,000,000,000 or more is
// milliseconds since the epoch, a smaller positive one seconds; none, 0, a
// negative number or anything that is no integer is now.
QDateTime parseIncomingCallTimestamp(const QVariant& value);

// The identifier of a notice key ("<call id>", "missed_<call id>",
// "dm_<sender id>"): FNV-1a over its UTF-8, kept to 31 bits, so the same key
// always reaches the same notice.
int incomingNoticeId(const QString& key);

class IncomingCallNotificationService {
public:
    static IncomingCallNotificationService& instance();

    // The same call id as the last one shown does nothing. The caller's
    // name and picture come from the connections when known. Never fails.
    QCoro::Task<> showIncomingCall(IncomingCallData data);
    // Ends the call on the call surface and shows "Missed voice call" /
    // "Missed video call"; a later invite with this id shows again.
    QCoro::Task<> showMissedCall(QString callId, QString callerId, QString callerName, bool isVideo);
    QCoro::Task<> showDirectMessage(QString text, QString senderId, QString senderName);
    // Removes the call's notice, then fails: this desktop has no
    // incoming-call surface to end the call on.
    QCoro::Task<> endCall(QString callId);

    std::optional<IncomingCallData> shownCall() const { return shown_; }
    QString lastShownCallId() const { return lastShownId_; }
    void resetForTest();

private:
    // False (and one log line per run) when no notification service answers.
    bool notify(const DesktopNotice& notice);
    static QCoro::Task<IncomingCallData> withResolvedCaller(IncomingCallData data);

    std::optional<IncomingCallData> shown_;
    QString lastShownId_;
    bool unavailableLogged_ = false;
};

// A push message as the cloud platform hands it over.
struct PushMessage {
    QString messageId;
    QVariantMap data;
};

// Acknowledges a direct message announced by push, over the direct-message
// hub when it is connected. Never throws.
class DmsNotificationService {
public:
    static QCoro::Task<> handleRemoteMessage(PushMessage message);
};

}  // namespace casoru
