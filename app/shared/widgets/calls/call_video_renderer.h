#pragma once
// What a call video tile draws: one stream of the call engine (the own
// camera or the peer) into the QVideoSink of the tile's VideoOutput. The
// tile (CallVideoView.qml) builds its surface anew only when textureId
// changes, that is when the stream or its video track is replaced, so a
// re-initialised stream never keeps a stale surface.
//
//   CallVideoRenderer { id: remote; source: CallVideoRenderer.Remote }   // follows the engine
//   CallVideoView { renderer: remote; fit: CallVideoView.Cover }
//   renderer.setStream(stream);                                           // or set from C++

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace casoru {

namespace peer {
class MediaStream;
class MediaStreamTrack;
}  // namespace peer

class CallVideoRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Source source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int textureId READ textureId NOTIFY textureIdChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY textureIdChanged)
    Q_PROPERTY(QString memberId READ memberId WRITE setMemberId NOTIFY memberIdChanged)
public:
    // Manual: the stream set from C++; Local and Remote follow the call
    // engine, Member the group call's member memberId.
    enum Source { Manual, Local, Remote, Member };
    Q_ENUM(Source)

    explicit CallVideoRenderer(QObject* parent = nullptr);
    ~CallVideoRenderer() override;

    Source source() const { return source_; }
    void setSource(Source source);
    void setStream(std::shared_ptr<peer::MediaStream> stream);
    QString memberId() const { return memberId_; }
    void setMemberId(const QString& id);
    const std::shared_ptr<peer::MediaStream>& stream() const { return stream_; }

    // 0 until the stream has a video track; a new number for every new
    // stream or video track.
    int textureId() const { return textureId_; }
    bool hasVideo() const { return textureId_ != 0; }
    QVideoSink* videoSink() const { return sink_; }
    void setVideoSink(QVideoSink* sink);

signals:
    void sourceChanged();
    void textureIdChanged();
    void videoSinkChanged();
    void memberIdChanged();

private:
    void follow();
    void refreshTrack();
    void attach();
    void detach();

    Source source_ = Manual;
    std::shared_ptr<peer::MediaStream> stream_;
    std::shared_ptr<peer::MediaStreamTrack> track_;
    QPointer<QVideoSink> sink_;
    QMetaObject::Connection engineWatch_;
    int textureId_ = 0;
    int nextTextureId_ = 0;
    QString memberId_;
};

}  // namespace casoru
