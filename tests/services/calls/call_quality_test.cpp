// The quality label of a one-to-one call from the connection's statistics
// on virtual time: the 5 s poll runs only in a call, the loss since the last
// poll and the round-trip time of the succeeded pair give the label, a slow
// poll is not doubled, and a label that stays the same is not announced again.

#include "app/services/call_manager.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using P = CallManagerProbe;

// Builds a report from the values given and leaves out the members of those that are not. The
// inbound entry comes first, which a test below relies on when it changes entry 0. The round-trip
// time is in seconds, as the 0.12 of a case named 120 ms shows, and without it there is no
// candidate pair at all.
peer::StatsReport reportOf(std::optional<double> lost, std::optional<double> received, std::optional<double> rttS,
                           const char* pairState = "succeeded")
{
    peer::StatsReport r;
    if (lost || received) {
        peer::StatsEntry in{QStringLiteral("in-audio"), QStringLiteral("inbound-rtp")};
        if (lost)
            in.members["packetsLost"] = *lost;
        if (received)
            in.members["packetsReceived"] = *received;
        r.push_back(in);
    }
    // Always there, to show that sent packets play no part in the label.
    r.push_back(peer::StatsEntry{QStringLiteral("out"), QStringLiteral("outbound-rtp"), 0, {{"packetsSent", 10}}});
    if (rttS) {
        peer::StatsEntry pair{QStringLiteral("pair"), QStringLiteral("candidate-pair")};
        pair.members = {{"state", pairState}, {"currentRoundTripTime", *rttS}};
        r.push_back(pair);
    }
    return r;
}

// Runs the engine on a bare fake connection, without local stream or hub, since the poll needs no
// more than statistics and the phase. Tests set pc->stats, then advance the virtual clock.
class CallQuality : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        engine = std::make_unique<CallManager>(&network);
        QObject::connect(engine.get(), &CallManager::changed, [this] { ++changes; });
    }
    void TearDown() override
    {
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }
    FakePeerConnection* enter(CallPhase phase = CallPhase::inCall)
    {
        P::enterCall(*engine, phase, QStringLiteral("U2"), peers.createPeerConnection({}));
        return peers.last();
    }
    // Lets one tick of the poll run.
    void tick() { advance(CallManager::kStatsPollMs, 500); }

    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
    int changes = 0;
};

