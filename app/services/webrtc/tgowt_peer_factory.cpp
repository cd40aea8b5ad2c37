// The library's factory: its three threads, sound and codecs, started on
// first use, and the media this computer gives a call.

#include "app/services/webrtc/tgowt_peer_factory.h"

#include <QAudioDevice>
#include <QImage>
#include <QMediaDevices>
#include <QUuid>
#include <QVideoFrame>

#include <api/audio_codecs/builtin_audio_decoder_factory.h>
#include <api/audio_codecs/builtin_audio_encoder_factory.h>
#include <api/create_peerconnection_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/video_codecs/video_encoder.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <rtc_base/async_socket.h>
#include <rtc_base/logging.h>
#include <rtc_base/physical_socket_server.h>
#include <rtc_base/ssl_adapter.h>
#include <rtc_base/thread.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_deferred_libraries.h"
#include "app/services/webrtc/tgowt_desktop_capture.h"
#include "app/services/webrtc/tgowt_internal.h"

namespace casoru::peer {

namespace tgowt_peer_factory {

// The library's own errors go to the application's debug sink.
class LogToDebugSink final : public rtc::LogSink {
public:
    // Library messages end in a line break, which the debug sink's line does not need, so the text
    // is trimmed and a message of nothing but white space is dropped.
    void OnLogMessage(const std::string& message) override
    {
        QString line = tgowt::fromStd(message).trimmed();
        if (!line.isEmpty())
            tgowt::logLine(line);
    }
};

// Process-wide set-up of the library, once: its TLS and its log routing.
void setUpLibraryOnce()
{
    // The set-up belongs to the process, not to one factory: a second factory, or a second start
    // after one that failed, passes through here without adding the sink again.
    static std::once_flag once;
    std::call_once(once, [] {
        rtc::InitializeSSL();
        // Debug output and stderr are both switched off, which leaves the sink added below as the
        // route for messages, and that one takes errors only.
        rtc::LogMessage::LogToDebug(rtc::LS_NONE);
        rtc::LogMessage::SetLogToStderr(false);
        // The library keeps the bare pointer it is given, so the sink is static and stays valid
        // for whichever thread logs last.
        static LogToDebugSink sink;
        rtc::LogMessage::AddLogToStream(&sink, rtc::LS_ERROR);
    });
}

// A socket whose path can be cut: while the switch is set it sends nothing
// (as if the packet left and was lost) and drops what it reads.
class CuttableSocket final : public rtc::AsyncSocketAdapter {
public:
    // The adapter takes ownership of the socket. The switch is shared, not copied, so turning it
    // acts at once on sockets that are already open.
    CuttableSocket(rtc::Socket* socket, std::shared_ptr<std::atomic<bool>> cut)
        : rtc::AsyncSocketAdapter(socket), cut_(std::move(cut))
    {}
    int Send(const void* data, size_t size) override
    {
        // The full size is reported while the path is cut, so the sender sees a success: 1200
        // bytes handed in give 1200 back and nothing leaves. An error here would tell the library
        // of a broken socket instead of a silent network.
        return cut_->load() ? static_cast<int>(size) : rtc::AsyncSocketAdapter::Send(data, size);
    }
    int SendTo(const void* data, size_t size, const rtc::SocketAddress& to) override
    {
        return cut_->load() ? static_cast<int>(size) : rtc::AsyncSocketAdapter::SendTo(data, size, to);
    }
    int Recv(void* data, size_t size, int64_t* timestamp) override
    {
        // The read is done first and judged afterwards. Packets that arrive during the cut are
        // thus taken out of the system's buffer and do not turn up late once the path is restored.
        return dropped(rtc::AsyncSocketAdapter::Recv(data, size, timestamp));
    }
    int RecvFrom(void* data, size_t size, rtc::SocketAddress* from, int64_t* timestamp) override
    {
        return dropped(rtc::AsyncSocketAdapter::RecvFrom(data, size, from, timestamp));
    }

private:
    // What was read is gone; the reader hears that nothing came.
    int dropped(int read)
    {
        // A read that failed by itself keeps its own result and error code, cut or not.
        if (read < 0 || !cut_->load())
            return read;
        // This code means "nothing to read now", so the caller waits for the next packet and does
        // not treat the socket as dead.
        SetError(EWOULDBLOCK);
        return -1;
    }

