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
    explicit PatternCapture(QSize size) : size_(size.isValid() ? size : QSize(1280, 720))
    {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { emit frame(next()); });
        timer_.start(PatternWebcamSource::kFrameIntervalMs);
    }
    QString deviceId() const override { return QString::fromLatin1(PatternWebcamSource::kDeviceId); }
    QSize frameSize() const override { return size_; }

private:
    QVideoFrame next()
    {
        QImage image(size_, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv((n_ / 3) % 360, 120, 150));
        QPainter p(&image);
        const int bar = std::max(8, size_.width() / 10);
        p.fillRect(QRect((n_ * 8) % size_.width(), 0, bar, size_.height()), QColor(240, 240, 240));
        QFont font = p.font();
        font.setPixelSize(std::max(12, size_.height() / 12));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(image.rect(), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        p.end();
        ++n_;
        QVideoFrame frame(QVideoFrameFormat(size_, QVideoFrameFormat::Format_BGRA8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return {};
        for (int y = 0; y < size_.height(); ++y)
            std::copy_n(image.constScanLine(y), size_.width() * 4, frame.bits(0) + y * frame.bytesPerLine(0));
        frame.unmap();
        return frame;
    }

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
    if (deviceId != QLatin1String(kDeviceId))
        throw WebcamError("no such webcam: " + deviceId.toStdString());
    co_return std::make_unique<PatternCapture>(size);
}

}  // namespace casoru