// The label is the worse of two ratings. A round-trip time below 100 ms is Excellent, below 200
// Good, below 400 Fair, else Poor; loss leaves Excellent at 1 % and turns Poor at 8 %. So 7.99 %
// loss at 10 ms is Fair although the time alone would be Excellent. A value that is missing has no
// say, and with both missing the label is Unknown.
TEST(CallQualityLabel, FollowsTheLossAndRoundTripThresholds)
{
    struct Case {
        std::optional<double> loss;
        std::optional<int> rtt;
        const char* label;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Unknown"},
        {std::nullopt, 45, "Excellent"},
        {0.0, 99, "Excellent"},
        {0.0, 100, "Good"},
        {0.0, 199, "Good"},
        {0.0, 200, "Fair"},
        {0.0, 399, "Fair"},
        {0.0, 400, "Poor"},
        {0.0099, 10, "Excellent"},
        {0.01, 10, "Good"},
        {0.0799, 10, "Fair"},
        {0.08, 10, "Poor"},
        {0.10, std::nullopt, "Poor"},
        {0.0, std::nullopt, "Excellent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallManager::qualityLabelFor(c.loss, c.rtt), c.label)
            << "loss " << c.loss.value_or(-1) << " rtt " << c.rtt.value_or(-1);
}

// Two polls: the first sets the totals, the second measures against them.
struct PollCase {
    // Becomes part of the test's name, so it has to be unique and may hold letters, digits and
    // underscores only.
    const char* name;
    peer::StatsReport first;
    peer::StatsReport second;
    const char* label;
};

class CallQualityPolls : public CallQuality, public ::testing::WithParamInterface<PollCase> {};

TEST_P(CallQualityPolls, LabelTheSecondPoll)
{
    FakePeerConnection* pc = enter();
    pc->stats = GetParam().first;
    tick();
    // Shows that the poll really ran, since the label alone would not tell a missed poll from one
    // that changed nothing.
    ASSERT_EQ(pc->statsRequests(), 1);
    pc->stats = GetParam().second;
    tick();
    ASSERT_EQ(pc->statsRequests(), 2);
    EXPECT_EQ(engine->qualityLabel(), GetParam().label);
}

// Loss is lost / (lost + received) over the differences between the polls. loss_10_percent: 110 -
// 100 = 10 lost and 1090 - 1000 = 90 received give 10 of 100. old_losses: 0 of 200, where the
// totals would give 500 of 1700, about 29 %. no_new_packets: 0 of 0 is no measurement, so 250 ms
// alone decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallQualityPolls,
    ::testing::Values(
        PollCase{"loss_2_4_percent_at_120ms", reportOf(0, 0, 0.12), reportOf(5, 200, 0.12), "Good"},
        PollCase{"loss_2_4_percent_at_250ms", reportOf(0, 0, 0.25), reportOf(5, 200, 0.25), "Fair"},
        PollCase{"loss_10_percent_at_20ms", reportOf(100, 1000, 0.02), reportOf(110, 1090, 0.02), "Poor"},
        PollCase{"no_loss_at_99ms", reportOf(0, 100, 0.099), reportOf(0, 300, 0.099), "Excellent"},
        PollCase{"no_loss_at_100ms", reportOf(0, 100, 0.1), reportOf(0, 300, 0.1), "Good"},
        PollCase{"no_loss_at_400ms", reportOf(0, 100, 0.4), reportOf(0, 300, 0.4), "Poor"},
        // The loss is of this interval, not of the whole call.
        PollCase{"old_losses_do_not_count", reportOf(500, 1000, 0.05), reportOf(500, 1200, 0.05), "Excellent"},
        // A restarted stream: fewer lost than before counts as none lost.
        PollCase{"lost_counter_going_back", reportOf(50, 1000, std::nullopt), reportOf(40, 1010, std::nullopt),
                 "Excellent"},
        PollCase{"no_succeeded_pair", reportOf(0, 0, std::nullopt), reportOf(0, 0, 0.05, "in-progress"), "Unknown"},
        PollCase{"no_new_packets_rests_on_rtt", reportOf(5, 100, 0.25), reportOf(5, 100, 0.25), "Fair"},
        // Loss with video and audio summed: 30 of 300 is 10 %.
        PollCase{"streams_are_summed",
                 [] {
                     auto r = reportOf(0, 0, 0.02);
                     r.push_back(peer::StatsEntry{QStringLiteral("in-video"),
                                                  QStringLiteral("inbound-rtp"),
                                                  0,
                                                  {{"packetsLost", 0}, {"packetsReceived", 0}}});
                     return r;
                 }(),
                 [] {
                     // Lost is 0 + 30 and received 150 + 120 = 270. The audio entry alone would
                     // show no loss.
                     auto r = reportOf(0, 150, 0.02);
                     r.push_back(peer::StatsEntry{QStringLiteral("in-video"),
                                                  QStringLiteral("inbound-rtp"),
                                                  0,
                                                  {{"packetsLost", 30}, {"packetsReceived", 120}}});
                     return r;
                 }(),
                 "Poor"}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

TEST_F(CallQuality, PollsEveryFiveSecondsOnlyWhileInACall)
{
    FakePeerConnection* pc = enter(CallPhase::connecting);
    advance(20000, 1000);
    EXPECT_EQ(pc->statsRequests(), 0);

    P::setPhase(*engine, CallPhase::inCall);
    // Entering the call starts the interval and does not poll at once: nothing at 4.9 s, the first
    // at 5 s, then two more by 15 s.
    advance(4900, 100);
    EXPECT_EQ(pc->statsRequests(), 0);
    advance(100, 100);
    EXPECT_EQ(pc->statsRequests(), 1);
    advance(10000, 1000);
    EXPECT_EQ(pc->statsRequests(), 3);

    P::setPhase(*engine, CallPhase::connecting);
    // A timer left running would add four polls here.
    advance(20000, 1000);
    EXPECT_EQ(pc->statsRequests(), 3);
}

TEST_F(CallQuality, TheFirstPollHasNoLossAndASucceededPairGivesTheLabel)
{
    FakePeerConnection* pc = enter();
    EXPECT_EQ(engine->qualityLabel(), "");
    // 3 lost of 103 would be about 2.9 % and rule out Excellent. A first poll has no earlier
    // totals to compare with, so the 45 ms alone count.
    pc->stats = reportOf(3, 100, 0.045);
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Excellent");
}

TEST_F(CallQuality, ATickWhileAPollRunsStartsNoSecondOne)
{
    FakePeerConnection* pc = enter();
    pc->stats = reportOf(0, 100, 0.05);
    pc->holdStats();
    tick();
    EXPECT_EQ(pc->statsRequests(), 1);
    // Three more intervals pass while the first request is held. Their ticks are dropped, not
    // queued, which the total of two after the release confirms.
    advance(3 * CallManager::kStatsPollMs, 500);
    EXPECT_EQ(pc->statsRequests(), 1);
    pc->releaseStats();
    EXPECT_TRUE(waitUntil([&] { return engine->qualityLabel() == "Excellent"; }));
    tick();
    EXPECT_EQ(pc->statsRequests(), 2);
}

TEST_F(CallQuality, TheSameLabelTwiceIsAnnouncedOnce)
{
    FakePeerConnection* pc = enter();
    pc->stats = reportOf(0, 100, 0.05);
    const int before = changes;
    tick();
    EXPECT_EQ(changes, before + 1);
    // 60 ms is still Excellent, so the poll runs without raising changed.
    pc->stats = reportOf(0, 200, 0.06);
    tick();
    EXPECT_EQ(pc->statsRequests(), 2);
    EXPECT_EQ(changes, before + 1);
    pc->stats = reportOf(0, 300, 0.25);
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Fair");
    EXPECT_EQ(changes, before + 2);
}

TEST_F(CallQuality, StatisticsThatCannotBeFetchedOrReadChangeNothing)
{
    FakePeerConnection* pc = enter();
    pc->stats = reportOf(0, 100, 0.05);
    tick();
    ASSERT_EQ(engine->qualityLabel(), "Excellent");

    // A failed fetch keeps the last label and does not stop the polling that the next steps depend
    // on.
    pc->failStats = true;
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Excellent");
    pc->failStats = false;

    // A counter that is not a number leaves the label and the totals alone.
    auto bad = reportOf(0, 100, 0.05);
    bad[0].members["packetsLost"] = "lots";
    pc->stats = bad;
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Excellent");
    // Measured against the totals of the last good poll: 20 of 200 lost.
    pc->stats = reportOf(20, 280, 0.05);
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Poor");
}

TEST_F(CallQuality, TheNextCallStartsWithoutALabelOrTotals)
{
    FakePeerConnection* pc = enter();
    pc->stats = reportOf(100, 1000, 0.05);
    tick();
    ASSERT_EQ(engine->qualityLabel(), "Excellent");
    // The end of the call, as the engine's clean-up runs it.
    P::setPhase(*engine, CallPhase::idle);
    P::disposePeer(*engine);
    EXPECT_EQ(engine->qualityLabel(), "");

    FakePeerConnection* next = enter();
    EXPECT_EQ(engine->qualityLabel(), "");
    // Against the last call's totals this would measure no loss
    // ("Excellent"); here it is the first poll, with nothing to measure.
    next->stats = reportOf(0, 2000, std::nullopt);
    tick();
    EXPECT_EQ(engine->qualityLabel(), "Unknown");
}

}  // namespace
