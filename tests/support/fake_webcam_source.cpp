/*
 * Stands in for webcams: a test registers entries, open() turns one into a Capture, and
 * sendFrames() or unplug() makes the open captures emit. Captures belong to whoever opened them;
 * the source holds raw pointers in live_, which a capture enters on construction and leaves on
 * destruction. Frames are drawn as a QImage, then copied into a QVideoFrame by toFrame().
 */
#include "tests/support/fake_webcam_source.h"

#include <QPainter>
#include <QTimer>
#include <QVideoFrameFormat>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstring>

namespace casoru::testing {

namespace fake_webcam_source {
constexpr int kCells = 16;
constexpr int kCellSize = 8;
}  // namespace fake_webcam_source

class FakeWebcamSource::Capture final : public WebcamCapture {
public:
    Capture(FakeWebcamSource& owner, QString id, QSize size) : owner_(&owner), id_(std::move(id)), size_(size)
    {
        owner_->live_.push_back(this);
    }
    ~Capture() override
    {
        if (owner_)
            std::erase(owner_->live_, this);
    }
    QString deviceId() const override { return id_; }
    QSize frameSize() const override { return size_; }

    void send()
    {
        if (!owner_)
            return;
        if (owner_->undecodable(id_)) {
            // A broken frame uses up a number too: after frames 0 and 1 and one broken frame, the
            // next good one is number 3.
            ++next_;
            QVideoFrame broken(QVideoFrameFormat(size_, QVideoFrameFormat::Format_Jpeg));
            if (broken.map(QVideoFrame::WriteOnly)) {
                // JPEG data starts with the bytes FF D8, so a buffer full of 7s cannot decode.
                std::memset(broken.bits(0), 7, size_t(broken.mappedBytes(0)));
                broken.unmap();
            }
            emit frame(broken);
            return;
        }
        emit frame(toFrame(owner_->imageFor(id_, next_++, size_)));
    }
    // Only emits: the capture stays in live_, and openNow() stays true, until its holder destroys
    // it.
    void end(const QString& reason) { emit ended(reason); }
    void forget() { owner_ = nullptr; }

private:
    FakeWebcamSource* owner_;
    QString id_;
    QSize size_;
    int next_ = 0;
};

FakeWebcamSource::~FakeWebcamSource()
{
    for (Capture* c : live_)
        c->forget();
}

void FakeWebcamSource::add(const QString& id, const QString& label, const QImage& picture, QColor colour)
{
    cams_.push_back(Cam{id, label, picture, colour, false, false});
}

void FakeWebcamSource::sendUndecodable(const QString& id, bool on)
{
    for (Cam& c : cams_)
        if (c.id == id)
            c.undecodable = on;
}

bool FakeWebcamSource::undecodable(const QString& id) const
{
    for (const Cam& c : cams_)
        if (c.id == id)
            return c.undecodable;
    return false;
}

void FakeWebcamSource::failOpen(const QString& id, bool fails)
{
    for (Cam& c : cams_)
        if (c.id == id)
            c.fails = fails;
}

QList<VideoInput> FakeWebcamSource::webcams()
{
    QList<VideoInput> out;
    for (const Cam& c : cams_)
        out.append(VideoInput{c.id, c.label});
    return out;
}

QCoro::Task<std::unique_ptr<WebcamCapture>> FakeWebcamSource::open(QString deviceId, QSize size)
{
    // Each round waits for one zero-length timer. The webcam is looked up afterwards, so a
    // failOpen() made during the wait counts and no iterator into cams_ is held across a
    // suspension.
    for (int i = 0; i < openDelayTurns_; ++i) {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    const auto it = std::find_if(cams_.begin(), cams_.end(), [&](const Cam& c) { return c.id == deviceId; });
    if (it == cams_.end())
        throw WebcamError(("no webcam " + deviceId).toStdString());
    if (it->fails)
        throw WebcamError("the webcam is busy");
    opens_[deviceId] += 1;
    co_return std::make_unique<Capture>(*this, deviceId, size.isValid() ? size : QSize(640, 480));
}

void FakeWebcamSource::sendFrames(int count)
{
    for (int i = 0; i < count; ++i) {
        // A frame handler may open or destroy captures and so change live_; the loop walks a copy
        // and skips those no longer listed. One opened meanwhile starts with the next round.
        const std::vector<Capture*> live = live_;
        for (Capture* c : live)
            if (std::find(live_.begin(), live_.end(), c) != live_.end())
                c->send();
    }
}

void FakeWebcamSource::unplug(const QString& id)
{
    const std::vector<Capture*> live = live_;
    for (Capture* c : live)
        if (c->deviceId() == id && std::find(live_.begin(), live_.end(), c) != live_.end())
            c->end(QStringLiteral("unplugged"));
}

bool FakeWebcamSource::openNow(const QString& id) const
{
    return std::any_of(live_.begin(), live_.end(), [&](const Capture* c) { return c->deviceId() == id; });
}

QImage FakeWebcamSource::imageFor(const QString& id, int n, QSize size) const
{
    const auto it = std::find_if(cams_.begin(), cams_.end(), [&](const Cam& c) { return c.id == id; });
    // Scaled to cover size, then cut from the top left: a 1000x1000 picture at 640x480 becomes
    // 640x640 and loses its lowest 160 rows. These frames carry no number.
    if (it != cams_.end() && !it->picture.isNull())
        return it->picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), size))
            .convertToFormat(QImage::Format_ARGB32);
    return pattern(size, n, it != cams_.end() ? it->colour : QColor(0, 160, 90));
}

QImage FakeWebcamSource::pattern(QSize size, int n, QColor colour)
{
    using namespace fake_webcam_source;
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    const int barWidth = std::max(8, size.width() / 10);
    // The bar moves 8 pixels a frame and wraps: at width 640, frame 80 is back at 0.
    const int x = (n * 8) % std::max(1, size.width());
    p.fillRect(QRect(x, 0, barWidth, size.height()), QColor(240, 240, 240));
    // Drawn after the bar, which would otherwise cover cells. Bit 0 is leftmost: n = 5 paints
    // cells 0 and 2 white.
    for (int bit = 0; bit < kCells; ++bit)
        p.fillRect(QRect(bit * kCellSize, 0, kCellSize, kCellSize), (n >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

int FakeWebcamSource::stampedNumber(const QImage& image)
{
    using namespace fake_webcam_source;
    if (image.width() < kCells * kCellSize || image.height() < kCellSize)
        return -1;
    int n = 0;
    for (int bit = 0; bit < kCells; ++bit) {
        // Samples the middle of the cell, away from edges that scaling or compression blurs. A mid
        // grey, 56 to 200, means there is no readable stamp.
        const int grey = qGray(image.pixel(bit * kCellSize + kCellSize / 2, kCellSize / 2));
        if (grey > 200)
            n |= 1 << bit;
        else if (grey > 55)
            return -1;
    }
    return n;
}

QVideoFrame FakeWebcamSource::toFrame(const QImage& source)
{
    // On little-endian machines ARGB32 lies in memory as B, G, R, A, which is the frame's format.
    // Strides may still differ, hence the copy row by row.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int rowBytes = std::min<int>(frame.bytesPerLine(0), int(image.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

}  // namespace casoru::testing
