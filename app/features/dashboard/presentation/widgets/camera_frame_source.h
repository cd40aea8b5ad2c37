#pragma once
// The latest snapshot frame of one camera as an image address for QML
// (a data address of the frame's bytes), following the camera's frame feed.
// Empty until the first frame arrives.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class FrameNotifier;

class CameraFrameSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cameraId READ cameraId WRITE setCameraId NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(int frames READ frames NOTIFY changed)
public:
    using QObject::QObject;

    QString cameraId() const { return cameraId_; }
    void setCameraId(const QString& id);
    QString url() const { return url_; }
    int frames() const { return frames_; }

signals:
    void changed();

private:
    void take();
    QString cameraId_;
    QString url_;
    int frames_ = 0;
    QPointer<FrameNotifier> notifier_;
    QMetaObject::Connection link_;
};

}  // namespace casoru
