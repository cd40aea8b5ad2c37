// The synthetic webcam of the local run: which start options bring it, the
// picture it plays, and a picture that does not read.
#include "app/platform/pattern_webcam_source.h"

#include <gtest/gtest.h>

#include <QVideoFrame>

#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

TEST(PatternWebcamSource, TheStartOptionsChooseThePatternOrAPicture)
{
    const QString photo = sourcePath("/tests/data/astronaut.png");
    // What each set of arguments must give: whether a source comes back, whether it holds a loaded
    // picture, and whether a problem text is set.
    struct Case {
        const char* name;
        QStringList args;
        bool webcam;
        bool picture;
        bool problem;
    };
    // The last row sets two outcomes at once: a picture that does not read still brings a webcam,
    // but one with a null picture and a problem text. An answer of no webcam there would fail the
    // test.
    const Case cases[] = {
        {"no option", {"casoru"}, false, false, false},
        {"the pattern", {"casoru", "--test-webcam"}, true, false, false},
        {"a picture", {"casoru", "--test-webcam-picture=" + photo}, true, true, false},
        {"a picture that does not read", {"casoru", "--test-webcam-picture=/nonexistent/face.png"}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        const std::unique_ptr<PatternWebcamSource> cam = PatternWebcamSource::fromArguments(c.args, &problem);
        EXPECT_EQ(bool(cam), c.webcam);
        if (cam) {
            EXPECT_EQ(!cam->picture().isNull(), c.picture);
        }
        EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
    }
}

TEST(PatternWebcamSource, APictureIsPlayedFittedInsideTheFrame)
{
    const QImage photo(sourcePath("/tests/data/astronaut.png"));
    ASSERT_FALSE(photo.isNull());
    PatternWebcamSource cam(photo.convertToFormat(QImage::Format_ARGB32));
    const QImage frame = cam.frameImage(QSize(640, 480), 0);
    ASSERT_EQ(frame.size(), QSize(640, 480));
    // The square portrait fills the middle 480 × 480; the sides show the field.
    const QImage fitted = photo.scaled(480, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The bars at the sides are (640 - 480) / 2 = 80 pixels wide, so the point (240, 240) of the
    // fitted picture is looked up at (320, 240) in the frame. The tolerance of 24 per channel
    // leaves room for a scaling that differs a little from this one.
    for (const QPoint p : {QPoint(240, 240), QPoint(100, 300), QPoint(400, 100)}) {
        const QColor want = fitted.pixelColor(p);
        const QColor got = frame.pixelColor(p + QPoint(80, 0));
        EXPECT_NEAR(got.red(), want.red(), 24) << p.x() << "," << p.y();
        EXPECT_NEAR(got.green(), want.green(), 24);
    }
    // x = 10 lies left of the picture, which begins at x = 80. The field is one plain colour
    // there, so it is compared exactly.
    EXPECT_EQ(frame.pixel(10, 240), QColor::fromHsv(0, 120, 150).rgb());

    // Frames of the requested size arrive from an open.
    std::unique_ptr<WebcamCapture> capture =
        runSync(cam.open(QString::fromLatin1(PatternWebcamSource::kDeviceId), QSize(640, 480)));
    QImage received;
    // Each frame overwrites the last one. The capture has to stay alive through the wait below,
    // since destroying it ends the connection.
    QObject::connect(capture.get(), &WebcamCapture::frame,
                     [&](const QVideoFrame& f) { received = QVideoFrame(f).toImage(); });
    ASSERT_TRUE(waitUntil([&] { return !received.isNull(); }, 3000));
    EXPECT_EQ(received.size(), QSize(640, 480));
}

}  // namespace
