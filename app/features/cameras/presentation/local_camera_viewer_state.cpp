/*
 * Derives what a live webcam view displays from its inputs: names, renderer, faces and view size.
 * The phase, the keys and the face boxes are worked out on each read, so a setter has to emit the
 * signal that the dependent properties name as NOTIFY, or QML keeps the old values. The faces are
 * held twice, as given for comparison and reading back, and parsed for the boxes. The renderer is
 * held by a QPointer and reads as null once it is destroyed.
 */
#include "app/features/cameras/presentation/local_camera_viewer_state.h"

#include "app/features/cameras/presentation/face_overlay.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

LocalCameraViewerState::LocalCameraViewerState(QObject* parent) : QObject(parent) {}

void LocalCameraViewerState::setCameraId(const QString& id)
{
    if (id == cameraId_)
        return;
    cameraId_ = id;
    emit cameraChanged();
}

void LocalCameraViewerState::setCameraName(const QString& name)
{
    if (name == cameraName_)
        return;
    cameraName_ = name;
    emit cameraChanged();
}

void LocalCameraViewerState::setLocalDeviceId(const QString& id)
{
    if (id == localDeviceId_)
        return;
    localDeviceId_ = id;
    emit cameraChanged();
}

void LocalCameraViewerState::setRenderer(CallVideoRenderer* renderer)
{
    if (renderer == renderer_)
        return;
    // Without this the previous renderer's texture changes would still be signalled here.
    QObject::disconnect(rendererWatch_);
    renderer_ = renderer;
    // phase() and videoKey() ask the renderer directly, so a new texture id is passed on as
    // rendererChanged to have QML read them again.
    if (renderer)
        rendererWatch_ =
            connect(renderer, &CallVideoRenderer::textureIdChanged, this, &LocalCameraViewerState::rendererChanged);
    emit rendererChanged();
}

QObject* LocalCameraViewerState::rendererObject() const
{
    return renderer_;
}

void LocalCameraViewerState::setRendererObject(QObject* renderer)
{
    // An object of another type casts to null, which clears the renderer and puts the view in the
    // Loading phase.
    setRenderer(qobject_cast<CallVideoRenderer*>(renderer));
}

void LocalCameraViewerState::setFaces(const QVariantList& faces)
{
    if (faces == facesVariant_)
        return;
    facesVariant_ = faces;
    faces_ = readFaceDetections(faces);
    emit facesChanged();
}

void LocalCameraViewerState::setFaceList(const QList<FaceDetectionResult>& faces)
{
    QVariantList list;
    for (const FaceDetectionResult& f : faces)
        list.append(faceDetectionToVariant(f));
    setFaces(list);
}

void LocalCameraViewerState::setShowFaces(bool show)
{
    if (show == showFaces_)
        return;
    showFaces_ = show;
    emit facesChanged();
}

void LocalCameraViewerState::setViewWidth(double w)
{
    if (w == viewWidth_)
        return;
    viewWidth_ = w;
    // The boxes are scaled by the view's size, so a resize counts as a change of the faces.
    emit facesChanged();
}

void LocalCameraViewerState::setViewHeight(double h)
{
    if (h == viewHeight_)
        return;
    viewHeight_ = h;
    emit facesChanged();
}

void LocalCameraViewerState::setStandalone(bool standalone)
{
    if (standalone == standalone_)
        return;
    standalone_ = standalone;
    // The flag enters both phase() and viewKey(), which notify through different signals, so both
    // are emitted.
    emit rendererChanged();
    emit cameraChanged();
}

LocalCameraViewerState::Phase LocalCameraViewerState::phase() const
{
    if (!renderer_)
        return Loading;
    if (!renderer_->hasVideo())
        return standalone_ ? Loading : Unavailable;
    return Live;
}

QColor LocalCameraViewerState::accentColor() const
{
    return cameraName_.contains(QLatin1String("FaceTime")) ? QColor(0x21, 0x96, 0xF3) : QColor(0x4C, 0xAF, 0x50);
}

QString LocalCameraViewerState::videoKey() const
{
    // Without a renderer the key is "rtc_video_0".
    return QStringLiteral("rtc_video_%1").arg(renderer_ ? renderer_->textureId() : 0);
}

QString LocalCameraViewerState::viewKey() const
{
    // Camera "cam-1" on device "dev-2" gives "local_cam-1_dev-2" in the grid and
    // "enlarged_local_cam-1_dev-2" in the enlarged view, so the two keys differ for the same
    // camera.
    return (standalone_ ? QStringLiteral("enlarged_local_") : QStringLiteral("local_")) + cameraId_ + QLatin1Char('_') +
        localDeviceId_;
}

QVariantList LocalCameraViewerState::faceBoxes() const
{
    QVariantList out;
    if (!boxesShown())
        return out;
    const QSizeF view(viewWidth_, viewHeight_);
    for (const FaceDetectionResult& face : faces_) {
        const QRectF box = faceBoxRect(face, view);
        // A face from 0.25 to 0.75 both ways in a 400 x 300 view gives x 100, y 75, width 200 and
        // height 150, with tagY at 75 - 22 = 53.
        out.append(
            QVariantMap{{QStringLiteral("x"), box.x()},
                        {QStringLiteral("y"), box.y()},
                        {QStringLiteral("width"), box.width()},
                        {QStringLiteral("height"), box.height()},
                        {QStringLiteral("tagY"), box.y() - kLiveFaceTagHeight},
                        {QStringLiteral("color"), face.isMatch ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36)},
                        {QStringLiteral("tag"), liveFaceTag(face)}});
    }
    return out;
}

}  // namespace casoru
