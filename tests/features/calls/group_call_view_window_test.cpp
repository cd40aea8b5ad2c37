// The group call view in the real root window, hosted by the messages tab's
// call page: a group call with a connected member, one whose connection is
// not up and an invitee shows a tile per person with the names of the
// conversation list; the invitee's tile says "Connecting…" while the roster
// lists them as "Ringing…". The shared control bar drives the call: the
// audio sheet holds the controls up while it is open, a sticker from the
// More sheet reaches every member through the call hub, and hanging up
// leaves the group and takes the view away. A group call that comes while a
// conversation's own page is open (a narrow window) shows there in the same
// group view, not in the one-to-one view.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/group_call_view_state.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/call_window_test.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using P = CallManagerProbe;

class GroupCallInTheWindow : public testing::CallWindowTest {
protected:
    void SetUp() override
    {
        CallWindowTest::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        callHub = std::make_unique<testing::FakeSignalRHub>(*backend, QStringLiteral("/CallHub"));
        router = std::make_unique<testing::FakeCallHub>(
            *callHub, [](const testing::FakeSignalRHub::Client&) { return QStringLiteral("u1"); });
        backend->route(
            "GET", "/DirectMessage/conversations",
            testing::FakeResponse::envelope(testing::Json{{"conversations", testing::Json::array()}}).heldBy(hold));
        testing::runSync(ServiceRegistry::current().get<ChatLocalDb>().saveConversations(
            "u1",
            {testing::Json{{"userId", "p1"}, {"displayName", "Mia Chen"}, {"lastAt", "2024-05-01T10:05:00.000"}},
             testing::Json{{"userId", "p2"}, {"displayName", "Leo Park"}, {"lastAt", "2024-05-01T10:04:00.000"}},
             testing::Json{{"userId", "p3"}, {"displayName", "Ana Ruiz"}, {"lastAt", "2024-05-01T10:03:00.000"}}}));
    }
    void TearDown() override
    {
        closeWindow();
        router.reset();
        callHub.reset();
        hold->release();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallWindowTest::TearDown();
    }
    bool shows(QQuickItem* root, const QString& name) const
    {
        QQuickItem* i = find(root, name);
        return i && i->isVisible();
    }
    // The sheets and the pickers are popups: they live in the window's
    // overlay, not under the view.
    bool showsInScene(const QString& name) const
    {
        QQuickItem* i = findInScene(name);
        return i && i->isVisible();
    }
    QString textOf(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i ? i->property("text").toString() : QString();
    }

    // Stickers sent to the call hub: {target user, sticker} in order.
    std::vector<std::pair<QString, QString>> sentReactions() const
    {
        std::vector<std::pair<QString, QString>> sent;
        for (const testing::FakeSignalRHub::Invocation& i : callHub->invocations()) {
            if (i.target == QLatin1String("SendReaction") && i.arguments.size() >= 2 && i.arguments[0].is_string() &&
                i.arguments[1].is_object())
                sent.emplace_back(QString::fromStdString(i.arguments[0].get<std::string>()),
                                  QString::fromStdString(i.arguments[1].value("sticker", std::string())));
        }
        return sent;
    }

    // The engine in a group call as "zz" with Mia and Leo (and the
    // invitees, not joined yet); the own stream has audio, and video
    // unless the camera is off.
    CallManager& joinGroup(const QStringList& invited, bool cameraOn)
    {
        CallManager& engine = ServiceRegistry::current().get<CallManager>();
        own = std::make_shared<testing::FakeStream>("own");
        own->addTrack(std::make_shared<testing::FakeTrack>("own-a", peer::MediaKind::audio));
        if (cameraOn)
            own->addTrack(std::make_shared<testing::FakeTrack>("own-v", peer::MediaKind::video));
        P::enterCall(engine, CallPhase::calling, {}, nullptr, own);
        if (!cameraOn)
            P::setCameraOff(engine, true);
        P::enterGroup(engine, "zz", {"p1", "p2"}, invited);
        if (!window().waitFor([&] { return engine.groupParticipantIds().size() == 2; }, 2000))
            ADD_FAILURE() << "the group call has no members";
        return engine;
    }
    // The screen's call source: the group call with Mia and Leo runs.
    void reportGroupCall()
    {
        calls->phase_ = CallPhase::inCall;
        calls->group_ = {"p1", "p2"};
        calls->set();
    }

