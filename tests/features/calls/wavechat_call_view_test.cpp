// The one-to-one call view itself on the offscreen platform, over the real
// call engine (put into its states as the call flow would) and streams whose
// frames the test pushes: which stream each surface draws and how, the
// sharing layouts, the fallbacks when video is missing; and the background
// effects' state and controller.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include "app/features/calls/presentation/call_background_controller.h"
#include "app/features/calls/presentation/wavechat_call_view_state.h"
#include "app/shared/widgets/calls/call_video_renderer.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using testing::QmlHarness;

// Builds a stream holding one audio and one video track, named after the id: "local" gives the
// tracks "local-a" and "local-v". When `video` is not null it also receives the video track, so
// that a test can later push frames through it or ask which sink it feeds.
std::shared_ptr<testing::FakeStream> viewStream(const QString& id, std::shared_ptr<testing::FakeTrack>* video)
{
    auto stream = std::make_shared<testing::FakeStream>(id);
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-a", peer::MediaKind::audio));
    auto v = std::make_shared<testing::FakeTrack>(id + "-v", peer::MediaKind::video);
    stream->addTrack(v);
    if (video)
        *video = v;
    return stream;
}

// Runs the view against a CallManager that the test moves directly: a test sets engine state
// through the probe, lets the scene settle, then reads the QML items by object name. The QML is
// given no engine, only the two renderers, so the engine has to be registered and in its call
// before the scene is shown.
class WavechatCallViewTest : public testing::CallFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the engine is built on its `network`.
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        // The registry gets a bare pointer and the fixture keeps ownership, so TearDown has to
        // take the entry out before it destroys the engine.
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        local = viewStream(QStringLiteral("local"), &localTrack);
        remote = viewStream(QStringLiteral("remote"), &remoteTrack);
        // The call starts already connected, with peer U2 and the fake own stream. Both streams
        // are in the engine before the QML loads, so the first layout already has two videos to
        // draw.
        P::enterCall(*engine, CallPhase::inCall, QStringLiteral("U2"), nullptr, local);
        P::setRemoteStream(*engine, remote);
        P::setStatusAndAnnounce(*engine, QStringLiteral("Connected"));
        // The avatar address is plain http on purpose: the fallback test relies on it not being
        // fetched. The size of 420 by 760 is what the tile's expected position is worked out from,
        // so the two have to change together.
        root = h->show(R"(
            import QtQuick
            import Casoru.Widgets
            import Casoru.Features
            Item {
                CallVideoRenderer { id: l; objectName: "localRenderer"; source: CallVideoRenderer.Local }
                CallVideoRenderer { id: r; objectName: "remoteRenderer"; source: CallVideoRenderer.Remote }
                WavechatCallView {
                    objectName: "view"
                    anchors.fill: parent
                    localRenderer: l
                    remoteRenderer: r
                    peerName: "Mia Chen"
                    peerAvatarUrl: "http://cdn.casoru.test/mia.png"
                }
            })",
                       {420, 760});
        ASSERT_NE(root, nullptr);
        view = QmlHarness::find(root, QStringLiteral("view"));
        ASSERT_NE(view, nullptr);
        // The state object comes from the view's own property, so the tests act on the same object
        // that the QML is bound to.
        state = view->property("viewState").value<WavechatCallViewState*>();
        ASSERT_NE(state, nullptr);
        h->settle();
    }
    void TearDown() override
    {
        // The scene goes first, since its view and renderers work on the engine. Then the registry
        // drops its pointer, then the engine dies, and the base comes last because the engine was
        // built on its network.
        h.reset();
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        CallFixture::TearDown();
    }
    QQuickItem* item(const char* name) const { return QmlHarness::find(root, QString::fromLatin1(name)); }
    // Visibility in Qt Quick takes the parents into account, so an item inside a hidden parent
    // counts as hidden. Opacity plays no part: a tile faded to 0.28 is still shown. An item that
    // does not exist also gives false, so a negative check covers both "hidden" and "not created".
    bool shows(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // The large video and the small tile each hold an item called "callVideoSurface", so the
    // search has to start from the named tile and not from the root. Gives null when the tile or
    // its surface is missing.
    QQuickItem* surfaceOf(const char* tile) const
    {
        QQuickItem* t = item(tile);
        return t ? QmlHarness::find(t, QStringLiteral("callVideoSurface")) : nullptr;
    }
    // Reads through the pointer at once, so the surface must not be null.
    static QVideoSink* sinkOf(QQuickItem* surface) { return surface->property("videoSink").value<QVideoSink*>(); }
    // Waits out the 250 ms fades of the view.
    void settleAnimations()
    {
        // Forty rounds of at least 10 ms make 400 ms or more, which is past the fade. Settling in
        // each round lets the scene follow the animation instead of only sleeping.
        for (int i = 0; i < 40; ++i) {
            h->settle();
            QTest::qWait(10);
        }
    }

    // Declared ahead of the harness, so it is constructed first and destroyed after it.
    testing::DesignFixture design;
    std::unique_ptr<QmlHarness> h = std::make_unique<QmlHarness>();
    std::unique_ptr<CallManager> engine;
    std::shared_ptr<testing::FakeStream> local;
    std::shared_ptr<testing::FakeStream> remote;
    // The same track objects that sit in the two streams, kept to compare their sinks and to push
    // frames.
    std::shared_ptr<testing::FakeTrack> localTrack;
    std::shared_ptr<testing::FakeTrack> remoteTrack;
    // These three point into the harness's scene and own nothing; they are dead once TearDown
    // resets the harness.
    QQuickItem* root = nullptr;
    QQuickItem* view = nullptr;
    WavechatCallViewState* state = nullptr;
};

