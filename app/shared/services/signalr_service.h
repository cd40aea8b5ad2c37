#pragma once
// Clients of the device telemetry hub. Every screen or service that needs
// the hub opens its own client; the set of live clients lets an account
// switch dispose of all of them at once. A client holds its hub connection
// (a SignalRHubClient) once a connect made one; the device events on it come
// with the realtime channels.

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

class SignalRService : public QObject {
    Q_OBJECT
public:
    // A new client, live until disposed.
    static SignalRService* create(QObject* parent = nullptr);
    ~SignalRService() override;

    // Stops the hub connection when there is one and leaves the set of live clients.
    QCoro::Task<> dispose();
    bool isConnected() const { return connected_ || (connection_ && connection_->isConnected()); }
    void markConnected(bool connected) { connected_ = connected; }
    // The hub connection, owned from here on; dispose() stops and forgets it.
    void setConnection(std::unique_ptr<SignalRHubClient> connection) { connection_ = std::move(connection); }
    SignalRHubClient* connection() const { return connection_.get(); }

    // Disposes every live client one after the other (a failure of one is
    // ignored), then empties the set.
    static QCoro::Task<> disconnectAll();
    static int liveCount();

private:
    using QObject::QObject;
    static QSet<SignalRService*>& live();
    bool connected_ = false;
    std::unique_ptr<SignalRHubClient> connection_;
};

}  // namespace casoru
