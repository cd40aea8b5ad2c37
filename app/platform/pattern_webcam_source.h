#pragma once
// A webcam for a computer without one: the start option "--test-webcam"
// puts it in place of the system's webcams, so the camera host, calls and
// the camera screens can be shown with the local backend. It is one webcam,
// "Test pattern camera", showing a bar that moves across a coloured field
// with the time of day, 15 frames a second at the size it is opened with.
// "--test-webcam-picture=<image file>" makes it show that picture (a face
// photo, for the face recogniser) fitted inside the frame, with the time in
// a corner.
//
//   std::unique_ptr<PatternWebcamSource> cam = PatternWebcamSource::fromArguments(args, &why);

#include <QImage>
#include <QStringList>

#include "app/platform/webcam_source.h"

namespace casoru {

class PatternWebcamSource final : public WebcamSource {
public:
    static constexpr const char* kOption = "--test-webcam";
    static constexpr const char* kPictureOption = "--test-webcam-picture=";
    static constexpr const char* kDeviceId = "test-pattern";
    static constexpr int kFrameIntervalMs = 66;

    explicit PatternWebcamSource(QImage picture = {}) : picture_(std::move(picture)) {}
    // The webcam the start options ask for; none without either option. A
    // picture that does not read leaves the moving pattern and says why.
    static std::unique_ptr<PatternWebcamSource> fromArguments(const QStringList& args, QString* problem = nullptr);
    const QImage& picture() const { return picture_; }

    QList<VideoInput> webcams() override;
    QCoro::Task<std::unique_ptr<WebcamCapture>> open(QString deviceId, QSize size) override;
    // The frame numbered n at size.
    QImage frameImage(QSize size, int n) const;

private:
    QImage picture_;
};

}  // namespace casoru
