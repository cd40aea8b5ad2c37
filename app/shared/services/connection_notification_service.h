#pragma once
// The number of incoming connection requests waiting for the user, kept in
// UnreadService for the drawer's badge, and the yes/no signal that some are
// waiting. Refreshed on demand, at most once every 30 s.

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class ConnectionsApi {
public:
    // GET "/connections/list" with query "type" ("connected", "outgoing" or
    // "incoming"): the entries in the server's order. Failures reach the
    // caller as ApiException.
    static QCoro::Task<QList<nlohmann::ordered_json>> list(QString type);
};

class ConnectionNotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasNewConnectionEvent READ hasNewConnectionEvent NOTIFY hasNewConnectionEventChanged)
public:
    static constexpr qint64 kMinIntervalMs = 30000;

    static ConnectionNotificationService& instance();

    bool hasNewConnectionEvent() const { return hasNewEvent_; }
    // Records a count learned elsewhere (clamped at 0).
    void syncIncomingCount(int count);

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

}  // namespace casoru
