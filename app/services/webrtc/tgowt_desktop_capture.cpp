// The screens and windows of this computer through the library's X11
// capturers: the source list with its changes (found by listing again and
// comparing), thumbnails from one captured frame, and a shared source as a
// video track fed by a capture loop on a thread of its own.
//
// Source ids carry their kind: "screen:<monitor>" and "window:<xid>".

#include "app/services/webrtc/tgowt_desktop_capture.h"
#include "app/services/webrtc/tgowt_desktop_geometry.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QUuid>

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <modules/desktop_capture/desktop_capture_options.h>
#include <modules/desktop_capture/desktop_capturer.h>
#include <modules/desktop_capture/desktop_frame.h>
#include <rtc_base/thread.h>
#include <rtc_base/time_utils.h>
#include <third_party/libyuv/include/libyuv/convert.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace casoru::peer::tgowt {

namespace desktop_capture {

constexpr const char* kScreenPrefix = "screen:";
constexpr const char* kWindowPrefix = "window:";

struct ParsedId {
    bool isWindow = false;
    webrtc::DesktopCapturer::SourceId native = 0;
};

// The text after the prefix must be a whole decimal number: "window:41943042" gives isWindow true
// and native 41943042, "screen:-1" gives -1, while "screen:synthetic" or an id without a known
// prefix gives nullopt, so the generated screen's id cannot reach the X11 capturers.
std::optional<ParsedId> parseSourceId(const QString& id)
{
    const bool window = id.startsWith(QLatin1String(kWindowPrefix));
    const bool screen = id.startsWith(QLatin1String(kScreenPrefix));
    if (!window && !screen)
        return std::nullopt;
    bool ok = false;
    const qlonglong native = id.mid(int(qstrlen(window ? kWindowPrefix : kScreenPrefix))).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ParsedId{window, static_cast<webrtc::DesktopCapturer::SourceId>(native)};
}

QString sourceIdOf(bool window, webrtc::DesktopCapturer::SourceId native)
{
    return QString::fromLatin1(window ? kWindowPrefix : kScreenPrefix) + QString::number(qlonglong(native));
}

// Listing walks every top-level window and reads its properties, and a
// window may close in between: the library reads some of them without an
// error trap, and Xlib's default handler ends the process on the BadWindow
// that comes back. Once capture is in use, errors about a window or drawable
// that is gone are dropped; every other error goes to the handler before.
XErrorHandler previousXErrorHandler = nullptr;

int dropVanishedWindowErrors(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}

void tolerateVanishedWindows()
{
    // A second installation would store dropVanishedWindowErrors as its own predecessor, and the
    // next unrelated error would then call itself without end; call_once rules that out, whichever
    // thread comes first.
    static std::once_flag installed;
    std::call_once(installed, [] { previousXErrorHandler = XSetErrorHandler(&dropVanishedWindowErrors); });
}

// Opens a connection of its own at each call. A display that cannot be opened leaves x_display()
// null, which makeCapturer and Impl::open test. Region detection is off because the consumers here
// take the whole frame and do not read the changed region.
webrtc::DesktopCaptureOptions optionsFor(const QByteArray& displayName)
{
    webrtc::DesktopCaptureOptions options;
    options.set_x_display(webrtc::SharedXDisplay::Create(displayName.toStdString()));
    options.set_use_update_notifications(false);
    options.set_detect_updated_region(false);
    return options;
}

std::unique_ptr<webrtc::DesktopCapturer> makeCapturer(const webrtc::DesktopCaptureOptions& options, bool window)
{
    if (!options.x_display())
        return nullptr;
    return window ? webrtc::DesktopCapturer::CreateWindowCapturer(options)
                  : webrtc::DesktopCapturer::CreateScreenCapturer(options);
}

// Takes the one frame a capture call hands back.
class OneFrame final : public webrtc::DesktopCapturer::Callback {
public:
    // A failed result leaves the member as it was, so Impl::capture clears it before each capture
    // and reads null as failure. The parameter hides the member of the same name, hence this->.
    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if (result == webrtc::DesktopCapturer::Result::SUCCESS)
            this->frame = std::move(frame);
    }
    std::unique_ptr<webrtc::DesktopFrame> frame;
};

QImage imageOf(const webrtc::DesktopFrame& frame)
{
    // The capturers give 32-bit BGRA rows in memory order, as Qt's RGB32.
    QImage view(frame.data(), frame.size().width(), frame.size().height(), frame.stride(), QImage::Format_RGB32);
    // The view only borrows the frame's pixels, which go when the caller's frame is destroyed; the
    // copy owns its own.
    return view.copy();
}

