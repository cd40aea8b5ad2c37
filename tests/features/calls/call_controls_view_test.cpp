// The control bar and its sheets in the real one-to-one call view on the
// offscreen platform, over the real engine: the More sheet opened from the
// bar with the rows of the state it opened in, the audio output sheet that
// stays open for the sound mute, the Effects sheet with its photo, the
// reactions thrown from the sheet and the picker, and the failure texts.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/call_background_controller.h"
#include "app/features/calls/presentation/wavechat_call_view_state.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/services/calls/call_audio_router.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using testing::QmlHarness;

// The picture library of these tests: the file it is given, prepared with
// the box it was asked for, as the desktop's chooser does.
class ViewPhotoPicker final : public ImagePicker {
public:
    // The body is a coroutine, so the throw is stored in the task and comes out where the caller
    // awaits it, not at the call itself. The box and quality pass through untouched: the width the
    // photo ends up with is decided by the code that asks.
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int quality) override
    {
        if (fail)
            throw std::runtime_error("no file chooser");
        co_return ImagePicker::prepare(file, maxWidth, maxHeight, quality);
    }
    // Read when a pick runs, so a test may set it after construction but has to do so before it
    // taps the photo tile.
    QString file;
    bool fail = false;
};

// Track ids derive from the stream id: "local" gives "local-a" and "local-v". The local and remote
// streams of one call therefore keep distinct track ids.
std::shared_ptr<testing::FakeStream> controlsViewStream(const QString& id)
{
    auto stream = std::make_shared<testing::FakeStream>(id);
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-a", peer::MediaKind::audio));
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-v", peer::MediaKind::video));
    return stream;
}

// Each test starts in a connected call with both streams in place and the view already loaded.
// SetUp builds engine, registry entry, streams and notice host before the QML, and TearDown takes
// the view down before any of these.
class CallControlsInTheView : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        // The registry borrows the engine while the fixture keeps ownership, so the entry has to
        // be withdrawn before the engine is destroyed.
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        P::enterCall(*engine, CallPhase::inCall, QStringLiteral("U2"), nullptr,
                     controlsViewStream(QStringLiteral("local")));
        P::setRemoteStream(*engine, controlsViewStream(QStringLiteral("remote")));
        // The route is held behind static calls and not by this fixture, and one test leaves it on
        // speaker. Without this reset the audio button could start lit, and the check that
        // unmuting turns it dark would depend on test order.
        CallAudioRouter::setRouteManual(AudioRoute::earpiece);
        MessageService::instance()->attachHost(&noticeHost);
        root = h->show(R"(
            import QtQuick
            import Casoru.Widgets
            import Casoru.Features
            Item {
                property int hangUps: 0
                CallVideoRenderer { id: l; source: CallVideoRenderer.Local }
                CallVideoRenderer { id: r; source: CallVideoRenderer.Remote }
                WavechatCallView {
                    objectName: "view"
                    anchors.fill: parent
                    localRenderer: l
                    remoteRenderer: r
                    peerName: "Mia Chen"
                    onHangUpRequested: parent.hangUps += 1
                }
            })",
                       {480, 800});
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the tests may use root and view without checking them again.
        ASSERT_NE(root, nullptr);
        view = QmlHarness::find(root, QStringLiteral("view"));
        ASSERT_NE(view, nullptr);
        state = view->property("viewState").value<WavechatCallViewState*>();
        settle();
    }
    void TearDown() override
    {
        // The view goes first, while the engine it follows and the notice host still exist.
        // Destroying the engine before this would leave QML objects bound to something already
        // gone.
        h.reset();
        MessageService::instance()->attachHost(nullptr);
        // Drops a picker that a test has installed, so the next test doesn't pick from it. Raw
        // pointers to that picker end here too.
        ImagePicker::setInstance(nullptr);
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        CallFixture::TearDown();
    }
    // Anything in the window, the sheets included.
    QQuickItem* item(const QString& name) const { return QmlHarness::find(h->window().contentItem(), name); }
    // False both for an item that doesn't exist and for one that is hidden. Where the difference
    // matters, the tests compare item() with nullptr instead.
    bool shows(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // Looks for the title inside the named row, since the rows share one title name. A row that
    // isn't there gives an empty string, so the comparison with a label fails instead of crashing.
    QString textOf(const QString& row) const
    {
        QQuickItem* r = item(row);
        QQuickItem* title = r ? QmlHarness::find(r, QStringLiteral("sheetRowTitle")) : nullptr;
        return title ? title->property("text").toString() : QString();
    }
    // The assertion leaves this helper alone, not the calling test. After a tap on an absent item
    // the test carries on with the failure recorded, and later checks may fail as a consequence.
    void tap(const QString& name)
    {
        QQuickItem* i = item(name);
        ASSERT_NE(i, nullptr) << name.toStdString();
        h->tap(i);
        settle();
    }
    // Five rounds, each with a 5 ms wait, give at least 25 ms of event processing, so chained
    // updates such as a closing sheet and a new binding value can follow one another.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            h->settle();
            QTest::qWait(5);
        }
    }
    // Tests visibility first, so text left over from a notice that has gone counts as no notice.
    static QString notice()
    {
        return MessageService::instance()->isVisible() ? MessageService::instance()->text() : "";
    }

    testing::DesignFixture design;
    // Declared before the engine, so member destruction alone would remove the engine first. The
    // explicit reset in TearDown is what gives the needed order.
    std::unique_ptr<QmlHarness> h = std::make_unique<QmlHarness>();
    QObject noticeHost;
    std::unique_ptr<CallManager> engine;
    QQuickItem* root = nullptr;
    QQuickItem* view = nullptr;
    WavechatCallViewState* state = nullptr;
};

