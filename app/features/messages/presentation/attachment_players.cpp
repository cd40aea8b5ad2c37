/*
 * Plays audio and video attachments and takes photos with the webcam, each through a state object
 * that QML watches. The audio player picks a local file or web address at each start and mirrors
 * the media player's signals into its own fields. For pictures, VideoFrameItem owns a video sink
 * and paints what arrives there; the video and camera states are handed a sink and push their
 * frames into it. A video starts by itself once loaded, while the camera opens from a coroutine
 * started in the constructor and keeps its latest frame for capture().
 */
#include "app/features/messages/presentation/attachment_players.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QPainter>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/platform/scratch_dir.h"
#include "app/services/cameras/webcam_broker.h"

namespace casoru::messages {
namespace {

bool isWebAddress(const QUrl& u)
{
    return u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")) &&
        !u.host().isEmpty();
}

}  // namespace

// --- audio -------------------------------------------------------------------------------

AudioAttachmentPlayer::AudioAttachmentPlayer(QObject* parent) : QObject(parent) {}

// Stops the sound while the fields its signals write to still exist. The player and its output are
// children, deleted later by QObject.
AudioAttachmentPlayer::~AudioAttachmentPlayer()
{
    if (player_)
        player_->stop();
}

// The media player comes with the first play: a bubble that is only looked
// at opens no audio device.
void AudioAttachmentPlayer::ensurePlayer()
{
    // One player serves the object's whole life; a second pass would connect every signal twice.
    if (player_)
        return;
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) { onPlaying(s == QMediaPlayer::PlayingState); });
    connect(player_, &QMediaPlayer::positionChanged, this, &AudioAttachmentPlayer::onPosition);
    connect(player_, &QMediaPlayer::durationChanged, this, &AudioAttachmentPlayer::onDuration);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            onCompleted();
    });
}

void AudioAttachmentPlayer::setAttachment(const QVariantMap& map)
{
    if (map == map_)
        return;
    map_ = map;
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    attachment_ = ChatAttachment::fromMap(ChatAttachment::Json::parse(text.toStdString(), nullptr, false));
    // The length stated in the message fills in only while none is known, so it cannot replace one
    // the player measured. onDuration() later overwrites it.
    if (attachment_ && attachment_->durationMs && *attachment_->durationMs > 0 && durationMs_ == 0)
        durationMs_ = *attachment_->durationMs;
    emit attachmentChanged();
    emit stateChanged();
}

void AudioAttachmentPlayer::setMine(bool mine)
{
    mine_ = mine;
    emit attachmentChanged();
}

QString AudioAttachmentPlayer::title() const
{
    const QString name = attachment_ ? attachment_->fileName : QString();
    return name.isEmpty() ? QStringLiteral("Audio") : name;
}

// A local file wins over the address. A peer's path counts only if the download manager holds it;
// otherwise, or when no manager is registered, the web address is used, and an empty URL means
// nothing can be played.
QUrl AudioAttachmentPlayer::source() const
{
    if (!attachment_)
        return {};
    if (attachment_->localPath && QFileInfo(*attachment_->localPath).isFile()) {
        const QString& p = *attachment_->localPath;
        const AttachmentDownloadManager* media = ServiceRegistry::current().find<AttachmentDownloadManager>();
        if (mine_ || (media && media->holdsFile(p)))
            return QUrl::fromLocalFile(p);
    }
    const QUrl remote(attachment_->url.trimmed());
    return isWebAddress(remote) ? remote : QUrl();
}

void AudioAttachmentPlayer::toggle()
{
    if (playing_ && player_) {
        player_->pause();
        return;
    }
    const QUrl src = source();
    if (src.isEmpty())
        return;
    ensurePlayer();
    // Setting the source again would lose the paused position, so it is set only when it differs.
    // It can differ between two taps, for example when a local copy has appeared.
    if (player_->source() != src)
        player_->setSource(src);
    player_->play();
}

// 30000 ms of 120000 ms gives 0.25. The divisor 1.0 avoids a division by zero while the length is
// unknown, and the clamp covers a position beyond a length that was stated too short.
double AudioAttachmentPlayer::fraction() const
{
    const double total = durationMs_ > 0 ? double(durationMs_) : 1.0;
    return std::clamp(double(positionMs_) / total, 0.0, 1.0);
}

// Whole seconds, rounded down: 65000 ms gives "01:05", and 3725000 ms gives "1:02:05". Hours
// appear only when needed, and negative input shows as "00:00".
QString AudioAttachmentPlayer::formatTime(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// A length of 0 means unknown and shows as dashes.
QString AudioAttachmentPlayer::timeText() const
{
    return formatTime(positionMs_) + QStringLiteral(" / ") +
        (durationMs_ == 0 ? QStringLiteral("--:--") : formatTime(durationMs_));
}

void AudioAttachmentPlayer::onPlaying(bool playing)
{
    playing_ = playing;
    emit stateChanged();
}

void AudioAttachmentPlayer::onPosition(qint64 ms)
{
    positionMs_ = ms;
    emit stateChanged();
}

void AudioAttachmentPlayer::onDuration(qint64 ms)
{
    durationMs_ = ms;
    emit stateChanged();
}

// Returns the shown position to the start, so that the bar does not stay full after the end. The
// player itself is not moved here.
void AudioAttachmentPlayer::onCompleted()
{
    playing_ = false;
    positionMs_ = 0;
    emit stateChanged();
}

// --- video -------------------------------------------------------------------------------

VideoFrameItem::VideoFrameItem(QQuickItem* parent) : QQuickPaintedItem(parent), sink_(new QVideoSink(this))
{
    connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoFrameItem::onFrame);
}

VideoFrameItem::~VideoFrameItem() = default;