    std::shared_ptr<std::atomic<bool>> cut_;
};

// Runs the network thread when the options carry a path switch. Wrapping at the point where
// sockets are created puts the cut beneath the library's connection logic, which needs no
// knowledge of it.
class CuttableSocketServer final : public rtc::PhysicalSocketServer {
public:
    explicit CuttableSocketServer(std::shared_ptr<std::atomic<bool>> cut) : cut_(std::move(cut)) {}
    rtc::Socket* CreateSocket(int family, int type) override
    {
        rtc::Socket* socket = rtc::PhysicalSocketServer::CreateSocket(family, type);
        // A failed creation must stay null: a wrapper around nothing would look like a usable
        // socket to the caller.
        return socket ? new CuttableSocket(socket, cut_) : nullptr;
    }

private:
    std::shared_ptr<std::atomic<bool>> cut_;
};

// The cores this process may run on, which an affinity mask or a container
// may hold below the machine's.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The 0 asks for the calling thread's mask. The call can fail, for one when the kernel's mask
    // is larger than cpu_set_t holds; the 0 returned then means "unknown", and InitEncode sets no
    // bound.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

// The library sizes an encoder's threads by the machine's cores. Its VP8
// encoder's threads wait for each other by spinning, so four of them on a
// process held to two cores took seconds a frame of a shared screen, and a
// track's change or the call's end, which wait for the frame under way,
// hung for as long. The encoder is told the cores the process has.
class CoreBoundEncoder final : public webrtc::VideoEncoder {
public:
    explicit CoreBoundEncoder(std::unique_ptr<webrtc::VideoEncoder> inner) : inner_(std::move(inner)) {}

    // Apart from InitEncode, the methods hand their call straight on. Several of them, OnRttUpdate
    // for one, have empty bodies in the base class, so leaving one out would still compile while
    // the real encoder no longer heard of the event.
    void SetFecControllerOverride(webrtc::FecControllerOverride* o) override { inner_->SetFecControllerOverride(o); }
    int InitEncode(const webrtc::VideoCodec* codec, const webrtc::VideoEncoder::Settings& settings) override
    {
        // The settings arrive as a const reference, so the bound goes into a copy.
        webrtc::VideoEncoder::Settings bound = settings;
        // The count is only ever lowered: 16 machine cores with 2 usable give 2, while 4 with 8
        // usable stay 4. The mask is read at each initialisation, so a changed affinity takes
        // effect the next time an encoder is set up.
        if (const int cores = usableCores(); cores > 0)
            bound.number_of_cores = std::min(bound.number_of_cores, cores);
        return inner_->InitEncode(codec, bound);
    }
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override
    {
        return inner_->RegisterEncodeCompleteCallback(callback);
    }
    int32_t Release() override { return inner_->Release(); }
    int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* types) override
    {
        return inner_->Encode(frame, types);
    }
    void SetRates(const RateControlParameters& parameters) override { inner_->SetRates(parameters); }
    void OnPacketLossRateUpdate(float rate) override { inner_->OnPacketLossRateUpdate(rate); }
    void OnRttUpdate(int64_t rttMs) override { inner_->OnRttUpdate(rttMs); }
    void OnLossNotification(const LossNotification& notification) override { inner_->OnLossNotification(notification); }
    EncoderInfo GetEncoderInfo() const override { return inner_->GetEncoderInfo(); }

private:
    std::unique_ptr<webrtc::VideoEncoder> inner_;
};

// Puts the core bound on the encoders of the built-in factory. Formats and codec support are
// answered by that factory unchanged, so what a call negotiates is the same as without the
// wrapper.
class CoreBoundEncoderFactory final : public webrtc::VideoEncoderFactory {
public:
    CoreBoundEncoderFactory() : inner_(webrtc::CreateBuiltinVideoEncoderFactory()) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override { return inner_->GetSupportedFormats(); }
    std::vector<webrtc::SdpVideoFormat> GetImplementations() const override { return inner_->GetImplementations(); }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override
    {
        return inner_->QueryCodecSupport(format, std::move(scalabilityMode));
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override
    {
        std::unique_ptr<webrtc::VideoEncoder> encoder = inner_->CreateVideoEncoder(format);
        // Null is the answer for a format that cannot be encoded and has to pass through; a
        // CoreBoundEncoder around null would crash at its first call.
        return encoder ? std::make_unique<CoreBoundEncoder>(std::move(encoder)) : nullptr;
    }
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override
    {
        return inner_->GetEncoderSelector();
    }

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> inner_;
};

// Keeps a camera feed open for as long as its track lives.
struct FeedHold final : tgowt::TrackHold {
    // Owning the feed is the whole task: getUserMedia gives the hold to the track, and when the
    // track lets go of it the feed is destroyed too.
    std::unique_ptr<CameraFeed> feed;
};

// A shared screen: at most this many frames a second.
constexpr int kScreenFramesPerSecond = 15;

// Each bit set in the mask names a kind of network adapter to leave out. So 0 leaves out none, and
// the complement of the loopback bit leaves out every kind but loopback.
int ignoreMaskFor(TgowtPeerFactory::Networks networks)
{
    switch (networks) {
    case TgowtPeerFactory::Networks::outside: return rtc::kDefaultNetworkIgnoreMask;
    case TgowtPeerFactory::Networks::outsideAndLoopback: return 0;
    case TgowtPeerFactory::Networks::loopbackOnly: return ~static_cast<int>(rtc::ADAPTER_TYPE_LOOPBACK);
    }
    // Reached only by a value outside the enumerators; it gets the library's default.
    return rtc::kDefaultNetworkIgnoreMask;
}

}  // namespace tgowt_peer_factory

// Holds everything that needs the library's types, so the header stays free of them. Members are
// destroyed in reverse order of declaration: the threads are declared ahead of the queues, sound
// module and factory that use them, and so outlast them.
struct TgowtPeerFactory::Impl {
    // The parameter hides the member of the same name and has been moved from by the time desktop
    // is built, hence this->options. It also means that options must stay declared above desktop,
    // as members are initialised in declaration order.
    Impl(CameraProvider& provider, Options options)
        : cameras(provider), options(std::move(options)), desktop(QByteArray(), this->options.syntheticScreen)
    {}

