// The WebRTC stack between two real peers on loopback: a generated tone and
// a coloured camera pattern on one side, a QVideoSink and a sound tap on the
// other.

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include "app/core/service_registry.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/tone_playout.h"

namespace casoru::peer {
namespace tgowt_peer_factory_test {

using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Generous: the suite runs many programs at once under the sanitizers.
constexpr int kMediaTimeoutMs = 30000;

// A camera that shows one colour, 15 frames a second.
class PatternFeed final : public CameraFeed {
public:
    // Draws the picture once; the timer then hands out the same frame at each tick.
    PatternFeed(QColor colour, int* open) : open_(open)
    {
        // Raised here and lowered in the destructor, so the provider's count equals the number of
        // feeds alive. The counter belongs to the provider, which must therefore outlive its
        // feeds.
        ++*open_;
        frame_ = QVideoFrame(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_BGRA8888));
        // The pixel memory can be written only while the frame is mapped, and it is unmapped again
        // before the frame is handed out.
        frame_.map(QVideoFrame::WriteOnly);
        for (int y = 0; y < 240; ++y) {
            // Rows are found by bytesPerLine and not by 320 * 4, because a row may be padded.
            uchar* row = frame_.bits(0) + y * frame_.bytesPerLine(0);
            for (int x = 0; x < 320; ++x) {
                // The format stores blue first: QColor(200, 60, 40) becomes the bytes 40, 60, 200,
                // 255.
                row[4 * x + 0] = static_cast<uchar>(colour.blue());
                row[4 * x + 1] = static_cast<uchar>(colour.green());
                row[4 * x + 2] = static_cast<uchar>(colour.red());
                row[4 * x + 3] = 255;
            }
        }
        frame_.unmap();
        // Capturing this is sound because timer_ is a member and stops with the feed. onFrame may
        // still be unset when a tick comes, so it is tested first.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onFrame)
                onFrame(frame_);
        });
        timer_.start(66);
    }
    ~PatternFeed() override { --*open_; }
    QString deviceId() const override { return QStringLiteral("pattern"); }

private:
    int* open_;
    QVideoFrame frame_;
    QTimer timer_;
};

// Offers a single camera and counts its open feeds, so that a test can tell when the stack takes
// and releases a webcam.
class PatternCameras final : public CameraProvider {
public:
    explicit PatternCameras(QColor colour) : colour_(colour) {}
    std::vector<MediaDeviceInfo> cameras() const override
    {
        return {{QStringLiteral("pattern"), QStringLiteral("Pattern camera"), QStringLiteral("videoinput")}};
    }
    // An empty id means the default camera. Any id but "pattern" throws, and because this is a
    // coroutine the error reaches the caller when it awaits the task. The asked size is ignored:
    // frames are 320 by 240 regardless.
    QCoro::Task<std::unique_ptr<CameraFeed>> open(QString deviceId, QSize) override
    {
        if (!deviceId.isEmpty() && deviceId != QLatin1String("pattern"))
            throw PeerError("no such camera");
        co_return std::make_unique<PatternFeed>(colour_, &openFeeds);
    }
    int openFeeds = 0;

private:
    QColor colour_;
};

using Playout = casoru::testing::TonePlayout;

// One end of a connection, recording what its observer hears. Until startTrickle() its candidates
// are held back, because the far side cannot take a candidate before it has a remote description.
struct Peer final : PeerConnectionObserver {
    std::unique_ptr<PeerConnection> pc;
    Peer* other = nullptr;
    bool trickle = false;  // candidates go straight to the other side
    // Candidates waiting for startTrickle(), which empties this list; gathered keeps them all for
    // a test to look at.
    std::vector<IceCandidate> held;
    std::vector<IceCandidate> gathered;
    // Refusals by this peer of the other side's candidates: an error with one of Alice's
    // candidates is found in Bob's list.
    QStringList candidateErrors;
    std::vector<std::shared_ptr<MediaStreamTrack>> remoteTracks;
    std::vector<std::shared_ptr<MediaStream>> remoteStreams;
    IceConnectionState ice = IceConnectionState::newState;
    int renegotiations = 0;

    void onTrack(std::shared_ptr<MediaStreamTrack> track, std::vector<std::shared_ptr<MediaStream>> streams) override
    {
        remoteTracks.push_back(track);
        // Tracks of one stream arrive in separate calls that name the same stream, so it is stored
        // once. A microphone and a camera sent together give two remoteTracks and one
        // remoteStreams entry.
        for (auto& s : streams)
            if (std::find(remoteStreams.begin(), remoteStreams.end(), s) == remoteStreams.end())
                remoteStreams.push_back(s);
    }
    void onIceCandidate(const IceCandidate& candidate) override
    {
        gathered.push_back(candidate);
        if (trickle)
            forward(candidate);
        else
            held.push_back(candidate);
    }
    void onConnectionState(PeerConnectionState) override {}
    void onIceConnectionState(IceConnectionState state) override { ice = state; }
    void onSignalingState(SignalingState) override {}
    void onRenegotiationNeeded() override { ++renegotiations; }
    void onDataChannel(std::shared_ptr<DataChannel> channel) override { remoteChannels.push_back(std::move(channel)); }
    std::vector<std::shared_ptr<DataChannel>> remoteChannels;