TEST_F(WavechatCallViewTest, ThePeerIsLargeAndTheOwnCameraSitsMirroredInTheTile)
{
    QQuickItem* main = surfaceOf("mainCallVideo");
    QQuickItem* self = surfaceOf("selfCallVideo");
    ASSERT_TRUE(main && self);
    // Comparing sinks proves which stream a surface draws without looking at pixels: a track's
    // bridge feeds exactly the sink of the surface that shows it.
    EXPECT_EQ(remoteTrack->bridge().sink(), sinkOf(main));
    EXPECT_EQ(localTrack->bridge().sink(), sinkOf(self));
    // The frame carries the number 3 as a stamp. Reading 3 back from the large surface's sink
    // shows that the frame made the whole way from the track, not just that the two are connected.
    remoteTrack->bridge().push(
        testing::FakeWebcamSource::toFrame(testing::FakeWebcamSource::pattern(QSize(1280, 720), 3, Qt::blue)));
    EXPECT_EQ(testing::FakeWebcamSource::stampedNumber(QVideoFrame(sinkOf(main)->videoFrame()).toImage()), 3);
    EXPECT_EQ(item("mainCallVideo")->property("mirror").toBool(), false);
    EXPECT_EQ(item("selfCallVideo")->property("mirror").toBool(), true);
    EXPECT_TRUE(shows("selfTile"));
    // Counted from the right and bottom edges of the view: x is 420 - 114 = 306 and y is 760 - 140
    // - 130 = 490.
    EXPECT_EQ(item("selfTile")->x(), 420 - 114);
    EXPECT_EQ(item("selfTile")->y(), 760 - 140 - 130);
    EXPECT_EQ(item("callStatusLine")->property("text").toString(), "Connected");
    EXPECT_EQ(item("callPeerName")->property("text").toString(), "Mia Chen");
    EXPECT_TRUE(shows("switchCameraButton"));
    EXPECT_FALSE(shows("peerPlaceholder"));

    // The tile's tap swaps the two: the own camera large, mirrored.
    state->toggleSelfFullscreen();
    h->settle();
    // The choice is stored in the engine, not only in the view. The two surfaces keep their places
    // and trade streams, and the mirroring moves with the own camera.
    EXPECT_TRUE(engine->selfMain());
    EXPECT_EQ(item("mainCallVideo")->property("mirror").toBool(), true);
    EXPECT_EQ(localTrack->bridge().sink(), sinkOf(surfaceOf("mainCallVideo")));
    EXPECT_EQ(remoteTrack->bridge().sink(), sinkOf(surfaceOf("selfCallVideo")));
}

