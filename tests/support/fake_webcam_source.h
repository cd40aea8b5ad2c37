#pragma once
// Webcams a test chooses: ids and labels, each showing a moving test pattern
// (a bar that moves with the frame number, the number stamped in the corner
// as 16 black-or-white cells) or a given picture (a face photo), and an open
// that can be made to fail. There is no webcam on the test machines.
//
//   FakeWebcamSource cams;
//   cams.add("cam-1", "Front camera");                    // moving pattern
//   cams.add("cam-2", "Face", QImage(sourcePath("/tests/data/astronaut.png")));
//   cams.failOpen("cam-2");                               // its open throws WebcamError
//   cams.sendUndecodable("cam-1");                         // its frames: JPEG that does not decode
//   ... open it through the broker ...
//   cams.sendFrames(3);                                   // every open webcam sends 3 frames
//   cams.opens("cam-1"); cams.openNow("cam-1");           // how often it opened, whether it is open
//   cams.unplug("cam-1");                                 // ends it
//   FakeWebcamSource::stampedNumber(image);               // the frame number back from a frame

#include <QColor>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QVideoFrame>

#include <vector>

#include "app/platform/webcam_source.h"

namespace casoru::testing {

class FakeWebcamSource final : public WebcamSource {
public:
    FakeWebcamSource() = default;
    ~FakeWebcamSource() override;
    void add(const QString& id, const QString& label, const QImage& picture = {}, QColor colour = QColor(0, 160, 90));
    void failOpen(const QString& id, bool fails = true);
    // Its frames become valid frames of JPEG bytes that no decoder reads.
    void sendUndecodable(const QString& id, bool on = true);
    bool undecodable(const QString& id) const;
    // Opens take this many turns of the event loop before they answer.
    void setOpenDelayTurns(int turns) { openDelayTurns_ = turns; }

    QList<VideoInput> webcams() override;
    QCoro::Task<std::unique_ptr<WebcamCapture>> open(QString deviceId, QSize size) override;

    void sendFrames(int count = 1);
    void unplug(const QString& id);
    int opens(const QString& id) const { return opens_.value(id); }
    bool openNow(const QString& id) const;
    int openCaptures() const { return int(live_.size()); }

    // The image a webcam shows for frame number n at size.
    QImage imageFor(const QString& id, int n, QSize size) const;
    static QImage pattern(QSize size, int n, QColor colour);
    // The frame number a pattern frame carries; -1 when none can be read.
    static int stampedNumber(const QImage& image);
    static QVideoFrame toFrame(const QImage& image);

    class Capture;

private:
    friend class Capture;
    struct Cam {
        QString id;
        QString label;
        QImage picture;
        QColor colour;
        bool fails = false;
        bool undecodable = false;
    };
    std::vector<Cam> cams_;
    QMap<QString, int> opens_;
    std::vector<Capture*> live_;
    int openDelayTurns_ = 0;
};

}  // namespace casoru::testing