TEST_F(CallControlsInTheView, TheMoreSheetFromTheBarShowsTheRowsOfItsStateAndHoldsTheControlsUp)
{
    ASSERT_TRUE(shows("callControlBar"));
    EXPECT_TRUE(state->hideScheduled());
    tap("callMoreButton");
    ASSERT_TRUE(shows("callMoreSheet"));
    EXPECT_FALSE(state->hideScheduled()) << "an open sheet holds the controls up";
    EXPECT_EQ(textOf("moreRow:share"), "Share screen");
    EXPECT_EQ(textOf("moreRow:micMode"), "Mic Mode");
    EXPECT_FALSE(shows("moreRow:requestControl"));
    EXPECT_FALSE(shows("moreRow:stopShare"));
    h->saveScreenshot(QStringLiteral("call_more_sheet"));

    // The sheet keeps the state it opened with; the next opening reads anew.
    P::setSharing(*engine, false, true);
    // Gives the open sheet time to react to the changed flag, so the next check shows that it
    // ignores the change rather than that it hasn't seen it yet.
    settle();
    EXPECT_FALSE(shows("moreRow:requestControl"));
    tap("moreSheetClose");
    EXPECT_FALSE(shows("callMoreSheet"));
    EXPECT_TRUE(state->hideScheduled()) << "closing starts the hide again";
    tap("callMoreButton");
    EXPECT_EQ(textOf("moreRow:requestControl"), "Request remote control");

    // A row closes the sheet and runs its flow: this call has no video
    // sender to share on.
    tap("moreRow:share");
    EXPECT_FALSE(shows("callMoreSheet"));
    ASSERT_TRUE(testing::waitUntil([] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), "Screen sharing needs an active video sender");

    tap("callMoreButton");
    tap("moreRow:micMode");
    // Waits for the exact text because the screen sharing notice may still be visible. A wait for
    // just any notice could end at once on the old one.
    ASSERT_TRUE(testing::waitUntil([] { return notice() == "Mic Mode: noise suppression off"; }));
    EXPECT_FALSE(engine->voiceIsolation());
}

TEST_F(CallControlsInTheView, TheAudioSheetListsThePhoneAndSpeakerAndStaysOpenToMuteTheSound)
{
    tap("callAudioButton");
    ASSERT_TRUE(shows("callAudioSheet"));
    EXPECT_EQ(textOf("audioRoute:0"), "Phone");
    EXPECT_EQ(textOf("audioRoute:1"), "Speaker");
    EXPECT_EQ(item("audioRoute:2"), nullptr);
    EXPECT_EQ(textOf("outputMuteTile"), "Mute sound");

    tap("outputMuteTile");
    EXPECT_TRUE(shows("callAudioSheet")) << "the sheet stays open";
    EXPECT_EQ(textOf("outputMuteTile"), "Sound muted");
    // Taken once and used to the end of the test, which relies on the bar keeping the same button
    // object while sheets open and close and the icon changes.
    QQuickItem* audio = item("callAudioButton");
    EXPECT_TRUE(audio->property("highlighted").toBool());
    EXPECT_TRUE(audio->property("icon").toString().endsWith("volume_off.svg"));
    h->saveScreenshot(QStringLiteral("call_audio_sheet_muted"));
    tap("outputMuteTile");
    EXPECT_FALSE(audio->property("highlighted").toBool());

    tap("audioRoute:1");
    EXPECT_FALSE(shows("callAudioSheet"));
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::speaker);
    EXPECT_TRUE(audio->property("highlighted").toBool()) << "the speaker lights the audio button";
}

