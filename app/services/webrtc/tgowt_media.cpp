// Tracks, streams and frames between Qt Multimedia and the library.

#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <api/stats/rtc_stats.h>
#include <api/stats/rtc_stats_report.h>
#include <api/video/i420_buffer.h>
#include <rtc_base/time_utils.h>
#include <third_party/libyuv/include/libyuv/convert.h>
#include <third_party/libyuv/include/libyuv/convert_from_argb.h>
#include <third_party/libyuv/include/libyuv/scale.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "app/services/webrtc/tgowt_internal.h"
#include <QDebug>

namespace casoru::peer::tgowt {

namespace tgowt_media {

using Json = nlohmann::ordered_json;

// The frame's pixels as an I420 buffer of the same size; nullptr for a
// frame that cannot be read.
rtc::scoped_refptr<webrtc::I420Buffer> toI420(const QVideoFrame& input)
{
    // QVideoFrame::map() is not const while the input is, so a copy is mapped instead. Copies
    // share the same picture, so this moves no pixels.
    QVideoFrame frame = input;
    const int width = frame.width();
    const int height = frame.height();
    // The size is tested before mapping, so these early returns leave nothing mapped. The I420
    // buffer is created afterwards and is always as large as the frame, which push() relies on for
    // its crop rectangle.
    if (width <= 0 || height <= 0 || !frame.map(QVideoFrame::ReadOnly))
        return nullptr;
    auto buffer = webrtc::I420Buffer::Create(width, height);
    uint8_t* y = buffer->MutableDataY();
    uint8_t* u = buffer->MutableDataU();
    uint8_t* v = buffer->MutableDataV();
    const int sy = buffer->StrideY();
    const int su = buffer->StrideU();
    const int sv = buffer->StrideV();
    const uchar* p0 = frame.bits(0);
    const int s0 = frame.bytesPerLine(0);
    int result = -1;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        result = libyuv::I420Copy(p0, s0, frame.bits(1), frame.bytesPerLine(1), frame.bits(2), frame.bytesPerLine(2), y,
                                  sy, u, su, v, sv, width, height);
        break;
    // YV12 stores V before U, so planes 1 and 2 are passed in swapped order. Passed as for
    // YUV420P, the two colour channels would trade places.
    case QVideoFrameFormat::Format_YV12:
        result = libyuv::I420Copy(p0, s0, frame.bits(2), frame.bytesPerLine(2), frame.bits(1), frame.bytesPerLine(1), y,
                                  sy, u, su, v, sv, width, height);
        break;
    case QVideoFrameFormat::Format_NV12:
        result = libyuv::NV12ToI420(p0, s0, frame.bits(1), frame.bytesPerLine(1), y, sy, u, su, v, sv, width, height);
        break;
    case QVideoFrameFormat::Format_YUYV: result = libyuv::YUY2ToI420(p0, s0, y, sy, u, su, v, sv, width, height); break;
    case QVideoFrameFormat::Format_UYVY: result = libyuv::UYVYToI420(p0, s0, y, sy, u, su, v, sv, width, height); break;
    // libyuv names packed formats by the 32-bit word, Qt by the bytes.
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        // Worked through: the bytes B, G, R, A read as a little-endian word give 0xAARRGGBB, which
        // libyuv calls ARGB. I420 has no alpha, so the premultiplied and X variants take the same
        // path.
        result = libyuv::ARGBToI420(p0, s0, y, sy, u, su, v, sv, width, height);
        break;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        // The other way round: the bytes A, R, G, B form the word 0xBBGGRRAA, libyuv's BGRA.
        // Choosing the function by matching names would mix up the channels.
        result = libyuv::BGRAToI420(p0, s0, y, sy, u, su, v, sv, width, height);
        break;
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        result = libyuv::ABGRToI420(p0, s0, y, sy, u, su, v, sv, width, height);
        break;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        result = libyuv::RGBAToI420(p0, s0, y, sy, u, su, v, sv, width, height);
        break;
    default: {
        // Anything else (a JPEG webcam, an odd planar layout) goes through
        // Qt's own conversion.
        frame.unmap();
        // Format_ARGB32 is defined as the word 0xAARRGGBB, hence ARGBToI420 below. The image has
        // to keep the frame's size, because the conversion reads width by height pixels from it
        // and would run past the end of a smaller one.
        const QImage image = input.toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() != width || image.height() != height)
            return nullptr;
        result = libyuv::ARGBToI420(image.constBits(), static_cast<int>(image.bytesPerLine()), y, sy, u, su, v, sv,
                                    width, height);
        // Returns here rather than breaking out, since the frame has already been unmapped above.
        return result == 0 ? buffer : nullptr;
    }
    }
    frame.unmap();
    // libyuv returns 0 on success. Any other result gives nullptr, and push() then skips the
    // frame.
    return result == 0 ? buffer : nullptr;
}

