// The call video tile on the offscreen platform: it draws a renderer's
// stream into its surface, keeps that surface through every unrelated
// change and builds it anew for a new stream or a turn of the window; and
// the permission guide's wording and answers.
#include <gtest/gtest.h>

#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QVideoSink>

#include <functional>
#include <memory>

#include "app/core/service_registry.h"
#include "app/platform/privacy_settings.h"
#include "app/shared/widgets/calls/call_video_renderer.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds a stream with one audio and one video track; "s1" gives the tracks "s1-a" and "s1-v". The
// audio track comes first, so a renderer that simply took the first track would fail. Pass video
// to get hold of the video track, whose bridge tells where it draws; null skips that.
std::shared_ptr<FakeStream> videoStream(const QString& id, std::shared_ptr<FakeTrack>* video = nullptr)
{
    auto stream = std::make_shared<FakeStream>(id);
    stream->addTrack(std::make_shared<FakeTrack>(id + "-a", peer::MediaKind::audio));
    auto v = std::make_shared<FakeTrack>(id + "-v", peer::MediaKind::video);
    stream->addTrack(v);
    if (video)
        *video = v;
    return stream;
}

// Shows one tile bound to one renderer. The tests change the renderer's stream, the tile's
// properties or the window's size, then look at which surface exists and which sink the track
// feeds.
class CallVideoViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The renderer is a sibling of the tile, so it lives on when the tile replaces its
        // surface. The window starts wider than tall, at 640 by 360, and mirror starts as true.
        root = h.show(R"(
            import QtQuick
            import Casoru.Widgets
            Item {
                CallVideoRenderer { id: r; objectName: "renderer" }
                CallVideoView { objectName: "tile"; anchors.fill: parent; renderer: r; mirror: true }
            })",
                      {640, 360});
        ASSERT_NE(root, nullptr);
        renderer = root->findChild<CallVideoRenderer*>(QStringLiteral("renderer"));
        tile = QmlHarness::find(root, QStringLiteral("tile"));
        ASSERT_TRUE(renderer && tile);
        h.settle();
    }
    // Looks the surface up on each call, because a pointer from an earlier call may belong to one
    // that has been replaced.
    QObject* surface() const { return QmlHarness::find(root, QStringLiteral("callVideoSurface")); }
    // Watches a surface for its end.
    void watch(QObject* s)
    {
        ASSERT_NE(s, nullptr);
        // Only surfaces passed to watch() are counted; a replacement is not watched by itself.
        QObject::connect(s, &QObject::destroyed, [this] { ++surfacesGone; });
    }
    // The surface's own sink. Comparing it with a track's sink tells whether the track draws into
    // this surface.
    QVideoSink* sinkOf(QObject* s) const { return s->property("videoSink").value<QVideoSink*>(); }

    DesignFixture design;
    // Declared after the design, so the window is destroyed first. The pointers below belong to
    // what it shows.
    QmlHarness h;
    QQuickItem* root = nullptr;
    CallVideoRenderer* renderer = nullptr;
    QQuickItem* tile = nullptr;
    int surfacesGone = 0;
};

TEST_F(CallVideoViewTest, AnEmptyTileIsDarkAndItsSurfaceEndsInZero)
{
    // The key is made of the window's orientation and a part for the stream, which is 0 while
    // there is none.
    EXPECT_EQ(tile->property("surfaceKey").toString(), "rtcvideo-landscape-0");
    const QImage shot = h.grab();
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // lightness() runs from 0 to 255, so under 30 allows a dark tint and not just pure black.
    EXPECT_LT(centre.lightness(), 30) << centre.name().toStdString();
}