TEST_F(WavechatCallViewTest, PeerSharingAndOwnSharingLayouts)
{
    // The first flag is the own sharing, the second the peer's.
    P::setSharing(*engine, false, true);
    // The tile fades to its dimmed opacity, so a single settle could read a value between 1 and
    // 0.28.
    settleAnimations();
    // A shared screen has to be seen whole and readable, hence contained and not mirrored.
    EXPECT_EQ(item("mainCallVideo")->property("fit").toInt(), 1) << "contain";
    EXPECT_FALSE(item("mainCallVideo")->property("mirror").toBool());
    EXPECT_NEAR(item("selfTile")->opacity(), 0.28, 1e-6);
    EXPECT_FALSE(shows("switchCameraButton"));
    ASSERT_TRUE(shows("peerSharingBanner"));
    EXPECT_EQ(item("peerSharingText")->property("text").toString(), "Mia Chen is sharing their screen");

    // Both flags flip in one step, so this also checks that nothing of the peer's sharing layout
    // is left behind.
    P::setSharing(*engine, true, false);
    h->settle();
    EXPECT_TRUE(shows("ownSharingPlaceholder"));
    EXPECT_TRUE(shows("ownSharingBanner"));
    EXPECT_TRUE(shows("changeShareButton"));
    EXPECT_TRUE(shows("stopShareButton"));
    EXPECT_FALSE(shows("peerSharingBanner"));
    // No call video is drawn while the own screen is broadcast.
    EXPECT_FALSE(shows("mainCallVideo"));
    EXPECT_FALSE(shows("selfTile"));
    EXPECT_FALSE(shows("peerPlaceholder"));
}

TEST_F(WavechatCallViewTest, MissingVideoFallsBackToThePeersInitialNeverAnEmptySurface)
{
    // Pausing leaves the video track in the stream, so the placeholder here comes from the flag
    // alone.
    P::setRemoteVideoPaused(*engine, true);
    h->settle();
    EXPECT_FALSE(shows("mainCallVideo"));
    EXPECT_TRUE(shows("peerPlaceholder"));
    EXPECT_TRUE(shows("cameraPausedLine"));
    // An address that is not https draws the initial, nothing is fetched.
    EXPECT_EQ(item("peerPicture")->property("source").toUrl(), QUrl());
    EXPECT_TRUE(shows("peerInitial"));
    EXPECT_EQ(item("peerInitial")->property("text").toString(), "M");

    // The own camera off removes the tile.
    P::setRemoteVideoPaused(*engine, false);
    // The peer's video was resumed just before, so only the own tile may be missing now.
    P::setCameraOff(*engine, true);
    h->settle();
    EXPECT_TRUE(shows("mainCallVideo"));
    EXPECT_FALSE(shows("selfTile"));

    // The peer's video track goes: the placeholder, without "Camera paused".
    remote->removeTrack(remoteTrack);
    // The engine is handed the same stream object again after its track was removed. The paused
    // flag is already off, so the placeholder can only come from the missing track, and for that
    // case no "Camera paused" is shown.
    P::setRemoteStream(*engine, remote);
    h->settle();
    EXPECT_TRUE(shows("peerPlaceholder"));
    EXPECT_FALSE(shows("cameraPausedLine"));
}

TEST_F(WavechatCallViewTest, ConnectionBannerAndQualityPill)
{
    // A poor quality shows in two places at once, the pill and the banner.
    P::setQuality(*engine, QStringLiteral("Poor"));
    h->settle();
    EXPECT_TRUE(shows("callQualityPill"));
    EXPECT_EQ(item("callQualityText")->property("text").toString(), "Poor");
    ASSERT_TRUE(shows("connectionBanner"));
    EXPECT_EQ(item("connectionBannerText")->property("text").toString(), "Poor connection");
    EXPECT_TRUE(shows("poorConnectionIcon"));
    EXPECT_FALSE(shows("reconnectingSpinner"));

    // The quality is still "Poor" here, so this checks the precedence: reconnecting takes over the
    // banner and its icon, and the pill goes.
    P::setStatusAndAnnounce(*engine, QString::fromUtf8("Reconnecting…"));
    h->settle();
    EXPECT_FALSE(shows("callQualityPill"));
    EXPECT_EQ(item("connectionBannerText")->property("text").toString(), QString::fromUtf8("Reconnecting…"));
    EXPECT_TRUE(shows("reconnectingSpinner"));
    EXPECT_FALSE(shows("poorConnectionIcon"));

    // Status and quality are separate, and both have to be put back: with the quality left at
    // "Poor" the banner would return.
    P::setStatusAndAnnounce(*engine, QStringLiteral("Connected"));
    P::setQuality(*engine, QStringLiteral("Unknown"));
    h->settle();
    EXPECT_FALSE(shows("callQualityPill"));
    EXPECT_FALSE(shows("connectionBanner"));
}