    // The flag is set first, so a candidate that comes from now on goes straight across. A second
    // call, as after another negotiation, finds nothing held and does no harm.
    void startTrickle()
    {
        trickle = true;
        // std::exchange empties held and the loop runs over the old contents, so a callback that
        // arrives meanwhile cannot change the list being walked.
        for (const auto& c : std::exchange(held, {}))
            forward(c);
    }
    void forward(IceCandidate candidate) { deliver(other, std::move(candidate)); }
    // Takes the candidate by value, since the coroutine may still be suspended when the caller's
    // copy is gone. Nobody awaits it, so an error has to be kept here or it would be lost.
    static QCoro::Task<> deliver(Peer* to, IceCandidate candidate)
    {
        try {
            co_await to->pc->addIceCandidate(std::move(candidate));
        } catch (const PeerError& e) {
            to->candidateErrors << QString::fromUtf8(e.what());
        }
    }
    // Both states mean that a working pair was found; ICE may move on from connected to completed
    // before a test looks.
    bool connected() const { return ice == IceConnectionState::connected || ice == IceConnectionState::completed; }
};

// Gives nothing for a member that is absent or not a number, so a test can tell a missing counter
// from one that is 0.
std::optional<double> member(const StatsEntry& entry, const char* name)
{
    if (!entry.members.contains(name) || !entry.members[name].is_number())
        return std::nullopt;
    return entry.members[name].get<double>();
}

// Two factories joined by a pair of peers. The sides differ in camera colour and in tone, so what
// arrives shows which side it came from.
class TgowtPeers : public ::testing::Test {
protected:
    // Alice sends 440 Hz and Bob 660 Hz, and only Bob's playout is tapped, so 440 Hz in playoutB_
    // has to be Alice's sound.
    TgowtPeers()
        : camerasA_(QColor(200, 60, 40)),
          camerasB_(QColor(30, 160, 220)),
          a_(camerasA_, optionsWithTone(440.0, nullptr)),
          b_(camerasB_, optionsWithTone(660.0, &playoutB_))
    {
        alice_.other = &bob_;
        bob_.other = &alice_;
    }

    ~TgowtPeers() override
    {
        // The observers go before close(), so closing reports nothing to peers that are going
        // away. A pc may be null here, when a test opened none or has reset it.
        for (Peer* p : {&alice_, &bob_})
            if (p->pc) {
                p->pc->setObserver(nullptr);
                p->pc->close();
            }
        // Null in the tests that publish nothing.
        if (localA_)
            for (auto& t : localA_->tracks())
                t->stop();
    }

    static TgowtPeerFactory::Options optionsWithTone(double hz, Playout* playout)
    {
        TgowtPeerFactory::Options o;
        o.networks = TgowtPeerFactory::Networks::loopbackOnly;
        o.sound = TgowtPeerFactory::Sound::testTone;
        o.toneHz = hz;
        // The tap keeps a bare pointer, so the playout has to outlive the factory; the order of
        // the members sees to that.
        if (playout)
            o.playoutTap = [playout](std::span<const std::int16_t> s) { playout->add(s); };
        return o;
    }

    // The observers are set before anything is negotiated, so no candidate or track is missed.
    void open()
    {
        alice_.pc = a_.createPeerConnection({});
        bob_.pc = b_.createPeerConnection({});
        alice_.pc->setObserver(&alice_);
        bob_.pc->setObserver(&bob_);
    }

    // Alice sends her microphone and camera.
    void publishAlice()
    {
        localA_ = runSync(a_.getUserMedia({.audio = true, .video = true}));
        for (auto& track : localA_->tracks()) {
            // Both tracks go out under the same stream id, which is what lets the far side put
            // them back into one stream. The senders are kept by kind for the tests of track
            // replacement and DTMF.
            auto sender = alice_.pc->addTrack(track, {localA_->id()});
            (track->kind() == MediaKind::audio ? audioSenderA_ : videoSenderA_) = sender;
        }
    }

    // One full round: Alice offers, Bob answers, and each side sets its own description before the
    // other side sets it as remote. The setting calls are awaited in turn, because an answer
    // cannot be made or accepted before the offer is in place.
    void negotiate(OfferOptions options = {.offerToReceiveAudio = true, .offerToReceiveVideo = true})
    {
        const SessionDescription offer = runSync(alice_.pc->createOffer(options));
        runSync(alice_.pc->setLocalDescription(offer));
        runSync(bob_.pc->setRemoteDescription(offer));
        const SessionDescription answer = runSync(bob_.pc->createAnswer());
        runSync(bob_.pc->setLocalDescription(answer));
        runSync(alice_.pc->setRemoteDescription(answer));
        // Released only now that both sides have both descriptions; sooner, a candidate could
        // reach a peer that has no remote description and be refused.
        alice_.startTrickle();
        bob_.startTrickle();
    }