TEST_F(CallVideoViewTest, UnrelatedRebuildsKeepTheSurfaceAndAStreamChangeReplacesItOnce)
{
    std::shared_ptr<FakeTrack> track;
    renderer->setStream(videoStream(QStringLiteral("s1"), &track));
    h.settle();
    // A QPointer becomes null when its object is destroyed. A new surface at the same address can
    // therefore not pass for the old one in the comparison after the loop.
    QPointer<QObject> first = surface();
    watch(first);
    EXPECT_EQ(track->bridge().sink(), sinkOf(first));
    // The count so far does not matter, only that the loop leaves it unchanged: attaching again to
    // the same sink would also show up here.
    const int attaches = track->bridge().attaches();

    // Each round changes everything that must not cost the surface. Round 9, for example, sets
    // mirror to false, fit to 1 and the window to 642 by 364. Widths stay within 640 to 646 and
    // heights within 360 to 364, so the window never turns to portrait.
    for (int i = 0; i < 100; ++i) {
        tile->setProperty("mirror", i % 2 == 0);
        tile->setProperty("fit", i % 2);
        h.window().resize(640 + i % 7, 360 + i % 5);
        // Setting the stream it already has must count as no change.
        renderer->setStream(renderer->stream());
        h.settle();
    }
    // The last round, 99, left mirror at false; this puts back the value the tile started with.
    tile->setProperty("mirror", true);
    h.settle();
    EXPECT_EQ(surfacesGone, 0);
    EXPECT_EQ(surface(), first.data());
    EXPECT_EQ(track->bridge().attaches(), attaches);

    std::shared_ptr<FakeTrack> next;
    renderer->setStream(videoStream(QStringLiteral("s2"), &next));
    h.settle();
    EXPECT_EQ(surfacesGone, 1);
    QObject* second = surface();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(tile->property("surfaceKey").toString().startsWith("rtcvideo-landscape-"));
    // Only the start of the key and its not ending in 0 are checked, so the test does not depend
    // on the number a stream gets.
    EXPECT_FALSE(tile->property("surfaceKey").toString().endsWith("-0"));
    // The new track draws into the new surface; the old one into nothing.
    EXPECT_EQ(next->bridge().sink(), sinkOf(second));
    EXPECT_EQ(track->bridge().sink(), nullptr);
}

TEST_F(CallVideoViewTest, TurningTheWindowToPortraitReplacesTheSurfaceOnce)
{
    renderer->setStream(videoStream(QStringLiteral("s1")));
    h.settle();
    watch(surface());
    // Going from 640 by 360 to 360 by 640 turns the window, which changes the orientation in the
    // key. The next size, 370 by 650, is still taller than wide, so the key has no reason to
    // change again.
    h.window().resize(360, 640);
    h.settle();
    h.window().resize(370, 650);
    h.settle();
    EXPECT_EQ(surfacesGone, 1);
    EXPECT_TRUE(tile->property("surfaceKey").toString().startsWith("rtcvideo-portrait-"));
}

// The offscreen platform draws with the software scene graph, which shows
// no video: what reaches the surface is checked at its sink.
TEST_F(CallVideoViewTest, FramesReachTheSurfaceWithTheTilesFitAndMirror)
{
    std::shared_ptr<FakeTrack> track;
    renderer->setStream(videoStream(QStringLiteral("s1"), &track));
    h.settle();
    QObject* s = surface();
    ASSERT_NE(s, nullptr);
    // The frame has other proportions than the 640 by 360 window and carries the number 7. Finding
    // both its size and its number at the sink shows that this very frame arrived, not scaled on
    // the way.
    track->bridge().push(FakeWebcamSource::toFrame(FakeWebcamSource::pattern(QSize(800, 360), 7, Qt::red)));
    const QVideoFrame shown = sinkOf(s)->videoFrame();
    EXPECT_EQ(shown.size(), QSize(800, 360));
    EXPECT_EQ(FakeWebcamSource::stampedNumber(QVideoFrame(shown).toImage()), 7);

    // Without a fit set the video fills the tile and is cropped at the edges; fit 1 shows all of
    // it and may leave bars.
    EXPECT_EQ(s->property("fillMode").toInt(), int(Qt::KeepAspectRatioByExpanding));
    tile->setProperty("fit", 1);
    h.settle();
    EXPECT_EQ(s->property("fillMode").toInt(), int(Qt::KeepAspectRatio));

    // A QML list property is read through a list reference. The mirror is the one transform in it:
    // xScale -1 flips the picture, and 1 leaves it as it is, so switching the mirror off changes a
    // value and removes nothing.
    QQmlListReference transforms(s, "transform");
    ASSERT_EQ(transforms.count(), 1);
    EXPECT_EQ(transforms.at(0)->property("xScale").toReal(), -1.0);
    tile->setProperty("mirror", false);
    h.settle();
    EXPECT_EQ(transforms.at(0)->property("xScale").toReal(), 1.0);
    // None of it built the surface anew.
    EXPECT_EQ(surface(), s);
}

