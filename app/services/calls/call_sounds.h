#pragma once
// The two sounds of calls, made in memory as short WAV clips so that no
// sound file ships: the chime that repeats while a call rings, in the tone
// the user chose, and the double burst a caller hears while the call is
// placed. A failing sound output never fails a call: every error of the
// player or the store is swallowed and the cadence goes on.
//
//   CallChimePlayer chime(ChimeTone::casoru);
//   chime.start();                       // the motif every 1.59 s until stop()
//   CallRingbackPlayer ringback;
//   ringback.start();                    // bursts at 0, 0.6, 3.0, 3.6 s ...
//   ChimeTone t = co_await CallRingtoneSettings::load();

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace casoru {

class AudioPlayer;
class ClockTimer;

enum class ChimeTone { system, casoru, bright, calm };

// The stored name of a tone ("system", "casoru", "bright", "calm").
QString chimeToneName(ChimeTone tone);
// The tone of a stored name; nullopt for any other text.
std::optional<ChimeTone> chimeToneFromName(const QString& name);
// This computer has no ringtone of its own: "system" plays as "casoru".
ChimeTone playableTone(ChimeTone tone);

// 8 kHz mono 16-bit little-endian PCM in the canonical 44-byte RIFF/WAVE
// header (the dial pad's keypad tones use it too).
QByteArray wrapPcm16Wav(const std::vector<qint16>& samples, int sampleRate = 8000);

// The user's chime, stored under "casoru:callRingtone:v1"; read from the
// store once per run.
class CallRingtoneSettings {
public:
    static constexpr const char* kKey = "casoru:callRingtone:v1";
    static QCoro::Task<ChimeTone> load();
    static QCoro::Task<> setTone(ChimeTone tone);
    static ChimeTone current();
    static bool loaded();
};

// One clip replayed on a cadence until stopped: what the chime and the
// ringback share. Each play cuts off whatever still sounds.
class CallCadencePlayer : public QObject {
    Q_OBJECT
public:
    ~CallCadencePlayer() override;

    bool playing() const { return playing_; }
    // Plays at once, then after each wait; nothing while it already plays.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> dispose();

protected:
    CallCadencePlayer(const char* playerId, double volume, QObject* parent);
    virtual QByteArray buildClip() const = 0;
    // The wait after the play that has just begun.
    virtual qint64 nextWaitMs() = 0;
    virtual void restartCadence() {}
    void forgetClip() { clip_.clear(); }
    // The audio player, made on first use under id (an existing one is kept).
    AudioPlayer& player(const char* id);

private:
    void scheduleCadence();

    const char* playerId_;
    double volume_;
    std::unique_ptr<AudioPlayer> player_;
    ClockTimer* cadence_ = nullptr;
    bool playing_ = false;
    QByteArray clip_;
};

class CallChimePlayer : public CallCadencePlayer {
    Q_OBJECT
public:
    static constexpr int kCadenceMs = 1590;

    explicit CallChimePlayer(ChimeTone tone = ChimeTone::casoru, QObject* parent = nullptr);

    ChimeTone tone() const { return tone_; }
    // A different tone forgets the built clip.
    void setTone(ChimeTone tone);
    // The current tone's motif once, for the ringtone settings.
    QCoro::Task<> preview();

    // Two notes of 260 ms with 70 ms between them: 4,720 samples.
    static QByteArray buildMotifWav(ChimeTone tone);

protected:
    QByteArray buildClip() const override { return buildMotifWav(tone_); }
    qint64 nextWaitMs() override { return kCadenceMs; }

private:
    ChimeTone tone_;
};

class CallRingbackPlayer : public CallCadencePlayer {
    Q_OBJECT
public:
    explicit CallRingbackPlayer(QObject* parent = nullptr);

    // 400 ms of 400 Hz and 450 Hz together, faded in and out over 5 ms.
    static QByteArray buildToneWav();

protected:
    QByteArray buildClip() const override { return buildToneWav(); }
    // A double ring every 3 s: burst, 200 ms pause, burst, 2 s pause.
    qint64 nextWaitMs() override
    {
        shortWaitNext_ = !shortWaitNext_;
        return shortWaitNext_ ? 2400 : 600;
    }
    void restartCadence() override { shortWaitNext_ = true; }

private:
    bool shortWaitNext_ = true;
};

}  // namespace casoru
