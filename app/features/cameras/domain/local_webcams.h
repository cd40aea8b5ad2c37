#pragma once
// This computer's webcams on the cameras screen: which of the account's
// "local" cameras are webcams of this computer (shown straight from the
// webcam) and which belong to another computer (watched over the network),
// and one live feed with its renderer per visible webcam, opened at 640x480
// through the process's webcam owner, so the face watcher and a call share
// the same open webcam.
//
//   LocalWebcams cams(ServiceRegistry::current().get<peer::CameraProvider>());
//   const QList<CameraItem> detected = co_await cams.detect();
//   const LocalWebcams::Split s = LocalWebcams::split(saved, detected, HostDeviceIdentity::deviceId());
//   const QList<CameraItem> own = LocalWebcams::filterSaved(s.own, detected);
//   connect(&cams, &LocalWebcams::failed, ...);     // a webcam that did not open
//   co_await cams.openAll(own);
//   cams.rendererFor(deviceId);                      // for LocalCameraViewer
//   cams.release(deviceId);                          // or releaseAll()

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "app/services/webrtc/camera_feed.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

class LocalWebcams : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    explicit LocalWebcams(peer::CameraProvider& provider, QObject* parent = nullptr);
    ~LocalWebcams() override;

    // The webcams attached now, as "local" records ("local_<device id>", the
    // label or "Camera <n>" as label and name, the position as index). When
    // none is listed, one brief open of any webcam is tried before listing
    // again. Never fails: a failure is logged and gives no webcams.
    QCoro::Task<QList<CameraItem>> detect();
    static QCoro::Task<QList<CameraItem>> detectWith(peer::CameraProvider& provider);
    static QList<CameraItem> detectedFrom(const std::vector<peer::MediaDeviceInfo>& devices);

    // A camera's id key (its device id, trimmed) and label key (its label,
    // else its name, trimmed and lower-cased).
    static QString idKey(const CameraItem& camera);
    static QString labelKey(const CameraItem& camera);
    // Whether a saved camera is one of the detected webcams by id or label key.
    static bool matchesDetected(const CameraItem& saved, const QList<CameraItem>& detected);
    // The saved cameras visible here, in saved order, each completed from
    // its webcam: with nothing detected, those with a device id; otherwise
    // those matched by id key, else label key.
    static QList<CameraItem> filterSaved(const QList<CameraItem>& saved, const QList<CameraItem>& detected);

    struct Split {
        QList<CameraItem> own;
        QList<CameraItem> remote;
    };
    // Own: hosted by this computer (the ids compared exactly as they are),
    // matching a detected webcam, or without a host; remote: hosted elsewhere.
    static Split split(const QList<CameraItem>& saved, const QList<CameraItem>& detected,
                       const QString& currentDeviceId);

    // Opens, in order, every camera's webcam that has a device id and no
    // feed yet. One that fails is logged once and reported by `failed`; the
    // pass goes on with the next. Ends early when this object goes.
    QCoro::Task<> openAll(QList<CameraItem> cameras);

    // The renderer of an open webcam; nullptr when it is not open.
    CallVideoRenderer* rendererFor(const QString& deviceId) const;
    bool isOpen(const QString& deviceId) const { return open_.contains(deviceId); }
    QStringList openDeviceIds() const { return open_.keys(); }
    // Lets the webcam go (its feed ends, the renderer shows nothing).
    void release(const QString& deviceId);
    void releaseAll();

signals:
    // A webcam is live in its renderer.
    void opened(const QString& deviceId);
    // The webcam of this camera could not be opened, or stopped for good.
    void failed(const QString& cameraId);

private:
    struct Open {
        std::shared_ptr<peer::MediaStream> stream;
        std::unique_ptr<CallVideoRenderer> renderer;
    };
    static QCoro::Task<> openAllNow(QPointer<LocalWebcams> self, QList<CameraItem> cameras);

    peer::CameraProvider& provider_;
    QHash<QString, std::shared_ptr<Open>> open_;
};

}  // namespace casoru
