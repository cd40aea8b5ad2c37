/*
 * Computes the call sounds as WAV data in memory and repeats them on a timer. CallCadencePlayer
 * owns the audio player, the cached clip and the timer; the chime and the ringback differ in the
 * samples they compute and in volume. start() builds the clip once, then scheduleCadence() plays
 * it and sets the timer that calls it again until stop() clears playing_. The chosen ringtone is
 * kept apart from the players, in state held by the service registry, and is read from the
 * preferences once.
 */
#include "app/services/calls/call_sounds.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_player.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace call_sounds {

// The lengths below count samples at this rate, so changing it alone changes every duration: at
// 16000 a note of 2080 samples would last 0.13 s.
constexpr int kRate = 8000;
constexpr int kNote = 2080;   // 0.26 s
constexpr int kGap = 560;     // 0.07 s
constexpr int kBurst = 3200;  // 0.4 s
constexpr int kFade = 40;     // 5 ms

struct Notes {
    double first;
    double second;
};

Notes notesOf(ChimeTone tone)
{
    // ChimeTone::system has become casoru by now, so both take the default pair. The values are
    // frequencies in Hz.
    switch (playableTone(tone)) {
    case ChimeTone::bright: return {784, 1047};
    case ChimeTone::calm: return {523, 659};
    default: return {660, 880};
    }
}

// Scaled to 16 bits, clamped, the fraction dropped toward zero.
qint16 sampleOf(double value)
{
    // The clamp must come before the cast, since converting a double outside the range of qint16
    // is undefined. 0.5 gives 16383.5 and is stored as 16383.
    return static_cast<qint16>(std::trunc(std::clamp(value * 32767.0, -32768.0, 32767.0)));
}

// n must be at least 2, because the window divides by n - 1. Samples are assigned and not added,
// so overlapping notes would overwrite each other.
void writeNote(std::vector<qint16>& buffer, double f, int n, int offset)
{
    const double twoPi = 2 * std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // A Hann window over the whole note, so it swells and fades without a click.
        const double w = 0.5 * (1 - std::cos(twoPi * i / (n - 1)));
        // The octave above is mixed in at 0.18, and dividing by 1.18 keeps the sum within -1 to 1.
        // With the 0.82 below no sample exceeds 26868.
        const double s = (std::sin(twoPi * f * t) + 0.18 * std::sin(twoPi * 2 * f * t)) / 1.18;
        const std::size_t at = std::size_t(offset + i);
        if (at < buffer.size())
            buffer[at] = sampleOf(s * w * 0.82);
    }
}

std::unique_ptr<AudioPlayer> makePlayer(const char* id, double volume)
{
    std::unique_ptr<AudioPlayer> p = ServiceRegistry::current().get<AudioPlayerMaker>().make();
    p->setObjectName(QString::fromLatin1(id));
    p->setVolume(volume);
    return p;
}

struct RingtoneState {
    ChimeTone current = ChimeTone::casoru;
    bool loaded = false;
};

RingtoneState& ringtone()
{
    return ServiceRegistry::current().state<RingtoneState>();
}

}  // namespace call_sounds

using namespace call_sounds;

// These names are what the preferences store holds; changing one makes choices saved under it
// unreadable, and load() then falls back to casoru.
QString chimeToneName(ChimeTone tone)
{
    switch (tone) {
    case ChimeTone::system: return QStringLiteral("system");
    case ChimeTone::bright: return QStringLiteral("bright");
    case ChimeTone::calm: return QStringLiteral("calm");
    case ChimeTone::casoru: break;
    }
    return QStringLiteral("casoru");
}

std::optional<ChimeTone> chimeToneFromName(const QString& name)
{
    // The names are matched exactly, case included. A new tone has to be added to this list too,
    // or its stored name is not recognised.
    for (ChimeTone t : {ChimeTone::system, ChimeTone::casoru, ChimeTone::bright, ChimeTone::calm}) {
        if (chimeToneName(t) == name)
            return t;
    }
    return std::nullopt;
}

ChimeTone playableTone(ChimeTone tone)
{
    return tone == ChimeTone::system ? ChimeTone::casoru : tone;
}

QByteArray wrapPcm16Wav(const std::vector<qint16>& samples, int sampleRate)
{
    // Two bytes per sample. The chime's 4720 samples give 9440 data bytes behind a 44-byte header,
    // and the RIFF size field holds 9476, which leaves out its own first 8 bytes.
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    u32(36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(sampleRate));
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from
    // 16-bit mono and must change together.
    u32(quint32(sampleRate) * 2);
    u16(2);
    u16(16);
    out.append("data", 4);
    u32(dataBytes);
    for (qint16 s : samples)
        u16(quint16(s));
    return out;
}

// --- the stored choice ---------------------------------------------------------------------------

QCoro::Task<ChimeTone> CallRingtoneSettings::load()
{
    RingtoneState& st = ringtone();
    if (st.loaded)
        co_return st.current;
    try {
        const std::optional<QString> stored = PreferencesStore::instance().getString(QString::fromLatin1(kKey));
        const std::optional<ChimeTone> chosen = stored ? chimeToneFromName(*stored) : std::nullopt;
        st.current = chosen.value_or(ChimeTone::casoru);
        if (stored && !chosen)
            debugPrint(QStringLiteral("[CallSounds] the stored ringtone \"%1\" is no tone; the CaSORU chime rings")
                           .arg(stored->left(40)));
    } catch (const PreferencesError&) {
        // The tone stays as it was; the call still rings.
    }
    // Set after a failed read as well, so the store is not asked again on every call.
    st.loaded = true;
    co_return st.current;
}

