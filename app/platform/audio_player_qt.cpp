// AudioPlayer through Qt Multimedia. Uncompressed PCM WAV in memory (the
// call sounds and keypad tones, a few kilobytes each) goes straight to the
// sound server through an audio sink, which starts at once and needs no
// decoder; files and every other kind of data go through a media player
// with an audio output, made when first needed.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

#include "app/platform/audio_player.h"
#include "app/platform/wav_pcm.h"

namespace casoru {
namespace audio_player_qt {

struct PcmClip {
    QAudioFormat format;
    QByteArray samples;
};

// The format and samples of a RIFF/WAVE file of 8 or 16 bit integer PCM;
// none for anything else, which the media player then decodes.
std::optional<PcmClip> pcmWavOf(const QByteArray& bytes)
{
    std::optional<WavPcm> wav = readPcmWav(bytes);
    if (!wav)
        return std::nullopt;
    QAudioFormat fmt;
    fmt.setSampleRate(wav->sampleRate);
    fmt.setChannelCount(wav->channels);
    fmt.setSampleFormat(wav->bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return PcmClip{fmt, std::move(wav->samples)};
}

class QtAudioPlayer final : public AudioPlayer {
public:
    // A sink that goes while it plays turns the event loop in its destructor,
    // and a feed it had queued then writes to the stream it has just
    // closed, which aborts the program (a quit while a call rings did). A
    // stopped sink's queued feed does nothing.
    ~QtAudioPlayer() override { reset(); }

    void playFile(const QString& path) override
    {
        reset();
        active_ = true;
        QMediaPlayer& player = mediaPlayer();
        player.setSource(QUrl::fromLocalFile(path));
        player.play();
    }

    void playData(const QByteArray& bytes) override
    {
        reset();
        if (std::optional<PcmClip> clip = pcmWavOf(bytes)) {
            playPcm(std::move(*clip));
            return;
        }
        buffer_ = new QBuffer(this);
        buffer_->setData(bytes);
        buffer_->open(QIODevice::ReadOnly);
        active_ = true;
        QMediaPlayer& player = mediaPlayer();
        player.setSourceDevice(buffer_);
        player.play();
    }

    void stop() override { reset(); }
    void setVolume(double volume) override
    {
        volume_ = static_cast<float>(qBound(0.0, volume, 1.0));
        if (output_)
            output_->setVolume(volume_);
        if (sink_)
            sink_->setVolume(volume_);
    }

private:
    QMediaPlayer& mediaPlayer()
    {
        if (player_)
            return *player_;
        output_ = std::make_unique<QAudioOutput>();
        output_->setVolume(volume_);
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::PlayingState && !startedReported_ && active_) {
                startedReported_ = true;
                emit started();
            }
        });
        connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (!active_)
                return;
            if (status == QMediaPlayer::EndOfMedia) {
                active_ = false;
                emit finished();
            } else if (status == QMediaPlayer::InvalidMedia) {
                fail(player_->errorString().isEmpty() ? QStringLiteral("the sound cannot be played")
                                                      : player_->errorString());
            }
        });
        connect(player_.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { fail(text); });
        return *player_;
    }

    void playPcm(PcmClip clip)
    {
        active_ = true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            failLater(QStringLiteral("no sound output"));
            return;
        }
        pcm_ = new QBuffer(this);
        pcm_->setData(clip.samples);
        pcm_->open(QIODevice::ReadOnly);
        sink_ = new QAudioSink(device, clip.format, this);
        sink_->setVolume(volume_);
        QAudioSink* sink = sink_;
        connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
            if (sink != sink_ || !active_)
                return;
            if (state == QAudio::ActiveState && !startedReported_) {
                startedReported_ = true;
                emit started();
            } else if (state == QAudio::IdleState && pcm_ && pcm_->atEnd()) {
                // Pulled to its end: the server has played what it was given.
                active_ = false;
                emit finished();
            } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
                fail(QStringLiteral("the sound output refused the clip"));
            }
        });
        sink->start(pcm_);
        if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)
            failLater(QStringLiteral("the sound output cannot be opened"));
    }

    void failLater(const QString& text)
    {
        // Told after playData returns, as every other outcome is.
        QTimer::singleShot(0, this, [self = QPointer<QtAudioPlayer>(this), text, play = plays_] {
            if (self && self->plays_ == play)
                self->fail(text);
        });
    }

    void fail(const QString& text)
    {
        if (!active_)
            return;
        active_ = false;
        emit failed(text);
    }

    void reset()
    {
        ++plays_;
        active_ = false;
        startedReported_ = false;
        if (player_) {
            player_->stop();
            player_->setSource(QUrl());
        }
        if (buffer_) {
            buffer_->deleteLater();
            buffer_ = nullptr;
        }
        if (sink_) {
            QAudioSink* sink = sink_;
            sink_ = nullptr;
            sink->stop();
            sink->deleteLater();
        }
        if (pcm_) {
            pcm_->deleteLater();
            pcm_ = nullptr;
        }
    }

    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    QBuffer* buffer_ = nullptr;
    QAudioSink* sink_ = nullptr;
    QBuffer* pcm_ = nullptr;
    float volume_ = 1.0f;
    quint64 plays_ = 0;
    bool active_ = false;
    bool startedReported_ = false;
};

}  // namespace audio_player_qt

AudioPlayerMaker::AudioPlayerMaker() : make_([] { return std::make_unique<audio_player_qt::QtAudioPlayer>(); }) {}

}  // namespace casoru