// Fitted into exactly `size`, its proportions kept, the rest transparent.
QImage fitted(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    // A 1000x1000 picture for 320x180 scales to 180x180 and is drawn at x = (320 - 180) / 2 = 70,
    // y = 0, with 70 clear columns on either side.
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    painter.end();
    return out;
}

// A shared source's frames into the library's video pipeline, from the
// capture thread.
class DesktopTrackSource : public rtc::AdaptedVideoTrackSource {
public:
    void deliver(const webrtc::VideoFrame& frame) { OnFrame(frame); }
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return true; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

// Captures one source at a steady rate on its own thread, with its own X
// connection (Xlib connections are not shared across threads).
class DesktopCaptureLoop final : public webrtc::DesktopCapturer::Callback, public TrackHold {
public:
    // The interval is in whole milliseconds: 15 frames per second give 1000 / 15 = 66 ms, and 0 or
    // less counts as 1, so 1000 ms. The thread is only created here; start() runs it.
    DesktopCaptureLoop(QByteArray displayName, ParsedId source, int framesPerSecond,
                       rtc::scoped_refptr<DesktopTrackSource> sink)
        : displayName_(std::move(displayName)),
          source_(source),
          intervalMs_(1000 / std::max(1, framesPerSecond)),
          sink_(std::move(sink)),
          thread_(rtc::Thread::Create())
    {
        thread_->SetName("casoru-desktop-capture", nullptr);
    }

    ~DesktopCaptureLoop() override { stop(); }

    // Opens the capturer on its thread; false when the source cannot be
    // captured (gone, or no X display).
    bool start()
    {
        if (!thread_->Start())
            return false;
        bool opened = false;
        // The capturer is created, used and destroyed on this one thread. BlockingCall returns
        // after the lambda has run, so opened, held by reference, is still alive inside it and is
        // set before it is read below.
        thread_->BlockingCall([this, &opened] {
            tolerateVanishedWindows();
            options_ = optionsFor(displayName_);
            capturer_ = makeCapturer(options_, source_.isWindow);
            if (!capturer_)
                return;
            if (!capturer_->SelectSource(source_.native)) {
                capturer_.reset();
                return;
            }
            capturer_->Start(this);
            opened = true;
        });
        if (!opened) {
            stop();
            return false;
        }
        thread_->PostTask([this] { tick(); });
        return true;
    }

    void stop()
    {
        // The first caller alone tears down: after a failed open in start() has stopped the loop,
        // the destructor's call returns here. The flag is set before the blocking call, so a tick
        // already queued returns without capturing.
        if (stopped_.exchange(true))
            return;
        // The capturer and the X connection it was opened on go on the
        // thread that opened them, before that thread ends.
        thread_->BlockingCall([this] {
            capturer_.reset();
            options_ = webrtc::DesktopCaptureOptions();
        });
        // Waits for the thread to end, so no delayed tick can reach this object after stop()
        // returns.
        thread_->Stop();
    }

    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if (result != webrtc::DesktopCapturer::Result::SUCCESS || !frame)
            return;
        // I420 keeps one chroma sample for each 2x2 block, so an odd last column or row is cut:
        // 1367x769 becomes 1366x768, and a source one pixel wide becomes 0 and is dropped below.
        const int width = frame->size().width() & ~1;
        const int height = frame->size().height() & ~1;
        if (width < 2 || height < 2)
            return;
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
        // libyuv's ARGB names the little-endian word, so in memory it is B, G, R, A, as the
        // capturers write it. The strides let rows be longer than the width converted.
        libyuv::ARGBToI420(frame->data(), frame->stride(), buffer->MutableDataY(), buffer->StrideY(),
                           buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width,
                           height);
        sink_->deliver(webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_us(rtc::TimeMicros())
                           .set_rotation(webrtc::kVideoRotation_0)
                           .build());
        frames_.fetch_add(1);
    }

    int frames() const { return frames_.load(); }

private:
    void tick()
    {
        if (stopped_.load() || !capturer_)
            return;
        capturer_->CaptureFrame();
        // Queued only after the capture has returned, so slow captures do not pile up; their time
        // adds to the interval. At 15 frames per second a capture of 10 ms makes the period about
        // 76 ms.
        thread_->PostDelayedTask([this] { tick(); }, webrtc::TimeDelta::Millis(intervalMs_));
    }