TEST_F(WavechatCallViewTest, UnrelatedRebuildsKeepTheSurfacesAndAPortraitTurnRebuildsOnce)
{
    // Starts in landscape, so that the later resize really changes the orientation.
    h->window().resize(1280, 720);
    h->settle();
    // A guarded pointer, since the surface is expected to be destroyed within this test.
    QPointer<QQuickItem> main = surfaceOf("mainCallVideo");
    ASSERT_NE(main, nullptr);
    int gone = 0;
    QObject::connect(main, &QObject::destroyed, [&] { ++gone; });
    // Every round changes both values: even rounds set "Fair", odd ones "Good", and the duration
    // counts up. A view that rebuilt its video on such a change would lose the surface, and its
    // sink with it.
    for (int i = 0; i < 100; ++i) {
        P::setDuration(*engine, i);
        P::setQuality(*engine, i % 2 ? QStringLiteral("Good") : QStringLiteral("Fair"));
        h->settle();
    }
    EXPECT_EQ(gone, 0);
    // Width and height trade places. The counter watches the first surface alone, so 1 means that
    // this one was dropped.
    h->window().resize(720, 1280);
    h->settle();
    EXPECT_EQ(gone, 1);
}

// --- background effects ---------------------------------------------------------------

TEST(CallBackgroundStateValue, ClampCopyAndEquality)
{
    CallBackgroundState s;
    EXPECT_EQ(s.mode, CallBackgroundMode::none);
    EXPECT_EQ(s.blurSigma, 12.0);
    // The stored strength is 12, but with no effect chosen nothing is blurred, so the effective
    // one is 0.
    EXPECT_EQ(s.effectiveBlurSigma(), 0);
    // Pairs of the given and the drawn strength, with the limits 0 and 30 themselves included: 45
    // is drawn as 30, -3 as 0.
    const std::vector<std::pair<double, double>> sigmas = {{45, 30}, {20, 20}, {-3, 0}, {0, 0}, {30, 30}};
    for (const auto& [given, drawn] : sigmas)
        EXPECT_EQ(s.copyWith({.mode = CallBackgroundMode::blur, .blurSigma = given}).effectiveBlurSigma(), drawn)
            << given;
    const CallBackgroundState image =
        s.copyWith({.mode = CallBackgroundMode::image, .imageAsset = QStringLiteral("assets/a.png")});
    // When both are passed, clearing wins over the new picture.
    EXPECT_FALSE(image.copyWith({.imageAsset = QStringLiteral("assets/b.png"), .clearImage = true}).imageAsset);
    // Built separately from the same values: equality and hash go by content, not by object.
    EXPECT_EQ(image, s.copyWith({.mode = CallBackgroundMode::image, .imageAsset = QStringLiteral("assets/a.png")}));
    EXPECT_EQ(qHash(image),
              qHash(s.copyWith({.mode = CallBackgroundMode::image, .imageAsset = QStringLiteral("assets/a.png")})));
    EXPECT_NE(image, s);
    EXPECT_EQ(image.toString(),
              "CallBackgroundState(mode: CallBackgroundMode.image, blurSigma: 12, imageAsset: assets/a.png)");
}

// Provides one picture that decodes and one file that only has the name of a picture. Each test
// has a controller of its own instead of the shared instance, so no effect carries over from one
// test to the next.
class CallBackgroundControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath(QStringLiteral("beach.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture));
        broken = dir.filePath(QStringLiteral("broken.png"));
        // The file is closed, and its text written out, when `f` goes out of scope at the end of
        // SetUp, before a test reads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
        QObject::connect(&c, &CallBackgroundController::stateChanged, [this] { ++notified; });
    }
    QTemporaryDir dir;
    QString picture;
    QString broken;
    CallBackgroundController c;
    // Counts every change signal since the fixture was built; a test sets it to 0 right before the
    // step it measures.
    int notified = 0;
};

TEST_F(CallBackgroundControllerTest, SettersKeepTheStrengthAndForgetThePictureOnNone)
{
    // Setting the strength does not switch the blur on. The value 45 is kept as given and limited
    // to 30 only when it is read as the effective strength.
    c.setBlurSigma(45);
    EXPECT_EQ(c.state().mode, CallBackgroundMode::none) << "the mode stays";
    EXPECT_EQ(c.effectiveBlurSigma(), 0);
    c.setBlur();
    EXPECT_EQ(c.state().blurSigma, 45);
    EXPECT_EQ(c.effectiveBlurSigma(), 30);

    notified = 0;
    EXPECT_TRUE(c.setImage(picture));
    // The second call still reports success although nothing changes.
    EXPECT_TRUE(c.setImage(picture));
    EXPECT_EQ(notified, 1) << "the same picture twice notifies once";
    EXPECT_EQ(c.imageSource(), QUrl::fromLocalFile(picture));
    EXPECT_EQ(c.modeIndex(), int(CallBackgroundMode::image));

    // Only the picture is forgotten; the strength survives for the next time the blur is chosen.
    c.setNone();
    EXPECT_FALSE(c.state().imageAsset);
    EXPECT_EQ(c.state().blurSigma, 45);
    EXPECT_EQ(c.imageSource(), QUrl());
}