QCoro::Task<> CallRingtoneSettings::setTone(ChimeTone tone)
{
    RingtoneState& st = ringtone();
    st.current = tone;
    // Marks the state as read, so a later load() does not replace this choice with the stored one,
    // even when the write below fails.
    st.loaded = true;
    try {
        PreferencesStore::instance().setString(QString::fromLatin1(kKey), chimeToneName(tone));
    } catch (const PreferencesError&) {
        // The choice holds until the program ends.
    }
    co_return;
}

ChimeTone CallRingtoneSettings::current()
{
    return ringtone().current;
}

bool CallRingtoneSettings::loaded()
{
    return ringtone().loaded;
}

// --- the cadence ---------------------------------------------------------------------------------

CallCadencePlayer::CallCadencePlayer(const char* playerId, double volume, QObject* parent)
    : QObject(parent), playerId_(playerId), volume_(volume)
{}

CallCadencePlayer::~CallCadencePlayer()
{
    // A sound device may run the event loop while it closes (the sink
    // drains): the cadence must not fire into a player that is going, so it
    // stops first, and the player is let go through reset(), which clears
    // player_ before the player is destroyed.
    playing_ = false;
    if (cadence_)
        cadence_->stop();
    player_.reset();
}

AudioPlayer& CallCadencePlayer::player(const char* id)
{
    // The id counts only when the player is made. A preview after start() therefore reuses the
    // ringing player under its first name.
    if (!player_)
        player_ = makePlayer(id, volume_);
    return *player_;
}

QCoro::Task<> CallCadencePlayer::start()
{
    if (playing_)
        co_return;
    // Stays true even if the sound fails below, so another start() does nothing until stop() has
    // been called.
    playing_ = true;
    try {
        player(playerId_);
        if (clip_.isEmpty())
            clip_ = buildClip();
        restartCadence();
        scheduleCadence();
    } catch (const std::exception&) {
        // Silent until stop(): a call never fails for its sound.
    }
}

void CallCadencePlayer::scheduleCadence()
{
    if (cadence_)
        cadence_->stop();
    if (!playing_)
        return;
    // The wait set below runs from the start of the clip, not its end. Without a clip the round is
    // silent but the timer goes on.
    if (!clip_.isEmpty() && player_) {
        player_->stop();
        player_->playData(clip_);
    }
    if (!cadence_) {
        // Made once and reused, so timeout is connected a single time. It is single-shot because
        // nextWaitMs() is asked anew for each round and the waits may differ.
        cadence_ = new ClockTimer(this);
        cadence_->setSingleShot(true);
        connect(cadence_, &ClockTimer::timeout, this, [this] {
            if (playing_)
                scheduleCadence();
        });
    }
    cadence_->start(nextWaitMs());
}

QCoro::Task<> CallCadencePlayer::stop()
{
    // Returning here when no cadence runs also leaves a preview that is playing undisturbed.
    if (!playing_ && !(cadence_ && cadence_->isActive()))
        co_return;
    playing_ = false;
    if (cadence_)
        cadence_->stop();
    if (player_)
        player_->stop();
}

QCoro::Task<> CallCadencePlayer::dispose()
{
    co_await stop();
    // A preview plays outside the cadence, which stop() leaves alone.
    if (player_)
        player_->stop();
    player_.reset();
    clip_.clear();
}

// --- the chime -----------------------------------------------------------------------------------

CallChimePlayer::CallChimePlayer(ChimeTone tone, QObject* parent)
    : CallCadencePlayer("callChime", 1.0, parent), tone_(tone)
{}

void CallChimePlayer::setTone(ChimeTone tone)
{
    if (tone == tone_)
        return;
    tone_ = tone;
    // The cached clip holds the old tone's notes, so it must go when the tone changes; setting the
    // same tone again keeps it.
    forgetClip();
}

QByteArray CallChimePlayer::buildMotifWav(ChimeTone tone)
{
    const Notes notes = notesOf(tone);
    // The first note fills samples 0 to 2079, silence runs to 2639 and the second note fills 2640
    // to 4719, 0.59 s in all.
    std::vector<qint16> buffer(std::size_t(2 * kNote + kGap), 0);
    writeNote(buffer, notes.first, kNote, 0);
    writeNote(buffer, notes.second, kNote, kNote + kGap);
    return wrapPcm16Wav(buffer);
}

QCoro::Task<> CallChimePlayer::preview()
{
    try {
        AudioPlayer& p = player("callChimePreview");
        // Built afresh, leaving clip_ and playing_ alone, so a preview neither starts nor changes
        // the cadence.
        const QByteArray clip = buildMotifWav(tone_);
        p.stop();
        p.playData(clip);
    } catch (const std::exception&) {
        // A preview that cannot sound says nothing.
    }
    co_return;
}

// --- the ringback --------------------------------------------------------------------------------

CallRingbackPlayer::CallRingbackPlayer(QObject* parent) : CallCadencePlayer("callRingback", 0.45, parent) {}

QByteArray CallRingbackPlayer::buildToneWav()
{
    const double twoPi = 2 * std::numbers::pi;
    std::vector<qint16> buffer(std::size_t(kBurst), 0);
    for (int n = 0; n < kBurst; ++n) {
        const double t = double(n) / kRate;
        // Two tones 50 Hz apart, halved so that their sum stays within -1 to 1.
        double s = (std::sin(twoPi * 400 * t) + std::sin(twoPi * 450 * t)) / 2;
        // Straight ramps at both ends prevent clicks. Sample 0 is silent, 20 is at half level and
        // 40 at full; 3160 is the last at full level and 3199 is down to 1/40.
        if (n < kFade)
            s *= double(n) / kFade;
        else if (n > kBurst - kFade)
            s *= double(kBurst - n) / kFade;
        buffer[std::size_t(n)] = sampleOf(s * 0.8);
    }
    return wrapPcm16Wav(buffer);
}

}  // namespace casoru
