#pragma once
// Clients of the device telemetry hub. Every screen or service that needs
// the hub opens its own client; the set of live clients lets an account
// switch dispose of all of them at once. The hub connection itself comes
// with the realtime channels; until then a client only records whether it
// is connected.

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class SignalRService : public QObject {
    Q_OBJECT
public:
    // A new client, live until disposed.
    static SignalRService* create(QObject* parent = nullptr);
    ~SignalRService() override;

    // Stops the hub connection when there is one and leaves the set of live clients.
    QCoro::Task<> dispose();
    bool isConnected() const { return connected_; }
    void markConnected(bool connected) { connected_ = connected; }

    // Disposes every live client one after the other (a failure of one is
    // ignored), then empties the set.
    static QCoro::Task<> disconnectAll();
    static int liveCount();

private:
    using QObject::QObject;
    static QSet<SignalRService*>& live();
    bool connected_ = false;
};

}  // namespace casoru
