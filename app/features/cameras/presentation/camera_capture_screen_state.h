#pragma once
// The logic of CameraCaptureScreen.qml: one still picture from a webcam of
// this computer. The webcam comes from the webcam broker (its first open of a
// webcam asks for 1280 x 720), so the picture screen shares it with whoever
// else watches it. With two or more webcams the user chooses one. "Capture"
// renders the preview area as it shows, letterbox included, one image pixel
// per logical pixel, and the page closes with the PNG bytes.
//
// Whoever needs a picture opens the page and awaits its result:
//
//   std::optional<QByteArray> png = co_await CameraCaptureScreenState::takePicture(*navigator);
//   if (!png) ...                            // cancelled, or the page went
//
// or pushes the screen "CameraCaptureScreen" itself and reads the route's
// finished(result): a QByteArray of PNG bytes, or an invalid QVariant.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/camera_feed.h"

namespace casoru {

class NavigatorState;
class Route;

class CameraCaptureScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page's route, closed with the picture; none in a test.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    // Where the preview's frames go.
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool streamReady READ streamReady NOTIFY stateChanged)
    // One map per webcam: deviceId, label ("Camera" when it has none).
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY camerasChanged)
    Q_PROPERTY(QString preferredDeviceId READ preferredDeviceId NOTIFY stateChanged)
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    explicit CameraCaptureScreenState(QObject* parent = nullptr);
    ~CameraCaptureScreenState() override;

    // Opens the picture screen on navigator and answers its picture, nothing
    // when the user left without one.
    static QCoro::Task<std::optional<QByteArray>> takePicture(NavigatorState& navigator);

    QObject* route() const;
    void setRoute(QObject* route);
    QObject* videoSink() const;
    void setVideoSink(QObject* sink);
    bool loading() const { return loading_; }
    QString errorText() const { return errorText_; }
    bool streamReady() const { return streamReady_; }
    QVariantList cameras() const;
    QString preferredDeviceId() const { return preferred_; }
    // The webcam held now; empty when none is.
    QString openDeviceId() const;

    // "Retry" (and the opening): the preferred webcam, else the first.
    Q_INVOKABLE void start();
    Q_INVOKABLE void switchTo(const QString& deviceId);
    // Renders boundary (the preview area) and closes the page with its PNG.
    Q_INVOKABLE void capture(QQuickItem* boundary);
    Q_INVOKABLE void cancel();

    QCoro::Task<> startNow(QString deviceId = {});
    QCoro::Task<> switchNow(QString deviceId);
    QCoro::Task<> captureNow(QQuickItem* boundary);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void routeChanged();
    void videoSinkChanged();
    void stateChanged();
    void camerasChanged();
    // The page closes: the PNG bytes, or empty when nothing was taken.
    void closed(const QByteArray& png);

private:
    // Stops the held feed, then opens deviceId; throws what the open throws.
    QCoro::Task<> startStream(QString deviceId);
    void stopStream();
    void close(const QVariant& result);
    void setLoading(bool on);

    QPointer<Route> route_;
    QPointer<QVideoSink> sink_;
    std::unique_ptr<peer::CameraFeed> feed_;
    QList<peer::MediaDeviceInfo> cameras_;
    QString preferred_;
    bool loading_ = true;
    bool streamReady_ = false;
    bool closed_ = false;
    QString errorText_;
    // Each start and switch; an older one that finishes late drops its feed.
    int generation_ = 0;
};

}  // namespace casoru
