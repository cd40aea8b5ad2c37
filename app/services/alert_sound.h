#pragma once
// The system's alert sound: this desktop ships no sound files, so it is a
// short two-tone beep made in memory as a WAV clip, like the call chime,
// played through the root's audio output. A failing output is ignored.
//
//   ServiceRegistry::current().get<AlertSound>().play();
//
// Tests replace it in their root to count the alerts a screen gives.

#include <QByteArray>
#include <QObject>

#include <memory>

namespace casoru {

class AudioPlayer;

class AlertSound : public QObject {
    Q_OBJECT
public:
    AlertSound();
    ~AlertSound() override;

    // Plays the alert once; one still sounding is cut off.
    virtual void play();

    // The clip: 8 kHz mono 16-bit PCM, about a third of a second.
    static QByteArray clip();

private:
    std::unique_ptr<AudioPlayer> player_;
};

}  // namespace casoru