TEST_F(CallVideoViewTest, LooksInEveryDesignAndBrightness)
{
    std::shared_ptr<FakeTrack> track;
    renderer->setStream(videoStream(QStringLiteral("s1"), &track));
    h.settle();
    const QImage frame = FakeWebcamSource::pattern(QSize(640, 480), 42, QColor(0, 160, 90));
    // Design and palette change together, so two designs in two brightnesses make four pictures,
    // the first named call_video_view_tidal_light.
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        // Pushed again after each change of design, so that the surface holds a current frame
        // whatever the change did to it.
        track->bridge().push(FakeWebcamSource::toFrame(frame));
        h.settle();
        EXPECT_FALSE(h.saveScreenshot(QStringLiteral("call_video_view_") + name).isEmpty());
    }
}

// --- the permission guide ---------------------------------------------------------------

class RecordingOpener final : public PrivacySettingsOpener {
public:
    // Takes the place of the system's settings, so no test opens the real ones. It notes the order
    // of events: whether the page already had its answer at the moment the settings were asked
    // for.
    bool open() override
    {
        ++opens;
        answeredBefore = page && !page->property("answer").toString().isEmpty();
        return true;
    }
    int opens = 0;
    // Set once the page exists. As a QPointer it turns null with the page, and answeredBefore is
    // then false.
    QPointer<QObject> page;
    bool answeredBefore = false;
};

class CallPermissionGuideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry only borrows the opener, which is a member of this fixture. TearDown has to
        // take it out again before the fixture is destroyed, or the registry would keep a dangling
        // pointer.
        ServiceRegistry::current().borrow<PrivacySettingsOpener>(&opener);
        // An empty answer means the guide is still open. ask() clears it first, so that a wait
        // cannot end on the answer to an earlier question, and the promise then writes "yes" or
        // "no".
        root = h.show(R"(
            import QtQuick
            import Casoru.Widgets
            Item {
                id: page
                property string answer: ""
                function ask(video) {
                    page.answer = ""
                    CallPermissions.showCallPermissionGuide(page, video).then(function (yes) {
                        page.answer = yes ? "yes" : "no"
                    })
                }
            })",
                      {640, 520});
        ASSERT_NE(root, nullptr);
        opener.page = root;
    }
    void TearDown() override { ServiceRegistry::current().forget<PrivacySettingsOpener>(&opener); }

    // Searches from the window's content item and not from root, so that a guide shown over the
    // page is found as well.
    QQuickItem* find(const QString& name) { return QmlHarness::find(h.window().contentItem(), name); }
    void ask(bool video)
    {
        // A QML function with untyped parameters takes QVariants, so the bool has to be wrapped to
        // match its signature.
        QMetaObject::invokeMethod(root, "ask", Q_ARG(QVariant, video));
        ASSERT_TRUE(waitUntil([&] {
            h.settle();
            return find(QStringLiteral("guideGrant")) != nullptr;
        }));
    }
    // Taps the button and waits for the promise to answer. ASSERT cannot be used in a function
    // that returns a value; after a timeout the result is an empty string, which matches neither
    // "yes" nor "no".
    QString answerAfter(const QString& button)
    {
        h.tap(find(button));
        EXPECT_TRUE(waitUntil([&] {
            h.settle();
            return !root->property("answer").toString().isEmpty();
        }));
        return root->property("answer").toString();
    }
    // Collects the text of every item with this name, parents before children and siblings in
    // their order, so the rows can be compared as an ordered list. Hidden items count too, and no
    // match gives an empty list. The walk is a std::function because it calls itself.
    QStringList texts(const QString& name)
    {
        QStringList out;
        // The item tree: a repeater's rows have no object parent.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name)
                out << item->property("text").toString();
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(h.window().contentItem());
        return out;
    }

    DesignFixture design;
    QmlHarness h;
    QQuickItem* root = nullptr;
    RecordingOpener opener;
};

