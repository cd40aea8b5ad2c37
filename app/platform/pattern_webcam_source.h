#pragma once
// A webcam for a computer without one: the start option "--test-webcam"
// puts it in place of the system's webcams, so the camera host, calls and
// the camera screens can be shown with the local backend. It is one webcam,
// "Test pattern camera", showing a bar that moves across a coloured field
// with the time of day, 15 frames a second at the size it is opened with.

#include "app/platform/webcam_source.h"

namespace casoru {

class PatternWebcamSource final : public WebcamSource {
public:
    static constexpr const char* kOption = "--test-webcam";
    static constexpr const char* kDeviceId = "test-pattern";
    static constexpr int kFrameIntervalMs = 66;

    QList<VideoInput> webcams() override;
    QCoro::Task<std::unique_ptr<WebcamCapture>> open(QString deviceId, QSize size) override;
};

}  // namespace casoru
