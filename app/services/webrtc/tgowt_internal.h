#pragma once
// Shared by the tgowt_*.cpp files only: the one place besides them that
// includes the library's headers. Nothing outside app/services/webrtc/tgowt_*
// includes this file.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <api/media_stream_interface.h>
#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <api/video/video_frame.h>
#include <api/video/video_sink_interface.h>
#include <media/base/adapted_video_track_source.h>
#include <modules/audio_device/include/audio_device.h>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/services/webrtc/peer_connection.h"

class QVideoFrame;

namespace casoru::peer::tgowt {

inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}

// Runs fn on the UI thread, from any thread, after what is already queued
// there. The application object lives as long as the event loop, so what is
// posted here is always delivered while the loop runs: awaiting coroutines
// are resumed through it.
template <typename Fn>
void onUiThread(Fn&& fn)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}

// Like onUiThread, but dropped once context is gone: the callbacks of a
// connection that its owner destroyed are heard by nobody.
template <typename Fn>
void onUiThreadFor(QObject* context, Fn&& fn)
{
    if (context)
        QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

struct Done {};

// One answer of the library awaited by a coroutine on the UI thread. The
// library answers on its own thread; resolve()/fail() hand the answer over.
template <typename T>
class Pending {
public:
    struct State {
        std::optional<T> value;
        std::optional<QString> error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

    Pending() : state_(std::make_shared<State>()) {}

    std::shared_ptr<State> state() const { return state_; }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { state_->waiter = waiter; }
    T await_resume()
    {
        if (state_->error)
            throw PeerError(state_->error->toStdString());
        return std::move(*state_->value);
    }

    // From any thread.
    static void resolve(const std::shared_ptr<State>& state, T value)
    {
        onUiThread([state, value = std::move(value)]() mutable {
            state->value = std::move(value);
            finish(state);
        });
    }
    static void fail(const std::shared_ptr<State>& state, QString error)
    {
        onUiThread([state, error = std::move(error)]() mutable {
            state->error = std::move(error);
            finish(state);
        });
    }

    // From any thread: fails the wait unless the library answered first.
    static void failIfOpen(const std::weak_ptr<State>& weak, QString error)
    {
        onUiThread([weak, error = std::move(error)]() mutable {
            std::shared_ptr<State> state = weak.lock();
            if (!state || state->done)
                return;
            state->error = std::move(error);
            finish(state);
        });
    }

private:
    static void finish(const std::shared_ptr<State>& state)
    {
        if (state->done)
            return;
        state->done = true;
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }

    std::shared_ptr<State> state_;
};

// Camera frames (QVideoFrame, on the UI thread) into the library's video
// pipeline.
class FeedVideoSource : public rtc::AdaptedVideoTrackSource {
public:
    FeedVideoSource() = default;
    void push(const QVideoFrame& frame);

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

// The library's frames of one track into a QVideoSink, on the UI thread.
// A frame still on its way when the next one is ready is replaced, not
// queued, so a slow view never builds a backlog.
class QtSinkBridge final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    explicit QtSinkBridge(QVideoSink* sink);
    ~QtSinkBridge() override;
    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// Whatever must live as long as a local track uses it (a camera feed).
struct TrackHold {
    virtual ~TrackHold() = default;
};

class Track final : public MediaStreamTrack, public VideoSinkBridge {
public:
    Track(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track, std::unique_ptr<TrackHold> hold = nullptr);
    ~Track() override;

    QString id() const override { return id_; }
    MediaKind kind() const override { return kind_; }
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    void stop() override;
    VideoSinkBridge* videoSink() override { return kind_ == MediaKind::video ? this : nullptr; }

    void attach(QVideoSink* sink) override;

    webrtc::MediaStreamTrackInterface* native() const { return track_.get(); }

private:
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track_;
    std::unique_ptr<TrackHold> hold_;
    std::unique_ptr<QtSinkBridge> bridge_;
    QString id_;
    MediaKind kind_;
};

class Stream final : public MediaStream {
public:
    explicit Stream(QString id) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const override { return tracks_; }
    void addTrack(std::shared_ptr<MediaStreamTrack> track) override;
    void removeTrack(const std::shared_ptr<MediaStreamTrack>& track) override;

private:
    QString id_;
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks_;
};

// A connection over the library's factory; defined in tgowt_peer_connection.cpp.
std::unique_ptr<PeerConnection> makePeerConnection(webrtc::PeerConnectionFactoryInterface& factory,
                                                   const Configuration& configuration);

// The library's statistics as our entries.
StatsReport toStatsReport(const webrtc::RTCStatsReport& report);

// Sound through Qt Multimedia: the default microphone and speakers, 48 kHz
// mono in 10 ms blocks (tgowt_audio_device.cpp).
rtc::scoped_refptr<webrtc::AudioDeviceModule> makeQtAudioDevice();

// A generated tone as the microphone; the far side's sound to tap (any
// thread), or nowhere.
rtc::scoped_refptr<webrtc::AudioDeviceModule>
makeToneAudioDevice(webrtc::TaskQueueFactory* queues, double toneHz, int amplitude,
                    std::function<void(std::span<const std::int16_t> samples)> tap);

// Logs a line of the stack through the application's debug sink (any thread).
void logLine(const QString& line);

}  // namespace casoru::peer::tgowt
