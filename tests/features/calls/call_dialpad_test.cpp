// The call dial pad: its tones byte for byte (header, length, fades, peak
// and the two frequencies, found by the Goertzel filter), one synthesis per
// key, the keypad's number and action keys through its real view, and the
// company voice tab's dial-now section and in-call controls on a host page.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QtEndian>

#include <cmath>

#include "app/core/service_registry.h"
#include "app/features/calls/domain/dtmf_tones.h"
#include "app/features/calls/presentation/call_dialpad_state.h"
#include "app/features/company/domain/call_starter.h"
#include "app/features/company/presentation/dial_now_section_state.h"
#include "app/observability/message_service.h"
#include "app/services/call_manager.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using testing::FakeAudioPlayers;
using testing::QmlHarness;

// Starts after the 44 header bytes and steps by one 16-bit sample. The test on at + 1 keeps an odd
// last byte from being read as half a sample: 2604 bytes give (2604 - 44) / 2 = 1280 samples.
std::vector<qint16> samplesOf(const QByteArray& wav)
{
    std::vector<qint16> out;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return out;
}

// The power of one frequency in the samples (Goertzel).
double goertzel(const std::vector<qint16>& s, double hz)
{
    // The angle the wave advances per sample, in radians: 770 Hz at 8000 samples a second gives
    // about 0.605.
    const double w = 2 * M_PI * hz / kDtmfSampleRate;
    const double c = 2 * std::cos(w);
    // The two latest filter outputs, a the newer and b the one before. The loop shifts them along,
    // so no history has to be stored.
    double a = 0, b = 0;
    for (qint16 x : s) {
        const double n = x + c * a - b;
        b = a;
        a = n;
    }
    // Squared magnitude, without phase and not divided by the number of samples. Results can
    // therefore be compared with each other only for the same samples, as the ratios below do.
    return a * a + b * b - c * a * b;
}

TEST(DtmfTones, TheToneOfFiveIsACanonicalWavOfSevenSeventyAndThirteenThirtySix)
{
    const QByteArray wav = synthesizeDtmfWav(*dtmfPair(QStringLiteral("5")));
    // 44 header bytes plus 1280 samples of two bytes. At 8000 samples a second that is 0.16
    // seconds of tone.
    ASSERT_EQ(wav.size(), 2604);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own field and the four letters before it: 2604 - 8 = 2596.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 2596u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // 16 is the length of the plain PCM format block. The two fields after it are format 1,
    // uncompressed PCM, and one channel.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    // Bytes per second follow from the other fields: 8000 samples * 1 channel * 2 bytes = 16000.
    // The block size of 2 and the 16 bits after it have to agree with this.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 32), 2u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 2560u);

    const std::vector<qint16> s = samplesOf(wav);
    ASSERT_EQ(s.size(), 1280u);
    // Both sines are zero at time zero, and the fade adds no offset, so the clip begins without a
    // jump.
    EXPECT_EQ(s.front(), 0);
    int peak = 0;
    for (qint16 v : s)
        peak = std::max(peak, std::abs(int(v)));
    // 0.8 * 32767 is 26213.6, which truncates to 26213. The mean of two sines can't exceed 1, so
    // no sample may go above it.
    EXPECT_LE(peak, 26213);
    EXPECT_GT(peak, 20000) << "about 80 % of full scale";
    // Sample 1 of the fade: (sin a + sin b) / 2 * (1/40) * 0.8 * 32767, truncated.
    const double t = 1.0 / 8000;
    const double one = (std::sin(2 * M_PI * 770 * t) + std::sin(2 * M_PI * 1336 * t)) / 2 / 40 * 0.8 * 32767;
    // The formula comes to about 470.4, so the sample must be 470. Comparing exactly pins the gain
    // of the second sample at 1/40 and the cut towards zero.
    EXPECT_EQ(s[1], qint16(std::trunc(one)));
    // A gain of 1/40 on the highest level of 26213 leaves about 655, so a last sample at the end
    // of the fade stays under 700 whatever the phase of the sines.
    EXPECT_LT(std::abs(int(s[1279])), 700) << "faded out";

    const double low = goertzel(s, 770), high = goertzel(s, 1336);
    // The other row and column frequencies of the twelve keys; 770 and 1336 are left out as the
    // tone's own. A factor of 20 in power is about 13 dB, which leaves room for the leakage of a
    // short clip.
    for (double other : {697.0, 852.0, 941.0, 1209.0, 1477.0}) {
        EXPECT_GT(low, 20 * goertzel(s, other)) << other;
        EXPECT_GT(high, 20 * goertzel(s, other)) << other;
    }
}

