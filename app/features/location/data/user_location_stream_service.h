#pragma once
// The fixes the backend records for the signed-in user, as they arrive: a
// connection of its own to the device telemetry hub, kept by the location
// map for one visit.
//
//   UserLocationStreamService live;
//   connect(&live, &UserLocationStreamService::fixReceived, ...);
//   co_await live.start();     // never throws; no token or no HTTPS: nothing
//   ...
//   co_await live.dispose();   // stops, and no fix is handed out after it
//
// The hub reconnects by itself after 0, 2, 10 and 30 s; when it gives up the
// connection is dropped, and the next start() opens a new one. A fix whose
// owner is another user is dropped: the connection names no user, and
// shared locations travel over the same hub.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/services/user_location.h"

namespace casoru {

class SignalRHubClient;

class UserLocationStreamService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHubPath = "/SignalRConnectionHub";
    static constexpr const char* kEvent = "userLocationUpdated";

    explicit UserLocationStreamService(QObject* parent = nullptr);
    ~UserLocationStreamService() override;

    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> dispose();

    // A connection is held (opening, open or reconnecting).
    bool hasConnection() const { return connection_ != nullptr; }
    bool isDisposed() const { return disposed_; }

signals:
    void fixReceived(const casoru::UserLocation& fix);

private:
    void onEvent(const SignalRHubClient* from, const nlohmann::ordered_json& arguments);
    void dropConnection(const SignalRHubClient* which);

    std::unique_ptr<SignalRHubClient> connection_;
    QString userId_;
    bool disposed_ = false;
};

}  // namespace casoru
