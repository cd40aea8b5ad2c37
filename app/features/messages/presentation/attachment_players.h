#pragma once
// The players of attachment bubbles: the inline audio player of an audio
// attachment, and the full-screen video page's player with the item that
// draws its frames. Each owns its media player, which goes (and playback
// ends) with it.
//
//   AudioAttachmentPlayer audio;  audio.setAttachment(map);  audio.toggle();
//   audio.timeText();   // "00:07 / 01:05", "--:--" until a duration is known
//
//   VideoPlayerState video;  video.setSource(url);   // plays once loaded
//   video.failed();          // "Unable to play this video"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/camera_feed.h"
#include "app/shared/models/chat_attachment.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace casoru::messages {

class AudioAttachmentPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap attachment READ attachmentMap WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(bool isMine MEMBER mine_ NOTIFY attachmentChanged)
    Q_PROPERTY(QString title READ title NOTIFY attachmentChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY stateChanged)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY attachmentChanged)
public:
    explicit AudioAttachmentPlayer(QObject* parent = nullptr);
    ~AudioAttachmentPlayer() override;

    QVariantMap attachmentMap() const { return map_; }
    void setAttachment(const QVariantMap& map);
    void setMine(bool mine);
    QString title() const;
    bool isPlaying() const { return playing_; }
    qint64 positionMs() const { return positionMs_; }
    qint64 durationMs() const { return durationMs_; }
    double fraction() const;
    QString timeText() const;
    // The local file (a peer's only inside the media folder), else a web
    // address; empty without either.
    QUrl source() const;
    bool hasSource() const { return !source().isEmpty(); }

    Q_INVOKABLE void toggle();

    // "mm:ss"; from an hour on "h:mm:ss".
    static QString formatTime(qint64 ms);

    // The player's reports (public so a test can play the player's part).
    void onPlaying(bool playing);
    void onPosition(qint64 ms);
    void onDuration(qint64 ms);
    void onCompleted();

signals:
    void attachmentChanged();
    void stateChanged();

private:
    QVariantMap map_;
    std::optional<ChatAttachment> attachment_;
    bool mine_ = false;
    void ensurePlayer();
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    bool playing_ = false;
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
};

// Draws the newest frame of its sink, fitted and centred.
class VideoFrameItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* videoSink READ videoSinkObject CONSTANT)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)
public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);
    ~VideoFrameItem() override;
    QVideoSink* videoSink() const { return sink_; }
    QObject* videoSinkObject() const;
    QSize frameSize() const { return frame_.size(); }
    void paint(QPainter* painter) override;

signals:
    void frameChanged();

private:
    void onFrame(const QVideoFrame& frame);
    QVideoSink* sink_;
    QImage frame_;
};

class VideoPlayerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
public:
    explicit VideoPlayerState(QObject* parent = nullptr);
    ~VideoPlayerState() override;

    QString source() const { return source_; }
    // A local file's URL or a web address; anything else fails at once.
    void setSource(const QString& source);
    QObject* videoSink() const;
    void setVideoSink(QObject* sink);
    bool ready() const { return ready_; }
    bool failed() const { return failed_; }
    bool playing() const;
    Q_INVOKABLE void togglePlay();

signals:
    void sourceChanged();
    void stateChanged();

private:
    void fail();
    QString source_;
    QMediaPlayer* player_ = nullptr;
    QPointer<QVideoSink> sink_;
    bool ready_ = false;
    bool failed_ = false;
};

// The camera page: the first webcam's picture on a sink, and one photo taken
// into a private file. The webcam comes from the webcam broker, so the page
// shares it with the calls, the camera host and the face watcher.
class CameraCaptureState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit CameraCaptureState(QObject* parent = nullptr);
    ~CameraCaptureState() override;
    QObject* videoSink() const;
    void setVideoSink(QObject* sink);
    bool ready() const { return ready_; }
    QString error() const { return error_; }
    Q_INVOKABLE void capture();

signals:
    void changed();
    void captured(const QString& path);

private:
    QCoro::Task<> openWebcam();
    std::unique_ptr<peer::CameraFeed> feed_;
    QImage latest_;
    QPointer<QVideoSink> sink_;
    bool ready_ = false;
    QString error_;
};

}  // namespace casoru::messages