TEST(DtmfTones, EveryKeyHasItsStandardPairAndOthersNone)
{
    // Eleven keys, since "5" is covered by the test above. Keys in one row share the low frequency
    // and keys in one column the high one, so 4 and 6 both have 770.
    const struct {
        const char* key;
        int low, high;
    } cases[] = {{"1", 697, 1209}, {"2", 697, 1336}, {"3", 697, 1477}, {"4", 770, 1209},
                 {"6", 770, 1477}, {"7", 852, 1209}, {"8", 852, 1336}, {"9", 852, 1477},
                 {"*", 941, 1209}, {"0", 941, 1336}, {"#", 941, 1477}};
    for (const auto& c : cases) {
        const auto pair = dtmfPair(QString::fromLatin1(c.key));
        ASSERT_TRUE(pair) << c.key;
        EXPECT_EQ(pair->low, c.low) << c.key;
        EXPECT_EQ(pair->high, c.high) << c.key;
    }
    for (const char* other : {"", "A", "12", " "})
        EXPECT_FALSE(dtmfPair(QString::fromLatin1(other))) << other;
    // An unknown key gives an empty clip and leaves the count at zero, so it costs no synthesis.
    DtmfToneCache cache;
    EXPECT_TRUE(cache.clip(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(cache.syntheses(), 0);
}

// --- the panel's state ---------------------------------------------------------------

TEST(CallDialpad, KeysTypePlayTheirCachedToneAndReachTheHost)
{
    // The fake has to be installed before the pad exists, because the pad makes its player on
    // construction: the count is already 1 before any key is pressed.
    auto players = FakeAudioPlayers::install();
    CallDialpadState pad;
    ASSERT_EQ(players->all.size(), 1u) << "one player for the panel";
    QSignalSpy digits(&pad, &CallDialpadState::digit);
    EXPECT_FALSE(pad.callKeyEnabled());
    EXPECT_FALSE(pad.backspaceEnabled());

    pad.press(QStringLiteral("5"));
    testing::FakeAudioPlayer* player = players->all[0];
    EXPECT_EQ(player->memoryPlays, 1);
    const QByteArray first = player->data;
    EXPECT_EQ(first, synthesizeDtmfWav(*dtmfPair(QStringLiteral("5"))));
    // Compared as a difference, so the test doesn't depend on whether the very first press also
    // stopped the player.
    const int stopsBefore = player->stops;
    pad.press(QStringLiteral("5"));
    EXPECT_EQ(player->stops, stopsBefore + 1) << "the tone still sounding is cut off";
    EXPECT_EQ(player->memoryPlays, 2);
    EXPECT_EQ(player->data, first);
    // Copies of a QByteArray share one buffer, so equal addresses show that the cache handed out
    // the same clip. A second synthesis would hold equal bytes elsewhere, as first still keeps the
    // old buffer.
    EXPECT_EQ(player->data.constData(), first.constData()) << "the cached bytes, not a new synthesis";
    pad.press(QStringLiteral("#"));
    // Three presses but two different keys: the second "5" adds neither an entry nor a synthesis,
    // while the number and the digit signal count it.
    EXPECT_EQ(pad.tones().entries(), 2);
    EXPECT_EQ(pad.tones().syntheses(), 2);
    EXPECT_EQ(pad.number(), "55#");
    ASSERT_EQ(digits.size(), 3);
    EXPECT_EQ(digits[2][0].toString(), "#");
    EXPECT_TRUE(pad.callKeyEnabled());

    pad.press(QStringLiteral("x"));
    EXPECT_EQ(pad.number(), "55#") << "only the twelve keys";
}

TEST(CallDialpad, BackspaceAndTheCallKey)
{
    FakeAudioPlayers::install();
    CallDialpadState pad;
    QSignalSpy calls(&pad, &CallDialpadState::callRequested);
    pad.backspace();
    EXPECT_EQ(pad.number(), "");
    pad.call();
    EXPECT_TRUE(calls.isEmpty()) << "nothing typed";
    for (const char* k : {"1", "2", "3"})
        pad.press(QString::fromLatin1(k));
    pad.backspace();
    EXPECT_EQ(pad.number(), "12");
    pad.setCallEnabled(false);
    EXPECT_FALSE(pad.callKeyEnabled());
    // Calls the method directly instead of going through the key, so the refusal must be in call()
    // itself. It needs both a typed number and calling enabled; "12" alone isn't enough.
    pad.call();
    EXPECT_TRUE(calls.isEmpty());
    pad.setCallEnabled(true);
    pad.call();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0][0].toString(), "12");
    EXPECT_EQ(pad.number(), "12") << "the call key leaves the number";
}

