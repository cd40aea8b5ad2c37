#pragma once
// A player of a camera's network stream (the LAN motion-JPEG stream, the
// backend's stream address): open it with the request headers the stream
// needs, loop, set the volume, play, dispose. Opening or playing a stream
// this computer cannot play fails with NetworkVideoPlayerError, so the
// camera views fall back to the camera's snapshot frames.
//
//   std::unique_ptr<NetworkVideoPlayer> p = NetworkVideoPlayer::create();
//   co_await p->open(url, {{"X-CaSORU-Auth", signature}});   // may throw
//   p->setLooping(true); p->setVolume(1.0);
//   co_await p->play();                                       // may throw
//   p->dispose();
//
// The desktop build has no video surface for these streams: its player
// connects to an http(s) stream with the headers (so the source sees a
// normal, signed request), closes the connection as soon as the source
// answered, and reports the player unavailable.

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace casoru {

class NetworkVideoPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NetworkVideoPlayer : public QObject {
    Q_OBJECT
public:
    using Headers = QMap<QString, QString>;
    using QObject::QObject;
    ~NetworkVideoPlayer() override = default;

    // The player of this platform.
    static std::unique_ptr<NetworkVideoPlayer> create();

    virtual QCoro::Task<> open(QUrl url, Headers headers) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0;
    virtual QCoro::Task<> play() = 0;
    // Stops and lets go of the stream; later calls do nothing.
    virtual void dispose() = 0;
};

class DesktopNetworkVideoPlayer : public NetworkVideoPlayer {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 5000;
    static constexpr const char* kUnavailable = "No video player is available on this platform";

    explicit DesktopNetworkVideoPlayer(QObject* parent = nullptr);
    ~DesktopNetworkVideoPlayer() override;

    QCoro::Task<> open(QUrl url, Headers headers) override;
    void setLooping(bool looping) override { looping_ = looping; }
    void setVolume(double volume) override { volume_ = volume; }
    QCoro::Task<> play() override;
    void dispose() override;

    bool looping() const { return looping_; }
    double volume() const { return volume_; }

private:
    QNetworkAccessManager* network_;
    bool looping_ = false;
    double volume_ = 1.0;
    bool disposed_ = false;
};

}  // namespace casoru
