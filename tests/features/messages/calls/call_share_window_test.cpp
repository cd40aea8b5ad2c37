// A screen share in the real root window, on the real WebRTC stack and a
// private X desktop, as a user does it: a video call on the messages tab's
// call page, More, "Share screen", a window's tile, the banner's "Stop", the
// microphone and the end-call button each react at once, and then the
// program quits without a fault. The run is a child process on the X
// display, so its own exit status (0, and nothing from the sanitizers) is
// what the test reads.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "app/core/service_registry.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/chat_local_db.h"
#include "app/services/webrtc/peer_stack.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/call_window_test.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_desktop.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using P = CallManagerProbe;

class CallShareInTheWindow_Child : public testing::CallWindowTest {
protected:
    void SetUp() override
    {
        CallWindowTest::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
        peer::PeerStackOptions options;
        options.networks = peer::PeerStackOptions::Networks::loopbackOnly;
        options.sound = peer::PeerStackOptions::Sound::testTone;
        stack = peer::makeProgramPeerFactory(provider, options);
        ServiceRegistry::current().borrow<peer::PeerFactory>(stack.get());
        // The server's list stays on its way: the cached conversation names the peer.
        backend->route(
            "GET", "/DirectMessage/conversations",
            testing::FakeResponse::envelope(testing::Json{{"conversations", testing::Json::array()}}).heldBy(hold));
        testing::runSync(ServiceRegistry::current().get<ChatLocalDb>().saveConversations(
            "u1", {testing::Json{{"userId", "p1"},
                                 {"displayName", "Mia Chen"},
                                 {"lastMessage", "Call me"},
                                 {"lastAt", "2024-05-01T10:05:00.000"}}}));
    }
    void TearDown() override
    {
        closeWindow();
        // The engine lets its connection go before the stack that made it.
        P::disposePeer(ServiceRegistry::current().get<CallManager>());
        hold->release();
        CallWindowTest::TearDown();
        ServiceRegistry::current().forget<peer::PeerFactory>(stack.get());
        stack.reset();
    }
    bool shows(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    // The bar shown, as a user brings it back when it has hidden itself: the
    // pointer moves over the call (a click there would show it on the press
    // and hide it again on the click).
    void revealControls(QQuickItem* view)
    {
        QObject* state = view->property("viewState").value<QObject*>();
        if (!state->property("controlsVisible").toBool()) {
            const QPoint at = view->mapToScene(QPointF(view->width() / 2, view->height() / 3)).toPoint();
            QTest::mouseMove(window().window(), at);
            QTest::mouseMove(window().window(), at + QPoint(20, 10));
        }
        ASSERT_TRUE(window().waitFor(
            [&] {
                QQuickItem* slot = find(view, QStringLiteral("callControlSlot"));
                return state->property("controlsVisible").toBool() && slot->isEnabled() && slot->opacity() == 1.0;
            },
            4000));
    }

    testing::FakeWebcamSource cams;
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    std::unique_ptr<peer::PeerFactory> stack;
    std::shared_ptr<testing::FakeHold> hold = std::make_shared<testing::FakeHold>();
};

TEST_F(CallShareInTheWindow_Child, ShareStopMuteHangUp)
{
    CASORU_CHILD_ONLY();
    const QString sharedWindow = qEnvironmentVariable("CASORU_SHARED_WINDOW");
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(1280, 720)));
    testing::AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return shows(screen, "conversationRow:0");
        },
        8000));

    // A video call with Mia whose camera is on its sender, on the real stack.
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), P::connect(engine));
    testing::runSync(P::ensureLocalStream(engine, true));
    P::publish(engine);
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    calls->set();
    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("wavechatCallView"));
            return shows(view, "wavechatCallView") && shows(view, "callControlBar");
        },
        8000));

    // More, "Share screen", the window's tile.
    revealControls(view);
    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    tapInSceneOnceLaidOut(QStringLiteral("moreRow:share"));
    const QString tile = QStringLiteral("sourceTile:window:") + sharedWindow;
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* t = findInScene(tile);
            return t && t->isVisible();
        },
        8000))
        << "no tile for window " << sharedWindow.toStdString();
    tapInSceneOnceLaidOut(tile);
    ASSERT_TRUE(w.waitFor([&] { return engine.isScreenSharing(); }, 8000));
    EXPECT_EQ(engine.screenSourceId(), QStringLiteral("window:") + sharedWindow);
    ASSERT_TRUE(w.waitFor([&] { return shows(view, "ownSharingBanner"); }, 4000));
    testing::saveWindowShots(w, QStringLiteral("call_sharing_"));

    // The banner's "Stop" brings the camera back.
    testing::tapItem(w.window(), find(view, QStringLiteral("stopShareButton")));
    ASSERT_TRUE(w.waitFor([&] { return !engine.isScreenSharing(); }, 8000));

    // The bar's buttons answer after the share.
    revealControls(view);
    const bool muted = engine.isMuted();
    testing::tapItem(w.window(), find(view, QStringLiteral("callMicButton")));
    ASSERT_TRUE(w.waitFor([&] { return engine.isMuted() != muted; }, 4000)) << "the microphone did not answer";
    revealControls(view);
    testing::tapItem(w.window(), find(view, QStringLiteral("callHangUpButton")));
    ASSERT_TRUE(w.waitFor([&] { return calls->endedCalls_ == 1; }, 4000)) << "the end-call button did not answer";
    EXPECT_TRUE(w.waitFor([&] { return !shows(screen, "callConsolePage"); }, 4000));
    P::disposePeer(engine);
    // Quitting: the window and every service go as the program's do.
    closeWindow();
}

TEST(CallShareInTheWindow, AShareItsStopMuteAndHangUpAnswerAndTheProgramQuitsCleanly)
{
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    const unsigned long report =
        desktop.addWindow(QStringLiteral("Quarterly report"), QRect(100, 100, 400, 300), 0x3366cc);
    ASSERT_NE(report, 0u) << desktop.error().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("CASORU_SHARED_WINDOW"), QString::number(report));
    const testing::ChildResult r = testing::runSelf("CallShareInTheWindow_Child.ShareStopMuteHangUp", env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QLatin1String("AddressSanitizer"))) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QLatin1String("runtime error"))) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("[  PASSED  ] 1 test"))) << r.output.toStdString();
}

}  // namespace
}  // namespace casoru
