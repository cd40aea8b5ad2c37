#pragma once
// The camera hub ("/CameraStreamHub" under the API base, HTTPS only), which
// carries the signalling of live webcam streams between a viewer and the
// computer that hosts the webcam. One instance serves one role: the camera
// host of this computer holds one, the camera viewers share another.
//
//   Host:   co_await hub.connectHost(deviceId, handlers, listener);  // "?deviceId=" unless empty
//           co_await hub.respondToStreamRequest(requester, true, {{"cameraId", id}, {"cameraName", n}});
//   Viewer: co_await hub.connectViewer(viewerHandlers);
//           co_await hub.requestStream(cameraId);
//           co_await hub.sendOffer(cameraId, {{"sdp", {{"sdp", text}, {"type", "offer"}}}});
//
// Every received message names its sender first (the requester's user id
// for the host, the responding host for a viewer) and the handlers are given
// it, so a viewer session can stay bound to the host that accepted it.
// Messages with too few arguments or an empty id are dropped with one debug
// line; a payload that is no object (or JSON text of one) becomes {}.
//
// Sends wait for the connection: the host's up to 10 s, starting it again
// whenever it is down; a viewer's up to 10 s and at most three starts,
// pausing 300, 600 and 1200 ms after failed ones. They fail with
// SignalRError ("Camera hub not connected", "Timed out waiting for camera
// hub connection", "Null argument not supported for <method>", or the
// start's or hub's own error).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace casoru {

class SignalRHubClient;

class CameraSignalRService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kPath = "/CameraStreamHub";
    static constexpr qint64 kWaitForConnectedMs = 10000;
    static constexpr qint64 kWaitPollMs = 200;
    static constexpr int kViewerStartAttempts = 3;
    static constexpr qint64 kViewerFirstPauseMs = 300;

    // (requester's user id, camera id, payload)
    using HostHandler = std::function<void(const QString& requesterId, const QString& cameraId, const Json& payload)>;
    struct HostHandlers {
        HostHandler onStreamRequest;
        HostHandler onOffer;
        HostHandler onAnswer;
        HostHandler onIceCandidate;
        HostHandler onStreamEnd;
    };
    // Told true when the connection comes up, false when it goes down for
    // good. Held once per object, however often it is given.
    using ConnectionListener = std::shared_ptr<std::function<void(bool connected)>>;

    // (sender id, payload); the payload's "cameraId" names the camera.
    using ViewerHandler = std::function<void(const QString& senderId, const Json& payload)>;
    struct ViewerHandlers {
        ViewerHandler onAnswer;
        std::function<void(bool connected)> onConnectionState;
        ViewerHandler onIceCandidate;
        ViewerHandler onStreamEnd;
        std::function<void(const QString& senderId, bool accepted, const Json& payload)> onStreamResponse;
    };

    explicit CameraSignalRService(QObject* parent = nullptr);
    ~CameraSignalRService() override;

    // --- host role -------------------------------------------------------------
    // Keeps a connection that is up or coming back (the listener joins it);
    // otherwise, when a user is signed in, opens one with the device id and
    // starts it, refreshing the token and starting once more on a failure.
    // InsecureHubUrlError for a base that is not HTTPS (nothing opened, no
    // listener told); a second failed start is raised after the listeners
    // are told false.
    QCoro::Task<> connectHost(QString deviceId, HostHandlers handlers, ConnectionListener listener);
    QCoro::Task<> respondToStreamRequest(QString requesterId, bool accepted, Json payload);
    QCoro::Task<> sendAnswer(QString requesterId, Json payload);
    // The host ends a viewer's stream: "SendCameraStreamEnd" with the
    // requester's user id and {"cameraId": ...}, which the hub hands the
    // viewer as "ReceiveCameraStreamEnd" (sender, camera, payload).
    QCoro::Task<> sendStreamEndToViewer(QString requesterId, Json payload);

    // --- viewer role -----------------------------------------------------------
    // Returns at once when nobody is signed in; otherwise opens a connection
    // without query. A failed start is retried once only when the token could
    // be renewed; after that the first start's error is raised.
    QCoro::Task<> connectViewer(ViewerHandlers handlers);
    QCoro::Task<> requestStream(QString cameraId);
    QCoro::Task<> sendOffer(QString cameraId, Json payload);
    QCoro::Task<> sendStreamEnd(QString cameraId);

    // Both roles: the host addresses the requester, a viewer the camera.
    QCoro::Task<> sendIceCandidate(QString id, Json payload);

    // Stops the connection (errors ignored), forgets it and every listener.
    QCoro::Task<> dispose();

    bool hasConnection() const;
    bool isConnected() const;

    // --- reading received messages (also driven by the fuzz target) ------------
    // An object as it is; JSON text of an object decoded; anything else {}.
    // Text nested past the JSON depth limit is not built (*tooDeep says so),
    // and the readers below drop its event.
    static Json normalizePayload(const Json& value, bool* tooDeep = nullptr);
    // Host events: (requester, camera, payload), both ids non-empty.
    static void readHostEvent(const QString& event, const Json& arguments, const HostHandler& handler);
    // "ReceiveCameraStreamResponse": (sender, accepted boolean or absent, payload).
    static void readStreamResponse(const Json& arguments,
                                   const std::function<void(const QString&, bool, const Json&)>& handler);
    // "ReceiveCameraAnswer": (sender, payload) or (sender, camera, payload);
    // the camera id fills a missing "cameraId".
    static void readAnswer(const Json& arguments, const ViewerHandler& handler);
    // "ReceiveCameraIceCandidate" / "ReceiveCameraStreamEnd": (sender, camera,
    // payload); the camera id replaces the payload's "cameraId".
    static void readCameraEvent(const QString& event, const Json& arguments, const ViewerHandler& handler);

    // base + "/CameraStreamHub", with "?deviceId=<encoded>" when the id is not empty.
    static QUrl hostAddress(const QString& base, const QString& deviceId);

private:
    // The hub-event fuzz target subscribes both roles to one client.
    friend struct HubEventProbe;
    enum class Role { None, Host, Viewer };

    void subscribeHost(SignalRHubClient& hub, const HostHandlers& handlers);
    void subscribeViewer(SignalRHubClient& hub, const ViewerHandlers& handlers);
    void addListener(const ConnectionListener& listener);
    void tellListeners(bool connected);
    QCoro::Task<> waitForConnected(QPointer<SignalRHubClient> hub);
    QCoro::Task<> invoke(QString method, Json arguments);
    QCoro::Task<> stopAndForget(std::unique_ptr<SignalRHubClient> hub);

    Role role_ = Role::None;
    std::unique_ptr<SignalRHubClient> connection_;
    std::vector<ConnectionListener> listeners_;
    // Raised whenever the held connection changes: handlers of an older one
    // are not heard.
    quint64 generation_ = 0;
};

}  // namespace casoru
