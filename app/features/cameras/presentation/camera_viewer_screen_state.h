#pragma once
// The logic of CameraViewerScreen.qml: one camera live in the dashboard's
// page frame. It tries, in order, a WebRTC session with the camera's host,
// the camera's motion-JPEG stream on the local network (local-only mode and
// a camera record given), the stream address the backend gives, and finally
// the camera's snapshot frames from the device hub, with the faces the
// recogniser finds drawn over them. Once WebRTC has failed the screen never
// goes back to it. Support staff are refused; without a session the screen
// gives way to "/login".
//
//   CameraViewerScreenState { id: st }
//   Component.onCompleted: { st.route = root.route; st.arguments = root.route.arguments; st.open() }
//   // once drawn: st.load(); when the page goes: st.close()
//
// Arguments: a map ({"cameraId"} or {"id"}, with "name" or "cameraName"), a
// CameraItem, or a plain camera id. The session hears only the host that
// accepted its request, and for a computer's webcam given as a CameraItem,
// only the host its record names.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/features/cameras/data/network_video_player.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

class FrameNotifier;
class Route;

class CameraViewerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QVariant arguments READ arguments WRITE setArguments NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraId READ cameraId NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraName READ cameraName NOTIFY cameraChanged)
    Q_PROPERTY(QString title READ title NOTIFY cameraChanged)
    Q_PROPERTY(QObject* frameNotifier READ frameNotifierObject NOTIFY cameraChanged)
    Q_PROPERTY(Body body READ body NOTIFY viewChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged)
    Q_PROPERTY(RtcView rtcView READ rtcView NOTIFY viewChanged)
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY viewChanged)
    Q_PROPERTY(bool videoEnabled READ videoEnabled NOTIFY viewChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled NOTIFY viewChanged)
    // A CallVideoRenderer (typed as an object so other modules need not know it).
    Q_PROPERTY(QObject* renderer READ rendererObject CONSTANT)
public:
    // What the page's body shows, in the order of precedence.
    enum Body { Loading, Error, WebRtc, Frames, FramesUnavailable, StreamUnavailable };
    Q_ENUM(Body)
    // What the WebRTC view shows.
    enum RtcView { RtcVideo, RtcConnecting, RtcUnavailable };
    Q_ENUM(RtcView)

    static constexpr const char* kMissingId = "Missing camera id";
    static constexpr const char* kSupportRefused = "Support staff cannot view camera streams.";

    explicit CameraViewerScreenState(QObject* parent = nullptr);
    ~CameraViewerScreenState() override;

    QObject* route() const;
    void setRoute(QObject* route);
    QVariant arguments() const { return arguments_; }
    // Reads the camera from the argument; a new camera id connects its
    // snapshot feed at once.
    void setArguments(const QVariant& arguments);

    QString cameraId() const { return cameraId_; }
    QString cameraName() const { return cameraName_; }
    QString title() const { return cameraName_.isEmpty() ? QStringLiteral("Camera") : cameraName_; }
    const std::optional<CameraItem>& camera() const { return camera_; }
    FrameNotifier* frameNotifier() const { return frameNotifier_; }
    QObject* frameNotifierObject() const;

    Body body() const;
    QString errorText() const { return error_.value_or(QString()); }
    RtcView rtcView() const;
    QString connectingText() const;
    bool videoEnabled() const { return session_->videoEnabled(); }
    bool audioEnabled() const { return session_->audioEnabled(); }
    QObject* rendererObject() const { return renderer_; }

    bool loading() const { return loading_; }
    bool webRtcWanted() const { return webRtcWanted_; }
    bool showFrames() const { return showFrames_; }
    CameraWebRTCManager& session() { return *session_; }
    NetworkVideoPlayer* player() const { return player_.get(); }
    // How often the fallback chain (LAN, stream address, frames) started.
    int httpPathRuns() const { return httpPathRuns_; }
    // Whether the chain asked for the LAN stream.
    bool lanTried() const { return lanTried_; }

    Q_INVOKABLE void open();
    // Runs the chain; the page calls it once it has been drawn.
    Q_INVOKABLE void load();
    Q_INVOKABLE void toggleVideo();
    Q_INVOKABLE void toggleAudio();
    // Disposes the player, stops following the session and ends its stream.
    Q_INVOKABLE void close();

signals:
    void routeChanged();
    void cameraChanged();
    void viewChanged();
    // The chain ended (a stream, frames, a refusal or an error shows).
    void settled();

private:
    QCoro::Task<> loadNow();
    QCoro::Task<> webRtcPath();
    QCoro::Task<> httpPath();
    QCoro::Task<bool> tryPlayer(QUrl url, NetworkVideoPlayer::Headers headers);
    void showSnapshotFrames();
    void startHttpPathOnce();
    void onSessionChanged();
    // Flips the session's video or audio track and redraws once it took.
    void toggleTrack(bool (CameraWebRTCManager::*enabled)() const,
                     QCoro::Task<> (CameraWebRTCManager::*setEnabled)(bool), QString name);
    static void log(const QString& line);

    QPointer<Route> route_;
    QVariant arguments_;
    QString cameraId_;
    QString cameraName_;
    std::optional<CameraItem> camera_;
    FrameNotifier* frameNotifier_ = nullptr;
    CameraWebRTCManager* session_;
    CallVideoRenderer* renderer_;
    std::unique_ptr<NetworkVideoPlayer> player_;
    QMetaObject::Connection sessionWatch_;
    std::optional<QString> error_;
    QString userId_;
    bool rendererReady_ = false;
    bool webRtcWanted_ = true;
    bool loading_ = true;
    bool showFrames_ = false;
    bool opened_ = false;
    bool loadStarted_ = false;
    bool httpStarted_ = false;
    bool lanTried_ = false;
    bool closed_ = false;
    int httpPathRuns_ = 0;
};

}  // namespace casoru
