// The logic of the call screen's controls over the real call engine (put
// into its states as the call flow would): how the buttons look, the More
// sheet's rows for each state, Mic Mode's notices, the audio output sheet,
// the share and remote-control flows with their failure texts, and the
// Effects sheet's photo through the picture library.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/features/calls/domain/call_screen_share_actions.h"
#include "app/features/calls/presentation/call_background_controller.h"
#include "app/features/calls/presentation/call_controls_state.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/remote_control_service.h"
#include "tests/services/calls/call_fixture.h"

namespace casoru {
namespace {

using P = CallManagerProbe;

// Share actions of a build that can share: the picker answers what the test
// says, and a start or switch fails the way the test says.
class ScriptedShare final : public CallScreenShareActions {
public:
    bool canShareScreen() const override { return can; }
    std::optional<QString> screenSourceId() const override { return current; }
    // The arguments are taken by value because a coroutine can outlive the caller's temporaries.
    // An empty result stands for a cancelled picker.
    QCoro::Task<std::optional<QString>> chooseSource(std::optional<QString> currentId, QString title) override
    {
        pickerTitles << title;
        pickerCurrent = currentId;
        co_return answer;
    }
    QCoro::Task<> startScreenShare(QString id) override
    {
        // The id is noted before the scripted failure is thrown, so a test can see which source
        // was attempted even when the start fails.
        started << id;
        fail();
        co_return;
    }
    QCoro::Task<> switchScreenSource(QString id) override
    {
        switched << id;
        fail();
        co_return;
    }
    QCoro::Task<> toggleScreenShare() override
    {
        ++toggles;
        fail();
        co_return;
    }
    // A platform failure wins when both kinds are set, and with neither set the call succeeds. The
    // two exception types matter, because the controls show the text of the first kind and hide
    // that of the second.
    void fail() const
    {
        if (platformFailure)
            throw ScreenShareFailure(*platformFailure);
        if (otherFailure)
            throw std::runtime_error("capture went away");
    }

    bool can = true;
    // Left empty, this says that no source is being shared; the picker receives it as the current
    // choice.
    std::optional<QString> current;
    std::optional<QString> answer;
    std::optional<QString> platformFailure;
    bool otherFailure = false;
    QStringList pickerTitles;
    std::optional<QString> pickerCurrent;
    QStringList started;
    QStringList switched;
    int toggles = 0;
};

class ScriptedRemote final : public CallRemoteControlActions {
public:
    // Tests keep a pointer to the object and flip the field between readings, which stands in for
    // a running control session.
    bool isControlling() const override { return controlling; }
    bool controlling = false;
};

// The picture library of the test: a file of its own, prepared the way the
// desktop's picker prepares what the user chose, with the box it was asked for.
class FilePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int quality) override
    {
        // The box is noted before anything else, so even a cancelled or failing pick shows what
        // was asked for.
        asked = {maxWidth, maxHeight, quality};
        if (failure)
            throw std::runtime_error("the portal is gone");
        // An empty path plays the user who closes the picker without choosing.
        if (file.isEmpty())
            co_return std::nullopt;
        // The real preparation runs on the test's file, so scaling and unreadable files are
        // exercised and not imitated.
        co_return ImagePicker::prepare(file, maxWidth, maxHeight, quality);
    }
    QString file;
    bool failure = false;
    // The order is width, height, quality, so index 0 is the width and index 2 the quality.
    std::tuple<int, int, int> asked{};
};

