// The messages screen's call console: streams bound to their renderers only
// when the stream or its tracks change, the nudges that re-attach a renderer
// still black, minimise and the re-bind after the restore, the in-app
// incoming page with answer and decline, and the names of a call's people.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/presentation/in_call_controller.h"
#include "app/observability/message_service.h"
#include "app/services/call_push_bridge.h"
#include "tests/features/messages/presentation/messages_screen_fixture.h"
#include "tests/support/fake_peer_factory.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Records every source it is given: the stream's id, or "-" for none.
class RecordingRenderer final : public CallStreamRenderer {
public:
    void setSource(std::shared_ptr<peer::MediaStream> stream) override
    {
        if (refuse)
            throw std::runtime_error("surface not ready");
        source_ = std::move(stream);
        log.push_back(source_ ? source_->id() : QStringLiteral("-"));
    }
    std::shared_ptr<peer::MediaStream> source() const override { return source_; }
    QSize videoSize() const override { return size; }

    QStringList log;
    QSize size;
    bool refuse = false;

private:
    std::shared_ptr<peer::MediaStream> source_;
};

std::shared_ptr<FakeStream> consoleStream(const QString& id, bool video, bool videoEnabled = true)
{
    auto stream = std::make_shared<FakeStream>(id);
    stream->addTrack(std::make_shared<FakeTrack>(id + "-a", peer::MediaKind::audio));
    if (video) {
        auto track = std::make_shared<FakeTrack>(id + "-v", peer::MediaKind::video);
        track->setEnabled(videoEnabled);
        stream->addTrack(track);
    }
    return stream;
}

class InCallConsoleTest : public MessagesScreenFixture {
protected:
    void SetUp() override
    {
        MessagesScreenFixture::SetUp();
        start();
        auto local = std::make_unique<RecordingRenderer>();
        auto remote = std::make_unique<RecordingRenderer>();
        local_ = local.get();
        remote_ = remote.get();
        console =
            std::make_unique<InCallController>(*calls, screen->conversations(), std::move(local), std::move(remote));
        QObject::connect(&callPushSignals(), &CallPushSignals::minimizedChanged, &noticeHost_, [this](bool minimized) {
            if (minimized)
                ++bridgeMinimized;
        });
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&noticeHost_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost_, [this] {
            if (MessageService::instance()->isVisible())
                notices << MessageService::instance()->text();
        });
    }
    void TearDown() override
    {
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &noticeHost_, nullptr);
        QObject::disconnect(&callPushSignals(), nullptr, &noticeHost_, nullptr);
        console.reset();
        MessagesScreenFixture::TearDown();
    }
    // The engine in a call with p1, holding these streams.
    void inCall(std::shared_ptr<FakeStream> local, std::shared_ptr<FakeStream> remote,
                CallPhase phase = CallPhase::inCall)
    {
        calls->phase_ = phase;
        calls->peer_ = QStringLiteral("p1");
        calls->localStream_ = local ? std::optional(local->id()) : std::nullopt;
        calls->remoteStream_ = remote ? std::optional(remote->id()) : std::nullopt;
        calls->localMedia_ = local;
        calls->remoteMedia_ = remote;
        console->handleCallUpdate();
    }
    void update() { console->handleCallUpdate(); }

    std::unique_ptr<InCallController> console;
    RecordingRenderer* local_ = nullptr;
    RecordingRenderer* remote_ = nullptr;
    int bridgeMinimized = 0;
    QStringList notices;

private:
    QObject noticeHost_;
};

TEST(InCallSignature, NamesTheStreamAndItsTracks)
{
    auto stream = consoleStream("s1", true);
    stream->addTrack(std::make_shared<FakeTrack>("s1-v2", peer::MediaKind::video));
    EXPECT_EQ(InCallController::streamSignature(*stream), "s1|v=2|vid=s1-v,s1-v2|a=1");
    EXPECT_EQ(InCallController::streamSignature(FakeStream("e")), "e|v=0|vid=|a=0");
}

