// AudioPlayer through Qt Multimedia: a media player with an audio output,
// reading a file or a buffer in memory.
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QUrl>

#include "app/platform/audio_player.h"

namespace casoru {
namespace {

class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer()
    {
        player_.setAudioOutput(&output_);
        connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::PlayingState && !startedReported_ && active_) {
                startedReported_ = true;
                emit started();
            }
        });
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (!active_)
                return;
            if (status == QMediaPlayer::EndOfMedia) {
                active_ = false;
                emit finished();
            } else if (status == QMediaPlayer::InvalidMedia) {
                fail(player_.errorString().isEmpty() ? QStringLiteral("the sound cannot be played")
                                                     : player_.errorString());
            }
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { fail(text); });
    }

    void playFile(const QString& path) override
    {
        reset();
        active_ = true;
        player_.setSource(QUrl::fromLocalFile(path));
        player_.play();
    }

    void playData(const QByteArray& bytes) override
    {
        reset();
        buffer_ = new QBuffer(this);
        buffer_->setData(bytes);
        buffer_->open(QIODevice::ReadOnly);
        active_ = true;
        player_.setSourceDevice(buffer_);
        player_.play();
    }

    void stop() override { reset(); }
    void setVolume(double volume) override { output_.setVolume(static_cast<float>(qBound(0.0, volume, 1.0))); }

private:
    void fail(const QString& text)
    {
        if (!active_)
            return;
        active_ = false;
        emit failed(text);
    }

    void reset()
    {
        active_ = false;
        startedReported_ = false;
        player_.stop();
        player_.setSource(QUrl());
        if (buffer_) {
            buffer_->deleteLater();
            buffer_ = nullptr;
        }
    }

    QMediaPlayer player_;
    QAudioOutput output_;
    QBuffer* buffer_ = nullptr;
    bool active_ = false;
    bool startedReported_ = false;
};

}  // namespace

AudioPlayerMaker::AudioPlayerMaker() : make_([] { return std::make_unique<QtAudioPlayer>(); }) {}

}  // namespace casoru