// The fixture puts a real engine into a running call with the peer U2 and reaches it through the
// service registry. Tests move the engine with the probe, act through the controls and read the
// result from the rows, the engine, the audio router or the visible notice.
class CallControls : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        // The registry only borrows the engine; the fixture keeps owning it. This comes before the
        // controls are made, since their constructor is handed no engine.
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        P::enterCall(*engine, CallPhase::inCall, QStringLiteral("U2"));
        // The message service is shared by the process and outlives the test, so it gets a host
        // here that TearDown takes away again.
        MessageService::instance()->attachHost(&noticeHost);
        controls = std::make_unique<CallControlsState>();
    }
    void TearDown() override
    {
        // The order matters: the controls go first because they work on the engine, and the
        // registry forgets its borrowed pointer before the engine is destroyed, or it would keep a
        // dangling one.
        controls.reset();
        MessageService::instance()->attachHost(nullptr);
        // Drops a picker that a test installed, so that the next test does not inherit it.
        ImagePicker::setInstance(nullptr);
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        CallFixture::TearDown();
    }
    ScriptedShare& installShare()
    {
        auto share = std::make_unique<ScriptedShare>();
        ScriptedShare& out = *share;
        // Ownership moves to the registry but the object stays at its address, so the returned
        // reference is good until the entry is replaced or removed.
        ServiceRegistry::current().replace<CallScreenShareActions>(std::move(share));
        return out;
    }
    static QString notice()
    {
        // A message that is no longer visible counts as none, which lets a test dismiss one notice
        // and then wait for the next.
        return MessageService::instance()->isVisible() ? MessageService::instance()->text() : "";
    }
    static QStringList keysOf(const QVariantList& rows)
    {
        // The keys keep the order of the rows, so comparing the lists checks the order as well as
        // the choice.
        QStringList out;
        for (const QVariant& row : rows)
            out << row.toMap().value("key").toString();
        return out;
    }
    static QVariantMap rowOf(const QVariantList& rows, const QString& key)
    {
        for (const QVariant& row : rows)
            if (row.toMap().value("key").toString() == key)
                return row.toMap();
        // A missing row yields an empty map, and each value read from it is an empty text.
        return {};
    }

    QObject noticeHost;
    // Declared before the controls, so it would also be destroyed after them if TearDown did not
    // run.
    std::unique_ptr<CallManager> engine;
    std::unique_ptr<CallControlsState> controls;
};

