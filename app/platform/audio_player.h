#pragma once
// One playback of recorded sound, from a file or from memory, on the
// system's default output. Each voice note and each AI answer gets its own
// player, so several can play at once. Every play ends in exactly one of
// started (then finished once it has played to its end) or failed.
//
//   std::unique_ptr<AudioPlayer> p = ServiceRegistry::current().get<AudioPlayerMaker>().make();
//   connect(p.get(), &AudioPlayer::finished, ...);
//   p->playFile(path);

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace casoru {

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void playFile(const QString& path) = 0;
    virtual void playData(const QByteArray& bytes) = 0;
    // Stops without a signal.
    virtual void stop() = 0;
    // 0 (silent) to 1 (full), for this player's plays.
    virtual void setVolume(double volume) = 0;

signals:
    void started();
    void finished();
    void failed(const QString& error);
};

class AudioPlayerMaker {
public:
    using Make = std::function<std::unique_ptr<AudioPlayer>()>;
    // Qt Multimedia on the default output.
    AudioPlayerMaker();
    explicit AudioPlayerMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<AudioPlayer> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
