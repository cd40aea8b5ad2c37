#pragma once
// The number of incoming connection requests waiting for the user, kept in
// UnreadService for the drawer's badge, and the yes/no signal that some are
// waiting. Refreshed on demand, at most once every 30 s.

#include <QObject>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

#include "app/shared/services/connections_api.h"

class QJSEngine;
class QQmlEngine;

namespace casoru {

class ConnectionNotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasNewConnectionEvent READ hasNewConnectionEvent NOTIFY hasNewConnectionEventChanged)
public:
    static constexpr qint64 kMinIntervalMs = 30000;

    static ConnectionNotificationService& instance();

    bool hasNewConnectionEvent() const { return hasNewEvent_; }
    // Records a count learned elsewhere (clamped at 0).
    void syncIncomingCount(int count);
    // The requests were looked at: the badge follows the stored count, so it
    // stays on while requests are still waiting.
    void markRequestsViewed();

    // Not awaited by its callers: lists the incoming requests when a user is
    // signed in, no refresh runs and the last one finished 30 s ago or more.
    static void refreshIncomingCount();
    // The same, awaitable (tests).
    static QCoro::Task<> refreshIncomingCountNow();

    void resetForTest();

signals:
    void hasNewConnectionEventChanged();

private:
    using QObject::QObject;
    bool hasNewEvent_ = false;
    bool inFlight_ = false;
    qint64 lastRefreshMs_ = -1;
};

// QML's `ConnectionNotificationService` singleton: the one instance the application owns, which
// every engine reaches and none deletes. (A singleton class QML could
// construct itself would get a new one per engine instead.)
struct ConnectionNotificationServiceSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::ConnectionNotificationService)
    QML_NAMED_ELEMENT(ConnectionNotificationService)
    QML_SINGLETON
public:
    static ConnectionNotificationService* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
