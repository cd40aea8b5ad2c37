// Call sound for the library: the computer's microphone and speakers through
// Qt Multimedia, or a generated tone for hosts and tests without a sound
// device. The library asks for sound in 10 ms blocks of 48 kHz mono.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <api/make_ref_counted.h>
#include <modules/audio_device/include/audio_device_default.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/buffer.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "app/services/webrtc/tgowt_internal.h"

namespace casoru::peer::tgowt {

namespace tgowt_audio_device {

constexpr int kRate = 48000;
constexpr int kChannels = 1;
// 48000 / 100 = 480 samples, which at two bytes each makes a block of 960 bytes.
constexpr size_t kBlockSamples = kRate / 100;
constexpr qsizetype kBlockBytes = static_cast<qsizetype>(kBlockSamples * sizeof(int16_t));

QAudioFormat callFormat()
{
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Where the library's transport is read under a lock: it is set and cleared
// on the library's worker thread while the audio thread delivers blocks.
struct TransportSlot {
    std::mutex mutex;
    webrtc::AudioTransport* transport = nullptr;
};

// Qt writes the microphone's bytes here; every full 10 ms block goes to the
// library.
class CaptureIo final : public QIODevice {
public:
    explicit CaptureIo(TransportSlot& slot) : slot_(slot) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Takes pieces of any length and keeps the remainder for the next write. With nothing pending,
    // 2000 bytes deliver two blocks (1920 bytes) and leave 80, so the next 880 bytes complete a
    // third.
    qint64 writeData(const char* data, qint64 length) override
    {
        pending_.append(data, static_cast<qsizetype>(length));
        qsizetype at = 0;
        while (pending_.size() - at >= kBlockBytes) {
            deliver(pending_.constData() + at);
            at += kBlockBytes;
        }
        pending_.remove(0, at);
        return length;
    }

private:
    void deliver(const char* block)
    {
        // The lock is held through the library's call, so RegisterAudioCallback cannot swap or
        // clear the transport while a block is being delivered to it.
        std::lock_guard lock(slot_.mutex);
        if (!slot_.transport)
            return;
        uint32_t newMicLevel = 0;
        slot_.transport->RecordedDataIsAvailable(block, kBlockSamples, sizeof(int16_t), kChannels, kRate, 0, 0, 0,
                                                 false, newMicLevel);
    }

    TransportSlot& slot_;
    QByteArray pending_;
};

// Qt reads the speakers' bytes here, pulled from the library a 10 ms block at
// a time; silence while nothing is connected.
class PlayoutIo final : public QIODevice {
public:
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, which would pull
    // sound from the library earlier than the speakers need it.
    explicit PlayoutIo(TransportSlot& slot) : slot_(slot) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    // Blocks are made on demand, so there is no real count to give. Ten blocks (9600 bytes, 100
    // ms) are reported so that the reader does not take the device for empty.
    qint64 bytesAvailable() const override { return kBlockBytes * 10 + QIODevice::bytesAvailable(); }

protected:
    qint64 writeData(const char*, qint64) override { return -1; }
    // Fills the whole request, whatever its size, and keeps the unused end of the last block. A
    // first read of 1500 bytes takes 960 from one block and 540 from the next, leaving 420 in
    // left_ for the following read.
    qint64 readData(char* data, qint64 maxLength) override
    {
        qint64 written = 0;
        while (written < maxLength) {
            if (left_.isEmpty())
                left_ = nextBlock();
            const qint64 take = std::min<qint64>(maxLength - written, left_.size());
            std::memcpy(data + written, left_.constData(), static_cast<size_t>(take));
            left_.remove(0, static_cast<qsizetype>(take));
            written += take;
        }
        return written;
    }

private:
    QByteArray nextBlock()
    {
        // The block starts as zeros, which is silence in 16-bit sound, and stays so when no
        // transport is set.
        QByteArray block(kBlockBytes, '\0');
        std::lock_guard lock(slot_.mutex);
        if (slot_.transport) {
            size_t samplesOut = 0;
            int64_t elapsedMs = 0;
            int64_t ntpMs = 0;
            slot_.transport->NeedMorePlayData(kBlockSamples, sizeof(int16_t), kChannels, kRate, block.data(),
                                              samplesOut, &elapsedMs, &ntpMs);
        }
        return block;
    }

    TransportSlot& slot_;
    QByteArray left_;
};

// Runs Qt's sound objects on a thread of its own, "call-audio", while the library calls in from
// another. Init starts the thread and creates home_, an object living there through which onAudio
// sends work across and waits for the result. Captured and played blocks pass between Qt and the
// library through slot_. Init has to come before the device queries and the Start methods, since
// without home_ they find no devices and fail.
class QtAudioDevice : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
public:
    QtAudioDevice() = default;
    // The thread must have ended before thread_ is destroyed, as Qt aborts the program when a
    // running QThread is destroyed.
    ~QtAudioDevice() override { Terminate(); }

    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override
    {
        std::lock_guard lock(slot_.mutex);
        slot_.transport = transport;
        return 0;
    }

    int32_t Init() override
    {
        // home_ doubles as the mark of being initialized, so a second Init changes nothing.
        if (home_)
            return 0;
        thread_.setObjectName(QStringLiteral("call-audio"));
        home_ = new QObject;
        home_->moveToThread(&thread_);
        thread_.start();
        return 0;
    }

    int32_t Terminate() override
    {
        if (!home_)
            return 0;
        // Both stops come first because they need home_ to reach the audio thread. Then home_ is
        // deleted on the thread it lives in, and only after that does the thread quit. This must
        // not run on the audio thread itself, where the blocking call would wait for itself
        // forever.
        StopRecording();
        StopPlayout();
        QObject* home = std::exchange(home_, nullptr);
        QMetaObject::invokeMethod(
            home, [home] { delete home; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        return 0;
    }

    bool Initialized() const override { return home_ != nullptr; }

    int16_t PlayoutDevices() override
    {
        // Gives 0 before Init and after Terminate, because onAudio then returns a default value;
        // InitPlayout fails in that state.
        return static_cast<int16_t>(onAudio([] { return QMediaDevices::audioOutputs().size(); }));
    }
    int16_t RecordingDevices() override
    {
        return static_cast<int16_t>(onAudio([] { return QMediaDevices::audioInputs().size(); }));
    }

    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override
    {
        return deviceName(onAudio([] { return QMediaDevices::audioOutputs(); }), index, name, guid);
    }
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override
    {
        return deviceName(onAudio([] { return QMediaDevices::audioInputs(); }), index, name, guid);
    }

    int32_t PlayoutIsAvailable(bool* available) override
    {
        *available = PlayoutDevices() > 0;
        return 0;
    }
    int32_t RecordingIsAvailable(bool* available) override
    {
        *available = RecordingDevices() > 0;
        return 0;
    }

    int32_t InitPlayout() override
    {
        playoutReady_ = PlayoutDevices() > 0;
        return playoutReady_ ? 0 : -1;
    }
    bool PlayoutIsInitialized() const override { return playoutReady_; }
    int32_t InitRecording() override
    {
        recordingReady_ = RecordingDevices() > 0;
        return recordingReady_ ? 0 : -1;
    }
    bool RecordingIsInitialized() const override { return recordingReady_; }

    int32_t StartPlayout() override
    {
        // Starting again while playing counts as success; without the audio thread it is a
        // failure.
        if (!home_ || playing_)
            return playing_ ? 0 : -1;
        playing_ = onAudio([this] {
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            // The default output at this moment is used, and it must take 48 kHz mono 16-bit sound
            // as it is, since nothing here converts it.
            if (device.isNull() || !device.isFormatSupported(callFormat())) {
                logLine(QStringLiteral("no speakers for 48 kHz mono sound"));
                return false;
            }
            playoutIo_ = std::make_unique<PlayoutIo>(slot_);
            sink_ = std::make_unique<QAudioSink>(device, callFormat());
            // Eight blocks are 7680 bytes, or 80 ms of sound. The size has to be set before start,
            // because Qt ignores it afterwards.
            sink_->setBufferSize(kBlockBytes * 8);
            sink_->start(playoutIo_.get());
            if (sink_->error() != QAudio::NoError) {
                logLine(QStringLiteral("the speakers did not start"));
                // The sink goes before the PlayoutIo it was started with, as it holds a plain
                // pointer to it.
                sink_.reset();
                playoutIo_.reset();
                return false;
            }
            return true;
        });
        return playing_ ? 0 : -1;
    }

    int32_t StopPlayout() override
    {
        if (!home_)
            return 0;
        // Runs even when nothing plays, where the resets do nothing. Sink and PlayoutIo are
        // released on the audio thread, where they were made, the reader before what it reads
        // from.
        onAudio([this] {
            if (sink_)
                sink_->stop();
            sink_.reset();
            playoutIo_.reset();
            return true;
        });
        playing_ = false;
        return 0;
    }
    bool Playing() const override { return playing_; }

    int32_t StartRecording() override
    {
        if (!home_ || recording_)
            return recording_ ? 0 : -1;
        recording_ = onAudio([this] {
            const QAudioDevice device = QMediaDevices::defaultAudioInput();
            if (device.isNull() || !device.isFormatSupported(callFormat())) {
                logLine(QStringLiteral("no microphone for 48 kHz mono sound"));
                return false;
            }
            captureIo_ = std::make_unique<CaptureIo>(slot_);
            source_ = std::make_unique<QAudioSource>(device, callFormat());
            // Four blocks, 3840 bytes or 40 ms, half of what playout holds; a larger buffer could
            // add delay to the microphone's sound.
            source_->setBufferSize(kBlockBytes * 4);
            source_->start(captureIo_.get());
            if (source_->error() != QAudio::NoError) {
                logLine(QStringLiteral("the microphone did not start"));
                source_.reset();
                captureIo_.reset();
                return false;
            }
            return true;
        });
        return recording_ ? 0 : -1;
    }

    int32_t StopRecording() override
    {
        if (!home_)
            return 0;
        // The source goes before the CaptureIo it writes into. A part block still pending there is
        // dropped with it, so the next recording starts on a fresh block.
        onAudio([this] {
            if (source_)
                source_->stop();
            source_.reset();
            captureIo_.reset();
            return true;
        });
        recording_ = false;
        return 0;
    }
    bool Recording() const override { return recording_; }

private:
    // Qt's audio objects belong to the audio thread; the library calls from
    // its worker thread and waits for the answer.
    template <typename Fn>
    auto onAudio(Fn fn) -> decltype(fn())
    {
        // Without a thread the caller gets this default: 0, false or an empty list. Fn therefore
        // has to return a value, which is why the stopping lambdas return true.
        decltype(fn()) result{};
        if (!home_)
            return result;
        // Already on the audio thread, the work runs directly, as a blocking queued call to one's
        // own thread would deadlock.
        if (QThread::currentThread() == &thread_)
            return fn();
        // Capturing by reference is fine because the caller stays blocked here until fn has run
        // and result is set.
        QMetaObject::invokeMethod(
            home_, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    static int32_t deviceName(const QList<QAudioDevice>& devices, uint16_t index, char* name, char* guid)
    {
        if (index >= devices.size())
            return -1;
        // Cut to one byte less than the library's array, leaving room for the terminating zero.
        // QByteArray keeps a zero after its data, so copying size + 1 bytes brings it along.
        const QByteArray label = devices[index].description().toUtf8().left(webrtc::kAdmMaxDeviceNameSize - 1);
        const QByteArray id = devices[index].id().left(webrtc::kAdmMaxGuidSize - 1);
        std::memcpy(name, label.constData(), static_cast<size_t>(label.size()) + 1);
        if (guid)
            std::memcpy(guid, id.constData(), static_cast<size_t>(id.size()) + 1);
        return 0;
    }

    // Declared first so that it is destroyed last: CaptureIo and PlayoutIo hold references to it.
    // The source and sink likewise follow the devices they use, and so go before them.
    TransportSlot slot_;
    QThread thread_;
    QObject* home_ = nullptr;
    std::unique_ptr<CaptureIo> captureIo_;
    std::unique_ptr<QAudioSource> source_;
    std::unique_ptr<PlayoutIo> playoutIo_;
    std::unique_ptr<QAudioSink> sink_;
    // These flags are atomic so that the state getters can answer from whichever thread asks,
    // without a trip to the audio thread.
    std::atomic<bool> playoutReady_{false};
    std::atomic<bool> recordingReady_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> recording_{false};
};

class ToneCapturer final : public webrtc::TestAudioDeviceModule::Capturer {
public:
    // step_ is the phase advance for one sample. At 440 Hz it is about 0.0576 radians, so one wave
    // spans about 109 samples.
    ToneCapturer(double hz, int amplitude) : step_(2.0 * std::numbers::pi * hz / kRate), amplitude_(amplitude) {}
    int SamplingFrequency() const override { return kRate; }
    int NumChannels() const override { return kChannels; }
    bool Capture(rtc::BufferT<int16_t>* buffer) override
    {
        buffer->SetData(kBlockSamples, [this](rtc::ArrayView<int16_t> samples) {
            for (int16_t& sample : samples) {
                // amplitude_ is the peak value and must stay within 32767 to fit a 16-bit sample.
                sample = static_cast<int16_t>(amplitude_ * std::sin(phase_));
                // The phase carries over from block to block, so the wave goes on without a jump,
                // which would be heard as a click. Wrapping at a full turn keeps it small and
                // precise however long the tone lasts.
                phase_ = std::fmod(phase_ + step_, 2.0 * std::numbers::pi);
            }
            // The returned count becomes the buffer's size, here a full block of 480 samples.
            return samples.size();
        });
        // True tells the library that more sound will follow; the tone has no end.
        return true;
    }

private:
    double step_;
    double phase_ = 0;
    int amplitude_;
};

class TapRenderer final : public webrtc::TestAudioDeviceModule::Renderer {
public:
    explicit TapRenderer(std::function<void(std::span<const std::int16_t>)> tap) : tap_(std::move(tap)) {}
    int SamplingFrequency() const override { return kRate; }
    int NumChannels() const override { return kChannels; }
    bool Render(rtc::ArrayView<const int16_t> data) override
    {
        // The span only borrows the library's samples, so a tap that needs them after it returns
        // must copy them. With no tap the sound is discarded.
        if (tap_)
            tap_(std::span<const std::int16_t>(data.data(), data.size()));
        return true;
    }

private:
    std::function<void(std::span<const std::int16_t>)> tap_;
};

}  // namespace tgowt_audio_device

rtc::scoped_refptr<webrtc::AudioDeviceModule> makeQtAudioDevice()
{
    // No thread or device starts here; that waits for the library to call Init and the Start
    // methods.
    return rtc::make_ref_counted<tgowt_audio_device::QtAudioDevice>();
}

rtc::scoped_refptr<webrtc::AudioDeviceModule>
makeToneAudioDevice(webrtc::TaskQueueFactory* queues, double toneHz, int amplitude,
                    std::function<void(std::span<const std::int16_t> samples)> tap)
{
    // The module takes over both the capturer and the renderer, and with the renderer the tap, so
    // whatever the tap refers to must live as long as sound can be rendered.
    return webrtc::TestAudioDeviceModule::Create(queues,
                                                 std::make_unique<tgowt_audio_device::ToneCapturer>(toneHz, amplitude),
                                                 std::make_unique<tgowt_audio_device::TapRenderer>(std::move(tap)));
}

}  // namespace casoru::peer::tgowt