TEST_F(CallBackgroundControllerTest, APictureThatDoesNotDecodeLeavesTheCurrentEffect)
{
    c.setBlur();
    notified = 0;
    // Three ways to fail: a file whose content is no image, a path with no file, and a path of
    // blanks.
    for (const QString& bad : {broken, dir.filePath(QStringLiteral("missing.png")), QStringLiteral("  ")})
        EXPECT_FALSE(c.setImage(bad)) << bad.toStdString();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(c.state().mode, CallBackgroundMode::blur);
    // An "assets/" path is looked up in the application's resources, whereas a picture from disk
    // becomes a file address.
    EXPECT_EQ(CallBackgroundController::sourceOf(QStringLiteral("assets/icons/wifi.svg")),
              QUrl(QStringLiteral("qrc:/assets/icons/wifi.svg")));
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

// The preview on the offscreen platform: the picture mode draws by pixels;
// the blur (a shader effect, which the software renderer does not draw) is
// checked by what it is handed.
class CallBackgroundPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath(QStringLiteral("green.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(QColor(0, 255, 0));
        ASSERT_TRUE(image.save(picture));
        // The black rectangle plays the camera. The preview's properties are bound to the
        // controller the QML knows by name, so the test changes the effect there and never touches
        // the preview itself.
        root = h.show(R"(
            import QtQuick
            import Casoru.Features
            Item {
                CallBackgroundPreview {
                    objectName: "preview"
                    anchors.fill: parent
                    backgroundMode: CallBackgroundController.mode
                    blurSigma: CallBackgroundController.effectiveBlurSigma
                    imageSource: CallBackgroundController.imageSource
                    Rectangle { anchors.fill: parent; color: "black" }
                }
            })",
                      {200, 200});
        ASSERT_NE(root, nullptr);
        h.settle();
    }
    QQuickItem* item(const char* name) const { return QmlHarness::find(root, QString::fromLatin1(name)); }

    testing::DesignFixture design;
    // Declared before the harness, so the picture's directory is removed only after the scene is
    // gone.
    QTemporaryDir dir;
    QString picture;
    QmlHarness h;
    QQuickItem* root = nullptr;
};

TEST_F(CallBackgroundPreviewTest, APictureShowsThroughTheDimmedCameraAndTheBlurIsClamped)
{
    // This is the instance the QML is bound to. It outlives the test, so what is set here stays
    // set until something changes it.
    CallBackgroundController& effects = CallBackgroundController::instance();
    EXPECT_LT(h.grab().pixelColor(100, 100).green(), 10) << "none: the camera alone";

    ASSERT_TRUE(effects.setImage(picture));
    // The picture decodes off the UI thread: it shows once it has, which on a
    // loaded machine takes longer than a fixed number of frames.
    QColor centre;
    // The limit of 20 lies between the two known values: below 10 with the camera alone, and about
    // 46 once the picture is drawn, since 255 × (1 - 0.82) = 45.9.
    testing::waitUntil(
        [&] {
            h.settle();
            centre = h.grab().pixelColor(100, 100);
            return centre.green() > 20;
        },
        30000);
    // 0.82 of black over green.
    EXPECT_NEAR(centre.green(), 46, 6) << centre.name().toStdString();
    EXPECT_LT(centre.red(), 10);
    EXPECT_FALSE(item("callBackgroundBlur")->isVisible());

    effects.setBlurSigma(45);
    effects.setBlur();
    h.settle();
    EXPECT_TRUE(item("callBackgroundBlur")->isVisible());
    EXPECT_TRUE(item("callBackgroundVeil")->isVisible());
    // The strength of 45 is first limited to 30, and the effect is handed half of that, 15.
    EXPECT_DOUBLE_EQ(item("callBackgroundBlur")->property("deviation").toDouble(), 15.0) << "30 at most, halved";
    // In picture mode the camera was dimmed to let the picture through; under the blur it has to
    // be opaque again.
    EXPECT_DOUBLE_EQ(item("callBackgroundContent")->opacity(), 1.0);
    EXPECT_FALSE(item("callBackgroundImage")->isVisible());

    // Also takes the effect off the shared instance; the strength of 45 stays in it.
    effects.setNone();
    h.settle();
    EXPECT_FALSE(item("callBackgroundBlur")->isVisible());
    EXPECT_FALSE(item("callBackgroundVeil")->isVisible());
}

}  // namespace
}  // namespace casoru
