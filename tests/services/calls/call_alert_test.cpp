// The engine's side of a ringing call, against the fake call hub on virtual
// time: one chime and a 2 s vibration per ringing offer however often the
// alert starts, the chosen tone, silence once the call is answered or gone,
// one missed entry per call, the ringback while a call is placed, and the
// names the engine shows for the people it calls with.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/platform/haptics.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/call_sounds.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Plays a ringing call against a real CallManager and records what reaches the vibrator and the
// audio players, so the tests can compare counts with virtual time. Most tests connect the hub and
// let an offer travel through it to the engine; the ringback and label tests need no hub and call
// the engine or CallManagerProbe directly. The vibrator has to be registered before the engine is
// built, while its two capability flags can still be changed until the alert starts.
struct AlertVibrator : Haptics {
    bool hasVibrator() override { return present; }
    bool hasAmplitudeControl() override { return amplitudes; }
    void vibrate(int durationMs, int amplitude) override { pulses.push_back({durationMs, amplitude}); }
    void cancelVibration() override { ++cancels; }
    bool present = true;
    bool amplitudes = true;
    // Duration in ms and amplitude of each pulse, in order; an amplitude of -1 leaves the strength
    // to the device.
    std::vector<std::pair<int, int>> pulses;
    int cancels = 0;
};

class CallAlert : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // The registry takes ownership, so a plain pointer is kept for the tests to read the
        // record through.
        auto v = std::make_unique<AlertVibrator>();
        vibrator = v.get();
        ServiceRegistry::current().provide<Haptics>(std::move(v));
        engine = std::make_unique<CallManager>(&network);
    }
    void TearDown() override
    {
        // The engine goes first because it holds a pointer to the fixture's network monitor and a
        // connection to the hub, which the base class takes down.
        engine.reset();
        CallFixture::TearDown();
    }
    void connectHub()
    {
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        ASSERT_TRUE(engine->hubConnected());
        // The engine's view is not enough: the hub must count the client too before an offer can
        // be routed to it. A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 1; }));
    }
    void offer(const QString& from, Json payload)
    {
        // U1 is the user the router derives from the engine's token. The arguments are the
        // sender's id and then the payload.
        router->toUser("U1", "ReceiveOffer", Json::array({from.toStdString(), std::move(payload)}));
    }
    // The engine's chime player's plays (its ringback player has its own).
    int chimePlays() const
    {
        int n = 0;
        // Sums over all players of that name, so a chime from a second player would be counted
        // too; entries can be null and are skipped.
        for (const auto& p : players->all)
            if (p && p->objectName() == QLatin1String("callChime"))
                n += p->memoryPlays;
        return n;
    }
    FakeAudioPlayer* playerNamed(const char* name) const
    {
        // Gives the first live player with the name, or null when none has been made, which
        // callers check where it matters.
        for (const auto& p : players->all)
            if (p && p->objectName() == QLatin1String(name))
                return p;
        return nullptr;
    }

    std::unique_ptr<CallManager> engine;
    AlertVibrator* vibrator = nullptr;
};

