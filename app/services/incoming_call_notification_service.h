#pragma once
// Incoming calls delivered by push: the invite record, and the service that
// puts it on the operating system's incoming-call surface and local
// notifications. The desktop has neither surface: a shown call is only
// remembered, and ending one fails at the notification step.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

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
};

class NotificationsUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IncomingCallNotificationService {
public:
    static IncomingCallNotificationService& instance();

    // The same call id as the last one shown does nothing.
    QCoro::Task<> showIncomingCall(IncomingCallData data);
    // Ends the call on the call surface, then removes its local notification;
    // the second step is not available on the desktop and fails.
    QCoro::Task<> endCall(QString callId);

    std::optional<IncomingCallData> shownCall() const { return shown_; }
    QString lastShownCallId() const { return lastShownId_; }
    void resetForTest();

private:
    std::optional<IncomingCallData> shown_;
    QString lastShownId_;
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
