#pragma once
// What the tile of a webcam that another computer of the account shares
// shows (RemoteLocalCameraViewer.qml): its own viewing session over WebRTC,
// a 30 s connect watchdog that turns a connection which never delivers a
// stream into "Camera unreachable — could not connect", the error panel's
// "Retry", and the received video through a CallVideoRenderer.
//
//   RemoteLocalCameraViewerState { cameraId: "local_video0"; cameraName: "Desk camera"
//                                  hostDeviceId: "demo-desktop"; hostDeviceName: "Demo desktop" }
//   Component.onCompleted: st.start()            // once the camera is set
//   st.retry()                                   // the error panel's button
//
// The state owns its session: it ends the stream at the host when it goes.
// Every step is written to the debug log under "[RemoteLocalCameraViewer]".

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

class RemoteLocalCameraViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraId READ cameraId WRITE setCameraId NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraName READ cameraName WRITE setCameraName NOTIFY cameraChanged)
    Q_PROPERTY(QString hostDeviceId READ hostDeviceId WRITE setHostDeviceId NOTIFY cameraChanged)
    Q_PROPERTY(QString hostDeviceName READ hostDeviceName WRITE setHostDeviceName NOTIFY cameraChanged)

    Q_PROPERTY(Phase phase READ phase NOTIFY viewChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged)
    Q_PROPERTY(QString initializingText READ initializingText NOTIFY cameraChanged)
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY cameraChanged)
    // "Host: <name>", or "" when the host's name is not known.
    Q_PROPERTY(QString hostText READ hostText NOTIFY cameraChanged)
    Q_PROPERTY(QString videoKey READ videoKey NOTIFY viewChanged)
    Q_PROPERTY(bool videoEnabled READ videoEnabled NOTIFY viewChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled NOTIFY viewChanged)
    // A CallVideoRenderer (typed as an object so other modules need not know it).
    Q_PROPERTY(QObject* renderer READ rendererObject CONSTANT)
public:
    // In the order the tile gives them precedence.
    enum Phase { Initializing, Error, Connecting, Video, Waiting };
    Q_ENUM(Phase)

    static constexpr const char* kUnreachable = "Camera unreachable — could not connect";
    static constexpr qint64 kStreamIdDelayMs = 100;

    explicit RemoteLocalCameraViewerState(QObject* parent = nullptr);
    ~RemoteLocalCameraViewerState() override;

    QString cameraId() const { return cameraId_; }
    void setCameraId(const QString& id);
    QString cameraName() const { return cameraName_; }
    void setCameraName(const QString& name);
    QString hostDeviceId() const { return hostDeviceId_; }
    void setHostDeviceId(const QString& id);
    QString hostDeviceName() const { return hostDeviceName_; }
    void setHostDeviceName(const QString& name);

    Phase phase() const;
    QString errorText() const { return error_.value_or(QString()); }
    QString initializingText() const { return QStringLiteral("Initializing ") + cameraName_ + QStringLiteral("..."); }
    QString connectingText() const { return QStringLiteral("Connecting to ") + cameraName_ + QStringLiteral("..."); }
    QString hostText() const;
    // "rtc_view_<camera id>_<stream id>", "init" until a stream was recorded.
    QString videoKey() const;
    bool videoEnabled() const { return manager_->videoEnabled(); }
    bool audioEnabled() const { return manager_->audioEnabled(); }
    CallVideoRenderer* renderer() const { return renderer_; }
    QObject* rendererObject() const { return renderer_; }

    bool initialised() const { return initialised_; }
    bool connecting() const { return connecting_; }
    CameraWebRTCManager& manager() { return *manager_; }
    CameraConnectWatchdog& watchdog() { return *watchdog_; }

    // Sets the renderer up, follows the session and starts the stream.
    Q_INVOKABLE void start();
    // A fresh attempt with a fresh watchdog (the error panel's "Retry").
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleVideo();
    Q_INVOKABLE void toggleAudio();
    // Stops following the session and ends its stream at the host; the
    // tile shows nothing more afterwards. Also run when the state goes.
    Q_INVOKABLE void close();

signals:
    void cameraChanged();
    void viewChanged();

private:
    QCoro::Task<> initialize();
    QCoro::Task<> startStream();
    void armWatchdog();
    void onManagerChanged();
    void log(const QString& line) const;

    QString cameraId_;
    QString cameraName_;
    QString hostDeviceId_;
    QString hostDeviceName_;
    CameraWebRTCManager* manager_;
    CameraConnectWatchdog* watchdog_;
    CallVideoRenderer* renderer_;
    QMetaObject::Connection managerWatch_;
    std::optional<QString> error_;
    std::optional<QString> streamId_;
    bool initialised_ = false;
    bool connecting_ = false;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace casoru