    std::shared_ptr<testing::FakeStream> own;  // the user's own stream, once in a call
    testing::FakePeerFactory peers;
    std::unique_ptr<testing::FakeSignalRHub> callHub;
    std::unique_ptr<testing::FakeCallHub> router;
    std::shared_ptr<testing::FakeHold> hold = std::make_shared<testing::FakeHold>();
};

TEST_F(GroupCallInTheWindow, TilesForEveryoneAndTheRosterSaysWhoStillRings)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(1280, 720)));
    testing::AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return shows(screen, QStringLiteral("conversationRow:2"));
        },
        4000));

    // A group call: Mia connected, Leo joined but not connected, Ana invited.
    CallManager& engine = joinGroup({"p3"}, false);
    peers.connections()[0]->setConnectionState(peer::PeerConnectionState::connected);
    reportGroupCall();

    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("groupCallView"));
            return view && view->isVisible();
        },
        4000));
    EXPECT_FALSE(shows(screen, QStringLiteral("wavechatCallView")));
    EXPECT_EQ(textOf(view, "groupCallStatusLine"), "3 in call");
    QQuickItem* mia = find(view, QStringLiteral("groupTile_p1"));
    QQuickItem* leo = find(view, QStringLiteral("groupTile_p2"));
    QQuickItem* ana = find(view, QStringLiteral("groupTile_p3"));
    ASSERT_TRUE(mia && leo && ana);
    EXPECT_TRUE(shows(view, QStringLiteral("groupTileSelf")));
    EXPECT_FALSE(shows(mia, QStringLiteral("groupTileConnecting")));
    EXPECT_TRUE(shows(leo, QStringLiteral("groupTileConnecting")));
    EXPECT_TRUE(shows(ana, QStringLiteral("groupTileConnecting")));
    EXPECT_EQ(textOf(ana, "groupTileInitial"), "A");
    // Four tiles in two rows of two.
    EXPECT_EQ(leo->y(), mia->y() + mia->height() + 6);
    EXPECT_EQ(find(find(view, QStringLiteral("groupRosterButton")), QStringLiteral("roundButtonBadge"))
                  ->findChildren<QQuickItem*>()
                  .value(0)
                  ->property("text")
                  .toString(),
              "4");
    testing::saveWindowShots(w, QStringLiteral("group_call_view_"));

    // The roster: Leo is connecting, Ana still rings.
    testing::tapItem(w.window(), find(view, QStringLiteral("groupRosterButton")));
    ASSERT_TRUE(w.waitFor([&] { return shows(view, QStringLiteral("groupRosterSheet")); }, 2000));
    EXPECT_EQ(textOf(view, "groupRosterTitle"), "In this call (3)");
    QStringList subtitles;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("groupRosterSubtitle") && item->isVisible())
            subtitles << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(find(view, QStringLiteral("groupRosterSheet")));
    EXPECT_EQ(subtitles, (QStringList{"Connected", "Connecting…", "Ringing…"}));
    testing::saveWindowShots(w, QStringLiteral("group_call_roster_"));

    // A tap beside the sheet closes it.
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(w.waitFor([&] { return !shows(view, QStringLiteral("groupRosterSheet")); }, 2000));

    // The shared bar: the audio sheet holds the controls up while it is open.
    auto* state = qobject_cast<GroupCallViewState*>(view->property("viewState").value<QObject*>());
    ASSERT_TRUE(state);
    ASSERT_TRUE(shows(view, QStringLiteral("callControlBar")));
    testing::tapItem(w.window(), find(view, QStringLiteral("callAudioButton")));
    ASSERT_TRUE(w.waitFor([&] { return showsInScene(QStringLiteral("callAudioSheet")); }, 2000));
    EXPECT_FALSE(state->hideScheduled());
    EXPECT_EQ(findInScene(QStringLiteral("outputMuteTile"))->property("subtitle").toString(),
              "Silence everyone else’s audio");
    testing::saveWindowShots(w, QStringLiteral("group_call_audio_"));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(w.waitFor([&] { return !showsInScene(QStringLiteral("callAudioSheet")); }, 2000));
    EXPECT_TRUE(state->hideScheduled());

    // A sticker from the More sheet goes to every member through the hub.
    ASSERT_TRUE(w.waitFor([&] { return engine.hubConnected(); }, 6000));
    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    ASSERT_TRUE(w.waitFor([&] { return showsInScene(QStringLiteral("callMoreSheet")); }, 2000));
    EXPECT_FALSE(showsInScene(QStringLiteral("moreRow:requestControl")));
    testing::saveWindowShots(w, QStringLiteral("group_call_more_"));
    const QString sticker =
        view->property("controls").value<QObject*>()->property("quickStickers").toStringList().value(0);
    ASSERT_FALSE(sticker.isEmpty());
    tapInSceneOnceLaidOut(QStringLiteral("quickSticker:0"));
    ASSERT_TRUE(w.waitFor([&] { return sentReactions().size() == 2; }, 4000));
    std::vector<std::pair<QString, QString>> sent = sentReactions();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<QString, QString>>{{"p1", sticker}, {"p2", sticker}}));
    EXPECT_FALSE(showsInScene(QStringLiteral("callMoreSheet")));

    // Hanging up leaves the group: the engine is idle and the view goes.
    testing::tapItem(w.window(), find(view, QStringLiteral("callHangUpButton")));
    ASSERT_TRUE(w.waitFor([&] { return engine.phase() == CallPhase::idle; }, 4000));
    EXPECT_FALSE(engine.inGroupCall());
    calls->phase_ = CallPhase::idle;
    calls->group_.clear();
    calls->set();
    EXPECT_TRUE(w.waitFor([&] { return !shows(screen, QStringLiteral("groupCallView")); }, 4000));
}

