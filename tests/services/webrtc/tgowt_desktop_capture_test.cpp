// The call stack's desktop capture on a private X server with a real window
// manager (openbox) and two solid-colour windows: the source list, its
// thumbnails, the changes found by listing again, a window that closes while
// it is read, and a shared window's frames reaching the far peer.

#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/support/async_test.h"
#include "tests/support/no_camera_provider.h"
#include "tests/support/test_desktop.h"

namespace casoru::peer {
namespace tgowt_desktop_capture_test {

using casoru::testing::runSync;
using casoru::testing::waitUntil;

constexpr int kDesktopMediaTimeoutMs = 30000;
// Colours are 0xRRGGBB, as QColor::fromRgb reads them: this one is red 208, green 48, blue 32.
constexpr unsigned kRed = 0xd03020;
constexpr unsigned kBlue = 0x2060e0;

// One end of the connection. It keeps the tracks it is given and passes each ICE candidate
// straight to the other end, so both ends need their pc before negotiation starts.
struct DesktopPeer final : PeerConnectionObserver {
    std::unique_ptr<PeerConnection> pc;
    DesktopPeer* other = nullptr;
    std::vector<std::shared_ptr<MediaStreamTrack>> remoteTracks;
    IceConnectionState ice = IceConnectionState::newState;
    void onTrack(std::shared_ptr<MediaStreamTrack> track, std::vector<std::shared_ptr<MediaStream>>) override
    {
        remoteTracks.push_back(track);
    }
    void onIceCandidate(const IceCandidate& candidate) override { deliver(other, candidate); }
    // The candidate is taken by value because the coroutine can outlive the callback whose
    // reference it came from. The caller drops the task, so a refused candidate ends quietly here
    // and the arrival of media decides the test.
    static QCoro::Task<> deliver(DesktopPeer* to, IceCandidate candidate)
    {
        try {
            co_await to->pc->addIceCandidate(std::move(candidate));
        } catch (const PeerError&) {
        }
    }
    void onConnectionState(PeerConnectionState) override {}
    void onIceConnectionState(IceConnectionState state) override { ice = state; }
    void onSignalingState(SignalingState) override {}
    void onRenegotiationNeeded() override {}
};

QColor desktopCentre(const QVideoFrame& frame)
{
    // A frame that cannot be converted gives an invalid colour, which the waiting test rejects
    // with isValid().
    QImage image = frame.toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may differ by up to the tolerance, inclusive. With 8, kRed (208, 48, 32) matches
// (200, 50, 40), whose differences are 8, 2 and 8; a difference of 9 in one channel would fail.
bool desktopNear(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

class DesktopCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capturer reads the desktop's display from $DISPLAY.
        ASSERT_TRUE(desktop_.start()) << desktop_.error().toStdString();
        // addWindow() gives 0 when it fails, which is why the id is checked before a test relies
        // on the window.
        red_ = desktop_.addWindow(QStringLiteral("Red notes"), QRect(100, 100, 400, 300), kRed);
        ASSERT_NE(red_, 0u) << desktop_.error().toStdString();
        blue_ = desktop_.addWindow(QStringLiteral("Blue board"), QRect(700, 200, 500, 400), kBlue);
        ASSERT_NE(blue_, 0u) << desktop_.error().toStdString();
        // Made after the desktop is up, so that its capturer finds a running display.
        factory_ = std::make_unique<TgowtPeerFactory>(cameras_, options());
    }

    void TearDown() override
    {
        // The observer is removed before close(), so closing cannot call back into a peer that is
        // being taken down. Tests that only list sources have no pc, hence the check.
        for (DesktopPeer* p : {&alice_, &bob_}) {
            p->remoteTracks.clear();
            if (p->pc) {
                p->pc->setObserver(nullptr);
                p->pc->close();
                p->pc.reset();
            }
        }
        // The factories go after their connections, and the X server stops last, when no capturer
        // is left to use it.
        receiver_.reset();
        factory_.reset();
        desktop_.stop();
    }

    static TgowtPeerFactory::Options options()
    {
        TgowtPeerFactory::Options o;
        o.networks = TgowtPeerFactory::Networks::loopbackOnly;
        o.sound = TgowtPeerFactory::Sound::testTone;
        return o;
    }

    // Searches the last listing, so refresh() has to run first. The result is a copy that still
    // holds the old id and name after the next listing, which the tests use to compare before and
    // after.
    std::optional<DesktopSource> windowNamed(const QString& name)
    {
        for (const DesktopSource& s : factory_->desktopCapturer().sources())
            if (s.isWindow && s.name == name)
                return s;
        return std::nullopt;
    }

    casoru::testing::NoCameraProvider cameras_;
    casoru::testing::TestDesktop desktop_;
    std::unique_ptr<TgowtPeerFactory> factory_;
    std::unique_ptr<TgowtPeerFactory> receiver_;
    unsigned long red_ = 0;
    unsigned long blue_ = 0;
    DesktopPeer alice_;
    DesktopPeer bob_;
};

TEST_F(DesktopCapture, ListsTheScreenAndBothWindowsWithPicturesOfTheAskedSize)
{
    DesktopCapturer& desktop = factory_->desktopCapturer();
    runSync(desktop.refresh());
    int screens = 0;
    for (const DesktopSource& s : desktop.sources())
        screens += s.isWindow ? 0 : 1;
    EXPECT_EQ(screens, 1);
    const auto red = windowNamed(QStringLiteral("Red notes"));
    const auto blue = windowNamed(QStringLiteral("Blue board"));
    ASSERT_TRUE(red && blue);
    EXPECT_NE(red->id, blue->id);

    // The red window is 400 by 300 (4:3) and the picture asked for is 16:9, yet it must come back
    // at exactly the asked size. The middle, 160 by 90, is compared because it shows the window
    // however the sides are filled.
    const QImage redPicture = desktop.thumbnail(red->id, QSize(320, 180));
    ASSERT_EQ(redPicture.size(), QSize(320, 180));
    EXPECT_TRUE(desktopNear(redPicture.pixelColor(160, 90), QColor::fromRgb(kRed), 8));
    const QImage bluePicture = desktop.thumbnail(blue->id, QSize(320, 180));
    EXPECT_TRUE(desktopNear(bluePicture.pixelColor(160, 90), QColor::fromRgb(kBlue), 8));
    for (const DesktopSource& s : desktop.sources()) {
        if (!s.isWindow) {
            EXPECT_EQ(desktop.thumbnail(s.id, QSize(320, 180)).size(), QSize(320, 180));
        }
    }
    // A source that is not there has no picture.
    EXPECT_TRUE(desktop.thumbnail(QStringLiteral("window:12345"), QSize(320, 180)).isNull());
    // The id above has the form of a window's id but names no window; this one has no such form.
    // Both must give a null image and no error.
    EXPECT_TRUE(desktop.thumbnail(QStringLiteral("bogus"), QSize(320, 180)).isNull());
}

TEST_F(DesktopCapture, ListingAgainTellsARenameAClosedWindowANewOneAndAChangedPicture)
{
    DesktopCapturer& desktop = factory_->desktopCapturer();
    std::vector<DesktopSource> added;
    std::vector<DesktopSource> renamed;
    QStringList removed;
    QStringList repainted;
    // The callbacks write to the locals above by reference, so the listing has to be run from
    // within this test body.
    desktop.onAdded = [&](const DesktopSource& s) { added.push_back(s); };
    desktop.onNameChanged = [&](const DesktopSource& s) { renamed.push_back(s); };
    desktop.onRemoved = [&](const QString& id) { removed << id; };
    desktop.onThumbnailChanged = [&](const QString& id) { repainted << id; };
    runSync(desktop.refresh());
    // The first listing tells each source as added: the screen and the two windows make three, and
    // others are allowed.
    ASSERT_GE(added.size(), 3u);
    const auto red = windowNamed(QStringLiteral("Red notes"));
    const auto blue = windowNamed(QStringLiteral("Blue board"));
    ASSERT_TRUE(red && blue);
    // Asking for a picture makes the capturer watch it for changes. Blue's is asked for so that
    // its closing can be checked below to count as a removal and not as a repaint.
    desktop.thumbnail(blue->id, QSize(320, 180));
    added.clear();

    // Nothing changed: nothing is told.
    runSync(desktop.refresh());
    EXPECT_TRUE(added.empty() && renamed.empty() && removed.isEmpty() && repainted.isEmpty());

    // Three changes are made before one listing, so each must be told exactly once and under its
    // own callback.
    desktop_.client().setWindowTitle(red_, QStringLiteral("Red draft"));
    desktop_.client().destroyWindow(blue_);
    const unsigned long green = desktop_.addWindow(QStringLiteral("Green"), QRect(300, 500, 300, 200), 0x30c040);
    ASSERT_NE(green, 0u) << desktop_.error().toStdString();
    runSync(desktop.refresh());
    ASSERT_EQ(renamed.size(), 1u);
    // A renamed window keeps its id; otherwise it would show up as one removed and one added.
    EXPECT_EQ(renamed.front().id, red->id);
    EXPECT_EQ(renamed.front().name, QStringLiteral("Red draft"));
    EXPECT_EQ(removed, QStringList{blue->id});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added.front().isWindow);
    EXPECT_EQ(added.front().name, QStringLiteral("Green"));
    EXPECT_TRUE(repainted.isEmpty());