    QByteArray displayName_;
    ParsedId source_;
    int intervalMs_;
    rtc::scoped_refptr<DesktopTrackSource> sink_;
    std::unique_ptr<rtc::Thread> thread_;
    webrtc::DesktopCaptureOptions options_;
    std::unique_ptr<webrtc::DesktopCapturer> capturer_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> frames_{0};
};

// The generated screen: colour bars that move with the time, and the clock.
constexpr const char* kSyntheticId = "screen:synthetic";
constexpr QSize kSyntheticSize(1280, 720);

QImage syntheticPicture(const QDateTime& now)
{
    QImage image(kSyntheticSize, QImage::Format_RGB32);
    static const QColor bars[] = {QColor(235, 235, 235), QColor(235, 235, 40), QColor(40, 235, 235),
                                  QColor(40, 235, 40),   QColor(235, 40, 235), QColor(235, 40, 40),
                                  QColor(40, 40, 235)};
    QPainter painter(&image);
    const int barWidth = kSyntheticSize.width() / 7;
    // The bars move left one pixel every 20 ms, 50 a second, and start over after 1280 pixels,
    // which takes 25.6 seconds.
    const int shift = int((now.toMSecsSinceEpoch() / 20) % kSyntheticSize.width());
    for (int i = 0; i < 14; ++i) {
        const int x = i * barWidth - shift;
        painter.fillRect(QRect(x, 0, barWidth, kSyntheticSize.height()), bars[i % 7]);
    }
    painter.fillRect(QRect(340, 270, 600, 180), QColor(20, 24, 28));
    QFont font = painter.font();
    font.setPixelSize(96);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(340, 270, 600, 180), Qt::AlignCenter, now.toString(QStringLiteral("HH:mm:ss")));
    painter.end();
    return image;
}

// Draws the generated screen on the UI thread at a steady rate.
class SyntheticScreenLoop final : public TrackHold {
public:
    // The timer fires on the thread that constructs this object, which needs a running Qt event
    // loop. The direct tick() gives the first frame at once instead of one interval later.
    SyntheticScreenLoop(rtc::scoped_refptr<DesktopTrackSource> sink, int framesPerSecond) : sink_(std::move(sink))
    {
        timer_.setInterval(1000 / std::max(1, framesPerSecond));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
        tick();
    }

private:
    void tick()
    {
        const QImage picture = syntheticPicture(QDateTime::currentDateTime());
        const int width = picture.width();
        const int height = picture.height();
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
        libyuv::ARGBToI420(picture.constBits(), int(picture.bytesPerLine()), buffer->MutableDataY(), buffer->StrideY(),
                           buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width,
                           height);
        sink_->deliver(webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_us(rtc::TimeMicros())
                           .set_rotation(webrtc::kVideoRotation_0)
                           .build());
    }

    rtc::scoped_refptr<DesktopTrackSource> sink_;
    // Declared after sink_, so destroyed before it; the connection goes with the timer, and no
    // tick can run on a half-destroyed loop.
    QTimer timer_;
};

}  // namespace desktop_capture

// State behind TgowtDesktopCapturer. In synthetic mode list, capture and geometry answer from the
// generated screen and open no display; otherwise list and capture go through open(), and geometry
// through a separate X11DesktopGeometry.
struct TgowtDesktopCapturer::Impl {
    Impl(QByteArray displayName, bool synthetic) : displayName(std::move(displayName)), synthetic(synthetic) {}

    // The capturers for listing and thumbnails, opened on first use.
    bool open()
    {
        // A held display marks the work as done. A failed attempt leaves it null, so the next list
        // or capture tries again.
        if (options.x_display())
            return true;
        options = desktop_capture::optionsFor(displayName);
        if (!options.x_display())
            return false;
        desktop_capture::tolerateVanishedWindows();
        screens = desktop_capture::makeCapturer(options, false);
        windows = desktop_capture::makeCapturer(options, true);
        if (screens)
            screens->Start(&screenFrames);
        if (windows)
            windows->Start(&windowFrames);
        return true;
    }