TEST_F(GroupCallInTheWindow, TheMoreSheetSharesWithEveryMemberAndAMembersShareTakesTheFocus)
{
    peers.fakeDesktop().sources_ = {{QStringLiteral("screen:0"), QStringLiteral("Built-in display"), false},
                                    {QStringLiteral("window:11"), QStringLiteral("Quarterly report"), true}};
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(1280, 720)));
    testing::AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return shows(screen, QStringLiteral("conversationRow:2"));
        },
        4000));

    // A group video call with Mia and Leo, both connected, both on camera.
    CallManager& engine = joinGroup({}, true);
    const std::vector<testing::FakePeerConnection*> pcs = peers.connections();
    ASSERT_EQ(pcs.size(), 2u);
    for (size_t i = 0; i < pcs.size(); ++i) {
        const QString who = i == 0 ? QStringLiteral("mia") : QStringLiteral("leo");
        auto stream = std::make_shared<testing::FakeStream>(who);
        auto video = std::make_shared<testing::FakeTrack>(who + QStringLiteral("-v"), peer::MediaKind::video);
        stream->addTrack(video);
        pcs[i]->observer()->onTrack(video, {stream});
        pcs[i]->setConnectionState(peer::PeerConnectionState::connected);
    }
    reportGroupCall();
    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("groupCallView"));
            return view && view->isVisible() && shows(view, QStringLiteral("callControlBar"));
        },
        4000));
    const auto videoOf = [&](const char* tile) {
        return find(find(view, QString::fromLatin1(tile)), QStringLiteral("groupTileVideo"));
    };
    ASSERT_TRUE(videoOf("groupTile_p1") && videoOf("groupTile_p2") && videoOf("groupTileSelf"));
    EXPECT_TRUE(videoOf("groupTile_p1")->isVisible());

    // Mia shares her screen: her picture stays whole, the cameras step back.
    ASSERT_TRUE(w.waitFor([&] { return engine.hubConnected(); }, 6000));
    router->toUser(QStringLiteral("u1"), "ReceiveReaction",
                   testing::Json::array({"p1", {{"type", "screenShare"}, {"sharing", true}}}));
    ASSERT_TRUE(w.waitFor([&] { return videoOf("groupTileSelf")->opacity() < 0.3; }, 3000));
    EXPECT_TRUE(w.waitFor([&] { return videoOf("groupTile_p2")->opacity() < 0.3; }, 3000));
    EXPECT_EQ(videoOf("groupTile_p1")->opacity(), 1.0);
    testing::saveWindowShots(w, QStringLiteral("group_call_member_sharing_"));
    router->toUser(QStringLiteral("u1"), "ReceiveReaction",
                   testing::Json::array({"p1", {{"type", "screenShare"}, {"sharing", false}}}));
    ASSERT_TRUE(w.waitFor([&] { return videoOf("groupTileSelf")->opacity() == 1.0; }, 3000));

    // The More sheet's "Share screen" opens the picker; a window goes to everyone.
    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    tapInSceneOnceLaidOut(QStringLiteral("moreRow:share"));
    ASSERT_TRUE(w.waitFor([&] { return showsInScene(QStringLiteral("sourceTile:window:11")); }, 3000));
    EXPECT_EQ(findInScene(QStringLiteral("sourcePickerTitle"))->property("text").toString(), "Choose what to share");
    testing::saveWindowShots(w, QStringLiteral("group_call_source_picker_"));
    tapInSceneOnceLaidOut(QStringLiteral("sourceTile:window:11"));
    ASSERT_TRUE(w.waitFor([&] { return engine.isScreenSharing(); }, 3000));
    EXPECT_EQ(engine.screenSourceId(), QStringLiteral("window:11"));
    const auto shared = engine.localStream()->tracksOf(peer::MediaKind::video).front();
    for (testing::FakePeerConnection* pc : pcs)
        EXPECT_EQ(pc->videoSender()->track(), shared);
    ASSERT_TRUE(w.waitFor([&] { return !showsInScene(QStringLiteral("screenSourcePicker")); }, 3000));
    // No call video is drawn while the screen is shared.
    EXPECT_TRUE(shows(view, QStringLiteral("groupSharingPlaceholder")));
    EXPECT_FALSE(shows(view, QStringLiteral("groupCallGrid")));
    testing::saveWindowShots(w, QStringLiteral("group_call_sharing_"));

    // "Stop sharing screen" puts the camera back on every member's sender.
    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    ASSERT_TRUE(w.waitFor([&] { return showsInScene(QStringLiteral("moreRow:stopShare")); }, 3000));
    testing::saveWindowShots(w, QStringLiteral("group_call_more_sharing_"));
    tapInSceneOnceLaidOut(QStringLiteral("moreRow:stopShare"));
    ASSERT_TRUE(w.waitFor([&] { return !engine.isScreenSharing(); }, 3000));
    for (testing::FakePeerConnection* pc : pcs)
        EXPECT_EQ(pc->videoSender()->track(), own->tracksOf(peer::MediaKind::video).front());
    // Each member heard of the start and of the stop.
    const auto shareSends = [&] {
        std::vector<std::pair<QString, bool>> sent;
        for (const testing::FakeSignalRHub::Invocation& i : callHub->invocations())
            if (i.target == QLatin1String("SendReaction") && i.arguments.size() >= 2 && i.arguments[0].is_string() &&
                i.arguments[1].is_object() && i.arguments[1].value("type", std::string()) == "screenShare")
                sent.emplace_back(QString::fromStdString(i.arguments[0].get<std::string>()),
                                  i.arguments[1].value("sharing", false));
        return sent;
    };
    const std::vector<std::pair<QString, bool>> told{{"p1", true}, {"p2", true}, {"p1", false}, {"p2", false}};
    EXPECT_TRUE(w.waitFor([&] { return shareSends() == told; }, 4000));
    EXPECT_TRUE(w.waitFor([&] { return shows(view, QStringLiteral("groupCallGrid")); }, 3000));
    EXPECT_FALSE(shows(view, QStringLiteral("groupSharingPlaceholder")));
}

