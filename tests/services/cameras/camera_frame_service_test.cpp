// The snapshot frame feed over the device hub (fake hub over TLS): one
// connection however often it is asked for, the latest frame per camera
// with or without a data-URL prefix, undecodable frames dropped, and the
// offline / back-online notices shown once per change.
#include "app/services/camera_frame_service.h"

#include <QQuickItem>
#include <QSignalSpy>

#include "app/observability/message_service.h"
#include "tests/services/cameras/camera_hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QByteArray kJpegStart = QByteArray::fromHex("ffd8ffe000104a464946");

TEST(CameraFrameDecode, PrefixedAndBareTextDecodeAlike)
{
    const QString bare = QString::fromLatin1(kJpegStart.toBase64());
    EXPECT_EQ(CameraFrameService::decodeFrame(bare), kJpegStart);
    EXPECT_EQ(CameraFrameService::decodeFrame("data:image/jpeg;base64," + bare), kJpegStart);
    EXPECT_EQ(CameraFrameService::decodeFrame("a,b,data:x;base64," + bare), kJpegStart) << "after the last comma";
    for (const QString& bad : {QStringLiteral("not base64!"), QStringLiteral("data:image/jpeg;base64,"),
                               QStringLiteral("@@@@"), QStringLiteral("/9j_4A"), QStringLiteral("é9j/")})
        EXPECT_EQ(CameraFrameService::decodeFrame(bad), std::nullopt) << bad.toStdString();
}

TEST(CameraFrameFeed, AnInvalidFrameKeepsThePreviousOne)
{
    CameraFrameService& feed = CameraFrameService::instance();
    // A frame for a camera nobody asked about creates its notifier.
    feed.handleFrame("cam9", QString::fromLatin1(kJpegStart.toBase64()));
    FrameNotifier* n = feed.notifierFor("cam9");
    EXPECT_EQ(n->frame(), kJpegStart);
    QSignalSpy changes(n, &FrameNotifier::changed);
    feed.handleFrame("cam9", QStringLiteral("***"));
    feed.handleFrame("cam9", QString());
    feed.handleFrame(QString(), QStringLiteral("AAAA"));
    EXPECT_EQ(n->frame(), kJpegStart);
    EXPECT_EQ(changes.count(), 0);
    feed.handleFrame("cam9", QStringLiteral("data:image/png;base64,AQID"));
    EXPECT_EQ(n->frame(), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(feed.notifierFor("cam9"), n) << "one notifier for the life of the feed";
}

class CameraFrameHub : public CameraHubFixture {
protected:
    // The feed belongs to the root, which outlives this fixture's hubs.
    void TearDown() override
    {
        runSync(CameraFrameService::instance().disconnect());
        CameraHubFixture::TearDown();
    }
    static Json frameEvent(const char* camera, const QByteArray& bytes, bool prefixed = false)
    {
        const std::string text =
            (prefixed ? std::string("data:image/jpeg;base64,") : std::string()) + bytes.toBase64().toStdString();
        return Json::array({Json{{"cameraId", camera}, {"frameData", text}, {"format", "jpeg"}}});
    }
};

TEST_F(CameraFrameHub, TwoEnsureConnectedMakeOneConnectionAndFramesArrive)
{
    CameraFrameService& feed = CameraFrameService::instance();
    bool firstDone = false;
    bool secondDone = false;
    QString failure;
    start(feed.ensureConnected(), firstDone, failure);
    start(feed.ensureConnected(), secondDone, failure);
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }, 20000));
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(feed.isConnected());
    EXPECT_EQ(deviceHub().negotiateCount(), 1);
    EXPECT_EQ(feed.connectAttempts(), 1);
    runSync(feed.ensureConnected());
    EXPECT_EQ(feed.connectAttempts(), 1) << "a connected feed answers at once";

    FrameNotifier* front = feed.notifierFor("front");
    deviceHub().invokeClient("updateCameraFrame", frameEvent("front", kJpegStart, true));
    // The device id stands in for a missing camera id; JSON text is read too.
    deviceHub().invokeClient("updateCameraFrame",
                             Json::array({Json{{"deviceId", "yard"}, {"frameData", "AQID"}}.dump()}));
    ASSERT_TRUE(waitUntil([&] { return !feed.notifierFor("yard")->frame().isEmpty(); }));
    EXPECT_EQ(front->frame(), kJpegStart);
    EXPECT_EQ(feed.notifierFor("yard")->frame(), QByteArray("\x01\x02\x03"));

    // An account switch drops the connection but keeps the frames.
    runSync(feed.disconnect());
    EXPECT_FALSE(feed.isConnected());
    ASSERT_TRUE(waitUntil([&] { return deviceHub().connectedCount() == 0; }));
    EXPECT_EQ(front->frame(), kJpegStart);
    bool again = false;
    start(feed.ensureConnected(), again, failure);
    ASSERT_TRUE(waitUntil([&] { return again; }, 20000));
    EXPECT_TRUE(feed.isConnected());
    EXPECT_EQ(deviceHub().negotiateCount(), 2);
    // The held notifier takes the new connection's frames.
    deviceHub().invokeClient("updateCameraFrame", Json::array({Json{{"cameraId", "front"}, {"frameData", "BAUG"}}}));
    ASSERT_TRUE(waitUntil([&] { return front->frame() == QByteArray("\x04\x05\x06"); }));
    EXPECT_EQ(feed.notifierFor("front"), front);
}

TEST_F(CameraFrameHub, AnUnreachableHubLeavesTheFeedUnconnectedAndTheNextCallTriesAgain)
{
    CameraFrameService& feed = CameraFrameService::instance();
    deviceHub().failNegotiations(2);
    refreshAnswers("tok-1");
    EXPECT_EQ(failureOf(feed.ensureConnected()), "");
    EXPECT_FALSE(feed.isConnected());
    EXPECT_EQ(failureOf(feed.ensureConnected()), "");
    EXPECT_TRUE(feed.isConnected());
    EXPECT_EQ(feed.connectAttempts(), 2);
}

TEST_F(CameraFrameHub, OfflineNoticesShowOncePerChange)
{
    QObject noticeHost;
    MessageService::instance()->attachHost(&noticeHost);
    QStringList shown;
    QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost, [&] {
        const QString text = MessageService::instance()->text();
        if (MessageService::instance()->isVisible() && text.startsWith(QLatin1String("Camera ")) &&
            (shown.isEmpty() || text != shown.last()))
            shown << text;
    });

    CameraFrameService& feed = CameraFrameService::instance();
    EXPECT_EQ(failureOf(feed.ensureConnected()), "");
    ASSERT_TRUE(feed.isConnected());
    const auto alive = [this](const char* event, bool status) {
        deviceHub().invokeClient(event, Json::array({Json{{"cameraId", "Porch"}, {"status", status}}}));
    };
    alive("updateCameraAliveStatusInfo", true);  // first report online: nothing to say
    alive("updateCameraAliveStatusInfo", false);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(MessageService::instance()->text(), "Camera Porch went offline");
    alive("updateCameraHeartbeat", false);
    deviceHub().invokeClient("updateCameraHeartbeat", Json::array({Json{{"cameraId", "Porch"}, {"status", "true"}}}));
    alive("updateCameraHeartbeat", true);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    settle(100);
    EXPECT_EQ(shown, (QStringList{"Camera Porch went offline", "Camera Porch is back online"}));
}

}  // namespace
