#pragma once
// A client of the device telemetry hub ("/SignalRConnectionHub"). Every
// screen or service that needs live device state makes its own client,
// connects it with the callbacks it cares about and disposes it when it
// closes; the set of live clients lets an account switch dispose of every
// one at once.
//
//   SignalRService* hub = SignalRService::create(this);       // owned by the screen
//   co_await hub->connect(onAlive, onSocket, {.onConnectionState = ...});
//   if (hub->isConnected()) co_await hub->changeSocketStatus("D", "2", true);
//   co_await hub->dispose();
//
// connect never throws for a hub that cannot be reached: the failure arrives
// as onConnectionState(false) after one token refresh and one more try. A
// second connect on a client whose connection is up (or coming back on its
// own) keeps that connection and only takes the new callbacks, so a screen
// that connects after every reload never holds two sockets or hears an event
// twice; overlapping connects share one attempt.
//
// Invocations send one argument, the JSON text of a small map, and wait for
// the hub's completion. Without a connection they send nothing and complete
// (callers check isConnected(); the screens' 3 s confirmation reports a
// miss); on a connection that is not up, or when the hub answers with an
// error, they fail with SignalRError / SignalRHubError.

#include <QObject>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>

#include "app/shared/services/device_event_callbacks.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

class SignalRService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kPath = "/SignalRConnectionHub";

    // A new client. It counts as live (for disconnectAll) from here and again
    // after every successful start, until disposed or destroyed.
    static SignalRService* create(QObject* parent = nullptr);
    ~SignalRService() override;

    QCoro::Task<> connect(AliveCallback onAlive, SocketCallback onSocket, DeviceEventCallbacks callbacks = {});
    // A connection is held and it is up.
    bool isConnected() const { return connection_ && connection_->isConnected(); }

    QCoro::Task<> changeSocketStatus(QString deviceId, QString socketId, bool status);
    QCoro::Task<> restartDeviceRequest(QString deviceId);
    QCoro::Task<> irListenStart(QString deviceId);
    QCoro::Task<> irListenStop(QString deviceId);
    // Has the controller hub deviceId send the code stored for key of the
    // infrared device irDeviceId: "IRSend" with the JSON text of
    // {"deviceId", "irDeviceId", "key", "protocol", "dataHex", "nbits", "repeat": 0}.
    QCoro::Task<> irSend(QString deviceId, QString irDeviceId, QString key, QString protocol, QString dataHex,
                         int nbits);
    // The socket editor's map, sent as it is.
    QCoro::Task<> updateSocketRequest(Json request);

    // Leaves the live set, cancels a running connect, stops the connection
    // (a close message to the hub) and forgets it. Callbacks given earlier
    // are not called again.
    QCoro::Task<> dispose();

    // Disposes every live client one after the other (a failure of one is
    // ignored), then empties the set.
    static QCoro::Task<> disconnectAll();
    static int liveCount();

private:
    // The hub-event fuzz target hands payloads to the event readers.
    friend struct HubEventProbe;
    using QObject::QObject;
    static QSet<SignalRService*>& live();

    QCoro::Task<> run(quint64 generation);
    void registerEvents(SignalRHubClient& hub);
    void deliver(int routeIndex, const Json& arguments);
    void reportState(bool connected);
    void dropConnection(std::unique_ptr<SignalRHubClient>& connection);
    QCoro::Task<> invokeText(QString method, Json argument);

    AliveCallback onAlive_;
    SocketCallback onSocket_;
    DeviceEventCallbacks callbacks_;
    // The connection once a start succeeded; a later connect replaces it only
    // after it gave up.
    std::unique_ptr<SignalRHubClient> connection_;
    // The connection a running connect is starting.
    std::unique_ptr<SignalRHubClient> starting_;
    std::shared_ptr<hubs::SharedAttempt> attempt_;
    // Raised by dispose: what an older connect or connection does is not reported.
    quint64 generation_ = 0;
};

}  // namespace casoru
