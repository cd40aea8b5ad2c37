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

class CallChimePlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kCadenceMs = 1590;

    explicit CallChimePlayer(ChimeTone tone = ChimeTone::casoru, QObject* parent = nullptr);
    ~CallChimePlayer() override;

    ChimeTone tone() const { return tone_; }
    // A different tone forgets the built clip.
    void setTone(ChimeTone tone);
    bool playing() const { return playing_; }

    // The repeating chime; nothing while it already plays.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // The current tone's motif once, for the ringtone settings.
    QCoro::Task<> preview();
    QCoro::Task<> dispose();

    // Two notes of 260 ms with 70 ms between them: 4,720 samples.
    static QByteArray buildMotifWav(ChimeTone tone);

private:
    void ensurePlayer(const char* id);
    void scheduleCadence();
    void playMotif();

    ChimeTone tone_;
    std::unique_ptr<AudioPlayer> player_;
    ClockTimer* cadence_ = nullptr;
    bool playing_ = false;
    QByteArray clip_;
};

class CallRingbackPlayer : public QObject {
    Q_OBJECT
public:
    explicit CallRingbackPlayer(QObject* parent = nullptr);
    ~CallRingbackPlayer() override;

    bool playing() const { return playing_; }
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> dispose();

    // 400 ms of 400 Hz and 450 Hz together, faded in and out over 5 ms.
    static QByteArray buildToneWav();

private:
    void scheduleCadence();
    void playBurst();

    std::unique_ptr<AudioPlayer> player_;
    ClockTimer* cadence_ = nullptr;
    bool playing_ = false;
    // The next wait alternates 600 ms and 2,400 ms.
    bool shortWaitNext_ = true;
    QByteArray clip_;
};

}  // namespace casoru