    void connect()
    {
        open();
        publishAlice();
        negotiate();
        // The ASSERT leaves connect() alone on failure: the failure is recorded and the calling
        // test goes on to its next line.
        ASSERT_TRUE(waitUntil([&] { return alice_.connected() && bob_.connected(); }, kMediaTimeoutMs))
            << "ICE did not connect; candidate errors: " << alice_.candidateErrors.join("; ").toStdString()
            << bob_.candidateErrors.join("; ").toStdString();
    }

    StatsReport statsOf(Peer& peer) { return runSync(peer.pc->getStats(), kMediaTimeoutMs); }

    // Adds up all inbound audio entries, and gives 0 when there is none yet or its counter is
    // missing, so a wait can start before the first packet.
    double inboundAudioPackets(Peer& peer)
    {
        double total = 0;
        for (const StatsEntry& e : statsOf(peer))
            if (e.type == QLatin1String("inbound-rtp") && e.members.value("kind", "") == "audio")
                total += member(e, "packetsReceived").value_or(0);
        return total;
    }

    // Polls until the count of inbound audio packets stops moving between
    // two reads half a second apart (audio flows at 50 packets a second).
    std::optional<double> settledAudioPackets(Peer& peer)
    {
        QDeadlineTimer deadline(kMediaTimeoutMs);
        // Reads of 120, 131 and 131 give 131. While audio flows, two reads differ by about 25, so
        // equal ones mean it has stopped. When the time runs out first, the result is empty.
        double last = inboundAudioPackets(peer);
        while (!deadline.hasExpired()) {
            // A condition that cannot become true makes this a pause of half a second, during
            // which the test still waits through waitUntil and so lets media go on.
            waitUntil([] { return false; }, 500);
            const double now = inboundAudioPackets(peer);
            if (now == last)
                return now;
            last = now;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the peers and their connections first, then the
    // factories, and last the cameras and the playout that the factories were built on.
    PatternCameras camerasA_;
    PatternCameras camerasB_;
    Playout playoutB_;
    TgowtPeerFactory a_;
    TgowtPeerFactory b_;
    Peer alice_;
    Peer bob_;
    std::shared_ptr<MediaStream> localA_;
    std::shared_ptr<RtpSender> audioSenderA_;
    std::shared_ptr<RtpSender> videoSenderA_;
};

// The colour at the centre of a YUV 4:2:0 frame, by the BT.601 limited range.
QColor centreColour(const QVideoFrame& input)
{
    // Mapping needs a frame that is not const, so a copy is mapped; it shares the pixels and costs
    // little.
    QVideoFrame frame = input;
    // Another pixel format, or a frame that cannot be mapped, gives an invalid colour, which the
    // waits treat as nothing seen yet.
    if (frame.pixelFormat() != QVideoFrameFormat::Format_YUV420P || !frame.map(QVideoFrame::ReadOnly))
        return {};
    // The two chroma planes have half the width and height. In a 320 by 240 frame the brightness
    // comes from column 160 of row 120, and U and V from column 80 of row 60.
    const int x = frame.width() / 2, y = frame.height() / 2;
    const double Y = frame.bits(0)[y * frame.bytesPerLine(0) + x] - 16.0;
    const double U = frame.bits(1)[(y / 2) * frame.bytesPerLine(1) + x / 2] - 128.0;
    const double V = frame.bits(2)[(y / 2) * frame.bytesPerLine(2) + x / 2] - 128.0;
    frame.unmap();
    // The formula can step outside 0 to 255, so results are rounded and clamped. With U and V at
    // 128, a stored Y of 16 gives black and 235 gives 1.164 * 219 = 254.9, rounded to 255.
    auto clamp = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    return QColor(clamp(1.164 * Y + 1.596 * V), clamp(1.164 * Y - 0.392 * U - 0.813 * V), clamp(1.164 * Y + 2.017 * U));
}

// The tolerance is inclusive and applies to each channel by itself.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(TgowtPeers, TwoPeersConnectOnLoopbackAndCarryTheToneAndTheCameraColour)
{
    connect();
    // The options allow loopback alone, so a candidate with another address would mean that a real
    // network interface was used.
    for (const IceCandidate& c : alice_.gathered)
        EXPECT_TRUE(c.candidate.contains(QLatin1String(" 127.0.0.1 ")) || c.candidate.contains(QLatin1String(" ::1 ")))
            << c.candidate.toStdString();

    ASSERT_TRUE(waitUntil([&] { return bob_.remoteTracks.size() == 2; }, kMediaTimeoutMs));
    ASSERT_EQ(bob_.remoteStreams.size(), 1u);
    const auto& stream = bob_.remoteStreams.front();
    // The id Alice gave her stream must survive the trip through the descriptions.
    EXPECT_EQ(stream->id(), localA_->id());
    ASSERT_EQ(stream->tracksOf(MediaKind::audio).size(), 1u);
    ASSERT_EQ(stream->tracksOf(MediaKind::video).size(), 1u);
    // An audio track has no video sink, so callers have to check for null before they attach.
    EXPECT_EQ(stream->tracksOf(MediaKind::audio).front()->videoSink(), nullptr);

    QVideoSink sink;
    QColor seen;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) { seen = centreColour(f); });
    stream->tracksOf(MediaKind::video).front()->videoSink()->attach(&sink);
    // The expected colour is camerasA_'s. The tolerance leaves room for the lossy encoder and the
    // conversion to YUV and back; Bob's own colour (30, 160, 220) is far outside it.
    EXPECT_TRUE(waitUntil([&] { return seen.isValid() && near(seen, QColor(200, 60, 40), 24); }, kMediaTimeoutMs))
        << "last colour " << seen.name().toStdString();

