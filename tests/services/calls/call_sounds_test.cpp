// The call sounds: the clips byte for byte (header, silence where it must
// be, the notes' own frequencies), the stored choice of chime, and both
// cadences on virtual time through recording players.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QtEndian>

#include <cmath>
#include <numbers>

#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/services/calls/call_sounds.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeAudioPlayer;
using casoru::testing::FakeAudioPlayers;
using casoru::testing::runSync;

// WAV fields are little-endian whatever the machine, and the offset need not be aligned, so the
// bytes are converted rather than cast.
quint32 u32At(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16At(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// Samples start after the 44-byte header. The bound at + 1 keeps both bytes of a sample inside the
// clip, so an odd last byte is ignored; a clip of 9484 bytes gives 4720 samples.
std::vector<qint16> samplesOf(const QByteArray& wav)
{
    std::vector<qint16> out;
    for (int at = 44; at + 1 < wav.size(); at += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return out;
}
// The power of one frequency in samples [from, to) (Goertzel), relative to
// the segment's whole energy: near 0.5 for a pure tone at that frequency.
double shareAt(const std::vector<qint16>& s, std::size_t from, std::size_t to, double f)
{
    // The angle per sample is tied to the 8000 Hz rate that expectPcmHeader checks; a clip at
    // another rate would be measured at the wrong frequencies.
    const double w = 2 * std::numbers::pi * f / 8000;
    double q1 = 0, q2 = 0, energy = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double q0 = 2 * std::cos(w) * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
        energy += double(s[i]) * s[i];
    }
    const double power = q1 * q1 + q2 * q2 - 2 * std::cos(w) * q1 * q2;
    // For a pure tone of amplitude A over N samples the power is about (A·N/2)² and the energy
    // A²·N/2, so dividing by energy times N gives 0.5 whatever the loudness or length. Silence has
    // no energy and yields 0 instead of a division by zero.
    return energy > 0 ? power / (energy * double(to - from)) : 0;
}

// The size is a fatal check and comes first, so the field reads below stay inside the clip.
void expectPcmHeader(const QByteArray& wav, int samples)
{
    ASSERT_EQ(wav.size(), 44 + 2 * samples);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: for 4720 samples the clip has 9484 bytes and the
    // field says 9476.
    EXPECT_EQ(u32At(wav, 4), quint32(36 + 2 * samples));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1);  // PCM
    EXPECT_EQ(u16At(wav, 22), 1);  // mono
    EXPECT_EQ(u32At(wav, 24), 8000u);
    // Bytes per second: 8000 samples of 2 bytes, one channel. It has to agree with the block size
    // and bit depth below.
    EXPECT_EQ(u32At(wav, 28), 16000u);
    EXPECT_EQ(u16At(wav, 32), 2);
    EXPECT_EQ(u16At(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), quint32(2 * samples));
}

TEST(CallSoundClips, EachChimeIsTwoWindowedNotesOfItsToneAroundASilentGap)
{
    struct Case {
        ChimeTone tone;
        double first;
        double second;
    };
    // At 8000 Hz a note of 2080 samples lasts 260 ms and the gap of 560 samples 70 ms, so the
    // second note starts at 2640 and the clip ends at 4720, or 590 ms. Changing either length
    // moves all the sample positions used below.
    for (const Case& c : {Case{ChimeTone::casoru, 660, 880}, Case{ChimeTone::system, 660, 880},
                          Case{ChimeTone::bright, 784, 1047}, Case{ChimeTone::calm, 523, 659}}) {
        SCOPED_TRACE(chimeToneName(c.tone).toStdString());
        const QByteArray wav = CallChimePlayer::buildMotifWav(c.tone);
        expectPcmHeader(wav, 4720);
        const std::vector<qint16> s = samplesOf(wav);
        for (std::size_t edge : {0u, 2079u, 2640u, 4719u})
            EXPECT_EQ(s[edge], 0) << "sample " << edge;
        // Fatal, so a gap that is not silent reports one sample rather than up to 560.
        for (std::size_t i = 2080; i < 2640; ++i)
            ASSERT_EQ(s[i], 0) << "gap sample " << i;
        int peak = 0;
        for (qint16 v : s)
            peak = std::max(peak, std::abs(int(v)));
        // Bounds on both sides: the upper one, 26868, keeps the notes clear of clipping, the lower
        // one, 19660, catches a motif that came out too quiet.
        EXPECT_LE(peak, int(0.82 * 32767));
        EXPECT_GT(peak, int(0.6 * 32767));
        // Each note carries its own frequency, not the other's.
        EXPECT_GT(shareAt(s, 0, 2080, c.first), 10 * shareAt(s, 0, 2080, c.second));
        EXPECT_GT(shareAt(s, 2640, 4720, c.second), 10 * shareAt(s, 2640, 4720, c.first));
    }
    EXPECT_EQ(CallChimePlayer::buildMotifWav(ChimeTone::system), CallChimePlayer::buildMotifWav(ChimeTone::casoru));
}

// The burst is 3200 samples, 400 ms, and mixes 400 and 450 Hz. Two equal tones each hold about
// 0.25 of the measure used by shareAt, so 0.1 leaves room for the fades.
TEST(CallSoundClips, TheRingbackFadesInAndStaysBelowItsLevel)
{
    const QByteArray wav = CallRingbackPlayer::buildToneWav();
    expectPcmHeader(wav, 3200);
    const std::vector<qint16> s = samplesOf(wav);
    EXPECT_EQ(s[0], 0);
    int peak = 0;
    for (qint16 v : s)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_LE(peak, int(0.8 * 32767));
    EXPECT_GT(peak, int(0.7 * 32767));
    // The fades: small at both ends.
    EXPECT_LT(std::abs(int(s[1])), 0.05 * 32767);
    EXPECT_LT(std::abs(int(s[3199])), 0.05 * 32767);
    EXPECT_GT(shareAt(s, 0, 3200, 400), 0.1);
    EXPECT_GT(shareAt(s, 0, 3200, 450), 0.1);
}

class CallSounds : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        players = FakeAudioPlayers::install();
    }
    // Checks that exactly one player was made so far, which also shows that starting twice did not
    // create a second. Once a test has made another, it has to pick from players->all itself.
    FakeAudioPlayer& only()
    {
        EXPECT_EQ(players->all.size(), 1u);
        return *players->all.front();
    }
    VirtualClock clock;
    std::shared_ptr<FakeAudioPlayers> players;
};

