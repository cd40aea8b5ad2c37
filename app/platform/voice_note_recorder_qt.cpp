// VoiceNoteRecorder through Qt Multimedia: a capture session with the
// default audio input and a media recorder writing AAC-LC into MPEG-4.
#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <chrono>

#include "app/platform/voice_note_recorder.h"

namespace casoru {
namespace {

using namespace std::chrono_literals;

class QtVoiceNoteRecorder final : public VoiceNoteRecorder {
    Q_OBJECT
public:
    QtVoiceNoteRecorder()
    {
        connect(&recorder_, &QMediaRecorder::recorderStateChanged, this, [this] { emit settled(); });
        connect(&recorder_, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
            lastError_ = text;
            emit settled();
        });
    }

    ~QtVoiceNoteRecorder() override
    {
        if (recorder_.recorderState() != QMediaRecorder::StoppedState)
            recorder_.stop();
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
        if (!input_) {
            input_ = new QAudioInput(QMediaDevices::defaultAudioInput(), this);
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
        while (recorder_.recorderState() != QMediaRecorder::RecordingState && lastError_.isEmpty()) {
            const auto woke = co_await qCoro(this, &QtVoiceNoteRecorder::settled, 5000ms);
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
        while (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            const auto woke = co_await qCoro(this, &QtVoiceNoteRecorder::settled, 5000ms);
            if (!woke)
                break;
        }
        const QUrl written = recorder_.actualLocation();
        if (!written.isLocalFile())
            co_return std::nullopt;
        co_return written.toLocalFile();
    }

    bool isRecording() const override { return recorder_.recorderState() == QMediaRecorder::RecordingState; }

signals:
    void settled();

private:
    QMediaCaptureSession session_;
    QMediaRecorder recorder_;
    QAudioInput* input_ = nullptr;
    QString lastError_;
};

}  // namespace

VoiceNoteRecorderMaker::VoiceNoteRecorderMaker() : make_([] { return std::make_unique<QtVoiceNoteRecorder>(); }) {}

}  // namespace casoru

#include "voice_note_recorder_qt.moc"