TEST_F(GroupCallInTheWindow, AGroupCallOverAnOpenConversationShowsTheGroupView)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(420, 760)));
    testing::AppWindow& w = window();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            row =
                find(find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen")), QStringLiteral("conversationRow:0"));
            return row && row->isVisible();
        },
        4000));
    testing::tapItem(w.window(), row);
    ASSERT_TRUE(w.waitFor([&] { return topIs("ChatThreadScreen"); }, 4000));
    QQuickItem* page = w.topScreen();

    CallManager& engine = joinGroup({}, false);
    reportGroupCall();

    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(page, QStringLiteral("groupCallView"));
            return view && view->isVisible() && find(view, QStringLiteral("groupTile_p2"));
        },
        4000));
    EXPECT_FALSE(find(page, QStringLiteral("wavechatCallView")));
    EXPECT_EQ(textOf(view, "groupCallStatusLine"), "3 in call");
    EXPECT_EQ(textOf(find(view, QStringLiteral("groupTile_p2")), "groupTileInitial"), "L");
    testing::saveWindowShots(w, QStringLiteral("group_call_thread_page_"));

    // Minimise: the conversation shows again, the call goes on.
    testing::tapItem(w.window(), find(view, QStringLiteral("groupMinimizeButton")));
    ASSERT_TRUE(w.waitFor([&] { return shows(page, QStringLiteral("chatThreadPage")); }, 2000));
    EXPECT_FALSE(find(page, QStringLiteral("groupCallView")));
    EXPECT_TRUE(engine.inGroupCall());
}

}  // namespace
}  // namespace casoru
