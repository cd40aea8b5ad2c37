// AudioCapture from the default microphone through Qt Multimedia.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include "app/platform/audio_capture.h"

namespace casoru {
namespace {

QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioCapture::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class MicrophoneCapture final : public AudioCapture {
public:
    QString availability() const override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return QStringLiteral("No microphone is connected.");
        if (!device.isFormatSupported(speechFormat()))
            return QStringLiteral("The microphone cannot record speech in the form the recogniser needs.");
        return {};
    }

    QString start() override
    {
        const QString problem = availability();
        if (!problem.isEmpty())
            return problem;
        stop();
        source_ = new QAudioSource(QMediaDevices::defaultAudioInput(), speechFormat(), this);
        QIODevice* io = source_->start();
        if (!io || source_->error() != QAudio::NoError) {
            stop();
            return QStringLiteral("The microphone could not be opened.");
        }
        connect(io, &QIODevice::readyRead, this, [this, io] {
            const QByteArray pcm = io->readAll();
            if (!pcm.isEmpty())
                emit samples(pcm);
        });
        return {};
    }

    void stop() override
    {
        if (!source_)
            return;
        source_->stop();
        source_->deleteLater();
        source_ = nullptr;
    }

private:
    QAudioSource* source_ = nullptr;
};

}  // namespace

AudioCaptureMaker::AudioCaptureMaker() : make_([] { return std::make_unique<MicrophoneCapture>(); }) {}

}  // namespace casoru