TEST_F(CallControls, ButtonsShowTheEngineState)
{
    // The first four fields are the state to set up; the rest are the icon and highlight expected
    // for microphone, camera and audio.
    struct Case {
        bool muted, cameraOff, outputMuted, speaker;
        const char* mic;
        bool micLit;
        const char* camera;
        bool cameraLit;
        const char* audio;
        bool audioLit;
    };
    // The highlights do not all mean the same: the microphone lights up when muted, the camera
    // when it is on. In the last row the muted output decides the audio icon and its light,
    // although the route is the earpiece.
    const Case cases[] = {
        {false, false, false, false, "mic.svg", false, "videocam.svg", true, "call.svg", false},
        {true, true, false, true, "mic_off.svg", true, "videocam_off.svg", false, "volume_up.svg", true},
        {false, false, true, false, "mic.svg", false, "videocam.svg", true, "volume_off.svg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mic << " " << c.camera << " " << c.audio);
        // Muting is only offered as a toggle and the engine is kept from row to row, so the toggle
        // is used only where the state differs. Row two mutes, and row three has to unmute again.
        if (engine->isMuted() != c.muted)
            controls->toggleMute();
        P::setCameraOff(*engine, c.cameraOff);
        CallAudioRouter::setRouteManual(c.speaker ? AudioRoute::speaker : AudioRoute::earpiece);
        // The output mute is a toggle too and follows the same pattern.
        if (CallAudioRouter::outputMuted() != c.outputMuted)
            controls->toggleOutputMute();
        // Only the end of the path is compared, so the folder of the icons may change.
        EXPECT_TRUE(controls->micIcon().endsWith(c.mic));
        EXPECT_EQ(controls->micHighlighted(), c.micLit);
        EXPECT_TRUE(controls->cameraIcon().endsWith(c.camera));
        EXPECT_EQ(controls->cameraHighlighted(), c.cameraLit);
        EXPECT_TRUE(controls->audioIcon().endsWith(c.audio)) << controls->audioIcon().toStdString();
        EXPECT_EQ(controls->audioHighlighted(), c.audioLit);
    }
}

TEST_F(CallControls, TheMoreSheetRowsFollowTheStateAtOpening)
{
    ScriptedRemote* remote = nullptr;
    {
        auto made = std::make_unique<ScriptedRemote>();
        // The raw pointer is taken before ownership moves to the registry, and lets the rows below
        // change the scripted answer.
        remote = made.get();
        ServiceRegistry::current().replace<CallRemoteControlActions>(std::move(made));
    }
    struct Case {
        const char* name;
        bool ownSharing, peerSharing, controlling, isolation;
        QStringList keys;
    };
    // The own share swaps "share" for two rows. A sharing peer adds "requestControl", and
    // controlling that peer turns it into "stopControl". Mic Mode is present in all four and comes
    // last.
    const Case cases[] = {
        {"a plain call", false, false, false, true, {"share", "micMode"}},
        {"sharing the own screen", true, false, false, true, {"stopShare", "changeScreen", "micMode"}},
        {"the peer shares", false, true, false, false, {"share", "requestControl", "micMode"}},
        {"controlling the peer", false, true, true, true, {"share", "stopControl", "micMode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::setSharing(*engine, c.ownSharing, c.peerSharing);
        remote->controlling = c.controlling;
        engine->setVoiceIsolation(c.isolation);
        // The rows are read anew after each change, because a list already fetched describes the
        // moment it was made.
        const QVariantList rows = controls->moreRows();
        EXPECT_EQ(keysOf(rows), c.keys);
        EXPECT_EQ(rowOf(rows, "micMode").value("subtitle").toString(),
                  c.isolation ? "Voice Isolation · on" : "Voice Isolation · off");
    }
    remote->controlling = false;
    P::setSharing(*engine, false, false);
    const QVariantMap share = rowOf(controls->moreRows(), "share");
    EXPECT_EQ(share.value("title").toString(), "Share screen");
    EXPECT_EQ(share.value("subtitle").toString(), "Choose a screen or window");
    P::setSharing(*engine, true, false);
    EXPECT_EQ(rowOf(controls->moreRows(), "stopShare").value("title").toString(), "Stop sharing screen");
    // An absent row would give an empty subtitle too; the title checked just before proves that
    // the row is there.
    EXPECT_EQ(rowOf(controls->moreRows(), "stopShare").value("subtitle").toString(), "");
    EXPECT_EQ(rowOf(controls->moreRows(), "changeScreen").value("subtitle").toString(),
              "Switch to a different screen or window");

    // The peer's shared screen without a known peer offers no control.
    P::setSharing(*engine, false, true);
    // The empty id is what makes the peer unknown, so there is nobody to ask for control.
    P::enterCall(*engine, CallPhase::inCall, QString());
    EXPECT_EQ(keysOf(controls->moreRows()), (QStringList{"share", "micMode"}));

    // A group has no one screen to take over, even with the former peer still known.
    P::enterCall(*engine, CallPhase::inCall, QStringLiteral("p1"));
    P::setSharing(*engine, false, true);
    // The control row is asserted first, so that its absence after the next step can only be due
    // to the group.
    ASSERT_EQ(keysOf(controls->moreRows()), (QStringList{"share", "requestControl", "micMode"}));
    P::enterGroup(*engine, QStringLiteral("u1"), {});
    EXPECT_EQ(keysOf(controls->moreRows()), (QStringList{"share", "micMode"}));
}

TEST_F(CallControls, MicModeTurnsIsolationOffThenOnAndSaysSo)
{
    ASSERT_TRUE(engine->voiceIsolation()) << "on when the engine starts";
    controls->runMoreRow(QStringLiteral("micMode"));
    // Running a row starts the work without handing back anything to await, so the test polls for
    // the notice. The direct call further down can be awaited with runSync.
    ASSERT_TRUE(testing::waitUntil([] { return !notice().isEmpty(); }));
    EXPECT_FALSE(engine->voiceIsolation());
    EXPECT_EQ(notice(), "Mic Mode: noise suppression off");
    testing::runSync(controls->runToggleVoiceIsolation());
    EXPECT_TRUE(engine->voiceIsolation());
    EXPECT_EQ(notice(), "Mic Mode: noise suppression on");
}

TEST_F(CallControls, TheAudioSheetOffersPhoneAndSpeakerAndMutesTheSound)
{
    // The router is reached through static calls and is not made anew by this fixture, so the test
    // sets its own starting route.
    CallAudioRouter::setRouteManual(AudioRoute::earpiece);
    QVariantList routes = controls->audioRoutes();
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].toMap().value("label").toString(), "Phone");
    EXPECT_TRUE(routes[0].toMap().value("current").toBool());
    EXPECT_EQ(routes[1].toMap().value("label").toString(), "Speaker");
    EXPECT_FALSE(controls->audioHighlighted());

    // The route number comes from the row itself, as it would when the user taps it.
    controls->setAudioRoute(routes[1].toMap().value("route").toInt());
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::speaker);
    EXPECT_TRUE(controls->audioHighlighted());
    EXPECT_TRUE(controls->audioRoutes()[1].toMap().value("current").toBool());
    // An unknown number must leave the route alone; the speaker chosen above has to remain.
    controls->setAudioRoute(7);
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::speaker) << "no such route";

    controls->toggleOutputMute();
    EXPECT_TRUE(CallAudioRouter::outputMuted());
    EXPECT_TRUE(controls->audioIcon().endsWith("volume_off.svg"));
    // The second toggle checks the way back and also leaves the shared router unmuted for later
    // tests.
    controls->toggleOutputMute();
    EXPECT_FALSE(CallAudioRouter::outputMuted());
}

