// End-to-end video latency of a call on loopback: one peer's camera stamps
// each frame's number into the picture (a row of black and white blocks),
// the other peer's QVideoSink reads it back, and the time between the frame
// handed to the stack and the frame shown is the latency. Prints the median,
// the 95th percentile and the process's CPU use at 640x480 and 1280x720.
// Run by hand; nothing is asserted.
//
//   build/bin/call_media_bench [seconds per size, default 10]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/benchmarks/loopback_peers.h"

namespace call_media_bench {

using namespace casoru::peer;

// Runs a sending and a receiving peer in one process and matches frames between them by a number
// painted into the picture. StampFeed draws the number and notes its send time in the map that
// StampCameras owns; the sink handler in run decodes it with readStamp and takes the difference on
// the same clock. The camera object is thus shared state for a whole run. Each picture size gets a
// fresh pair of peers, and samples from the warm-up are dropped before measuring.
constexpr int kBits = 16;

// The frame number as kBits blocks across the middle of the picture.
class StampFeed final : public CameraFeed {
public:
    // The map and the clock are borrowed, so both must outlive the feed.
    StampFeed(QSize size, std::map<int, qint64>* sent, QElapsedTimer* clock) : size_(size), sent_(sent), clock_(clock)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(33);
    }
    QString deviceId() const override { return QStringLiteral("stamp"); }

private:
    void tick()
    {
        // Until a consumer sets onFrame, number_ stays put and no send time is recorded, so the
        // map holds no number without a frame behind it.
        if (!onFrame)
            return;
        QVideoFrame frame(QVideoFrameFormat(size_, QVideoFrameFormat::Format_YUV420P));
        frame.map(QVideoFrame::WriteOnly);
        const int w = size_.width(), h = size_.height();
        for (int y = 0; y < h; ++y) {
            uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < w; ++x) {
                // Bit 0 is the leftmost block. At 640 pixels wide a block is 40 wide, so number 5
                // paints columns 0 to 39 and 80 to 119 white and the rest black.
                const int bit = x * kBits / w;
                row[x] = (number_ >> bit) & 1 ? 235 : 16;
            }
        }
        // 128 is neutral chroma, so the picture is pure grey and the stamp lives in the luma plane
        // alone.
        for (int plane = 1; plane < 3; ++plane)
            std::fill_n(frame.bits(plane), frame.bytesPerLine(plane) * ((h + 1) / 2), uchar(128));
        frame.unmap();
        (*sent_)[number_] = clock_->nsecsElapsed();
        // The send time must be stored before this call, or a frame shown before it returns would
        // find no entry.
        onFrame(frame);
        // Wraps from 65535 to 0, after about 36 minutes at 33 ms a frame; a reused number then
        // overwrites its old send time.
        number_ = (number_ + 1) & ((1 << kBits) - 1);
    }

    QSize size_;
    std::map<int, qint64>* sent_;
    QElapsedTimer* clock_;
    QTimer timer_;
    int number_ = 0;
};

class StampCameras final : public CameraProvider {
public:
    std::vector<MediaDeviceInfo> cameras() const override { return {{"stamp", "Stamp", "videoinput"}}; }
    QCoro::Task<std::unique_ptr<CameraFeed>> open(QString, QSize size) override
    {
        // The feed points into this object, so the provider has to outlive the feeds it opens.
        co_return std::make_unique<StampFeed>(size, &sent, &clock);
    }
    std::map<int, qint64> sent;
    QElapsedTimer clock;
};

// Samples one luma pixel at the centre of each block on the middle row, away from block edges that
// compression blurs. Positions come from the frame's own width, so a scaled picture still reads:
// bit 1 is at x = 60 in a 640 wide frame and at x = 30 in a 320 wide one. A frame that cannot be
// mapped gives -1, which is never a key in the map of send times.
int readStamp(const QVideoFrame& input)
{
    QVideoFrame frame = input;
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    const int w = frame.width(), y = frame.height() / 2;
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = (2 * bit + 1) * w / (2 * kBits);
        if (frame.bits(0)[y * frame.bytesPerLine(0) + x] > 128)
            number |= 1 << bit;
    }
    frame.unmap();
    return number;
}

