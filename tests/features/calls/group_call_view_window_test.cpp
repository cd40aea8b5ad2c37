// The group call view in the real root window, hosted by the messages tab's
// call page: a group call with a connected member, one whose connection is
// not up and an invitee shows a tile per person with the names of the
// conversation list; the invitee's tile says "Connecting…" while the roster
// lists them as "Ringing…"; the call's end takes the view away.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <functional>

#include "app/core/service_registry.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using P = CallManagerProbe;

class GroupCallInTheWindow : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        CallPushBridge::resetForTest();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        auto fake = std::make_unique<testing::FakeCallSource>();
        calls = fake.get();
        ServiceRegistry::current().provide<messages::CallSource>(std::move(fake));
        backend->setFallback(
            [](const testing::RecordedRequest&) { return testing::FakeResponse::envelope(testing::Json::object()); });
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
        hold->release();
        CallPushBridge::resetForTest();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        WindowTest::TearDown();
    }
    bool shows(QQuickItem* root, const QString& name) const
    {
        QQuickItem* i = find(root, name);
        return i && i->isVisible();
    }
    QString textOf(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i ? i->property("text").toString() : QString();
    }

    testing::FakePeerFactory peers;
    std::shared_ptr<testing::FakeHold> hold = std::make_shared<testing::FakeHold>();
    testing::FakeCallSource* calls = nullptr;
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
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    auto own = std::make_shared<testing::FakeStream>("own");
    own->addTrack(std::make_shared<testing::FakeTrack>("own-a", peer::MediaKind::audio));
    P::enterCall(engine, CallPhase::calling, {}, nullptr, own);
    P::setCameraOff(engine, true);
    P::enterGroup(engine, "zz", {"p1", "p2"}, {"p3"});
    ASSERT_TRUE(w.waitFor([&] { return engine.groupParticipantIds().size() == 2; }, 2000));
    peers.connections()[0]->setConnectionState(peer::PeerConnectionState::connected);
    calls->phase_ = CallPhase::inCall;
    calls->group_ = {"p1", "p2"};
    calls->set();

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

    // Leaving ends the call: the engine is idle and the view goes.
    // A tap beside the sheet closes it.
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(w.waitFor([&] { return !shows(view, QStringLiteral("groupRosterSheet")); }, 2000));
    testing::tapItem(w.window(), find(view, QStringLiteral("groupLeaveButton")));
    ASSERT_TRUE(w.waitFor([&] { return engine.phase() == CallPhase::idle; }, 4000));
    EXPECT_FALSE(engine.inGroupCall());
    calls->phase_ = CallPhase::idle;
    calls->group_.clear();
    calls->set();
    EXPECT_TRUE(w.waitFor([&] { return !shows(screen, QStringLiteral("groupCallView")); }, 4000));
}

}  // namespace
}  // namespace casoru