    std::vector<DesktopSource> list()
    {
        std::vector<DesktopSource> out;
        if (synthetic) {
            out.push_back({QString::fromLatin1(desktop_capture::kSyntheticId), QStringLiteral("Demo screen"), false});
            return out;
        }
        if (!open())
            return out;
        webrtc::DesktopCapturer::SourceList found;
        if (screens && screens->GetSourceList(&found))
            for (const auto& s : found)
                out.push_back({desktop_capture::sourceIdOf(false, s.id), QString::fromStdString(s.title), false});
        found.clear();
        if (windows && windows->GetSourceList(&found))
            for (const auto& s : found)
                out.push_back({desktop_capture::sourceIdOf(true, s.id), QString::fromStdString(s.title), true});
        return out;
    }

    QImage capture(const QString& sourceId)
    {
        if (synthetic)
            return sourceId == QLatin1String(desktop_capture::kSyntheticId)
                ? desktop_capture::syntheticPicture(QDateTime::currentDateTime())
                : QImage();
        const std::optional<desktop_capture::ParsedId> parsed = desktop_capture::parseSourceId(sourceId);
        if (!parsed || !open())
            return {};
        webrtc::DesktopCapturer* capturer = parsed->isWindow ? windows.get() : screens.get();
        desktop_capture::OneFrame& frames = parsed->isWindow ? windowFrames : screenFrames;
        if (!capturer || !capturer->SelectSource(parsed->native))
            return {};
        // CaptureFrame calls back before it returns, so the frame is in place on the next line.
        // Clearing first keeps an earlier picture from passing for this one when the capture
        // fails; moving it out keeps no pixels held between captures.
        frames.frame.reset();
        capturer->CaptureFrame();
        std::unique_ptr<webrtc::DesktopFrame> frame = std::move(frames.frame);
        return frame ? desktop_capture::imageOf(*frame) : QImage();
    }

    std::optional<DesktopGeometry> geometry(const QString& sourceId)
    {
        if (synthetic) {
            const QRect whole(QPoint(0, 0), desktop_capture::kSyntheticSize);
            return sourceId == QLatin1String(desktop_capture::kSyntheticId)
                ? std::optional<DesktopGeometry>(DesktopGeometry{whole, whole})
                : std::nullopt;
        }
        const std::optional<desktop_capture::ParsedId> parsed = desktop_capture::parseSourceId(sourceId);
        if (!parsed)
            return std::nullopt;
        if (!placement)
            placement = std::make_unique<X11DesktopGeometry>(displayName);
        return parsed->isWindow ? placement->ofWindow(std::uint32_t(parsed->native))
                                : placement->ofScreen(std::int64_t(parsed->native));
    }

    QByteArray displayName;
    bool synthetic = false;
    std::unique_ptr<X11DesktopGeometry> placement;
    webrtc::DesktopCaptureOptions options;
    desktop_capture::OneFrame screenFrames;
    desktop_capture::OneFrame windowFrames;
    // Both capturers are declared after the OneFrame objects they were started with, so they are
    // destroyed first and do not outlive their callbacks.
    std::unique_ptr<webrtc::DesktopCapturer> screens;
    std::unique_ptr<webrtc::DesktopCapturer> windows;
    std::vector<DesktopSource> known;
    // The last thumbnail given for each source and its size, compared on
    // every refresh to tell the picture changed.
    struct Shown {
        QSize size;
        QImage image;
    };
    QHash<QString, Shown> shown;
};

TgowtDesktopCapturer::TgowtDesktopCapturer(QByteArray displayName, bool synthetic)
    : impl_(std::make_unique<Impl>(std::move(displayName), synthetic))
{}

TgowtDesktopCapturer::~TgowtDesktopCapturer() = default;

std::vector<DesktopSource> TgowtDesktopCapturer::sources() const
{
    return impl_->known;
}