TEST_F(CallControls, ACallWithoutAVideoSenderCannotShareAndAsksThePeerForControl)
{
    // The call has streams but no connection with a video sender to share on.
    controls->runMoreRow(QStringLiteral("share"));
    ASSERT_TRUE(testing::waitUntil([] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), "Screen sharing needs an active video sender");
    // The next attempt expects the very same text, so the old notice must go first or the check
    // would pass without a new one.
    MessageService::instance()->dismiss();
    testing::runSync(controls->runToggleScreenShare());
    EXPECT_EQ(notice(), "Screen sharing needs an active video sender");
    MessageService::instance()->dismiss();

    // Asking for control presumes a sharing peer, which is the state in which the sheet offers
    // that row.
    P::setSharing(*engine, false, true);
    controls->runMoreRow(QStringLiteral("requestControl"));
    RemoteControlService& remote = RemoteControlService::instance();
    // The request is sent without a wait for the peer's consent, so "requesting" is the state to
    // expect, aimed at the call's active peer.
    ASSERT_TRUE(testing::waitUntil([&] { return remote.state() == RemoteControlService::State::requesting; }));
    EXPECT_EQ(remote.peerId(), engine->activePeerId());
    controls->runMoreRow(QStringLiteral("stopControl"));
    ASSERT_TRUE(testing::waitUntil([&] { return remote.state() == RemoteControlService::State::idle; }));
    // Neither asking nor stopping may have shown a failure.
    EXPECT_TRUE(notice().isEmpty()) << notice().toStdString();
}