TEST_F(CallPermissionGuideTest, AVoiceCallAsksForTheMicrophoneOnly)
{
    ask(false);
    EXPECT_EQ(texts(QStringLiteral("guideTitle")), QStringList{"Access for voice call"});
    // Compares the whole list, so an extra camera row would fail the test.
    EXPECT_EQ(texts(QStringLiteral("guideItemName")), QStringList{"Microphone"});
    EXPECT_EQ(texts(QStringLiteral("guideItemReason")),
              QStringList{"Microphone access is needed to send and receive audio during this voice call."});
    EXPECT_EQ(answerAfter(QStringLiteral("guideNotNow")), "no");
    EXPECT_EQ(opener.opens, 0);
}

TEST_F(CallPermissionGuideTest, AVideoCallAddsTheCameraAndGrantAnswersYes)
{
    ask(true);
    EXPECT_EQ(texts(QStringLiteral("guideTitle")), QStringList{"Access for video call"});
    EXPECT_EQ(texts(QStringLiteral("guideItemName")), (QStringList{"Microphone", "Camera"}));
    EXPECT_TRUE(texts(QStringLiteral("guideItemReason"))
                    .contains("Camera access is needed to show your video feed to the caller."));
    // Both rows are in view, none cut off below the first.
    QQuickItem* body = find(QStringLiteral("guideBody"));
    ASSERT_NE(body, nullptr);
    // The body is at least as high as its content, so nothing has to be scrolled to.
    EXPECT_GE(body->height(), body->property("contentHeight").toReal());
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        // The design changes while the guide is open. It has to survive all four, since its button
        // is tapped afterwards.
        DesignFixture::use(d, p, mode);
        h.settle();
        h.saveScreenshot(QStringLiteral("call_permission_guide_video_") + name);
    }
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    EXPECT_EQ(answerAfter(QStringLiteral("guideGrant")), "yes");
    // Granting only answers the page; the settings belong to the other button.
    EXPECT_EQ(opener.opens, 0);
}

TEST_F(CallPermissionGuideTest, OpenSettingsAnswersYesBeforeTheSettingsOpen)
{
    ask(true);
    EXPECT_EQ(answerAfter(QStringLiteral("guideOpenSettings")), "yes");
    // The answer comes first and the opening may follow later, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return opener.opens == 1;
    }));
    EXPECT_TRUE(opener.answeredBefore);
}

TEST_F(CallPermissionGuideTest, ClosingItAnyOtherWayAnswersNo)
{
    ask(false);
    QObject* guide = h.window().contentItem()->findChild<QObject*>(QStringLiteral("callPermissionGuide"));
    ASSERT_NE(guide, nullptr);
    // Closes the guide without any of its buttons. The promise must still be answered, or the page
    // would wait for good.
    QMetaObject::invokeMethod(guide, "close");
    EXPECT_TRUE(waitUntil([&] {
        h.settle();
        return !root->property("answer").toString().isEmpty();
    }));
    EXPECT_EQ(root->property("answer").toString(), "no");
}

}  // namespace
