// The one owner of the webcams against fake webcams: consumers share one
// open, the webcam closes after the last feed, failures and unplugging reach
// every consumer, and a consumer may let go from inside its own callback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVideoFrame>

#include <memory>

#include "app/services/cameras/webcam_broker.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs a WebcamBroker over a FakeWebcamSource and checks what its consumers see. Tests ask the
// broker for feeds by webcam id, then drive the fake by hand: sending frames, failing an open or
// unplugging. Results are read at both ends, from callbacks on the feeds and from open counts on
// the fake. A feed is held by unique_ptr, so resetting the pointer is how a consumer lets go;
// unless it is unplugged, the webcam stays open while one feed on it is left.
class WebcamBrokerTest : public ::testing::Test {
protected:
    // The order counts: cam-1 comes first, so it heads the lists and is the one an empty id opens.
    // Only cam-2 gets a picture, which its frames show in place of the numbered pattern.
    void SetUp() override
    {
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
        cams.add(QStringLiteral("cam-2"), QStringLiteral("Face"),
                 QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")));
    }
    // Blocks until the open has finished and hands the feed over to the caller. A failed open
    // comes out of here as the exception the broker raised.
    std::unique_ptr<peer::CameraFeed> open(const QString& id, QSize size = QSize(640, 480))
    {
        return runSync(broker.open(id, size));
    }

    // Must stay above the broker: members are built top down and destroyed bottom up, so the
    // broker gets a finished source and goes before it.
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
};

TEST_F(WebcamBrokerTest, ListsTheWebcamsAsVideoInputsAtOnceOrAfterAWait)
{
    WebcamBrokerProvider provider(broker);
    // The same list by three routes: at once from the broker, awaited from the broker, and awaited
    // through the provider.
    const std::vector<std::vector<peer::MediaDeviceInfo>> lists = {broker.cameras(), runSync(broker.listCameras()),
                                                                   runSync(provider.listCameras())};
    for (const auto& list : lists) {
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].deviceId, "cam-1");
        EXPECT_EQ(list[0].label, "Front camera");
        EXPECT_EQ(list[1].deviceId, "cam-2");
        EXPECT_EQ(list[1].kind, "videoinput");
    }
}

TEST_F(WebcamBrokerTest, TwoConsumersShareOneOpenAndBothGetEveryFrame)
{
    auto call = open(QStringLiteral("cam-1"));
    auto watcher = open(QStringLiteral("cam-1"));
    std::vector<int> callFrames, watcherFrames;
    call->onFrame = [&](const QVideoFrame& f) { callFrames.push_back(FakeWebcamSource::stampedNumber(f.toImage())); };
    watcher->onFrame = [&](const QVideoFrame& f) {
        watcherFrames.push_back(FakeWebcamSource::stampedNumber(f.toImage()));
    };
    // The fake numbers its frames from 0, so three frames read 0, 1, 2. The one sent later, after
    // `call` is gone, brings the watcher to four.
    cams.sendFrames(3);
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);
    EXPECT_EQ(broker.feedCount(QStringLiteral("cam-1")), 2);
    EXPECT_EQ(callFrames, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(watcherFrames, callFrames);

    // Released after the last consumer, not before.
    call.reset();
    EXPECT_TRUE(cams.openNow(QStringLiteral("cam-1")));
    cams.sendFrames(1);
    EXPECT_EQ(watcherFrames.size(), 4u);
    watcher.reset();
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
    EXPECT_FALSE(broker.isOpen(QStringLiteral("cam-1")));

    // The next consumer opens it anew.
    auto again = open(QStringLiteral("cam-1"));
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 2);
}

TEST_F(WebcamBrokerTest, ConsumersArrivingWhileTheWebcamOpensWaitForThatOneOpen)
{
    // Keeps the first open pending for a few turns, so the second request arrives while it is
    // still under way.
    cams.setOpenDelayTurns(3);
    std::unique_ptr<peer::CameraFeed> a, b;
    bool aDone = false, bDone = false;
    // Both references are written after the co_await, so the variables behind them must outlive
    // the coroutine.
    auto take = [this](std::unique_ptr<peer::CameraFeed>& into, bool& done) -> QCoro::Task<> {
        into = co_await broker.open(QStringLiteral("cam-2"), QSize(320, 240));
        done = true;
    };
    auto ta = take(a, aDone);
    auto tb = take(b, bDone);
    ASSERT_TRUE(waitUntil([&] { return aDone && bDone; }));
    EXPECT_EQ(cams.opens(QStringLiteral("cam-2")), 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->deviceId(), "cam-2");
    QImage seen;
    b->onFrame = [&](const QVideoFrame& f) { seen = f.toImage(); };
    cams.sendFrames(1);
    ASSERT_FALSE(seen.isNull());
    // The face picture, not the pattern, at the size of the first open.
    EXPECT_EQ(seen.size(), QSize(320, 240));
    // -1 is the answer for a picture that carries no number.
    EXPECT_EQ(FakeWebcamSource::stampedNumber(seen), -1);
}

