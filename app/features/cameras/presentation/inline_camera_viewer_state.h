#pragma once
// The logic of InlineCameraViewer.qml, the live tile of a network or
// hardware camera: it asks the backend for the camera's stream address and
// tries to play it; when that fails the camera is reported unavailable to the
// screen (`cameraUnavailable(id, false)`) and the tile shows the camera's
// snapshot frames from the device hub.
//
//   InlineCameraViewerState { cameraId: "cam-1" }
//   Component.onCompleted: st.start()
//
// The frames notifier belongs to CameraFrameService; the tile only follows it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/features/cameras/data/network_video_player.h"

namespace casoru {

class FrameNotifier;

class InlineCameraViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraId READ cameraId WRITE setCameraId NOTIFY cameraChanged)
    Q_PROPERTY(QObject* frameNotifier READ frameNotifierObject NOTIFY cameraChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(bool showingFrames READ showingFrames NOTIFY viewChanged)
public:
    explicit InlineCameraViewerState(QObject* parent = nullptr);
    ~InlineCameraViewerState() override;

    QString cameraId() const { return cameraId_; }
    void setCameraId(const QString& id);
    FrameNotifier* frameNotifier() const { return frameNotifier_; }
    QObject* frameNotifierObject() const;
    bool loading() const { return loading_; }
    bool showingFrames() const { return showingFrames_; }
    NetworkVideoPlayer* player() const { return player_.get(); }

    // Loads once: the stream address, then the player or the frames.
    Q_INVOKABLE void start();
    // Disposes the player; nothing changes on screen afterwards.
    Q_INVOKABLE void close();

signals:
    void cameraChanged();
    void viewChanged();
    // The screen's mark: this camera cannot be played.
    void cameraUnavailable(const QString& cameraId, bool isLocal);

private:
    QCoro::Task<> load();

    QString cameraId_;
    FrameNotifier* frameNotifier_ = nullptr;
    std::unique_ptr<NetworkVideoPlayer> player_;
    bool loading_ = true;
    bool showingFrames_ = false;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace casoru