    // A picture shown before is taken again and a change is told.
    std::optional<DesktopSource> screen;
    for (const DesktopSource& s : desktop.sources())
        if (!s.isWindow)
            screen = s;
    ASSERT_TRUE(screen);
    // The screen's picture is taken while the green window is still on it, so that destroying the
    // window leaves something different to find.
    desktop.thumbnail(screen->id, QSize(320, 180));
    desktop_.client().destroyWindow(green);
    repainted.clear();
    runSync(desktop.refresh());
    EXPECT_TRUE(repainted.contains(screen->id)) << repainted.join(u',').toStdString();
}

// Listing reads the properties of every window, and one may close in
// between: the X error about it must not end the process (Xlib's default
// handler exits), while the list goes on.
TEST_F(DesktopCapture, AWindowThatClosesWhileItIsReadDoesNotEndTheProcess)
{
    DesktopCapturer& desktop = factory_->desktopCapturer();
    runSync(desktop.refresh());
    ASSERT_TRUE(windowNamed(QStringLiteral("Blue board")));
    desktop_.client().destroyWindow(blue_);
    // Reads a property of the destroyed window without catching the X error, so the error reaches
    // the process's own handler. Getting past this line is the main check; the listing after it
    // shows that the capturer still works.
    desktop_.client().readPropertyUntrapped(blue_);
    runSync(desktop.refresh());
    EXPECT_FALSE(windowNamed(QStringLiteral("Blue board")));
    EXPECT_TRUE(windowNamed(QStringLiteral("Red notes")));
}

TEST_F(DesktopCapture, ASharedWindowsFramesCarryItsColourToTheFarPeer)
{
    runSync(factory_->desktopCapturer().refresh());
    const auto blue = windowNamed(QStringLiteral("Blue board"));
    ASSERT_TRUE(blue);

    // A window that does not exist gives a stream without video, not an exception.
    std::shared_ptr<MediaStream> gone = runSync(factory_->getDisplayMedia(QStringLiteral("window:98765")));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->tracksOf(MediaKind::video).empty());