// An I420 (or any) frame of the library as a QVideoFrame for a sink.
QVideoFrame toQt(const webrtc::VideoFrame& frame)
{
    rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
    if (!i420)
        return {};
    const int width = i420->width();
    const int height = i420->height();
    QVideoFrame out(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (!out.map(QVideoFrame::WriteOnly))
        return {};
    // Chroma planes have half the size, rounded up so that an odd last column or row keeps its
    // colour: 641x481 gives 321x241. Plain halving would lose that edge.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Each plane is copied with both strides, because the library's rows and Qt's rows may be
    // padded differently.
    libyuv::CopyPlane(i420->DataY(), i420->StrideY(), out.bits(0), out.bytesPerLine(0), width, height);
    libyuv::CopyPlane(i420->DataU(), i420->StrideU(), out.bits(1), out.bytesPerLine(1), chromaWidth, chromaHeight);
    libyuv::CopyPlane(i420->DataV(), i420->StrideV(), out.bits(2), out.bytesPerLine(2), chromaWidth, chromaHeight);
    out.unmap();
    // Both sides count in microseconds, so the timestamp needs no scaling.
    out.setStartTime(frame.timestamp_us());
    return out;
}

// T has to be the element type that member.type() names, as memberValue() ensures; cast_to
// reinterprets the member and converts nothing.
template <typename T>
Json sequence(const webrtc::RTCStatsMemberInterface& member)
{
    Json list = Json::array();
    for (const auto& item : *member.cast_to<webrtc::RTCStatsMember<std::vector<T>>>())
        list.push_back(item);
    return list;
}

template <typename T>
Json map(const webrtc::RTCStatsMemberInterface& member)
{
    Json object = Json::object();
    for (const auto& [key, value] : *member.cast_to<webrtc::RTCStatsMember<std::map<std::string, T>>>())
        object[key] = value;
    return object;
}

// The member must be defined, which toStatsReport() checks before it calls. A new member type
// needs a case of its own here, with the C++ type that belongs to it.
Json memberValue(const webrtc::RTCStatsMemberInterface& member)
{
    using Type = webrtc::RTCStatsMemberInterface::Type;
    switch (member.type()) {
    case Type::kBool: return *member.cast_to<webrtc::RTCStatsMember<bool>>();
    case Type::kInt32: return *member.cast_to<webrtc::RTCStatsMember<int32_t>>();
    case Type::kUint32: return *member.cast_to<webrtc::RTCStatsMember<uint32_t>>();
    case Type::kInt64: return *member.cast_to<webrtc::RTCStatsMember<int64_t>>();
    case Type::kUint64: return *member.cast_to<webrtc::RTCStatsMember<uint64_t>>();
    case Type::kDouble: return *member.cast_to<webrtc::RTCStatsMember<double>>();
    case Type::kString: return *member.cast_to<webrtc::RTCStatsMember<std::string>>();
    // vector<bool> hands out proxy objects instead of bool references; the loop variable turns
    // each into a plain bool before it becomes a JSON value.
    case Type::kSequenceBool: {
        Json list = Json::array();
        for (bool item : *member.cast_to<webrtc::RTCStatsMember<std::vector<bool>>>())
            list.push_back(item);
        return list;
    }
    case Type::kSequenceInt32: return sequence<int32_t>(member);
    case Type::kSequenceUint32: return sequence<uint32_t>(member);
    case Type::kSequenceInt64: return sequence<int64_t>(member);
    case Type::kSequenceUint64: return sequence<uint64_t>(member);
    case Type::kSequenceDouble: return sequence<double>(member);
    case Type::kSequenceString: return sequence<std::string>(member);
    case Type::kMapStringUint64: return map<uint64_t>(member);
    case Type::kMapStringDouble: return map<double>(member);
    }
    // Reached for a type that no case names; the entry then carries a JSON null.
    return nullptr;
}

}  // namespace tgowt_media

void logLine(const QString& line)
{
    // Qt's messages reach the application's debug sink; this code is not
    // part of the application library, so it does not call the sink itself.
    onUiThread([line] { qInfo().noquote() << QStringLiteral("[WebRTC]") << line; });
}

// AdaptFrame decides from the sinks' wishes whether this frame is wanted and in what size. It is
// asked before the pixels are converted, so a frame it drops costs no conversion.
void FeedVideoSource::push(const QVideoFrame& frame)
{
    const int64_t nowUs = rtc::TimeMicros();
    int adaptedWidth = 0, adaptedHeight = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    if (!AdaptFrame(frame.width(), frame.height(), nowUs, &adaptedWidth, &adaptedHeight, &cropWidth, &cropHeight,
                    &cropX, &cropY))
        return;
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = tgowt_media::toI420(frame);
    if (!buffer)
        return;
    // For a 1280x720 frame adapted to 640x360, a 640x360 buffer is filled from the crop rectangle,
    // which is given in the input's coordinates. When the sizes are equal the converted buffer
    // goes on as it is.
    if (adaptedWidth != buffer->width() || adaptedHeight != buffer->height()) {
        auto scaled = webrtc::I420Buffer::Create(adaptedWidth, adaptedHeight);
        scaled->CropAndScaleFrom(*buffer, cropX, cropY, cropWidth, cropHeight);
        buffer = scaled;
    }
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(buffer)
                .set_rotation(webrtc::kVideoRotation_0)
                .set_timestamp_us(nowUs)
                .build());
}

