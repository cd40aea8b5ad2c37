#pragma once
// This computer as a camera host of the account: its webcams registered as
// "local" cameras under this computer's device id, a host connection on the
// camera hub, and one send-only WebRTC stream per viewer and camera for every
// viewer the host lets in (the account itself, or a user a share names the
// camera for, inside the share's validity and at an access level that lets
// them view).
//
//   LocalCameraHostService& host = ServiceRegistry::current().get<LocalCameraHostService>();
//   co_await host.initialize(deviceId, deviceName, userId);   // hub, then webcams; raises
//   host.activeStreams();                                      // who watches what now
//   co_await host.stopServing();                               // the user's Stop
//   co_await host.dispose();                                   // account switch, logout
//
// A webcam opens once however many viewers watch it: each viewer's track is a
// feed of the webcam broker, which opens the device with the first and
// closes it after the last. A lost hub connection is tried again 5 s later
// (the webcams are not registered again); every 60 s the host checks that the
// signed-in account is still the one it serves and stops when it is not.
//
// Who may watch is read from the account's shares as the backend has them
// now, never from a cached answer; when they cannot be read the answer is
// no. A shared viewer's stream is checked again every 60 s, when its share's
// window ends and when this computer's user changes a share (SharingNotice),
// and ends, with the viewer told, once no share lets them watch.
// Refusals tell the viewer only the fixed reasons; what went wrong is logged
// here.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/shared/models/camera_item.h"

class QJSEngine;
class QQmlEngine;

namespace casoru {

class CameraSignalRService;
class ClockTimer;

namespace peer {
class MediaStream;
class MediaStreamTrack;
class PeerConnection;
class PeerConnectionObserver;
struct SessionDescription;
struct IceCandidate;
}  // namespace peer

// One viewer's stream of one camera: what was captured for it, its send-only
// peer connection and the video track it sends.
struct ActiveCameraStream {
    ActiveCameraStream();
    ~ActiveCameraStream();
    ActiveCameraStream(const ActiveCameraStream&) = delete;
    ActiveCameraStream& operator=(const ActiveCameraStream&) = delete;

    QString key;
    QString requesterId;
    CameraItem camera;
    std::shared_ptr<peer::MediaStream> stream;
    std::unique_ptr<peer::PeerConnection> peerConnection;
    std::shared_ptr<peer::MediaStreamTrack> videoTrack;
    std::unique_ptr<peer::PeerConnectionObserver> observer;
    // The viewer's candidates that came before its offer was applied.
    std::vector<peer::IceCandidate> pendingCandidates;
    // Who watches, as this computer's user knows them.
    QString viewerName;
    // When the share that let the viewer in stops holding (none: it does
    // not end by itself, or the viewer is the account).
    std::optional<QDateTime> grantedUntil;