TEST_F(CallSounds, TheChoiceIsReadOnceAndUnknownNamesChimeAsCasoru)
{
    struct Case {
        std::optional<QString> stored;
        ChimeTone loaded;
    };
    for (const Case& c :
         {Case{QStringLiteral("system"), ChimeTone::system}, Case{QStringLiteral("bright"), ChimeTone::bright},
          Case{QStringLiteral("calm"), ChimeTone::calm}, Case{QStringLiteral("Calm"), ChimeTone::casoru},
          Case{QStringLiteral("trumpet"), ChimeTone::casoru}, Case{std::nullopt, ChimeTone::casoru}}) {
        SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
        // Each case a run of its own: a run reads the store once.
        ServiceRegistry run;
        // The new registry only borrows the preferences, so the cases share one store while each
        // starts with no choice loaded.
        run.borrow<PreferencesStore>(&prefs());
        ServiceRegistry* const previous = ServiceRegistry::makeCurrent(&run);
        // Puts the former registry back however the case ends. The guard is declared after run and
        // so fires before run is destroyed, which keeps the current registry from pointing at a
        // dead one.
        const auto back = qScopeGuard([&] { ServiceRegistry::makeCurrent(previous); });
        if (c.stored)
            prefs().setString(CallRingtoneSettings::kKey, *c.stored);
        else
            prefs().remove(CallRingtoneSettings::kKey);
        EXPECT_FALSE(CallRingtoneSettings::loaded());
        // Names match exactly, including case: Calm with a capital falls back to casoru just as an
        // unknown or absent name does.
        EXPECT_EQ(runSync(CallRingtoneSettings::load()), c.loaded);
        // Read once per run: a later change of the store is not seen.
        prefs().setString(CallRingtoneSettings::kKey, QStringLiteral("bright"));
        EXPECT_EQ(runSync(CallRingtoneSettings::load()), c.loaded);
    }
    // Back on the fixture's own registry: setting a tone must both write the store and change what
    // load returns.
    runSync(CallRingtoneSettings::setTone(ChimeTone::calm));
    EXPECT_EQ(prefs().getString(CallRingtoneSettings::kKey), "calm");
    EXPECT_EQ(runSync(CallRingtoneSettings::load()), ChimeTone::calm);
}