TEST_F(CallAlert, OneOfferRingsOneChimeAndPulsesEveryTwoSecondsUntilDeclined)
{
    connectHub();
    offer("U3", {{"sdp", "v=0\nm=audio 9"}, {"type", "offer"}, {"callId", "c-1"}, {"callerName", "Carol"}});
    ASSERT_TRUE(waitUntil([&] { return engine->incomingAlertActive() && chimePlays() == 1; }));
    // The same offer again, and a second start of the alert: still one cadence.
    offer("U3", {{"sdp", "v=0\nm=audio 9"}, {"type", "offer"}, {"callId", "c-1"}, {"callerName", "Carol"}});
    // Goes round the offer handling and starts the alert directly, so the alert's own guard
    // against a second cadence is tested as well.
    runSync(CallManagerProbe::startAlert(*engine));
    settle(50);
    EXPECT_EQ(chimePlays(), 1);
    ASSERT_EQ(vibrator->pulses.size(), 1u);
    EXPECT_EQ(vibrator->pulses[0], std::make_pair(600, 192));

    // The chime repeats after 1590 ms and the vibration after 2000 ms, each on its own count:
    // chimes fall at 0, 1590 and 3180 ms, pulses at 0 and 2000 ms.
    clock.advance(1590);
    EXPECT_EQ(chimePlays(), 2);
    clock.advance(410);  // 2.0 s
    EXPECT_EQ(vibrator->pulses.size(), 2u);
    clock.advance(1180);  // 3.18 s
    EXPECT_EQ(chimePlays(), 3);

    EXPECT_EQ(failureWhileAdvancing(engine->declineCall(), 1000), "");
    EXPECT_FALSE(engine->incomingAlertActive());
    EXPECT_GE(vibrator->cancels, 1);
    // Counted after the decline has finished, since virtual time may move on while it runs. The 10
    // s that follow would hold six more chimes and five pulses.
    const int played = chimePlays();
    const std::size_t pulsed = vibrator->pulses.size();
    clock.advance(10000);
    EXPECT_EQ(chimePlays(), played);
    EXPECT_EQ(vibrator->pulses.size(), pulsed);
    ASSERT_TRUE(playerNamed("callChime"));
    EXPECT_FALSE(playerNamed("callChime")->playing);
}

