#include "app/platform/pattern_webcam_source.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

namespace casoru {

namespace {

class PatternCapture final : public WebcamCapture {
public:
    PatternCapture(const PatternWebcamSource& source, QSize size)
        : source_(source), size_(size.isValid() ? size : QSize(1280, 720))
    {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { emit frame(next()); });
        timer_.start(PatternWebcamSource::kFrameIntervalMs);
    }
    QString deviceId() const override { return QString::fromLatin1(PatternWebcamSource::kDeviceId); }
    QSize frameSize() const override { return size_; }

private:
    // Gives an invalid frame when the frame's memory cannot be mapped. The number has advanced by
    // then, so the pattern moves on regardless.
    QVideoFrame next()
    {
        const QImage image = source_.frameImage(size_, n_++);
        QVideoFrame frame(QVideoFrameFormat(size_, QVideoFrameFormat::Format_BGRA8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return {};
        // Copied row by row because a frame's rows may be padded: 1280 pixels take 5120 bytes,
        // while bytesPerLine can be larger. On a little-endian machine ARGB32 lies in memory as B,
        // G, R, A, which is the frame's format.
        for (int y = 0; y < size_.height(); ++y)
            std::copy_n(image.constScanLine(y), size_.width() * 4, frame.bits(0) + y * frame.bytesPerLine(0));
        frame.unmap();
        return frame;
    }

    // The source outlives its captures: both belong to the application's root.
    const PatternWebcamSource& source_;
    QSize size_;
    QTimer timer_;
    int n_ = 0;
};

}  // namespace

QList<VideoInput> PatternWebcamSource::webcams()
{
    return {VideoInput{QString::fromLatin1(kDeviceId), QStringLiteral("Test pattern camera")}};
}

QCoro::Task<std::unique_ptr<WebcamCapture>> PatternWebcamSource::open(QString deviceId, QSize size)
{
    // Thrown inside a coroutine, so the error reaches the caller when it awaits the task.
    if (deviceId != QLatin1String(kDeviceId))
        throw WebcamError("no such webcam: " + deviceId.toStdString());
    co_return std::make_unique<PatternCapture>(*this, size);
}

QImage PatternWebcamSource::frameImage(QSize size, int n) const
{
    QImage image(size, QImage::Format_ARGB32);
    // The hue moves one degree every three frames and starts over after 1080.
    image.fill(QColor::fromHsv((n / 3) % 360, 120, 150));
    QPainter p(&image);
    QFont font = p.font();
    p.setPen(Qt::white);
    if (picture_.isNull()) {
        const int bar = std::max(8, size.width() / 10);
        // At 1280 wide the bar is 128 pixels, moves 8 per frame and is back at the left edge at
        // frame 160.
        p.fillRect(QRect((n * 8) % size.width(), 0, bar, size.height()), QColor(240, 240, 240));
        font.setPixelSize(std::max(12, size.height() / 12));
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    } else {
        // A 1000x1000 picture in a 1280x720 frame is scaled to 720x720 and placed at x = 280, y =
        // 0.
        const QSize fitted = picture_.size().scaled(size, Qt::KeepAspectRatio);
        const QRect target(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture_);
        font.setPixelSize(std::max(10, size.height() / 30));
        p.setFont(font);
        p.drawText(image.rect().adjusted(8, 4, -8, -4), Qt::AlignRight | Qt::AlignBottom,
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    }
    p.end();
    return image;
}

std::unique_ptr<PatternWebcamSource> PatternWebcamSource::fromArguments(const QStringList& args, QString* problem)
{
    const QString prefix = QString::fromLatin1(kPictureOption);
    // The first picture option decides, readable or not, and it wins over the plain option
    // wherever that stands in the list.
    for (const QString& arg : args) {
        if (!arg.startsWith(prefix))
            continue;
        const QString path = arg.mid(prefix.size());
        QImage picture(path);
        if (picture.isNull()) {
            if (problem)
                *problem =
                    QStringLiteral("the webcam picture \"%1\" cannot be read; showing the test pattern").arg(path);
            return std::make_unique<PatternWebcamSource>();
        }
        return std::make_unique<PatternWebcamSource>(picture.convertToFormat(QImage::Format_ARGB32));
    }
    if (args.contains(QLatin1String(kOption)))
        return std::make_unique<PatternWebcamSource>();
    return nullptr;
}

}  // namespace casoru