// The new list is stored, then additions and renames, removals and changed thumbnails are
// announced, in that order. With A and B before and B and C now, C is added, A is removed and B is
// compared by name. The body has no co_await, so listing and capturing run through without giving
// way.
QCoro::Task<> TgowtDesktopCapturer::refresh()
{
    const std::vector<DesktopSource> now = impl_->list();
    // Stored before any callback runs, so sources() called from one already gives the new list.
    // The loops walk the local copies.
    const std::vector<DesktopSource> before = std::exchange(impl_->known, now);
    QHash<QString, const DesktopSource*> old;
    for (const DesktopSource& s : before)
        old.insert(s.id, &s);
    QHash<QString, bool> present;
    for (const DesktopSource& s : now) {
        present.insert(s.id, true);
        const auto it = old.find(s.id);
        if (it == old.end()) {
            if (onAdded)
                onAdded(s);
        } else if ((*it)->name != s.name && onNameChanged) {
            onNameChanged(s);
        }
    }
    for (const DesktopSource& s : before) {
        if (present.contains(s.id))
            continue;
        impl_->shown.remove(s.id);
        if (onRemoved)
            onRemoved(s.id);
    }
    // Pictures shown before are taken again; a changed one is announced.
    for (const DesktopSource& s : now) {
        // Looked up afresh for each source, because a callback may call thumbnail(), which inserts
        // into shown and can invalidate iterators.
        const auto it = impl_->shown.find(s.id);
        if (it == impl_->shown.end())
            continue;
        const QImage next = desktop_capture::fitted(impl_->capture(s.id), it->size);
        // QImage compares pixels. A source that can no longer be captured gives a null image: it
        // differs from the last picture and is announced once, then equals the stored null and
        // stays quiet.
        if (next == it->image)
            continue;
        it->image = next;
        if (onThumbnailChanged)
            onThumbnailChanged(s.id);
    }
    co_return;
}

// Each source keeps one entry, so the last asked size wins: 320x180 and then 160x90 makes refresh
// compare at 160x90. A null result is stored too, and refresh goes on trying it while the source
// is listed.
QImage TgowtDesktopCapturer::thumbnail(const QString& sourceId, QSize size)
{
    const QImage picture = desktop_capture::fitted(impl_->capture(sourceId), size);
    impl_->shown.insert(sourceId, Impl::Shown{size, picture});
    return picture;
}

std::optional<DesktopGeometry> TgowtDesktopCapturer::geometry(const QString& sourceId)
{
    return impl_->geometry(sourceId);
}

// Ends in one of three ways: a stream with a live track, a stream without one when the source
// cannot be captured, or a PeerError when the factory makes no track. The sources are listed anew
// rather than taken from known, so it works before any refresh.
std::shared_ptr<MediaStream> TgowtDesktopCapturer::captureStream(webrtc::PeerConnectionFactoryInterface& factory,
                                                                 const QString& sourceId, int framesPerSecond)
{
    auto stream = std::make_shared<Stream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QString chosen = sourceId;
    const std::vector<DesktopSource> listed = impl_->list();
    if (chosen.isEmpty()) {
        // No source named: the primary screen, which the server lists first.
        for (const DesktopSource& s : listed)
            if (!s.isWindow) {
                chosen = s.id;
                break;
            }
        // Nothing listed: the id becomes "screen:-1", the library's whole desktop. Without a
        // display the loop then fails to start and the stream stays empty.
        if (chosen.isEmpty())
            chosen = desktop_capture::sourceIdOf(false, webrtc::kFullDesktopScreenId);
    } else {
        // A window closed since the list was shown gives no video.
        const bool stillThere =
            std::any_of(listed.begin(), listed.end(), [&](const DesktopSource& s) { return s.id == chosen; });
        if (!stillThere)
            return stream;
    }
    // Shared by count: the loop feeds frames in and the track passes them on, so it lives until
    // both let go.
    auto source = rtc::make_ref_counted<desktop_capture::DesktopTrackSource>();
    if (impl_->synthetic) {
        if (chosen != QLatin1String(desktop_capture::kSyntheticId))
            return stream;
        auto track = factory.CreateVideoTrack(toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)), source.get());
        if (!track)
            throw PeerError("the screen track could not be made");
        stream->addTrack(std::make_shared<Track>(
            track, std::make_unique<desktop_capture::SyntheticScreenLoop>(source, framesPerSecond)));
        return stream;
    }
    const std::optional<desktop_capture::ParsedId> parsed = desktop_capture::parseSourceId(chosen);
    if (!parsed)
        return stream;
    auto loop =
        std::make_unique<desktop_capture::DesktopCaptureLoop>(impl_->displayName, *parsed, framesPerSecond, source);
    // Started before the track is made, so a source that cannot be opened adds no track to the
    // stream. If making the track then fails, the exception destroys loop, whose destructor stops
    // the thread.
    if (!loop->start())
        return stream;
    auto track = factory.CreateVideoTrack(toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)), source.get());
    if (!track)
        throw PeerError("the screen track could not be made");
    // Ownership of the running loop passes to the Track; destroying the loop is what ends its
    // thread.
    stream->addTrack(std::make_shared<Track>(track, std::move(loop)));
    return stream;
}

}  // namespace casoru::peer::tgowt