TEST_F(CallSounds, TheChimeRepeatsEveryCadenceUntilStoppedAndRestartsFresh)
{
    CallChimePlayer chime(ChimeTone::bright);
    runSync(chime.start());
    runSync(chime.start());  // already playing: still one cadence
    FakeAudioPlayer& p = only();
    EXPECT_EQ(p.objectName(), "callChime");
    EXPECT_EQ(p.volume, 1.0);
    EXPECT_EQ(p.memoryPlays, 1);
    EXPECT_EQ(p.data, CallChimePlayer::buildMotifWav(ChimeTone::bright));
    // One millisecond short of the cadence and then the last one pin the repeat to its exact
    // moment. The advance of three cadences below must then give three plays, not a single late
    // one.
    clock.advance(CallChimePlayer::kCadenceMs - 1);
    EXPECT_EQ(p.memoryPlays, 1);
    clock.advance(1);
    EXPECT_EQ(p.memoryPlays, 2);
    clock.advance(3 * CallChimePlayer::kCadenceMs);
    EXPECT_EQ(p.memoryPlays, 5);

    runSync(chime.stop());
    EXPECT_FALSE(chime.playing());
    EXPECT_FALSE(p.playing);
    clock.advance(10 * CallChimePlayer::kCadenceMs);
    EXPECT_EQ(p.memoryPlays, 5);

    // A new tone, then a fresh motif at once on start.
    chime.setTone(ChimeTone::calm);
    // An odd pause, so that the restart does not fall on the old rhythm by chance. The motif must
    // sound at once, and the next follows a full cadence after the new start.
    clock.advance(700);
    runSync(chime.start());
    EXPECT_EQ(p.memoryPlays, 6);
    EXPECT_EQ(p.data, CallChimePlayer::buildMotifWav(ChimeTone::calm));
    clock.advance(CallChimePlayer::kCadenceMs);
    EXPECT_EQ(p.memoryPlays, 7);
    runSync(chime.dispose());
    clock.advance(10 * CallChimePlayer::kCadenceMs);
    EXPECT_EQ(players->playingCount(), 0);
}

TEST_F(CallSounds, AChimeThatCannotSoundKeepsItsCadenceAndAPreviewPlaysOnce)
{
    players->refuseMemory = true;
    CallChimePlayer chime;
    runSync(chime.start());
    EXPECT_TRUE(chime.playing());
    clock.advance(2 * CallChimePlayer::kCadenceMs);
    // The fake counts refused plays too: one at the start and one for each of two cadences. A
    // failed play must not end the ringing state.
    EXPECT_EQ(only().memoryPlays, 3);
    runSync(chime.dispose());

    players->refuseMemory = false;
    CallChimePlayer preview(ChimeTone::system);
    runSync(preview.preview());
    // The disposed chime's player is still in the list, so the preview's is the second and is
    // taken from the back.
    ASSERT_EQ(players->all.size(), 2u);
    FakeAudioPlayer& p = *players->all.back();
    EXPECT_EQ(p.objectName(), "callChimePreview");
    EXPECT_EQ(p.data, CallChimePlayer::buildMotifWav(ChimeTone::casoru));
    // A preview sounds once without entering the playing state, so no repeat is scheduled and five
    // cadences later the count is still 1.
    EXPECT_FALSE(preview.playing());
    clock.advance(5 * CallChimePlayer::kCadenceMs);
    EXPECT_EQ(p.memoryPlays, 1);
}