    std::shared_ptr<MediaStream> shared = runSync(factory_->getDisplayMedia(blue->id));
    ASSERT_EQ(shared->tracksOf(MediaKind::video).size(), 1u);
    // A second factory receives, so the frames really travel between two stacks.
    receiver_ = std::make_unique<TgowtPeerFactory>(cameras_, options());
    alice_.other = &bob_;
    bob_.other = &alice_;
    alice_.pc = factory_->createPeerConnection({});
    bob_.pc = receiver_->createPeerConnection({});
    alice_.pc->setObserver(&alice_);
    bob_.pc->setObserver(&bob_);
    // Added before the offer is made, because the offer describes the tracks present at that
    // moment.
    alice_.pc->addTrack(shared->tracksOf(MediaKind::video).front(), {shared->id()});
    const SessionDescription offer = runSync(alice_.pc->createOffer({}));
    runSync(alice_.pc->setLocalDescription(offer));
    runSync(bob_.pc->setRemoteDescription(offer));
    const SessionDescription answer = runSync(bob_.pc->createAnswer());
    runSync(bob_.pc->setLocalDescription(answer));
    runSync(alice_.pc->setRemoteDescription(answer));
    ASSERT_TRUE(waitUntil([&] { return !bob_.remoteTracks.empty(); }, kDesktopMediaTimeoutMs));

    QVideoSink sink;
    QColor seen;
    QSize size;
    // Connected before the track is attached, so the first frame is not missed.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
        seen = desktopCentre(f);
        size = f.size();
    });
    bob_.remoteTracks.front()->videoSink()->attach(&sink);
    // The tolerance is 24 here and 8 for the thumbnails, because these frames went through a lossy
    // video encoder.
    EXPECT_TRUE(waitUntil([&] { return seen.isValid() && desktopNear(seen, QColor::fromRgb(kBlue), 24); },
                          kDesktopMediaTimeoutMs))
        << "last colour " << seen.name().toStdString();
    // The blue window's own size: the frames are neither scaled nor enlarged by a window border.
    EXPECT_EQ(size, QSize(500, 400));
    // The sink is a local, while the track lives on in bob_ until TearDown, so it is detached
    // before it goes out of scope.
    bob_.remoteTracks.front()->videoSink()->attach(nullptr);
    for (auto& t : shared->tracks())
        t->stop();
}

}  // namespace tgowt_desktop_capture_test
}  // namespace casoru::peer
