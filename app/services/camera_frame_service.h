#pragma once
// The per-camera snapshot frame feed: the latest frame of each camera, as a
// byte buffer behind a change notifier. Frames arrive over the device hub
// once its client exists; until then the notifiers stay empty.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

// The latest frame of one camera; `changed` fires on every new frame.
class FrameNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray frame READ frame NOTIFY changed)
public:
    using QObject::QObject;
    QByteArray frame() const { return frame_; }
    void setFrame(const QByteArray& frame)
    {
        frame_ = frame;
        emit changed();
    }

signals:
    void changed();

private:
    QByteArray frame_;
};

class CameraFrameService : public QObject {
    Q_OBJECT
public:
    static CameraFrameService& instance();

    // Connects the frame feed once; a connection under way is shared and a
    // connected feed answers at once.
    QCoro::Task<> ensureConnected();
    QCoro::Task<> disconnect();
    bool isConnected() const { return connected_; }
    int connectAttempts() const { return connectAttempts_; }

    // The notifier of the camera's latest frame, created on first use.
    FrameNotifier* notifierFor(const QString& cameraId);

private:
    using QObject::QObject;
    QHash<QString, FrameNotifier*> notifiers_;
    bool connected_ = false;
    int connectAttempts_ = 0;
};

}  // namespace casoru