TEST_F(InCallConsoleTest, AStreamIsAssignedAgainOnlyWhenItsTracksChange)
{
    // A voice call, and the peer's video paused, so no nudge joins in.
    calls->remoteVideoPaused_ = true;
    auto remote = consoleStream("mia", false);
    inCall(nullptr, remote);
    update();
    EXPECT_EQ(remote_->log, QStringList{"mia"});
    EXPECT_TRUE(local_->log.isEmpty());

    // The peer turns video on: the surface starts over once.
    remote->addTrack(std::make_shared<FakeTrack>("mia-v", peer::MediaKind::video));
    update();
    update();
    EXPECT_EQ(remote_->log, (QStringList{"mia", "-", "mia"}));

    // Fifty notifications a second for ten seconds, nothing new: no assignment.
    for (int i = 0; i < 500; ++i) {
        clock.advance(20);
        update();
    }
    EXPECT_EQ(remote_->log.size(), 3);

    // A surface that refuses is tried again on the next update.
    auto other = consoleStream("mia2", false);
    calls->remoteMedia_ = other;
    remote_->refuse = true;
    update();
    remote_->refuse = false;
    update();
    EXPECT_EQ(remote_->log.last(), "mia2");
    update();
    EXPECT_EQ(remote_->log.size(), 4);
}

TEST_F(InCallConsoleTest, AStreamTheEngineNoLongerHoldsBindsNothingAndIsLoggedOnce)
{
    ScopedDebugCapture log;
    calls->phase_ = CallPhase::inCall;
    calls->remoteStream_ = QStringLiteral("gone");
    update();
    update();
    EXPECT_TRUE(remote_->log.isEmpty());
    EXPECT_EQ(log.matching(QStringLiteral("stream gone")).size(), 1);
}

TEST_F(InCallConsoleTest, ANudgeReattachesARendererUntilItShowsFrames)
{
    calls->cameraOff_ = true;
    inCall(consoleStream("own", true), consoleStream("mia", true));
    // Bound, then detached and attached again at once.
    EXPECT_EQ(remote_->log, (QStringList{"mia", "-", "mia"}));
    // The own camera is off: never nudged.
    EXPECT_EQ(local_->log, QStringList{"own"});

    clock.advance(179);
    EXPECT_EQ(remote_->log.size(), 3);
    clock.advance(1);
    EXPECT_EQ(remote_->log.size(), 5);
    clock.advance(270);
    EXPECT_EQ(remote_->log.size(), 7);
    // Frames by now: the last two looks leave it alone.
    remote_->size = QSize(1, 1);
    clock.advance(750);
    EXPECT_EQ(remote_->log.size(), 7);
    // Once per call: later updates nudge nothing.
    remote_->size = QSize();
    update();
    clock.advance(1500);
    EXPECT_EQ(remote_->log.size(), 7);
}

TEST_F(InCallConsoleTest, ADisabledVideoTrackIsNudgedOnlyOnceItIsEnabled)
{
    calls->cameraOff_ = true;
    auto remote = consoleStream("mia", true, false);
    inCall(nullptr, remote);
    clock.advance(1300);
    EXPECT_EQ(remote_->log, QStringList{"mia"});
    remote->tracksOf(peer::MediaKind::video).front()->setEnabled(true);
    update();
    EXPECT_EQ(remote_->log, (QStringList{"mia", "-", "mia"}));
    update();
    clock.advance(1300);
    // Still black: looked at four times.
    EXPECT_EQ(remote_->log.size(), 3 + 4 * 2);
}

TEST_F(InCallConsoleTest, MinimiseLetsGoOfBothStreamsAndTheRestoreBindsThemAfter160Ms)
{
    calls->cameraOff_ = true;
    calls->remoteVideoPaused_ = true;
    inCall(consoleStream("own", false), consoleStream("mia", false));
    console->minimize();
    EXPECT_TRUE(console->minimized());
    EXPECT_EQ(bridgeMinimized, 1);
    EXPECT_EQ(local_->log, (QStringList{"own", "-"}));
    EXPECT_EQ(remote_->log, (QStringList{"mia", "-"}));
    update();
    EXPECT_EQ(remote_->log.size(), 2) << "nothing is bound while minimised";

    EXPECT_TRUE(CallPushBridge::isMinimised());
    // The floating window says it is still minimised: nothing.
    console->handleMinimizedChanged(true);
    EXPECT_TRUE(console->minimized());
    // Its tap expands the call through the bridge.
    CallPushBridge::expandCall();
    EXPECT_FALSE(console->minimized());
    clock.advance(159);
    EXPECT_EQ(remote_->log.size(), 2);
    clock.advance(1);
    EXPECT_EQ(local_->log.last(), "own");
    EXPECT_EQ(remote_->log.last(), "mia");

    // A call minimised while it rang out is back full screen once it connects.
    calls->phase_ = CallPhase::idle;
    update();
    inCall(nullptr, nullptr, CallPhase::calling);
    console->minimize();
    calls->phase_ = CallPhase::connecting;
    update();
    EXPECT_FALSE(console->minimized());
}