// Owned jointly by the bridge and the closure it has posted, so a closure that runs after the
// bridge is destroyed still finds valid state. The mutex guards next and posted; attached is
// atomic because it is read without the lock on the library's thread.
struct QtSinkBridge::Shared {
    QPointer<QVideoSink> sink;
    std::atomic<bool> attached{true};
    std::mutex mutex;
    QVideoFrame next;  // the newest frame not yet handed to the sink
    bool posted = false;
};

QtSinkBridge::QtSinkBridge(QVideoSink* sink) : shared_(std::make_shared<Shared>())
{
    shared_->sink = sink;
}

QtSinkBridge::~QtSinkBridge()
{
    // A closure still queued sees this and drops its frame. The bridge has to be removed from its
    // track before it is destroyed, as Track::attach() does.
    shared_->attached = false;
}

void QtSinkBridge::OnFrame(const webrtc::VideoFrame& frame)
{
    if (!shared_->attached)
        return;
    QVideoFrame converted = tgowt_media::toQt(frame);
    if (!converted.isValid())
        return;
    bool post = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->next = std::move(converted);
        // exchange returns the old flag, so only the frame that finds no closure pending posts
        // one. If frames 1, 2 and 3 arrive before the UI thread runs, frame 1 posts, 2 and 3 just
        // replace next, and the view shows frame 3.
        post = !std::exchange(shared_->posted, true);
    }
    if (!post)
        return;
    onUiThread([shared = shared_] {
        QVideoFrame frame;
        {
            std::lock_guard lock(shared->mutex);
            // The frame is taken and the flag cleared under one lock. Done separately, a frame
            // could be stored while posted is still true and then wait unseen until another one
            // came.
            frame = std::exchange(shared->next, QVideoFrame());
            shared->posted = false;
        }
        if (shared->attached && shared->sink)
            shared->sink->setVideoFrame(frame);
    });
}

// The initialisers of id_ and kind_ read the member track_, since the parameter has been moved
// from. That works because track_ is declared first in the class.
Track::Track(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track, std::unique_ptr<TrackHold> hold)
    : track_(std::move(track)),
      hold_(std::move(hold)),
      id_(fromStd(track_->id())),
      kind_(track_->kind() == webrtc::MediaStreamTrackInterface::kVideoKind ? MediaKind::video : MediaKind::audio)
{}

Track::~Track()
{
    // The library may hold the native track longer than this wrapper lives, so the sink is
    // unregistered before the bridge is freed.
    attach(nullptr);
}

bool Track::enabled() const
{
    return track_->enabled();
}

void Track::setEnabled(bool enabled)
{
    track_->set_enabled(enabled);
}

// The native track stays referenced, so enabled() and native() go on working afterwards. A second
// call finds nothing left to release.
void Track::stop()
{
    track_->set_enabled(false);
    attach(nullptr);
    // The camera goes when no track holds its feed.
    hold_.reset();
}

// A track feeds one sink at a time: a new one replaces the old, and null detaches. RemoveSink
// comes before the reset because the library guarantees no further OnFrame once it returns. The
// cast below relies on the kind check.
void Track::attach(QVideoSink* sink)
{
    if (kind_ != MediaKind::video)
        return;
    auto* video = static_cast<webrtc::VideoTrackInterface*>(track_.get());
    if (bridge_) {
        video->RemoveSink(bridge_.get());
        bridge_.reset();
    }
    if (!sink)
        return;
    bridge_ = std::make_unique<QtSinkBridge>(sink);
    video->AddOrUpdateSink(bridge_.get(), rtc::VideoSinkWants());
}

// Null and a track already in the list are ignored, so adding the same one repeatedly leaves a
// single entry.
void Stream::addTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (track && std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end())
        tracks_.push_back(std::move(track));
}

void Stream::removeTrack(const std::shared_ptr<MediaStreamTrack>& track)
{
    tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

StatsReport toStatsReport(const webrtc::RTCStatsReport& report)
{
    StatsReport out;
    for (const webrtc::RTCStats& stats : report) {
        StatsEntry entry;
        entry.id = fromStd(stats.id());
        entry.type = QString::fromUtf8(stats.type());
        // Microseconds become milliseconds with the fraction kept: 1500250 gives 1500.25.
        entry.timestampMs = static_cast<double>(stats.timestamp_us()) / 1000.0;
        for (const webrtc::RTCStatsMemberInterface* member : stats.Members())
            if (member && member->is_defined())
                entry.members[member->name()] = tgowt_media::memberValue(*member);
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace casoru::peer::tgowt