TEST_F(WebcamBrokerTest, AFailedOpenReachesEveryWaitingConsumerAndIsTriedAgainNextTime)
{
    cams.failOpen(QStringLiteral("cam-1"));
    // The delay lets both consumers wait on the same open before it fails; each must then get its
    // own exception.
    cams.setOpenDelayTurns(2);
    int failures = 0;
    auto take = [this](int& failed) -> QCoro::Task<> {
        try {
            auto feed = co_await broker.open(QStringLiteral("cam-1"), QSize(640, 480));
        } catch (const peer::PeerError& e) {
            EXPECT_STREQ(e.what(), "the webcam is busy");
            ++failed;
        }
    };
    auto t1 = take(failures);
    auto t2 = take(failures);
    ASSERT_TRUE(waitUntil([&] { return failures == 2; }));
    EXPECT_FALSE(broker.isOpen(QStringLiteral("cam-1")));

    cams.failOpen(QStringLiteral("cam-1"), false);
    EXPECT_NE(open(QStringLiteral("cam-1")), nullptr);
    // Just 1: the failed attempt is not in this count, and the feed opened above still counts
    // though it was dropped at once.
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);
}

TEST_F(WebcamBrokerTest, UnknownOrMissingWebcamsFailClearly)
{
    EXPECT_THROW(open(QStringLiteral("nope")), peer::PeerError);
    FakeWebcamSource none;
    WebcamBroker empty{none};
    // With no webcams there is no first one to fall back on, so an empty id fails too.
    EXPECT_THROW(runSync(empty.open(QString(), QSize(640, 480))), peer::PeerError);
    // An empty id is the first webcam.
    EXPECT_EQ(open(QString())->deviceId(), "cam-1");
}

TEST_F(WebcamBrokerTest, UnpluggingEndsEveryFeedOnceAndTheNextOpenStartsAfresh)
{
    auto a = open(QStringLiteral("cam-1"));
    auto b = open(QStringLiteral("cam-1"));
    QStringList ended;
    int framesAfter = 0;
    a->onEnded = [&](const QString& why) { ended << "a:" + why; };
    // A consumer that lets go from inside its own end callback.
    b->onEnded = [&](const QString& why) {
        ended << "b:" + why;
        b.reset();
    };
    a->onFrame = [&](const QVideoFrame&) { ++framesAfter; };
    cams.unplug(QStringLiteral("cam-1"));
    // One entry per feed, in the order they were opened: each is told once, and b dropping itself
    // does not disturb the round.
    EXPECT_EQ(ended, (QStringList{"a:unplugged", "b:unplugged"}));
    EXPECT_FALSE(broker.isOpen(QStringLiteral("cam-1")));
    // `a` is still held here, yet an ended feed gets no more frames.
    cams.sendFrames(1);
    EXPECT_EQ(framesAfter, 0);

    // Opened while the ended `a` is still alive, so the broker must start a second capture instead
    // of joining the dead one. Dropping `a` afterwards must leave this new capture open.
    auto fresh = open(QStringLiteral("cam-1"));
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 2);
    a.reset();
    // The ended capture goes once its own signal has finished.
    EXPECT_TRUE(waitUntil([&] { return cams.openCaptures() == 1; }));
}

TEST_F(WebcamBrokerTest, AConsumerMayDropEveryFeedWhileAFrameIsHandedOut)
{
    auto a = open(QStringLiteral("cam-1"));
    auto b = open(QStringLiteral("cam-1"));
    int bFrames = 0;
    // The first feed served drops both, so b is gone before its turn in the same frame and its
    // counter stays 0.
    a->onFrame = [&](const QVideoFrame&) {
        a.reset();
        b.reset();
    };
    b->onFrame = [&](const QVideoFrame&) { ++bFrames; };
    cams.sendFrames(1);
    EXPECT_EQ(bFrames, 0);
    EXPECT_FALSE(broker.isOpen(QStringLiteral("cam-1")));
    // The capture goes once it has finished sending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions normally wait for the event loop, which does not run here; the explicit
    // send above carries them out, so the count can be checked straight away.
    EXPECT_EQ(cams.openCaptures(), 0);
}

TEST_F(WebcamBrokerTest, AFeedOutlivingTheBrokerStillClosesTheWebcam)
{
    auto broker2 = std::make_unique<WebcamBroker>(cams);
    auto feed = runSync(broker2->open(QStringLiteral("cam-1"), QSize(640, 480)));
    // The feed alone now keeps the webcam open, and letting go of it must close the webcam with no
    // broker left to ask.
    broker2.reset();
    EXPECT_TRUE(cams.openNow(QStringLiteral("cam-1")));
    feed.reset();
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
}

}  // namespace