TEST_F(InCallConsoleTest, EachGroupMemberHasARendererBoundToItsStreamWhileInTheCall)
{
    auto ann = consoleStream("ann", true);
    calls->group_ = QStringList{"a1", "b1"};
    calls->groupStreams_.insert("a1", ann);
    // The one-to-one remote side is not nudged in a group call.
    inCall(nullptr, consoleStream("mia", true));
    EXPECT_EQ(remote_->log, QStringList{"mia"});
    ASSERT_NE(console->groupVideo("a1"), nullptr);
    ASSERT_NE(console->groupVideo("b1"), nullptr);
    EXPECT_EQ(console->groupVideo("a1")->stream(), ann);
    EXPECT_EQ(console->groupVideo("b1")->stream(), nullptr);
    EXPECT_EQ(console->groupVideos().size(), 2);
    const int annTexture = console->groupVideo("a1")->textureId();
    for (int i = 0; i < 20; ++i)
        update();
    EXPECT_EQ(console->groupVideo("a1")->textureId(), annTexture) << "an unchanged stream is not assigned again";

    // Bo's stream arrives; Ann leaves and her renderer goes.
    auto bo = consoleStream("bo", true);
    calls->groupStreams_.insert("b1", bo);
    calls->group_ = QStringList{"b1"};
    update();
    EXPECT_EQ(console->groupVideo("a1"), nullptr);
    EXPECT_EQ(console->groupVideo("b1")->stream(), bo);

    // Minimised and restored: the member is bound again with the rest.
    console->minimize();
    CallPushBridge::expandCall();
    clock.advance(InCallController::kRebindAfterRestoreMs);
    EXPECT_EQ(console->groupVideo("b1")->stream(), bo);

    // The group call is over: no member renderer is left.
    calls->group_.clear();
    calls->inGroup_ = false;
    update();
    EXPECT_TRUE(console->groupVideos().isEmpty());
}

TEST_F(InCallConsoleTest, TheIncomingPageShowsForAnInviteAndForAnOfferOnlyOnRequest)
{
    // An offer alone is left to the app-wide overlay.
    calls->offerCaller_ = QStringLiteral("p1");
    update();
    EXPECT_FALSE(console->shouldShowInAppIncoming());
    // The overlay asks the push bridge; the console takes the request.
    CallPushBridge::requestIncomingCallPage();
    EXPECT_TRUE(console->shouldShowInAppIncoming());
    EXPECT_FALSE(CallPushBridge::incomingCallPageRequested());
    EXPECT_EQ(console->incomingTitle(), "Incoming voice call...");

    // Answered: the engine takes it and the page gives way to the call.
    spawnGuarded(console->answerCall(true));
    settle();
    EXPECT_EQ(calls->acceptedCalls_, std::vector<bool>{true});
    // Half a second on, the history reloads.
    const auto historyLoads = [&] { return backend->requestsTo("GET", "/Call/logs").size(); };
    // The screen's own first load, which a busy machine can hold up until
    // after the answer's half second.
    ASSERT_TRUE(waitUntil([&] { return historyLoads() >= 1; }, 15000));
    const auto loadsBefore = historyLoads();
    clock.advance(499);
    settle();
    EXPECT_EQ(historyLoads(), loadsBefore);
    clock.advance(1);
    // A request over TLS to the backend, which a busy machine can hold up.
    EXPECT_TRUE(waitUntil([&] { return historyLoads() == loadsBefore + 1; }, 15000));
    EXPECT_FALSE(console->shouldShowInAppIncoming());
    // A call update with nothing pending clears the request.
    update();
    EXPECT_FALSE(console->incomingPageRequested());

    // A group video invite shows the page on the next update by itself.
    calls->phase_ = CallPhase::idle;
    calls->inviter_ = QStringLiteral("p2");
    calls->inviteIsVideo_ = true;
    calls->failGroupAccept_ = QStringLiteral("room is full");
    update();
    EXPECT_TRUE(console->shouldShowInAppIncoming());
    EXPECT_EQ(console->incomingTitle(), "Incoming group video call...");
    runSync(console->answerCall(true));
    EXPECT_EQ(calls->acceptedGroups_, std::vector<bool>{true});
    EXPECT_EQ(notices.last(), "Failed to join group call: room is full");
    console->decline();
    settle();
    EXPECT_EQ(calls->declinedGroups_, 1);
    EXPECT_EQ(calls->declinedCalls_, 0);
    update();

    // A request with nothing pending and no call sets nothing.
    console->handleIncomingPageRequest(true);
    EXPECT_FALSE(console->incomingPageRequested());

    // A failed answer says why; a decline reaches the engine.
    calls->offerCaller_ = QStringLiteral("p1");
    calls->failAccept_ = QStringLiteral("Call failed to connect");
    runSync(console->answerCall(false));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last(), "Failed to answer call: Call failed to connect");
    console->decline();
    settle();
    EXPECT_EQ(calls->declinedCalls_, 1);
}