    // Bob hears Alice's 440 Hz (and no DTMF yet).
    EXPECT_TRUE(waitUntil([&] { return playoutB_.hears(440.0, 440.0); }, kMediaTimeoutMs));
    // Shows that the tone detector does not take the plain 440 Hz for a key press, which the DTMF
    // test depends on.
    EXPECT_FALSE(playoutB_.hears(697.0, 1209.0));

    // Detached, the sink gets no more frames.
    stream->tracksOf(MediaKind::video).front()->videoSink()->attach(nullptr);
    // Gives a frame already on its way time to land before seen is cleared. The 500 ms after that
    // would bring about seven frames at 66 ms each if the sink were still attached.
    waitUntil([] { return false; }, 300);
    seen = QColor();
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(seen.isValid());
}

TEST_F(TgowtPeers, AudioSenderWithoutATrackStopsItsPacketsUntilTheTrackReturns)
{
    connect();
    ASSERT_TRUE(waitUntil([&] { return inboundAudioPackets(bob_) > 20; }, kMediaTimeoutMs));

    // Kept here because the sender lets go of the track below, and the same one has to be put
    // back.
    const auto microphone = audioSenderA_->track();
    // Replacing the track needs no new negotiation: the connection stays up, and only the packets
    // stop and start.
    runSync(audioSenderA_->replaceTrack(nullptr));
    EXPECT_EQ(audioSenderA_->track(), nullptr);
    const std::optional<double> settled = settledAudioPackets(bob_);
    ASSERT_TRUE(settled.has_value()) << "audio packets kept arriving with no track on the sender";

    runSync(audioSenderA_->replaceTrack(microphone));
    EXPECT_EQ(audioSenderA_->track(), microphone);
    // Compared with the settled count, since the counter does not start again from 0. Twenty more
    // packets are about 0.4 seconds of sound.
    EXPECT_TRUE(waitUntil([&] { return inboundAudioPackets(bob_) > *settled + 20; }, kMediaTimeoutMs));
}

TEST_F(TgowtPeers, DtmfOnTheAudioSenderIsPlayedAtTheFarSide)
{
    open();
    publishAlice();
    // Before anything is negotiated, nothing can be sent.
    ASSERT_NE(audioSenderA_->dtmf(), nullptr);
    // DTMF goes out as part of the audio, so a video sender offers none.
    EXPECT_EQ(videoSenderA_->dtmf(), nullptr);
    EXPECT_FALSE(audioSenderA_->dtmf()->canInsertDtmf());
    EXPECT_FALSE(audioSenderA_->dtmf()->insertDtmf(QStringLiteral("12#")));

    negotiate();
    ASSERT_TRUE(waitUntil([&] { return alice_.connected() && bob_.connected(); }, kMediaTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return playoutB_.hears(440.0, 440.0); }, kMediaTimeoutMs));
    EXPECT_TRUE(audioSenderA_->dtmf()->canInsertDtmf());
    EXPECT_FALSE(audioSenderA_->dtmf()->insertDtmf(QString()));
    // One character that is no tone refuses the whole string, although "1" alone would be
    // accepted.
    EXPECT_FALSE(audioSenderA_->dtmf()->insertDtmf(QStringLiteral("1x")));

    // Marks the place in the recorded sound, so the searches below look only at what was played
    // after the tones were sent.
    const size_t from = playoutB_.size();
    EXPECT_FALSE(playoutB_.hears(697.0, 1209.0));
    // The tones last 100 ms with gaps of 70 ms. The call returns once they are accepted, and they
    // are played afterwards, hence the waits.
    EXPECT_TRUE(audioSenderA_->dtmf()->insertDtmf(QStringLiteral("12#"), 100, 70));
    // "1" is 697 + 1209 Hz, "#" is 941 + 1477 Hz.
    EXPECT_TRUE(waitUntil([&] { return playoutB_.hears(697.0, 1209.0, from); }, kMediaTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return playoutB_.hears(941.0, 1477.0, from); }, kMediaTimeoutMs));
}