TEST_F(CallAlert, TheChosenToneRingsAndSystemRingsAsTheCasoruChime)
{
    // Stored before the offer arrives, so the setting is in place when the tone is chosen.
    PreferencesStore::instance().setString(QString::fromLatin1(CallRingtoneSettings::kKey), QStringLiteral("system"));
    vibrator->amplitudes = false;
    connectHub();
    offer("U3", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-2"}});
    ASSERT_TRUE(waitUntil([&] { return chimePlays() == 1; }));
    // Compares the bytes handed to the player with the generated motif, as a play count could not
    // tell one tone from another.
    EXPECT_EQ(playerNamed("callChime")->data, CallChimePlayer::buildMotifWav(ChimeTone::casoru));
    // Without amplitude control the device's own strength.
    ASSERT_EQ(vibrator->pulses.size(), 1u);
    EXPECT_EQ(vibrator->pulses[0], std::make_pair(600, -1));
}

TEST_F(CallAlert, WithoutAVibratorTheChimeStillRings)
{
    vibrator->present = false;
    connectHub();
    offer("U3", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-3"}});
    ASSERT_TRUE(waitUntil([&] { return chimePlays() == 1; }));
    // Chimes at 0, 1590 and 3180 ms make three; the next would be due at 4770 ms.
    clock.advance(4000);
    EXPECT_TRUE(vibrator->pulses.empty());
    EXPECT_EQ(chimePlays(), 3);
}

TEST_F(CallAlert, AHangUpWhileRingingThenTheTimeOutLeaveOneMissedCall)
{
    connectHub();
    offer("U3", {{"sdp", "v=0\nm=video 9"}, {"type", "offer"}, {"callId", "c-4"}, {"callerName", "Carol"}});
    // The hang-up is sent once the engine rings, so it ends a known call and does not overtake the
    // offer.
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    router->toUser("U1", "ReceiveHangUp", Json::array({"U3", {{"reason", "hangup"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_FALSE(engine->incomingAlertActive());
    // Uses the fixture's stepped advance, which has the hub ping every 5 s; one long jump could
    // read as a silent server and drop the connection.
    advance(61000);
    // The time-out path for the very same call finds it recorded.
    CallManagerProbe::notifyMissed(*engine, true, "U3", "c-4");
    const auto logs = CallHistoryStore::instance().logs();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].peerId, "U3");
    EXPECT_EQ(logs[0].peerLabel, "Carol");
    // Another call from the same person is a call of its own.
    CallManagerProbe::notifyMissed(*engine, false, "U3", "c-5");
    EXPECT_EQ(CallHistoryStore::instance().logs().size(), 2);
}

TEST_F(CallAlert, TheRingbackDoublesEveryThreeSecondsWhileCallingAndStopsWithTheMute)
{
    CallManagerProbe::setPhase(*engine, CallPhase::calling);
    FakeAudioPlayer* ringback = playerNamed("callRingback");
    ASSERT_TRUE(ringback);
    QList<qint64> at;
    const qint64 start = clock.monotonicMs();
    // The phase change has already played the first burst, so this connection misses it and the 0
    // is added by hand.
    QObject::connect(ringback, &AudioPlayer::started, [&] { at << clock.monotonicMs() - start; });
    at << 0;  // the first burst, played as the phase changed
    // Bursts come in pairs 600 ms apart, a pair starting each 3 s. Stopping at 3700 ms takes in
    // two pairs and ends before the third at 6000 ms.
    clock.advance(3700);
    EXPECT_EQ(at, (QList<qint64>{0, 600, 3000, 3600}));
    EXPECT_DOUBLE_EQ(ringback->volume, 0.45);

    engine->toggleOutputMute();
    settle(20);
    EXPECT_FALSE(ringback->playing);
    // Runs from 3.7 s to 9.7 s, where two more pairs would have sounded had the mute only lowered
    // the volume.
    clock.advance(6000);
    EXPECT_EQ(at.size(), 4);
    engine->toggleOutputMute();  // unmuting does not bring it back
    clock.advance(3000);
    EXPECT_EQ(at.size(), 4);
    CallAudioRouter::resetForCall();

    // A fresh placing rings again; any other phase silences it.
    CallManagerProbe::setPhase(*engine, CallPhase::idle);
    CallManagerProbe::setPhase(*engine, CallPhase::calling);
    EXPECT_TRUE(ringback->playing);
    CallManagerProbe::setPhase(*engine, CallPhase::connecting);
    settle(20);
    EXPECT_FALSE(ringback->playing);
}

TEST_F(CallAlert, LabelsKeepTheLastProperNameAndNeverShowAnId)
{
    engine->registerPeerLabel("U7", QStringLiteral("  Mia Chen "));
    // A blank name or none does not overwrite the known one, and a name for an empty id is not
    // kept. The stored name is trimmed.
    engine->registerPeerLabel("U7", QStringLiteral("   "));
    engine->registerPeerLabel("U7", std::nullopt);
    engine->registerPeerLabel("", QStringLiteral("Nobody"));
    EXPECT_EQ(engine->peerLabelFor("U7"), "Mia Chen");
    EXPECT_EQ(engine->displayLabelFor("U7"), "Mia Chen");
    EXPECT_EQ(engine->peerLabelFor(""), std::nullopt);
    // A name that is 24 hex digits looks like an id, so the generic caller label is shown instead.
    engine->registerPeerLabel("U8", QStringLiteral("65a1f0c2e4b9d8a7f6e5d4c3"));
    EXPECT_EQ(engine->displayLabelFor("U8"), "CaSORU Caller");
    engine->registerPeerLabel("U9", QStringLiteral("Kitchen hub"));
    EXPECT_EQ(engine->displayLabelFor("U9"), "CaSORU Hub (Kitchen hub)");
    // No call is ringing, so there is no label; a ringing caller without a name gets the generic
    // one, as the next test shows.
    EXPECT_EQ(engine->incomingCallerLabel(), std::nullopt);
}

TEST_F(CallAlert, AnOffersNameThatIsNoTextIsNoName)
{
    connectHub();
    // The name is a JSON number. The offer must still ring, with the name treated as absent, and
    // an SDP without a video line makes it a voice call.
    offer("U3", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-6"}, {"callerName", 42}});
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    EXPECT_EQ(engine->peerLabelFor("U3"), std::nullopt);
    EXPECT_EQ(engine->incomingCallerLabel(), "CaSORU Caller");
    EXPECT_EQ(engine->statusText(), "Incoming voice call from CaSORU Caller");
}

}  // namespace