    ~Impl()
    {
        // Before the first start the thread pointers are null, and the calls below would go
        // through them.
        if (!factory)
            return;
        // The factory's reference goes first, as the factory works with the sound module and the
        // threads that are taken down after it.
        factory = nullptr;
        // The sound module belongs to the worker thread: let it go there.
        worker->BlockingCall([this] { audio = nullptr; });
        // What the connections' teardown posted (tracks and sources let go
        // on their own threads) runs before the threads stop.
        for (int round = 0; round < 2; ++round)
            for (rtc::Thread* thread : {signaling.get(), worker.get(), network.get()})
                thread->BlockingCall([] {});
        // One pass over the threads would not be enough: a task run on the network thread may post
        // to the signaling thread, already visited in that pass, and the second pass waits for it.
        // Stop joins its thread, and what is still queued then is not run.
        signaling->Stop();
        worker->Stop();
        network->Stop();
    }

    // Does its work once and returns at once when called again. It throws PeerError on failure;
    // factory is then still null, so started() stays false and the next call begins anew.
    void start()
    {
        if (factory)
            return;
        tgowt_peer_factory::setUpLibraryOnce();
        // Only this thread does socket work and needs a real socket server; the other two just run
        // tasks. Without a path switch the library's own server is used.
        network = options.pathCut
            ? std::make_unique<rtc::Thread>(std::make_unique<tgowt_peer_factory::CuttableSocketServer>(options.pathCut))
            : rtc::Thread::CreateWithSocketServer();
        worker = rtc::Thread::Create();
        signaling = rtc::Thread::Create();
        // Names are set before Start, since the library expects them on a thread that is not yet
        // running.
        network->SetName("casoru-rtc-network", nullptr);
        worker->SetName("casoru-rtc-worker", nullptr);
        signaling->SetName("casoru-rtc-signaling", nullptr);
        if (!network->Start() || !worker->Start() || !signaling->Start())
            throw PeerError("the call stack's threads did not start");
        queues = webrtc::CreateDefaultTaskQueueFactory();
        // The module is created on the worker thread, where the destructor also releases it. The
        // call blocks, so audio is filled in before the factory below receives it.
        worker->BlockingCall([this] {
            if (options.sound == Sound::testTone)
                audio =
                    tgowt::makeToneAudioDevice(queues.get(), options.toneHz, options.toneAmplitude, options.playoutTap);
            else
                audio = tgowt::makeQtAudioDevice();
        });
        // The two nulls at the end stand for the audio mixer and the audio processing; the library
        // then makes its defaults. That processing carries out the echo cancellation and noise
        // suppression that getUserMedia asks for.
        factory = webrtc::CreatePeerConnectionFactory(
            network.get(), worker.get(), signaling.get(), audio, webrtc::CreateBuiltinAudioEncoderFactory(),
            webrtc::CreateBuiltinAudioDecoderFactory(), std::make_unique<tgowt_peer_factory::CoreBoundEncoderFactory>(),
            webrtc::CreateBuiltinVideoDecoderFactory(), nullptr, nullptr);
        if (!factory)
            throw PeerError("the call stack could not start");
        webrtc::PeerConnectionFactoryInterface::Options factoryOptions;
        // Set before start returns, and createPeerConnection calls start first, so each connection
        // is made with the chosen networks.
        factoryOptions.network_ignore_mask = tgowt_peer_factory::ignoreMaskFor(options.networks);
        factory->SetOptions(factoryOptions);
    }

