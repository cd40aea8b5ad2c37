#pragma once
// The snapshot frames of the account's cameras, which arrive as events of the
// device telemetry hub: one connection of the service's own, and per camera
// a notifier holding the latest frame as the camera encoded it (normally
// JPEG). Cameras going offline and coming back become one-line notices.
//
//   FrameNotifier* n = CameraFrameService::instance().notifierFor(cameraId);
//   connect(n, &FrameNotifier::changed, ...);            // n->frame()
//   co_await CameraFrameService::instance().ensureConnected();   // never fails

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace casoru {

class SignalRService;
namespace hubs {
class SharedAttempt;
}

// The latest frame of one camera; `changed` fires on every new frame. Only
// that frame is held; listeners share its bytes.
class FrameNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray frame READ frame NOTIFY changed)
public:
    using QObject::QObject;
    QByteArray frame() const { return frame_; }
    void setFrame(QByteArray frame)
    {
        frame_ = std::move(frame);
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
    explicit CameraFrameService(QObject* parent = nullptr);
    ~CameraFrameService() override;
    static CameraFrameService& instance();

    // Connects the feed's hub client once: a connected feed answers at once,
    // an attempt under way is shared. A failure only leaves the feed
    // unconnected (the next call tries again).
    QCoro::Task<> ensureConnected();
    // Drops the hub connection (an account switch); notifiers and the offline
    // set stay, the next ensureConnected connects as the new account.
    QCoro::Task<> disconnect();
    bool isConnected() const { return connected_; }
    // Connection attempts started so far.
    int connectAttempts() const { return connectAttempts_; }

    // The notifier of the camera's latest frame, created on first use and
    // kept for the life of the service.
    FrameNotifier* notifierFor(const QString& cameraId);

    // A frame event: base64 text, with or without a data-URL prefix (the
    // text after the last comma is decoded). One that does not decode is
    // dropped and the notifier keeps its previous frame.
    void handleFrame(const QString& cameraId, const QString& frameData);
    // An alive event: "Camera <id> went offline" once per change to offline,
    // "Camera <id> is back online" once when an offline camera returns.
    void handleAlive(const QString& cameraId, bool online);

    // The image bytes of a frame text; none when it is not valid base64 or empty.
    static std::optional<QByteArray> decodeFrame(const QString& frameData);

private:
    QCoro::Task<> connectFeed();

    SignalRService* hub_ = nullptr;
    QHash<QString, FrameNotifier*> notifiers_;
    QSet<QString> offline_;
    std::shared_ptr<hubs::SharedAttempt> attempt_;
    bool connected_ = false;
    int connectAttempts_ = 0;
};

}  // namespace casoru