TEST_F(InCallConsoleTest, PeopleOfACallAreNamedFromTheConnectionsElseAsGuests)
{
    runSync(db().saveContacts(
        "U1",
        {Json{
            {"userId", "known1"}, {"firstName", " Mia "}, {"lastName", "Chen"}, {"pictureUrl", " http://p/m.png "}}}));
    runSync(screen->conversations().loadCachedConnections());
    EXPECT_EQ(console->participantName("known1"), "Mia Chen");
    EXPECT_EQ(console->participantAvatar("known1"), std::optional<QString>("http://p/m.png"));
    EXPECT_EQ(console->participantName("abcdef"), "Guest");
    EXPECT_EQ(console->participantName("abcdefg"), "Guest abcdef");
    EXPECT_EQ(console->participantAvatar("abcdefg"), std::nullopt);

    calls->offerCaller_ = QStringLiteral("known1");
    calls->offerHasVideo_ = true;
    EXPECT_EQ(console->incomingCallerName(), "Mia Chen");
    EXPECT_EQ(console->incomingTitle(), "Incoming video call...");
    calls->offerCaller_ = QStringLiteral("stranger");
    calls->callerLabel_ = QStringLiteral(" Sam ");
    EXPECT_EQ(console->incomingCallerName(), "Sam");
}

TEST_F(InCallConsoleTest, PeopleAddedToAOneToOneCallUpgradeItWithTheFirstAndInviteTheOthers)
{
    runSync(
        db().saveContacts("U1",
                          {Json{{"userId", "p1"}, {"firstName", "Mia"}}, Json{{"userId", "a1"}, {"firstName", "Ann"}},
                           Json{{"userId", "b1"}, {"firstName", "Bo"}}, Json{{"userId", "c1"}, {"firstName", "Cy"}},
                           Json{{"userId", "d1"}, {"firstName", "Di"}}}));
    runSync(screen->conversations().loadCachedConnections());
    calls->pendingInvitees_ = QStringList{"d1"};
    console->setSelfIdentity([] { return InCallController::SelfIdentity{" ", "", ""}; });

    inCall(nullptr, nullptr);
    // Neither the peer nor someone already invited is offered.
    QStringList offered;
    for (const QVariant& c : console->addPeopleCandidates())
        offered << c.toMap().value("userId").toString();
    EXPECT_EQ(offered, (QStringList{"a1", "b1", "c1"}));

    runSync(console->runAddPeople({"a1", "b1", "c1"}));
    ASSERT_EQ(calls->upgrades_.size(), 1u);
    EXPECT_EQ(calls->upgrades_[0].first, "a1");
    EXPECT_EQ(calls->upgrades_[0].second, (Json{{"inviterName", "CaSORU Caller"}}));
    EXPECT_EQ(calls->groupInvites_, (QStringList{"b1", "c1"}));

    // In the group call now, more people are invited under the own name.
    console->setSelfIdentity([] { return InCallController::SelfIdentity{"Uma", "One", "http://p/u.png"}; });
    runSync(console->runAddPeople({"d1"}));
    ASSERT_EQ(calls->inviterIdentities_.size(), 1u);
    EXPECT_EQ(calls->inviterIdentities_[0], (Json{{"inviterName", "Uma One"}, {"inviterAvatar", "http://p/u.png"}}));
    EXPECT_EQ(calls->groupInvites_.last(), "d1");
    EXPECT_EQ(calls->upgrades_.size(), 1u);

    // An upgrade the engine refused invites nobody else.
    calls->inGroup_ = false;
    calls->groupRoom_.reset();
    calls->groupInvites_.clear();
    runSync(console->runAddPeople({"a1", "b1"}));
    EXPECT_EQ(calls->upgrades_.size(), 2u);
    EXPECT_TRUE(calls->groupInvites_.isEmpty());
}

}  // namespace