TEST_F(TgowtPeers, StatsReportInboundRtpAndTheCandidatePairWithTheirMembers)
{
    connect();
    ASSERT_TRUE(waitUntil([&] { return inboundAudioPackets(bob_) > 0; }, kMediaTimeoutMs));
    const StatsEntry* inbound = nullptr;
    const StatsEntry* pair = nullptr;
    // inbound and pair point into this report, so it has to live outside the lambda and stay
    // unchanged after the wait succeeds.
    StatsReport report;
    ASSERT_TRUE(waitUntil(
        [&] {
            report = statsOf(bob_);
            // Assigning the new report leaves the old pointers dangling, so both are cleared
            // before the search.
            inbound = pair = nullptr;
            for (const StatsEntry& e : report) {
                if (e.type == QLatin1String("inbound-rtp") && e.members.value("kind", "") == "audio")
                    inbound = &e;
                // A pair that succeeded but has no round trip time yet is passed over, and the
                // wait goes on to the next report.
                if (e.type == QLatin1String("candidate-pair") && e.members.value("state", "") == "succeeded" &&
                    e.members.contains("currentRoundTripTime"))
                    pair = &e;
            }
            return inbound && pair;
        },
        kMediaTimeoutMs));
    EXPECT_FALSE(inbound->id.isEmpty());
    EXPECT_GT(inbound->timestampMs, 0);
    EXPECT_GT(member(*inbound, "packetsReceived").value_or(0), 0);
    EXPECT_TRUE(member(*inbound, "packetsLost").has_value());
    EXPECT_TRUE(member(*inbound, "jitter").has_value());
    // The fallback of -1 makes a missing value fail the check for 0 or more. The time is in
    // seconds.
    const double rtt = member(*pair, "currentRoundTripTime").value_or(-1);
    EXPECT_GE(rtt, 0);
    EXPECT_LT(rtt, 5.0);
    EXPECT_TRUE(pair->members["nominated"].is_boolean());
    EXPECT_TRUE(pair->members["localCandidateId"].is_string());
}

TEST_F(TgowtPeers, IceRestartGivesTheNextOfferNewCredentials)
{
    open();
    publishAlice();
    negotiate();
    // Takes the first user fragment and password in the description. captured(1) is empty when
    // nothing matches, which is why the first result is checked before it is compared: two empty
    // pairs would be equal.
    auto credentials = [](const SessionDescription& d) {
        const auto ufrag = QRegularExpression(QStringLiteral("a=ice-ufrag:(\\S+)")).match(d.sdp).captured(1);
        const auto pwd = QRegularExpression(QStringLiteral("a=ice-pwd:(\\S+)")).match(d.sdp).captured(1);
        return std::pair(ufrag, pwd);
    };
    const auto first = credentials(*alice_.pc->localDescription());
    ASSERT_FALSE(first.first.isEmpty());

    // A plain new offer keeps them; a restart, either way asked, does not.
    EXPECT_EQ(credentials(runSync(alice_.pc->createOffer({}))), first);
    // Only marks the connection; the new credentials appear in the offer made after it. The other
    // way to ask is the iceRestart option used below.
    alice_.pc->restartIce();
    const auto restarted = credentials(runSync(alice_.pc->createOffer({})));
    EXPECT_NE(restarted.first, first.first);
    EXPECT_NE(restarted.second, first.second);
    const auto asked = credentials(runSync(alice_.pc->createOffer({.iceRestart = true})));
    EXPECT_NE(asked.first, first.first);
    EXPECT_TRUE(waitUntil([&] { return alice_.renegotiations > 0; }, kMediaTimeoutMs));
}

TEST_F(TgowtPeers, RefusedDescriptionsAndCandidatesAreErrorsThatLeaveTheState)
{
    open();
    publishAlice();
    struct Case {
        const char* name;
        SessionDescription description;
    };
    const SessionDescription offer = runSync(alice_.pc->createOffer({}));
    // The first case is not SDP at all. The other two carry a good description and fail on the
    // type alone: one is unknown, and the other is an answer while no offer is out.
    const std::vector<Case> stableCases = {
        {"not SDP", {QStringLiteral("this is not a description"), QStringLiteral("offer")}},
        {"unknown type", {offer.sdp, QStringLiteral("greeting")}},
        {"answer with no offer out", {offer.sdp, QStringLiteral("answer")}},
    };
    for (const Case& c : stableCases) {
        // After each refusal the state must still be stable, so one bad case cannot spoil the
        // next.
        EXPECT_THROW(runSync(alice_.pc->setRemoteDescription(c.description)), PeerError) << c.name;
        EXPECT_EQ(alice_.pc->signalingState(), SignalingState::stable) << c.name;
    }
    EXPECT_THROW(runSync(alice_.pc->setLocalDescription({QStringLiteral("v=0 nonsense"), QStringLiteral("offer")})),
                 PeerError);

    runSync(alice_.pc->setLocalDescription(offer));
    ASSERT_EQ(alice_.pc->signalingState(), SignalingState::haveLocalOffer);
    // Every fingerprint in the otherwise good description is cut to a single byte, where SHA-256
    // has 32. The peer must refuse it as an answer and keep its own offer in place.
    QString mangled = offer.sdp;
    mangled.replace(QRegularExpression(QStringLiteral("a=fingerprint:[^\\r\\n]*")),
                    QStringLiteral("a=fingerprint:sha-256 00"));
    EXPECT_THROW(runSync(alice_.pc->setRemoteDescription({mangled, QStringLiteral("answer")})), PeerError);
    EXPECT_EQ(alice_.pc->signalingState(), SignalingState::haveLocalOffer);
    EXPECT_EQ(alice_.pc->localDescription()->type, QStringLiteral("offer"));

    EXPECT_THROW(runSync(alice_.pc->addIceCandidate({QStringLiteral("candidate:garbage"), QStringLiteral("0"), 0})),
                 PeerError);
}