TEST(CallDialpad, AFailingSoundOutputStillTypes)
{
    auto players = FakeAudioPlayers::install();
    // Set before the pad is built, so the refusal holds from the first key. Typing and the digit
    // signal mustn't depend on the sound having started.
    players->refuseMemory = true;
    CallDialpadState pad;
    QSignalSpy digits(&pad, &CallDialpadState::digit);
    pad.press(QStringLiteral("9"));
    pad.press(QStringLiteral("0"));
    EXPECT_EQ(pad.number(), "90");
    EXPECT_EQ(digits.size(), 2);
}

// --- the panel's view ----------------------------------------------------------------

class DialpadView : public ::testing::Test {
protected:
    testing::DesignFixture design;
    // Installed as the fixture is built, before a test loads any QML, so panels created by the
    // page get fake players.
    std::shared_ptr<FakeAudioPlayers> players = FakeAudioPlayers::install();
    QmlHarness h;
};

TEST_F(DialpadView, TheDisplayTheKeysAndTheActionRow)
{
    // Two panels on one page: one with both actions, one with neither and its number hidden. The
    // bare panel shows that a call key appears only where a call action is given.
    QQuickItem* root = h.show(R"(
        import QtQuick
        import Casoru.Features
        Item {
            property var typed: []
            property string called: ""
            CallDialpad {
                objectName: "withCall"
                width: 300
                digitAction: function (k) { parent.typed = parent.typed.concat([k]) }
                callAction: function (n) { parent.called = n }
            }
            CallDialpad { objectName: "bare"; x: 320; width: 300; showNumber: false }
        }
    )",
                              {640, 560});
    ASSERT_NE(root, nullptr);
    QQuickItem* pad = QmlHarness::find(root, "withCall");
    QQuickItem* bare = QmlHarness::find(root, "bare");
    EXPECT_EQ(QmlHarness::find(pad, "dialpadNumber")->property("text").toString(), "Enter number");
    QQuickItem* call = QmlHarness::find(pad, "dialCall");
    QQuickItem* back = QmlHarness::find(pad, "dialBackspace");
    EXPECT_TRUE(call->isVisible());
    // Both keys stay visible but dimmed while nothing is typed, unlike the bare panel's call key,
    // which is hidden altogether.
    EXPECT_DOUBLE_EQ(call->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(back->opacity(), 0.45);
    EXPECT_FALSE(QmlHarness::find(bare, "dialpadDisplay")->isVisible());
    EXPECT_FALSE(QmlHarness::find(bare, "dialCall")->isVisible()) << "no call action, no call key";
    EXPECT_EQ(QmlHarness::find(pad, "dialKey:5")->property("accessibleName").toString(), "Dial 5");
    h.saveScreenshot(QStringLiteral("dialpad_empty"));

    for (const char* k : {"dialKey:1", "dialKey:2", "dialKey:3"})
        h.tap(QmlHarness::find(pad, QString::fromLatin1(k)));
    h.tap(back);
    EXPECT_EQ(QmlHarness::find(pad, "dialpadNumber")->property("text").toString(), "12");
    // Backspace shortens the display to "12" but takes nothing back from the host, which has
    // already received all three digits.
    EXPECT_EQ(root->property("typed").toStringList(), (QStringList{"1", "2", "3"}));
    EXPECT_DOUBLE_EQ(call->opacity(), 1.0);
    h.tap(call);
    EXPECT_EQ(root->property("called").toString(), "12");
    EXPECT_EQ(players->all.size(), 2u) << "one player per panel";
    h.saveScreenshot(QStringLiteral("dialpad_typed"));
}

// --- dial now and the in-call controls -----------------------------------------------

struct RecordedStarts {
    // Peers and videos grow together, so the same index in both describes one start. failWith is
    // unset for success; a text in it becomes the message of the error thrown.
    QStringList peers;
    QList<bool> videos;
    std::optional<QString> failWith;
};

class DialNowHost : public DialpadView {
protected:
    void SetUp() override
    {
        // The lambda holds its own shared pointer to the record, so the record lasts as long as
        // the starter does, even past the fixture.
        ServiceRegistry::current().provide(
            std::make_unique<CallStarter>([starts = starts](QString peer, bool video) -> QCoro::Task<> {
                // Recorded before the possible throw, so a failed start is still listed and a test
                // can check which number was tried.
                starts->peers << peer;
                starts->videos << video;
                if (starts->failWith)
                    throw std::runtime_error(starts->failWith->toStdString());
                // Makes the lambda a coroutine, so the error above travels in the task and is
                // raised where the start is awaited.
                co_return;
            }));
        MessageService::instance()->attachHost(&host);
    }
    // The host is a member of the fixture and is destroyed after this, so the service must let go
    // of it first.
    void TearDown() override { MessageService::instance()->attachHost(nullptr); }