    // The test tone needs no device. Otherwise Qt is asked each time, so a microphone plugged in
    // later is found without a restart.
    bool microphoneAvailable() const
    {
        return options.sound == Sound::testTone || !QMediaDevices::audioInputs().isEmpty();
    }

    CameraProvider& cameras;
    Options options;
    std::unique_ptr<rtc::Thread> network;
    std::unique_ptr<rtc::Thread> worker;
    std::unique_ptr<rtc::Thread> signaling;
    // The tone device gets a bare pointer to this, so it must outlive audio.
    std::unique_ptr<webrtc::TaskQueueFactory> queues;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> audio;
    // Doubles as the mark of a finished start: start, started and the destructor all go by whether
    // it is null.
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    // Built with Impl rather than by start, so sources can be looked at without starting the
    // library's threads.
    tgowt::TgowtDesktopCapturer desktop;
    // Gone with the factory: a coroutine that awaited past it stops there.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

TgowtPeerFactory::TgowtPeerFactory(CameraProvider& provider) : TgowtPeerFactory(provider, Options()) {}

TgowtPeerFactory::TgowtPeerFactory(CameraProvider& provider, Options options)
    : impl_(std::make_unique<Impl>(provider, std::move(options)))
{}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
TgowtPeerFactory::~TgowtPeerFactory() = default;

bool TgowtPeerFactory::started() const
{
    return impl_->factory != nullptr;
}

std::unique_ptr<PeerConnection> TgowtPeerFactory::createPeerConnection(const Configuration& configuration)
{
    // The first use pays for starting the threads and may throw PeerError.
    impl_->start();
    return tgowt::makePeerConnection(*impl_->factory, configuration);
}

QCoro::Task<std::vector<MediaDeviceInfo>> TgowtPeerFactory::enumerateDevices()
{
    // Taken before the await, because the factory may be destroyed while the cameras are being
    // listed; afterwards impl_ may be touched only if this has not expired. The library itself is
    // not started for a listing.
    std::weak_ptr<bool> alive = impl_->alive;
    auto listing = impl_->cameras.listCameras();
    std::vector<MediaDeviceInfo> cameras = co_await listing;
    if (alive.expired())
        co_return std::vector<MediaDeviceInfo>();
    std::vector<MediaDeviceInfo> out;
    if (impl_->options.sound == Sound::testTone) {
        out.push_back({QStringLiteral("tone"), QStringLiteral("Test tone"), QStringLiteral("audioinput")});
        out.push_back({QStringLiteral("tap"), QStringLiteral("Test output"), QStringLiteral("audiooutput")});
    } else {
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            out.push_back({QString::fromUtf8(device.id()), device.description(), QStringLiteral("audioinput")});
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            out.push_back({QString::fromUtf8(device.id()), device.description(), QStringLiteral("audiooutput")});
    }
    for (MediaDeviceInfo& camera : cameras) {
        // The kind is set here whatever the provider wrote, so cameras carry the same kind of
        // label as the sound devices above.
        camera.kind = QStringLiteral("videoinput");
        out.push_back(std::move(camera));
    }
    co_return out;
}

QCoro::Task<std::shared_ptr<MediaStream>> TgowtPeerFactory::getUserMedia(MediaConstraints constraints)
{
    // Both refusals come before start, so a request that cannot be met does not launch the
    // threads.
    if (!constraints.audio && !constraints.video)
        throw PeerError("neither microphone nor camera was asked for");
    if (constraints.audio && !impl_->microphoneAvailable())
        throw PeerError("no microphone is available (no sound server, or no input device)");
    impl_->start();
    auto stream = std::make_shared<tgowt::Stream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::shared_ptr<tgowt::Track> audio;
    if (constraints.audio) {
        cricket::AudioOptions audioOptions;
        audioOptions.echo_cancellation = constraints.echoCancellation;
        audioOptions.noise_suppression = constraints.noiseSuppression;
        // Gain control is on for every microphone track; only the other two follow the caller's
        // constraints.
        audioOptions.auto_gain_control = true;
        auto source = impl_->factory->CreateAudioSource(audioOptions);
        auto track = impl_->factory->CreateAudioTrack(tgowt::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                                                      source.get());
        if (!track)
            throw PeerError("the microphone track could not be made");
        // Kept aside until the camera is open. If the camera fails, the exception leaves with no
        // stream handed out, and the microphone track is let go along with the coroutine.
        audio = std::make_shared<tgowt::Track>(track);
    }
    if (constraints.video) {
        // The camera belongs to its owner: the stack asks for a feed.
        std::weak_ptr<bool> alive = impl_->alive;
        // With no device named, the provider receives a null text and the choice is left to it.
        std::unique_ptr<CameraFeed> feed =
            co_await impl_->cameras.open(constraints.videoDeviceId.value_or(QString()), constraints.videoSize);
        // This check has to come before impl_->factory is used below: the wait for the camera can
        // outlast the factory. Throwing also lets go of a feed that was just opened.
        if (alive.expired())
            throw PeerError("the call stack has stopped");
        if (!feed)
            throw PeerError("the camera could not be opened");
        auto source = rtc::make_ref_counted<tgowt::FeedVideoSource>();
        // The callback holds a counted reference, so the source exists for as long as the feed can
        // deliver frames.
        feed->onFrame = [source](const QVideoFrame& frame) { source->push(frame); };
        // The end of a camera is only logged; the track stays in its stream.
        feed->onEnded = [](const QString& reason) { tgowt::logLine(QStringLiteral("camera ended: ") + reason); };
        auto hold = std::make_unique<tgowt_peer_factory::FeedHold>();
        // From here ownership runs from track to hold to feed. A throw on a null track below
        // destroys the hold and with it the feed.
        hold->feed = std::move(feed);
        auto track = impl_->factory->CreateVideoTrack(tgowt::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                                                      source.get());
        if (!track)
            throw PeerError("the camera track could not be made");
        if (audio)
            stream->addTrack(audio);
        stream->addTrack(std::make_shared<tgowt::Track>(track, std::move(hold)));
    } else if (audio) {
        stream->addTrack(audio);
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<MediaStream>> TgowtPeerFactory::getDisplayMedia(QString sourceId)
{
    // Nothing is awaited in this method, so unlike getUserMedia it needs no check that the factory
    // is still there.
    impl_->start();
    co_return impl_->desktop.captureStream(*impl_->factory, sourceId, tgowt_peer_factory::kScreenFramesPerSecond);
}

DesktopCapturer& TgowtPeerFactory::desktopCapturer()
{
    // The capturer belongs to Impl, so the reference ends with this factory.
    return impl_->desktop;
}

}  // namespace casoru::peer

// The program's stack, as the application finds it (peer_stack.h).
extern "C" __attribute__((visibility("default"))) casoru::peer::PeerFactory*
casoru_make_peer_factory(casoru::peer::CameraProvider* cameras, const casoru::peer::PeerStackOptions* options)
{
    // Compares lengths only, 25 bytes with the closing zero; the letters of the two names have to
    // be kept equal by hand.
    static_assert(sizeof(casoru::peer::kPeerStackEntry) == sizeof("casoru_make_peer_factory"));
    if (!cameras || !options)
        return nullptr;
    std::string error;
    // Has to succeed before the factory is constructed. On failure the reason goes to stderr and
    // the caller gets null, the same answer as for missing arguments.
    if (!casoru::peer::tgowt::loadDeferredLibraries(&error)) {
        std::fprintf(stderr, "casoru: %s\n", error.c_str());
        return nullptr;
    }
    // The caller owns the result. The options are copied, but the camera provider is only referred
    // to and must outlive the factory.
    return new casoru::peer::TgowtPeerFactory(*cameras, *options);
}