TEST_F(CallControlsInTheView, TheBarMutesTurnsTheCameraOffAndHangsUp)
{
    tap("callMicButton");
    EXPECT_TRUE(engine->isMuted());
    EXPECT_TRUE(item("callMicButton")->property("highlighted").toBool());
    EXPECT_TRUE(item("callCameraButton")->property("highlighted").toBool()) << "the camera runs";
    tap("callCameraButton");
    // Waits on the engine first, then settles the view: the camera flag may change some time after
    // the tap, and the button can follow only after that.
    ASSERT_TRUE(testing::waitUntil([&] { return engine->isCameraOff(); }));
    settle();
    EXPECT_FALSE(item("callCameraButton")->property("highlighted").toBool());
    EXPECT_TRUE(item("callCameraButton")->property("icon").toString().endsWith("videocam_off.svg"));
    tap("callHangUpButton");
    EXPECT_EQ(root->property("hangUps").toInt(), 1);
}

TEST_F(CallControlsInTheView, TheEffectsSheetPicksAPhotoAt1280PixelsAndTellsAFailure)
{
    QTemporaryDir dir;
    // Wider than the 1280 pixels checked below, so that check can pass only if the picture was
    // really scaled down.
    QImage photo(2000, 1000, QImage::Format_RGB32);
    photo.fill(Qt::darkMagenta);
    auto made = std::make_unique<ViewPhotoPicker>();
    // Ownership moves to ImagePicker a few lines down. This raw pointer stays usable until another
    // instance is set, and lets the test switch the same picker to failing later.
    ViewPhotoPicker* picker = made.get();
    picker->file = dir.filePath("beach-2000.jpg");
    ASSERT_TRUE(photo.save(picker->file));
    ImagePicker::setInstance(std::move(made));

    ASSERT_TRUE(shows("effectsButton"));
    tap("effectsButton");
    ASSERT_TRUE(shows("callEffectsSheet"));
    EXPECT_FALSE(shows("effectsCameraOff")) << "the own camera runs";
    tap("effectBlur");
    ASSERT_TRUE(shows("blurStrength"));
    EXPECT_DOUBLE_EQ(item("blurStrength")->property("value").toDouble(), 12);
    tap("backgroundPreset:1");
    EXPECT_EQ(CallBackgroundController::instance().state().imageAsset, "assets/call_backgrounds/studio.jpg");
    h->saveScreenshot(QStringLiteral("call_effects_sheet"));

    tap("backgroundPhoto");
    // A preset was chosen just before, so a merely non-empty source would prove nothing. The local
    // file URL is what marks the picked photo.
    ASSERT_TRUE(testing::waitUntil([] {
        const QUrl source = CallBackgroundController::instance().imageSource();
        return source.isLocalFile();
    }));
    EXPECT_EQ(QImage(CallBackgroundController::instance().imageSource().toLocalFile()).width(), 1280);
    EXPECT_TRUE(shows("callEffectsSheet")) << "the sheet stays and redraws";

    picker->fail = true;
    tap("backgroundPhoto");
    ASSERT_TRUE(testing::waitUntil([] { return notice() == "Could not pick a photo"; }));

    // The camera turned off while the sheet is open: the preview says so.
    P::setCameraOff(*engine, true);
    settle();
    EXPECT_TRUE(shows("effectsCameraOff"));
    tap("effectsSheetClose");
    EXPECT_FALSE(shows("callEffectsSheet"));
}

TEST_F(CallControlsInTheView, StickersFromTheSheetAndThePickerFloatOverTheView)
{
    QQuickItem* overlay = item("callReactionOverlay");
    ASSERT_NE(overlay, nullptr);
    tap("callMoreButton");
    tap("quickSticker:0");
    EXPECT_FALSE(shows("callMoreSheet"));
    EXPECT_TRUE(shows("big_reaction_0")) << "the own sticker shows at once";

    tap("callMoreButton");
    tap("moreStickersButton");
    ASSERT_TRUE(shows("callStickerPicker"));
    EXPECT_TRUE(shows("recentStickers"));
    EXPECT_NE(item("recentSticker:0"), nullptr);
    EXPECT_EQ(item("recentSticker:1"), nullptr) << "one sticker used so far";
    EXPECT_NE(item("sticker:31"), nullptr);
    h->saveScreenshot(QStringLiteral("call_sticker_picker"));
    tap("sticker:7");
    EXPECT_FALSE(shows("callStickerPicker"));
    EXPECT_TRUE(shows("big_reaction_1"));
    h->saveScreenshot(QStringLiteral("call_reactions_floating"));

    // Moves the fixture's clock instead of waiting in real time. The checks after it ask for
    // nullptr, so both reactions must be removed and not just hidden.
    clock.advance(2600);
    settle();
    EXPECT_EQ(item("big_reaction_0"), nullptr);
    EXPECT_EQ(item("big_reaction_1"), nullptr);
}

}  // namespace
}  // namespace casoru