// Sets the flag whether the task gives a value or a PeerError, since the point is that the waiting
// coroutine goes on at all. The flag is held by reference and must outlive the coroutine.
template <typename T>
QCoro::Task<> awaitAnswer(QCoro::Task<T> task, bool& resumed)
{
    try {
        co_await task;
    } catch (const PeerError&) {
    }
    resumed = true;
}

TEST_F(TgowtPeers, WhatIsAwaitedWhenTheConnectionGoesStillResumes)
{
    open();
    publishAlice();
    bool offerResumed = false, statsResumed = false;
    // The coroutine runs at once up to its co_await, so both requests are under way before the
    // connection is destroyed below. The returned task is not needed.
    awaitAnswer(alice_.pc->createOffer({}), offerResumed);
    awaitAnswer(alice_.pc->getStats(), statsResumed);
    // Destroys the connection with two answers outstanding. If those waiting were forgotten, the
    // flags would stay false and the wait below would time out.
    alice_.pc.reset();
    EXPECT_TRUE(waitUntil([&] { return offerResumed && statsResumed; }, kMediaTimeoutMs));
}

TEST_F(TgowtPeers, TransceiverDirectionsReachTheOffer)
{
    open();
    auto transceiver = alice_.pc->addTransceiver(MediaKind::video, QStringLiteral("recvonly"));
    EXPECT_EQ(transceiver->kind(), MediaKind::video);
    EXPECT_EQ(transceiver->direction(), QStringLiteral("recvonly"));
    EXPECT_EQ(transceiver->sender()->dtmf(), nullptr);
    EXPECT_EQ(transceiver->sender()->track(), nullptr);
    ASSERT_EQ(alice_.pc->transceivers().size(), 1u);
    // The same object must come back, not a second wrapper around the same transceiver, so that
    // callers can compare pointers.
    EXPECT_EQ(alice_.pc->transceivers().front(), transceiver);
    EXPECT_EQ(alice_.pc->senders().front(), transceiver->sender());

    transceiver->setDirection(QStringLiteral("inactive"));
    EXPECT_EQ(transceiver->direction(), QStringLiteral("inactive"));
    // An unknown direction is ignored without an error, and the last good one stays.
    transceiver->setDirection(QStringLiteral("sideways"));
    EXPECT_EQ(transceiver->direction(), QStringLiteral("inactive"));

    const SessionDescription offer = runSync(alice_.pc->createOffer({}));
    EXPECT_TRUE(offer.sdp.contains(QLatin1String("m=video")));
    EXPECT_TRUE(offer.sdp.contains(QLatin1String("a=inactive")));
    runSync(alice_.pc->setLocalDescription(offer));
    // A transceiver gets its mid when a local description that includes it is set; making the
    // offer is not enough.
    EXPECT_TRUE(transceiver->mid().has_value());
}

// What one end of a data channel heard, in order.
struct ChannelEar {
    std::vector<DataChannelMessage> messages;
    std::vector<DataChannelState> states;
    void listen(DataChannel& channel)
    {
        // The callbacks hold the address of this ear, so it must not be moved or copied elsewhere
        // after listen().
        channel.onMessage = [this](const DataChannelMessage& m) { messages.push_back(m); };
        channel.onStateChange = [this](DataChannelState s) { states.push_back(s); };
    }
};

