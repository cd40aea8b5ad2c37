#pragma once
// One still picture from this computer's first webcam: the feed is taken
// from the webcam broker (so a webcam a call already uses is shared, not
// opened twice), its first frame that decodes becomes the picture, and the
// feed is let go at once, which closes the webcam unless another consumer
// holds it.
//
//   QByteArray jpeg = co_await takeWebcamStill(broker, 1600, 8000);   // std::runtime_error
//
// No webcam, one that does not open, ends, or sends no readable frame within
// the time given (on the application clock) raise std::runtime_error.

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace casoru {

class WebcamBroker;

inline constexpr int kWebcamStillJpegQuality = 90;

// The picture as JPEG, scaled down (never up) to at most maxWidth wide.
QCoro::Task<QByteArray> takeWebcamStill(WebcamBroker& broker, int maxWidth, qint64 timeoutMs);

}  // namespace casoru