using Side = casoru::bench::LoopbackSide;
using casoru::bench::await;
using casoru::bench::cpuSeconds;

using casoru::bench::spinUntil;

void run(QSize size, int seconds)
{
    // Declared before the factories, so it is destroyed after them.
    StampCameras cameras;
    cameras.clock.start();
    StampCameras none;
    TgowtPeerFactory::Options options;
    options.networks = TgowtPeerFactory::Networks::loopbackOnly;
    options.sound = TgowtPeerFactory::Sound::testTone;
    TgowtPeerFactory sender(cameras, options);
    TgowtPeerFactory receiver(none, options);
    Side a, b;
    a.other = &b;
    b.other = &a;
    a.pc = sender.createPeerConnection({});
    b.pc = receiver.createPeerConnection({});
    a.pc->setObserver(&a);
    b.pc->setObserver(&b);
    auto stream = await(sender.getUserMedia({.audio = false, .video = true, .videoSize = size}));
    // The track has to be added before createOffer for the offer to describe the video.
    a.pc->addTrack(stream->tracksOf(MediaKind::video).front(), {stream->id()});
    const auto offer = await(a.pc->createOffer({}));
    await(a.pc->setLocalDescription(offer));
    await(b.pc->setRemoteDescription(offer));
    const auto answer = await(b.pc->createAnswer());
    await(b.pc->setLocalDescription(answer));
    await(a.pc->setRemoteDescription(answer));
    if (!spinUntil([&] { return a.connected && b.connected && b.video; }, 30000)) {
        std::printf("%dx%d: did not connect\n", size.width(), size.height());
        return;
    }
    std::vector<double> latenciesMs;
    QVideoSink sink;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
        const qint64 now = cameras.clock.nsecsElapsed();
        const auto found = cameras.sent.find(readStamp(f));
        // A misread number can hit an entry sent long ago; the five second limit keeps such a
        // match out of the figures.
        if (found != cameras.sent.end() && now - found->second < 5'000'000'000)
            latenciesMs.push_back((now - found->second) / 1e6);
    });
    b.video->videoSink()->attach(&sink);
    // The first seconds adapt the bit rate; they are not counted.
    spinUntil([] { return false; }, 3000);
    latenciesMs.clear();
    QSize received;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) { received = f.size(); });
    spinUntil([] { return false; }, seconds * 1000);
    // Both peers run in this process, so the figure covers sending and receiving together: 4 s of
    // CPU over 10 s of wall time prints as 40 %.
    const double cpu = (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    // The sink is a local, so it is detached before it goes out of scope.
    b.video->videoSink()->attach(nullptr);
    for (auto& t : stream->tracks())
        t->stop();
    a.pc->close();
    b.pc->close();
    std::sort(latenciesMs.begin(), latenciesMs.end());
    if (latenciesMs.empty()) {
        std::printf("%dx%d: no stamped frame arrived\n", size.width(), size.height());
        return;
    }
    // With 300 sorted samples this picks index 150, and the 95th percentile below picks index 285.
    const double median = latenciesMs[latenciesMs.size() / 2];
    const double p95 = latenciesMs[std::min(latenciesMs.size() - 1, latenciesMs.size() * 95 / 100)];
    std::printf("%dx%d (received %dx%d): %zu frames, latency median %.1f ms, p95 %.1f ms, CPU %.0f %% of one core\n",
                size.width(), size.height(), received.width(), received.height(), latenciesMs.size(), median, p95,
                cpu * 100);
}

}  // namespace call_media_bench

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Text that is not a number parses as 0 and is raised to one second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    call_media_bench::run(QSize(640, 480), seconds);
    call_media_bench::run(QSize(1280, 720), seconds);
    return 0;
}