TEST_F(TgowtPeers, ADataChannelReachesTheFarSideCarriesLargeMessagesBothWaysAndItsClose)
{
    open();
    DataChannelInit init;
    // The protocol name has to reach the far side with the channel, as the check on theirs shows.
    init.protocol = QStringLiteral("sctp");
    // Made before negotiate(), so the offer has a section for data even though no audio or video
    // is asked for.
    std::shared_ptr<DataChannel> mine = alice_.pc->createDataChannel(QStringLiteral("ai"), init);
    ChannelEar atAlice;
    atAlice.listen(*mine);
    // Sending before the channel is open is an error; the message is not queued for later.
    EXPECT_THROW(mine->sendText(QStringLiteral("too early")), PeerError);
    negotiate({});
    ASSERT_TRUE(waitUntil([&] { return mine->state() == DataChannelState::open && !bob_.remoteChannels.empty(); },
                          kMediaTimeoutMs));
    std::shared_ptr<DataChannel> theirs = bob_.remoteChannels[0];
    EXPECT_EQ(theirs->label(), "ai");
    EXPECT_EQ(theirs->protocol(), "sctp");
    EXPECT_EQ(atAlice.states.back(), DataChannelState::open);
    ChannelEar atBob;
    atBob.listen(*theirs);

    // 100 KB of text with characters beyond ASCII, and bytes that are no text.
    QString text;
    // The size is measured in UTF-8 bytes, as it is sent, and not in characters: the accented
    // letter takes two bytes.
    for (int i = 0; text.toUtf8().size() < 100 * 1000; ++i)
        text += QStringLiteral("zéro %1 ").arg(i);
    // The length is given because the first byte is 0 and would otherwise end the string. Three
    // bytes repeated 1000 times make 3000.
    const QByteArray bytes = QByteArray("\0\xff\x01", 3).repeated(1000);
    mine->sendText(text);
    mine->sendBinary(bytes);
    theirs->sendText(text + QStringLiteral("!"));
    // Bob's messages are then checked by position, so the text sent first must also arrive first.
    ASSERT_TRUE(waitUntil([&] { return atBob.messages.size() == 2 && atAlice.messages.size() == 1; }, kMediaTimeoutMs));
    EXPECT_FALSE(atBob.messages[0].binary);
    EXPECT_EQ(atBob.messages[0].text(), text);
    EXPECT_TRUE(atBob.messages[1].binary);
    EXPECT_EQ(atBob.messages[1].data, bytes);
    EXPECT_EQ(atAlice.messages[0].text(), text + QStringLiteral("!"));

    mine->close();
    // Heard as an event, not only read from the channel.
    ASSERT_TRUE(waitUntil([&] { return !atBob.states.empty() && atBob.states.back() == DataChannelState::closed; },
                          kMediaTimeoutMs));
    EXPECT_EQ(theirs->state(), DataChannelState::closed);
    // A closed channel refuses to send, just as one that is not yet open does.
    EXPECT_THROW(theirs->sendText(QStringLiteral("after the close")), PeerError);
}

TEST_F(TgowtPeers, CameraFeedIsHeldExactlyAsLongAsItsTrack)
{
    EXPECT_FALSE(a_.started());
    const auto devices = runSync(a_.enumerateDevices());
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const MediaDeviceInfo& d) {
        return d.kind == QLatin1String("videoinput") && d.deviceId == QLatin1String("pattern");
    }));

    auto audioOnly = runSync(a_.getUserMedia({.audio = true, .video = false}));
    EXPECT_EQ(audioOnly->tracks().size(), 1u);
    // Asking for sound alone must not turn the camera on.
    EXPECT_EQ(camerasA_.openFeeds, 0);

    auto stream = runSync(a_.getUserMedia({.audio = true, .video = true}));
    ASSERT_EQ(stream->tracksOf(MediaKind::video).size(), 1u);
    EXPECT_EQ(camerasA_.openFeeds, 1);
    auto camera = stream->tracksOf(MediaKind::video).front();
    camera->setEnabled(false);
    EXPECT_FALSE(camera->enabled());
    camera->stop();
    // The count falls at stop(), while the stream and the camera variable still hold the track:
    // stopping releases the webcam, not the last reference going away.
    EXPECT_EQ(camerasA_.openFeeds, 0);

    EXPECT_THROW(runSync(a_.getUserMedia({.audio = true, .video = true, .videoDeviceId = QStringLiteral("gone")})),
                 PeerError);
    // The failed request must leave no feed open, although its audio half could have been served.
    EXPECT_EQ(camerasA_.openFeeds, 0);
    EXPECT_THROW(runSync(a_.getUserMedia({.audio = false, .video = false})), PeerError);
    // No display here: a screen that is not listed gives a stream without video.
    EXPECT_TRUE(runSync(a_.getDisplayMedia(QStringLiteral("screen:0")))->tracksOf(MediaKind::video).empty());
    EXPECT_TRUE(a_.desktopCapturer().sources().empty());
}

TEST(TgowtPeerFactory, MicrophoneWithoutASoundDeviceIsAClearError)
{
    // With a sound input present the request could succeed, so the test has nothing to show on
    // such a machine.
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has a sound input";
    PatternCameras cameras(Qt::red);
    TgowtPeerFactory factory(cameras);
    try {
        runSync(factory.getUserMedia({.audio = true}));
        // Reached only when no error was thrown; gtest's FAIL then ends the test.
        FAIL() << "a microphone opened with no sound device";
    } catch (const PeerError& e) {
        EXPECT_NE(std::string(e.what()).find("microphone"), std::string::npos) << e.what();
    }
    // Asked for nothing that needs a connection, it started no thread.
    EXPECT_FALSE(factory.started());
}