    // Stops the track, closes the connection and lets the capture go, in
    // this order; a second call does nothing.
    void release();
};

class LocalCameraHostService : public QObject {
    Q_OBJECT
    // Any webcam of this computer is served to the account and its shares.
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
    // Somebody watches one now.
    Q_PROPERTY(bool streaming READ streaming NOTIFY changed)
    // "Camera in use by Mia Chen" (names joined) while streaming, else "".
    Q_PROPERTY(QString inUseText READ inUseText NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kReconnectDelayMs = 5000;
    static constexpr qint64 kHeartbeatMs = 60000;
    static constexpr const char* kNotFound = "Camera not found on this device";
    static constexpr const char* kDenied = "Request denied";
    static constexpr const char* kNotStarted = "Stream could not be started";

    static LocalCameraHostService& instance();
    explicit LocalCameraHostService(QObject* parent);
    ~LocalCameraHostService() override;

    bool initialized() const { return initialized_; }
    QString hostDeviceId() const { return hostDeviceId_; }
    QString hostDeviceName() const { return hostDeviceName_; }
    QString userId() const { return userId_; }
    int initializeCalls() const { return initializeCalls_; }
    const QList<CameraItem>& cameras() const { return cameras_; }
    bool signalRConnected() const { return signalRConnected_; }
    bool stoppedByUser() const { return stoppedByUser_; }
    bool reconnectPending() const { return reconnectPending_; }
    // Stream keys ("<requester>-<camera id>") with their streams, in key order.
    const std::map<QString, std::unique_ptr<ActiveCameraStream>>& activeStreams() const { return activeStreams_; }

    bool sharing() const;
    bool streaming() const { return !activeStreams_.empty(); }
    QString inUseText() const;

    // Keeps the identity, lists the webcams and, when there is one,
    // connects the hub and registers them; raises the hub's or the
    // registration's failure and stays not initialised then. Returns at once
    // when initialised or while a start runs.
    QCoro::Task<> initialize(QString hostDeviceId, QString hostDeviceName, QString userId);
    // Lists the webcams (a phone used as a webcam is left out), registers
    // them and reads back the backend's records; "Service not initialized"
    // without a user or device id.
    QCoro::Task<> detectAndRegisterCameras();
    // The user's Stop: every viewer gets its stream end, every capture
    // closes, and requests are refused until the host is started again for
    // a signed-in account (after a dispose).
    QCoro::Task<> stopServing();
    Q_INVOKABLE void stop();
    // Ends every stream (in the order they started, without telling the
    // viewers), disposes the hub connection and forgets the account; the
    // next initialize starts afresh.
    QCoro::Task<> dispose();
    // The account check every 60 s stops until the next initialize.
    void stopHeartbeat();
    bool heartbeatRunning() const;

signals:
    void changed();

private:
    QCoro::Task<> listWebcams();
    QCoro::Task<> registerCameras();
    QCoro::Task<> connectHub();
    void onConnectionChanged(bool connected);
    void scheduleReconnect();
    QCoro::Task<> heartbeat();
    QCoro::Task<> reloadFromBackend();

    QCoro::Task<> handleStreamRequest(QString requesterId, QString cameraId);
    // Whether requester may watch the camera now, and until when.
    struct Grant {
        bool allowed = false;
        std::optional<QDateTime> until;
    };
    QCoro::Task<Grant> authorise(QString requesterId, QString cameraId);
    // Ends every shared viewer's stream that no share lets them watch any more.
    QCoro::Task<> recheckStreams(QString why);
    void scheduleGrantCheck();
    QCoro::Task<> startStream(QString requesterId, CameraItem camera);
    QCoro::Task<> handleOffer(QString requesterId, QString cameraId, Json payload);
    QCoro::Task<> answerOffer(QString requesterId, QString cameraId, peer::SessionDescription offer);
    QCoro::Task<> handleAnswer(QString requesterId, QString cameraId, Json payload);
    QCoro::Task<> handleIceCandidate(QString requesterId, QString cameraId, Json payload);
    void endStream(const QString& key);
    QCoro::Task<> refuse(QString requesterId, QString reason);
    QCoro::Task<> endAllStreams(bool tellViewers);
    QCoro::Task<> nameViewer(QString key, QString requesterId);
    void sendCandidate(const QString& requesterId, const QString& cameraId, const Json& candidate);

    static QString streamKey(const QString& requesterId, const QString& cameraId);
    const CameraItem* findCamera(const QString& cameraId) const;

    std::unique_ptr<CameraSignalRService> hub_;
    std::shared_ptr<std::function<void(bool)>> listener_;
    ClockTimer* reconnectTimer_;
    ClockTimer* heartbeatTimer_;
    // Fires when the first running share's window ends.
    ClockTimer* grantTimer_;

    QString hostDeviceId_;
    QString hostDeviceName_;
    QString userId_;
    QList<CameraItem> cameras_;
    std::map<QString, std::unique_ptr<ActiveCameraStream>> activeStreams_;
    // Raised by every start of a stream for its key, so a start that a newer
    // one overtook lets its capture go instead of storing it.
    std::map<QString, quint64> startSerial_;
    quint64 nextStartSerial_ = 0;
    // Raised by dispose: work begun for an earlier start-up stops.
    quint64 epoch_ = 0;
    bool signalRConnected_ = false;
    bool initialized_ = false;
    bool starting_ = false;
    bool stoppedByUser_ = false;
    bool reconnectPending_ = false;
    int initializeCalls_ = 0;
};

// What the camera-in-use sign shows of the host, without making it: the
// host holds the call stack's factory, whose making loads the stack's
// libraries, and the sign sits above every page from the first one on. The
// host tells the sign once it exists; until then nothing is shared.
class LocalCameraHostSign : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
    Q_PROPERTY(bool streaming READ streaming NOTIFY changed)
    Q_PROPERTY(QString inUseText READ inUseText NOTIFY changed)
public:
    explicit LocalCameraHostSign(QObject* parent);

    bool sharing() const { return host_ && host_->sharing(); }
    bool streaming() const { return host_ && host_->streaming(); }
    QString inUseText() const { return host_ ? host_->inUseText() : QString(); }
    // The user's Stop; nothing to stop before the host exists.
    Q_INVOKABLE void stop();

    // Called by the host as it is made (or by the sign, when the host came first).
    void follow(LocalCameraHostService* host);

signals:
    void changed();

private:
    QPointer<LocalCameraHostService> host_;
};

// QML's `LocalCameraHost` singleton: the sign of the application's one host.
struct LocalCameraHostSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::LocalCameraHostSign)
    QML_NAMED_ELEMENT(LocalCameraHost)
    QML_SINGLETON
public:
    static LocalCameraHostSign* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