    // The company voice tab is not built yet: this page hosts its sections.
    QQuickItem* showHost()
    {
        QQuickItem* root = h.show(R"(
            import QtQuick
            import Casoru.Ui
            import Casoru.Features
            Rectangle {
                color: Ko.bg
                DialNowSection { objectName: "section"; x: 24; y: 24; width: 360 }
            }
        )",
                                  {420, 720});
        // Null when the page didn't load, so callers have to check the result before searching
        // inside it.
        return root ? QmlHarness::find(root, "section") : nullptr;
    }

    std::shared_ptr<RecordedStarts> starts = std::make_shared<RecordedStarts>();
    QObject host;
};

TEST_F(DialNowHost, TheCallKeyStartsAVoiceCallToTheTypedNumber)
{
    QQuickItem* section = showHost();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(QmlHarness::find(section, "dialNowHint")->isVisible());
    EXPECT_EQ(QmlHarness::find(section, "dialNowHint")->property("text").toString(),
              "Dial a CaSORU user id / number to start a live voice call.");
    EXPECT_FALSE(QmlHarness::find(section, "dialNowControls")->isVisible()) << "no call under way";
    for (const char* k : {"dialKey:4", "dialKey:2"})
        h.tap(QmlHarness::find(section, QString::fromLatin1(k)));
    h.saveScreenshot(QStringLiteral("dial_now_typed"));
    h.tap(QmlHarness::find(section, "dialCall"));
    ASSERT_TRUE(testing::waitUntil([&] { return starts->peers.size() == 1; }));
    EXPECT_EQ(starts->peers[0], "42");
    // The second argument of the starter is the video flag, so false here means a voice call.
    EXPECT_EQ(starts->videos[0], false);
    EXPECT_FALSE(MessageService::instance()->isVisible());
}

TEST_F(DialNowHost, ATrimmedNumberIsDialledBlanksAreNotAndAFailureIsTold)
{
    DialNowSectionState st;
    // runSync drives the task to its end, so the record can be checked at once. Three blanks trim
    // to nothing and return without reaching the starter or showing a failure.
    testing::runSync(st.dialNow(QStringLiteral("   ")));
    EXPECT_TRUE(starts->peers.isEmpty());
    starts->failWith = QStringLiteral("You're offline");
    testing::runSync(st.dialNow(QStringLiteral("  u-77 ")));
    ASSERT_EQ(starts->peers, QStringList{"u-77"});
    // The notice joins a fixed opening with the text of the thrown error, so whatever message a
    // starter throws is shown to the user word for word.
    EXPECT_EQ(MessageService::instance()->text(), "Could not start the call: You're offline");
    EXPECT_FALSE(st.dialling()) << "the mark is cleared after a failure";
}

TEST_F(DialNowHost, TheProgramsOwnWiringHandsTheCallToTheEngineAndTellsItsFailure)
{
    // The start-up wiring, not the recorder: this test program links no call
    // stack, so the engine's own attempt fails and its reason is shown.
    ServiceRegistry::current().reset<CallStarter>();
    DialNowSectionState st;
    testing::runSync(st.dialNow(QStringLiteral("u2")));
    const QString text = MessageService::instance()->text();
    EXPECT_TRUE(text.startsWith("Could not start the call: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("no call stack")) << text.toStdString();
    // The failed attempt must leave the shared engine idle, otherwise it would look as if a call
    // were still under way to whatever uses it next.
    EXPECT_EQ(CallManager::instance().phase(), CallPhase::idle);
    EXPECT_FALSE(st.dialling());
}

TEST_F(DialNowHost, TheInCallControlsFollowTheEngine)
{
    QmlHarness& harness = h;
    QQuickItem* root = harness.show(R"(
        import QtQuick
        import Casoru.Features
        InCallControls { width: 400 }
    )",
                                    {420, 200});
    ASSERT_NE(root, nullptr);
    // No call: mute needs a local stream, the route a connected call, the
    // keypad a sender of telephone tones; hang up is always there.
    for (const char* name : {"callMute", "callSpeaker", "callKeypad"}) {
        QQuickItem* b = QmlHarness::find(root, QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->property("disabled").toBool()) << name;
    }
    // The expected label is read from the engine, as this is the shared instance and its mute flag
    // isn't set by this test.
    EXPECT_EQ(QmlHarness::find(root, "callMute")->property("label").toString(),
              CallManager::instance().isMuted() ? "Unmute" : "Mute");
    EXPECT_EQ(QmlHarness::find(root, "callSpeaker")->property("label").toString(), "Speaker");
    EXPECT_FALSE(QmlHarness::find(root, "callHangUp")->property("disabled").toBool());
}

}  // namespace
}  // namespace casoru