// In a child process whose PULSE_SERVER is the private server: Qt picks its
// sound server once, on the first question about devices.
TEST(TgowtPeerFactoryWithSound_Child, QtListsTheServersDevicesAndItsMicrophoneReachesTheFarPeer)
{
    CASORU_CHILD_ONLY();
    auto listed = [](const QList<QAudioDevice>& devices, const char* id) {
        return std::any_of(devices.begin(), devices.end(), [&](const QAudioDevice& d) { return d.id() == id; });
    };
    // The device lists may fill some time after the first question, so they are polled until both
    // names appear.
    ASSERT_TRUE(waitUntil(
        [&] {
            return listed(QMediaDevices::audioInputs(), testing::PrivatePulseAudio::kSourceName) &&
                listed(QMediaDevices::audioOutputs(), testing::PrivatePulseAudio::kSinkName);
        },
        kMediaTimeoutMs))
        << "Qt does not list the private server's devices";

    PatternCameras cameras(Qt::red);
    // sound keeps its default here, so this side uses the system's devices. The other side uses
    // the generated tone and records what it plays.
    TgowtPeerFactory::Options devices;
    devices.networks = TgowtPeerFactory::Networks::loopbackOnly;
    TgowtPeerFactory a(cameras, devices);
    Playout heard;
    TgowtPeerFactory::Options tone;
    tone.networks = TgowtPeerFactory::Networks::loopbackOnly;
    tone.sound = TgowtPeerFactory::Sound::testTone;
    tone.playoutTap = [&heard](std::span<const std::int16_t> s) { heard.add(s); };
    TgowtPeerFactory b(cameras, tone);

    // Declared after the factories, so the peers and their connections are destroyed before them.
    Peer alice, bob;
    alice.other = &bob;
    bob.other = &alice;
    alice.pc = a.createPeerConnection({});
    bob.pc = b.createPeerConnection({});
    alice.pc->setObserver(&alice);
    bob.pc->setObserver(&bob);
    auto microphone = runSync(a.getUserMedia({.audio = true}));
    alice.pc->addTrack(microphone->tracks().front(), {microphone->id()});
    // Only sound is offered; there is no camera track in this test.
    const SessionDescription offer = runSync(alice.pc->createOffer({.offerToReceiveAudio = true}));
    runSync(alice.pc->setLocalDescription(offer));
    runSync(bob.pc->setRemoteDescription(offer));
    const SessionDescription answer = runSync(bob.pc->createAnswer());
    runSync(bob.pc->setLocalDescription(answer));
    runSync(alice.pc->setRemoteDescription(answer));
    alice.startTrickle();
    bob.startTrickle();
    ASSERT_TRUE(waitUntil([&] { return alice.connected() && bob.connected(); }, kMediaTimeoutMs));
    // Nothing but the private server's microphone makes 523 Hz.
    EXPECT_TRUE(waitUntil([&] { return heard.hears(523.0, 523.0); }, kMediaTimeoutMs))
        << heard.size() << " samples heard";
    // The fixture's destructor does not serve this test, so it does the same steps itself: the
    // observers go first, then both connections close.
    alice.pc->setObserver(nullptr);
    bob.pc->setObserver(nullptr);
    alice.pc->close();
    bob.pc->close();
}

TEST(TgowtPeerFactoryWithSound, QtListsAPrivateServersDevicesAndItsMicrophoneReachesTheFarPeer)
{
    // Its microphone plays 523 Hz, a tone that neither factory in the child is told to make. The
    // server has to stay alive until the child has finished.
    testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.start(523.0)) << pulse.log().toStdString();
    // Runs this same test program again with a filter for the child test and PULSE_SERVER pointing
    // at the private server, for at most 120000 ms.
    const testing::ChildResult child =
        testing::runSelf(QStringLiteral("TgowtPeerFactoryWithSound_Child.*"), QProcessEnvironment::systemEnvironment(),
                         {{QStringLiteral("PULSE_SERVER"), pulse.address()}}, 120000);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // An exit code of 0 is not enough: gtest also exits with 0 when the test was skipped or the
    // filter matched nothing. This line shows that one test really ran and passed.
    EXPECT_TRUE(child.output.contains(QLatin1String("[  PASSED  ] 1 test"))) << child.output.toStdString();
}

TEST(TgowtPeerFactory, TheApplicationsFactoryIsTheStackAndStartsOnFirstUse)
{
    auto& factory = ServiceRegistry::current().get<PeerFactory>();
    // The cast gives null when the registry holds another kind of factory, and the ASSERT then
    // stops the test before stack is used.
    auto* stack = dynamic_cast<TgowtPeerFactory*>(&factory);
    ASSERT_NE(stack, nullptr);
    EXPECT_FALSE(stack->started());
    // Until the webcam owner is wired in, the application lists no camera.
    const auto devices = runSync(factory.enumerateDevices());
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(),
                             [](const MediaDeviceInfo& d) { return d.kind == QLatin1String("videoinput"); }));
    // Making a connection needs the stack's threads, so this is the call that must start it;
    // looking the factory up did not.
    auto pc = factory.createPeerConnection({});
    EXPECT_TRUE(stack->started());
    EXPECT_EQ(pc->signalingState(), SignalingState::stable);
    pc->close();
    // The state can still be read after close(), and it reports closed.
    EXPECT_EQ(pc->signalingState(), SignalingState::closed);
}

}  // namespace tgowt_peer_factory_test
}  // namespace casoru::peer