TEST_F(CallSounds, TheRingbackRingsTwiceEveryThreeSecondsAtItsOwnVolume)
{
    CallRingbackPlayer ringback;
    runSync(ringback.start());
    FakeAudioPlayer& p = only();
    EXPECT_EQ(p.objectName(), "callRingback");
    EXPECT_EQ(p.volume, 0.45);
    QList<qint64> bursts{0};
    int seen = 1;
    // Steps of 100 ms, noting the time whenever the play count changes. Each ring is a pair 600 ms
    // apart, and a new pair starts every 3000 ms: 0 and 600, then 3000 and 3600, then 6000 and
    // 6600.
    for (qint64 elapsed = 100; elapsed <= 7000; elapsed += 100) {
        clock.advance(100);
        if (p.memoryPlays != seen) {
            seen = p.memoryPlays;
            bursts << elapsed;
        }
    }
    EXPECT_EQ(bursts, (QList<qint64>{0, 600, 3000, 3600, 6000, 6600}));
    // Stopped and started again: the double ring begins anew.
    runSync(ringback.stop());
    clock.advance(5000);
    EXPECT_EQ(p.memoryPlays, seen);
    runSync(ringback.start());
    clock.advance(600);
    // Two more plays, one at the start and one 600 ms later, show the pair starting over rather
    // than going on from where the stop cut it.
    EXPECT_EQ(p.memoryPlays, seen + 2);
}

// A sound device that runs the event loop while it closes, as a sink
// draining its stream does: whatever comes due meanwhile runs, and must not
// reach the player that is going.
class ClosingSlowlyPlayer final : public AudioPlayer {
public:
    ClosingSlowlyPlayer(VirtualClock& clock, int& callsWhileClosing) : clock_(clock), calls_(callsWhileClosing) {}
    // Closing is marked before the clock moves, so that whatever a due timer calls on this player
    // is counted. Two cadences are enough for a repeat that is still scheduled to fire.
    ~ClosingSlowlyPlayer() override
    {
        closing_ = true;
        clock_.advance(2 * CallChimePlayer::kCadenceMs);
    }
    void playFile(const QString&) override { note(); }
    void playData(const QByteArray&) override { note(); }
    void stop() override { note(); }
    void setVolume(double) override {}

private:
    // Calls before the closing are normal use and are not counted; only those made during the
    // destructor are.
    void note()
    {
        if (closing_)
            ++calls_;
    }
    VirtualClock& clock_;
    int& calls_;
    bool closing_ = false;
};

TEST_F(CallSounds, ASoundingCadenceThatGoesNeverPlaysIntoItsClosingDevice)
{
    for (const bool chime : {true, false}) {
        SCOPED_TRACE(chime ? "chime" : "ringback");
        int callsWhileClosing = 0;
        // The maker is provided anew in each pass because its players write to that pass's own
        // counter. It has to be in place before the cadence player is created and started.
        ServiceRegistry::current().provide<AudioPlayerMaker>(std::make_unique<AudioPlayerMaker>(
            [&] { return std::make_unique<ClosingSlowlyPlayer>(clock, callsWhileClosing); }));
        std::unique_ptr<CallCadencePlayer> cadence;
        if (chime)
            cadence = std::make_unique<CallChimePlayer>();
        else
            cadence = std::make_unique<CallRingbackPlayer>();
        runSync(cadence->start());
        // Fatal, because a cadence that never began would have nothing scheduled and the count of
        // 0 below would prove nothing.
        ASSERT_TRUE(cadence->playing());
        // The program ends while it sounds: the owner goes with it.
        cadence.reset();
        EXPECT_EQ(callsWhileClosing, 0);
    }
}

}  // namespace
}  // namespace casoru