// Typed as QObject, which is what setVideoSink() of the states below accepts and casts back.
QObject* VideoFrameItem::videoSinkObject() const
{
    return sink_;
}

void VideoFrameItem::onFrame(const QVideoFrame& frame)
{
    const QSize before = frame_.size();
    frame_ = frame.toImage();
    // Announced only when the picture size changes, so that bindings do not run for every frame;
    // update() alone schedules the repaint.
    if (frame_.size() != before)
        emit frameChanged();
    update();
}

void VideoFrameItem::paint(QPainter* painter)
{
    if (frame_.isNull())
        return;
    // Fits the whole frame and centres it: 1920x1080 in a 400x400 item becomes 400x225, drawn 87.5
    // from the top.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, frame_);
}

VideoPlayerState::VideoPlayerState(QObject* parent) : QObject(parent) {}

VideoPlayerState::~VideoPlayerState()
{
    if (player_)
        player_->stop();
}

// One bad source can raise both errorOccurred and InvalidMedia; the early return turns them into
// one signal.
void VideoPlayerState::fail()
{
    if (failed_)
        return;
    failed_ = true;
    ready_ = false;
    emit stateChanged();
}

void VideoPlayerState::setSource(const QString& source)
{
    // Once a player exists the source is fixed, and later values are ignored.
    if (source == source_ || player_)
        return;
    source_ = source;
    emit sourceChanged();
    const QUrl url(source);
    if (!url.isLocalFile() && !isWebAddress(url)) {
        fail();
        return;
    }
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(new QAudioOutput(player_));
    // The sink may arrive before or after the source: here an earlier one is attached, and
    // setVideoSink() attaches a later one.
    if (sink_)
        player_->setVideoSink(sink_);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] { fail(); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia) {
            // Loaded and buffered can both be reported for one video. Only the first starts
            // playback; without the ready_ test, a later report could restart a video the user had
            // paused.
            fail();
        } else if ((s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) && !ready_ && !failed_) {
            ready_ = true;
            emit stateChanged();
            player_->play();
        }
    });
    // playing() asks the player directly, so its state changes must be passed on for QML to read
    // it again.
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayerState::stateChanged);
    // Set last, so that errors and status changes raised while loading find their handlers
    // connected.
    player_->setSource(url);
}

QObject* VideoPlayerState::videoSink() const
{
    return sink_.data();
}

void VideoPlayerState::setVideoSink(QObject* sink)
{
    sink_ = qobject_cast<QVideoSink*>(sink);
    if (player_)
        player_->setVideoSink(sink_);
    emit sourceChanged();
}

bool VideoPlayerState::playing() const
{
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

// Does nothing before the video is loaded or after a failure, since fail() clears ready_.
void VideoPlayerState::togglePlay()
{
    if (!player_ || !ready_)
        return;
    if (playing())
        player_->pause();
    else
        player_->play();
}

// --- camera ------------------------------------------------------------------------------

CameraCaptureState::CameraCaptureState(QObject* parent) : QObject(parent)
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->openWebcam();
        },
        "messages.camera.open");
}

CameraCaptureState::~CameraCaptureState() = default;

QCoro::Task<> CameraCaptureState::openWebcam()
{
    // The object may be destroyed while the coroutine waits for the camera, so members may be
    // touched after the wait only once self has been checked.
    QPointer<CameraCaptureState> self(this);
    WebcamBroker& broker = ServiceRegistry::current().get<WebcamBroker>();
    if (broker.cameras().empty()) {
        error_ = QStringLiteral("no camera found");
        emit changed();
        co_return;
    }
    std::unique_ptr<peer::CameraFeed> feed;
    try {
        feed = co_await broker.open(QString(), QSize(1280, 720));
    } catch (const std::exception& e) {
        if (self) {
            error_ = QString::fromUtf8(e.what());
            emit changed();
        }
        co_return;
    }
    // Leaving here destroys the feed just opened, since the local pointer is its only owner.
    if (!self)
        co_return;
    // Both callbacks use this without a guard, so the feed must not outlive the object. The image
    // is kept for capture() even when no sink is set, and changed() is emitted at the first usable
    // picture, not for each frame.
    feed->onFrame = [this](const QVideoFrame& frame) {
        latest_ = frame.toImage();
        if (sink_)
            sink_->setVideoFrame(frame);
        if (!ready_ && !latest_.isNull()) {
            ready_ = true;
            emit changed();
        }
    };
    feed->onEnded = [this](const QString& reason) {
        // Blocks capture() although latest_ still holds the last picture.
        ready_ = false;
        error_ = reason;
        emit changed();
    };
    feed_ = std::move(feed);
}

QObject* CameraCaptureState::videoSink() const
{
    return sink_.data();
}

void CameraCaptureState::setVideoSink(QObject* sink)
{
    sink_ = qobject_cast<QVideoSink*>(sink);
    emit changed();
}

// Saves the latest frame as a JPEG and emits captured() only after the file is written. Each
// failure sets error_ instead, and a call before the first picture does nothing.
void CameraCaptureState::capture()
{
    if (!ready_ || latest_.isNull())
        return;
    // The application's own scratch folder (the shared /tmp is anyone's),
    // under a name nobody can guess ahead; the cache cleaning empties it.
    const QString folder = ScratchDir::path();
    if (folder.isEmpty()) {
        error_ = QStringLiteral("the photo could not be saved");
        emit changed();
        return;
    }
    const QString path =
        QDir(folder).filePath(QStringLiteral("photo_%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    if (!latest_.save(path, "JPG", 92)) {
        error_ = QStringLiteral("the photo could not be saved");
        emit changed();
        return;
    }
    emit captured(path);
}

}  // namespace casoru::messages
