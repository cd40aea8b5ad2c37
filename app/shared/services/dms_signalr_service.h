#pragma once
// The direct-message hub of the signed-in user. Its hub client comes with
// the realtime channels; until then connecting reports that it cannot.

#include <QObject>
#include <QString>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

class HubUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DMSSignalRService : public QObject {
    Q_OBJECT
public:
    static DMSSignalRService& instance();

    // Connects the hub of the signed-in user. Fails with HubUnavailableError
    // while this build has no hub client.
    QCoro::Task<> connect();
    // Confirms a message's delivery (hub method "AcknowledgeReceived");
    // fails with HubUnavailableError while not connected.
    QCoro::Task<> ackReceived(QString messageId);
    // Stops the connection when there is one and drops it.
    QCoro::Task<> disconnect();
    bool isConnected() const { return connected_; }
    int connectAttempts() const { return attempts_; }

private:
    using QObject::QObject;
    bool connected_ = false;
    int attempts_ = 0;
};

// Connects the direct-message hub in the background; returns at once and
// swallows every failure.
class RealtimeWarmup {
public:
    static void warm();
};

}  // namespace casoru
