#pragma once
// This computer's webcams: their list and the opening of one. A webcam opens
// for one consumer at a time, so only the webcam broker of the services
// (app/services/cameras/webcam_broker.h) opens them; everyone else asks it.
//
//   WebcamSource& source = ServiceRegistry::current().get<WebcamSource>();
//   for (const VideoInput& cam : source.webcams()) ...
//   std::unique_ptr<WebcamCapture> cam = co_await source.open(id, QSize(640, 480));  // WebcamError
//   connect(cam.get(), &WebcamCapture::frame, ...);
//   cam.reset();                                  // the device is closed

#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoFrame>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

#include "app/platform/local_webcam_lister.h"

namespace casoru {

// A webcam that is not there or cannot be opened; what() says why.
class WebcamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open webcam. Frames arrive on the UI thread until it is destroyed,
// which closes the device.
class WebcamCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString deviceId() const = 0;
    // The frame size the device delivers.
    virtual QSize frameSize() const = 0;

signals:
    void frame(const QVideoFrame& frame);
    // Once, when the device stops for good (unplugged, failed); no frame
    // follows it.
    void ended(const QString& reason);
};

class WebcamSource {
public:
    virtual ~WebcamSource() = default;
    // The webcams there are now, in the system's order; none when it cannot
    // be asked.
    virtual QList<VideoInput> webcams() = 0;
    // The same list, for a caller that can wait: the first listing of a
    // source may load the system's device layer, which a source can do
    // without holding the UI thread.
    virtual QCoro::Task<QList<VideoInput>> listWebcams() { co_return webcams(); }
    // Opens deviceId at the format closest to size; WebcamError when there
    // is no such webcam or it does not start.
    virtual QCoro::Task<std::unique_ptr<WebcamCapture>> open(QString deviceId, QSize size) = 0;
};

// Qt Multimedia: a QCamera into a QVideoSink, the list from QMediaDevices.
class QtWebcamSource : public WebcamSource {
public:
    // A webcam that has not started within this time counts as failed.
    static constexpr qint64 kStartTimeoutMs = 8000;
    QList<VideoInput> webcams() override;
    // Qt Multimedia's backend (GStreamer, its registry and device monitor)
    // loads on the process's first listing, some 50 ms; this one loads it
    // on a thread of its own and lists on the UI thread once it is there.
    QCoro::Task<QList<VideoInput>> listWebcams() override;
    QCoro::Task<std::unique_ptr<WebcamCapture>> open(QString deviceId, QSize size) override;
};

}  // namespace casoru
