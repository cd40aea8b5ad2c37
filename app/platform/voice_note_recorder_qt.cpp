// VoiceNoteRecorder through Qt Multimedia: a capture session with the
// default audio input and a media recorder writing AAC-LC into MPEG-4.
#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <memory>

#include "app/platform/voice_note_recorder.h"

namespace casoru {
namespace {

using namespace std::chrono_literals;

// What a start or stop waits on. It outlives the recorder: a recorder that
// goes while a start waits wakes it through this, and the start then fails
// instead of staying suspended on a signal that can no longer come.
class RecorderWake final : public QObject {
    Q_OBJECT
signals:
    void settled();
};

class QtVoiceNoteRecorder final : public VoiceNoteRecorder {
    Q_OBJECT
public:
    QtVoiceNoteRecorder() : wake_(std::make_shared<RecorderWake>())
    {
        connect(&recorder_, &QMediaRecorder::recorderStateChanged, this, [this] { emit wake_->settled(); });
        connect(&recorder_, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
            lastError_ = text;
            emit wake_->settled();
        });
    }

    ~QtVoiceNoteRecorder() override
    {
        // The media framework still reports while it is taken apart (a
        // failed input's error, the stop's state change); none of that may
        // reach this half-destroyed object.
        disconnect(&recorder_, nullptr, this, nullptr);
        if (recorder_.recorderState() != QMediaRecorder::StoppedState)
            recorder_.stop();
        session_.setRecorder(nullptr);
        session_.setAudioInput(nullptr);
        delete input_;
        input_ = nullptr;
        emit wake_->settled();
    }

    QCoro::Task<bool> hasPermission() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            co_return false;
        QAudioSource probe(device, device.preferredFormat());
        QIODevice* io = probe.start();
        const bool opened = io != nullptr && probe.error() == QAudio::NoError;
        probe.stop();
        co_return opened;
    }

    QCoro::Task<> start(QString path) override
    {
        if (recorder_.recorderState() != QMediaRecorder::StoppedState)
            throw VoiceRecorderError("a recording is already running");
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw VoiceRecorderError("no microphone is connected");
        if (!input_) {
            input_ = new QAudioInput(device);
            session_.setAudioInput(input_);
            session_.setRecorder(&recorder_);
        }
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_.setMediaFormat(format);
        recorder_.setAudioSampleRate(kSampleRate);
        recorder_.setAudioChannelCount(kChannels);
        recorder_.setAudioBitRate(kBitRate);
        recorder_.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder_.setQuality(QMediaRecorder::HighQuality);
        recorder_.setOutputLocation(QUrl::fromLocalFile(path));
        lastError_.clear();
        recorder_.record();
        QPointer<QtVoiceNoteRecorder> self(this);
        const std::shared_ptr<RecorderWake> wake = wake_;
        while (recorder_.recorderState() != QMediaRecorder::RecordingState && lastError_.isEmpty()) {
            const auto woke = co_await qCoro(wake.get(), &RecorderWake::settled, 5000ms);
            if (!self)
                throw VoiceRecorderError("the recorder was closed while it started");
            if (!woke)
                break;
        }
        if (recorder_.recorderState() != QMediaRecorder::RecordingState) {
            recorder_.stop();
            throw VoiceRecorderError(lastError_.isEmpty() ? "the recorder did not start" : lastError_.toStdString());
        }
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (recorder_.recorderState() == QMediaRecorder::StoppedState)
            co_return std::nullopt;
        recorder_.stop();
        QPointer<QtVoiceNoteRecorder> self(this);
        const std::shared_ptr<RecorderWake> wake = wake_;
        while (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            const auto woke = co_await qCoro(wake.get(), &RecorderWake::settled, 5000ms);
            if (!self)
                co_return std::nullopt;
            if (!woke)
                break;
        }
        const QUrl written = recorder_.actualLocation();
        if (!written.isLocalFile())
            co_return std::nullopt;
        co_return written.toLocalFile();
    }

    bool isRecording() const override { return recorder_.recorderState() == QMediaRecorder::RecordingState; }

private:
    // Declared first, so it is gone last.
    QString lastError_;
    std::shared_ptr<RecorderWake> wake_;
    QMediaCaptureSession session_;
    QMediaRecorder recorder_;
    QAudioInput* input_ = nullptr;
};

}  // namespace

VoiceNoteRecorderMaker::VoiceNoteRecorderMaker() : make_([] { return std::make_unique<QtVoiceNoteRecorder>(); }) {}

}  // namespace casoru

#include "voice_note_recorder_qt.moc"