TEST_F(CallControls, PickAndShareStartsOrSwitchesAndTellsFailures)
{
    // No answer is scripted yet, so the first run below meets a cancelled picker.
    ScriptedShare& share = installShare();

    // A cancelled picker changes nothing and says nothing.
    testing::runSync(controls->runPickAndShareScreen());
    EXPECT_EQ(share.pickerTitles, QStringList{"Choose what to share"});
    EXPECT_TRUE(share.started.isEmpty());
    EXPECT_EQ(notice(), "");

    share.answer = QStringLiteral("screen:0");
    testing::runSync(controls->runPickAndShareScreen());
    EXPECT_EQ(share.started, QStringList{"screen:0"});
    EXPECT_EQ(notice(), "");

    // While sharing, the same flow changes the source.
    P::setSharing(*engine, true, false);
    // The engine says that sharing is on, while this id says what is shared; the picker must
    // receive it to mark the current choice.
    share.current = QStringLiteral("screen:0");
    share.answer = QStringLiteral("window:42");
    // An exception without a text meant for users gives the general notice, and "capture went
    // away" stays hidden. The switch is still recorded, because the id is noted before the throw.
    share.otherFailure = true;
    testing::runSync(controls->runPickAndShareScreen());
    EXPECT_EQ(share.pickerTitles.last(), "Switch screen");
    EXPECT_EQ(share.pickerCurrent, "screen:0");
    EXPECT_EQ(share.switched, QStringList{"window:42"});
    EXPECT_EQ(notice(), "Could not start screen sharing");

    share.otherFailure = false;
    // This kind of failure carries a text for the user, which must be shown word for word.
    share.platformFailure = QStringLiteral("The screen capture permission was refused");
    testing::runSync(controls->runToggleScreenShare());
    EXPECT_EQ(share.toggles, 1);
    EXPECT_EQ(notice(), "The screen capture permission was refused");

    // A picker that answers after the screen has gone starts nothing.
    MessageService::instance()->dismiss();
    P::setSharing(*engine, false, false);
    // Hiding the screen before the run gives the same situation as an answer that comes too late.
    // The picker still returns "window:42".
    controls->setShown(false);
    testing::runSync(controls->runPickAndShareScreen());
    // The one entry is "screen:0" from the earlier start. A wrongly started share would make it
    // two even if it failed, as the id is recorded first.
    EXPECT_EQ(share.started.size(), 1);
}

TEST_F(CallControls, APickedPhotoBecomesTheBackgroundAt1280PixelsWide)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("holiday.png");
    // The picture is larger than the box on purpose, so it has to be scaled down.
    QImage picture(2000, 1500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(big));
    auto made = std::make_unique<FilePicker>();
    // The pointer is kept for scripting, while the picker itself passes to ImagePicker until
    // TearDown clears it.
    FilePicker* picker = made.get();
    ImagePicker::setInstance(std::move(made));
    CallBackgroundController& effects = CallBackgroundController::instance();

    // Cancelling leaves the background as it was.
    testing::runSync(controls->runPickBackgroundPhoto());
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::none);
    // The width and the quality are fixed by this test; the height limit is not checked.
    EXPECT_EQ(std::get<0>(picker->asked), 1280);
    EXPECT_EQ(std::get<2>(picker->asked), 85);

    picker->file = big;
    testing::runSync(controls->runPickBackgroundPhoto());
    ASSERT_EQ(effects.state().mode, CallBackgroundMode::image);
    // The picture is read back from the file that the background points to, so the size is that of
    // the stored copy. The proportions are kept: 1500 * 1280 / 2000 = 960.
    const QImage drawn(effects.imageSource().toLocalFile());
    EXPECT_EQ(drawn.size(), QSize(1280, 960));
    // The busy flag must fall again after a pick.
    EXPECT_FALSE(controls->photoPickBusy());

    picker->failure = true;
    // The address is noted before the failing pick, so both failures below can prove that the
    // earlier photo stays in use.
    const QUrl before = effects.imageSource();
    testing::runSync(controls->runPickBackgroundPhoto());
    EXPECT_EQ(notice(), "Could not pick a photo");
    EXPECT_EQ(effects.imageSource(), before) << "the background stays";

    // A file that is no picture fails the same way.
    picker->failure = false;
    picker->file = dir.filePath("notes.txt");
    QFile notes(picker->file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    // Closing writes the text out, so the picker finds a file that exists and has content but is
    // no picture.
    notes.close();
    // The previous failure left the same text on show; without dismissing it the check below would
    // prove nothing.
    MessageService::instance()->dismiss();
    testing::runSync(controls->runPickBackgroundPhoto());
    EXPECT_EQ(notice(), "Could not pick a photo");
    EXPECT_EQ(effects.imageSource(), before);
}

}  // namespace
}  // namespace casoru
