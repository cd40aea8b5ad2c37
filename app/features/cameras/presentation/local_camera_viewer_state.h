#pragma once
// What a live view of one of this computer's webcams shows (the grid cell,
// LocalCameraViewer.qml, and the enlarged view,
// StandaloneLocalCameraViewer.qml): which of loading, unavailable and live,
// the texts and colours of its badges, and where the face boxes and their
// tags go over a view of viewWidth x viewHeight. The video itself is the
// renderer's, drawn by CallVideoView.
//
//   LocalCameraViewerState { cameraName: "Desk"; renderer: r; faces: f; showFaces: true
//                            viewWidth: width; viewHeight: height }

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/shared/widgets/calls/call_video_renderer.h"

#include "app/services/faces/face_recognition_service.h"

namespace casoru {

class LocalCameraViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraId READ cameraId WRITE setCameraId NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraName READ cameraName WRITE setCameraName NOTIFY cameraChanged)
    Q_PROPERTY(QString localDeviceId READ localDeviceId WRITE setLocalDeviceId NOTIFY cameraChanged)
    // A CallVideoRenderer (typed as an object so other modules need not know it).
    Q_PROPERTY(QObject* renderer READ rendererObject WRITE setRendererObject NOTIFY rendererChanged)
    Q_PROPERTY(QVariantList faces READ faces WRITE setFaces NOTIFY facesChanged)
    Q_PROPERTY(bool showFaces READ showFaces WRITE setShowFaces NOTIFY facesChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY facesChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY facesChanged)
    Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY rendererChanged)

    Q_PROPERTY(Phase phase READ phase NOTIFY rendererChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY cameraChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY cameraChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY cameraChanged)
    Q_PROPERTY(QString videoKey READ videoKey NOTIFY rendererChanged)
    Q_PROPERTY(QString viewKey READ viewKey NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraKey READ cameraKey NOTIFY cameraChanged)
    Q_PROPERTY(bool boxesShown READ boxesShown NOTIFY facesChanged)
    // Each {x, y, width, height, color, tag, tagY}: one box over the view.
    Q_PROPERTY(QVariantList faceBoxes READ faceBoxes NOTIFY facesChanged)
public:
    enum Phase { Loading, Unavailable, Live };
    Q_ENUM(Phase)

    explicit LocalCameraViewerState(QObject* parent = nullptr);

    QString cameraId() const { return cameraId_; }
    void setCameraId(const QString& id);
    QString cameraName() const { return cameraName_; }
    void setCameraName(const QString& name);
    QString localDeviceId() const { return localDeviceId_; }
    void setLocalDeviceId(const QString& id);
    CallVideoRenderer* renderer() const { return renderer_; }
    void setRenderer(CallVideoRenderer* renderer);
    QObject* rendererObject() const;
    void setRendererObject(QObject* renderer);
    QVariantList faces() const { return facesVariant_; }
    void setFaces(const QVariantList& faces);
    void setFaceList(const QList<FaceDetectionResult>& faces);
    bool showFaces() const { return showFaces_; }
    void setShowFaces(bool show);
    double viewWidth() const { return viewWidth_; }
    void setViewWidth(double w);
    double viewHeight() const { return viewHeight_; }
    void setViewHeight(double h);
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);

    // Without a renderer: loading. A renderer without video: unavailable in
    // the grid, loading in the enlarged view. Otherwise live.
    Phase phase() const;
    QString loadingText() const { return QStringLiteral("Loading ") + cameraName_ + QStringLiteral("..."); }
    QString unavailableText() const { return cameraName_ + QStringLiteral("\nUnavailable"); }
    // Blue for a camera whose name holds "FaceTime", green otherwise.
    QColor accentColor() const;
    QString videoKey() const;
    // "local_" (or "enlarged_local_") id "_" localDeviceId.
    QString viewKey() const;
    // The key of the reference faces: localDeviceId, else the camera id.
    QString cameraKey() const { return localDeviceId_.isEmpty() ? cameraId_ : localDeviceId_; }
    bool boxesShown() const { return showFaces_ && !faces_.isEmpty(); }
    QVariantList faceBoxes() const;

signals:
    void cameraChanged();
    void rendererChanged();
    void facesChanged();

private:
    QString cameraId_;
    QString cameraName_;
    QString localDeviceId_;
    QPointer<CallVideoRenderer> renderer_;
    QMetaObject::Connection rendererWatch_;
    QVariantList facesVariant_;
    QList<FaceDetectionResult> faces_;
    bool showFaces_ = false;
    double viewWidth_ = 0;
    double viewHeight_ = 0;
    bool standalone_ = false;
};

}  // namespace casoru
