// The cameras tab in the real root window over a fake webcam and the HTTPS
// fake backend: the account's cameras in the grid by kind and a delete with
// its notice, the face labels with their previews (one inline, one by its
// address), the webcam live in the grid cell and enlarged, a label chosen for
// the webcam kept in the camera AI settings, and the reference faces shown
// while recognition is on.

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/ai_config_view_state.h"
#include "app/features/cameras/presentation/cameras_screen_state.h"
#include "app/features/cameras/presentation/local_camera_viewer_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/ai_config_storage.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "app/services/webrtc/camera_feed.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The buffer writes straight into out, which it only points at, so out is declared first and
// outlives it. JPEG quality is 90 of 100.
QByteArray camerasJpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

// The fixture chains a fake webcam source, a broker and a provider, and lends the provider and a
// fake peer factory to the service registry. Backend routes are set before a test opens the tab,
// and a test may still change the webcams and the camera list until it calls openCameras().
class CamerasScreenInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The Python search gets a fresh empty directory instead of the places on this machine, so
        // what is installed here does not steer the result. TearDown undoes it with
        // resetForTests().
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
        // Both borrow() calls hand the registry a pointer to a fixture member, so TearDown has to
        // forget them before the members die. The provider is put into peers before the factory is
        // lent, so nobody can get the factory without its cameras.
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        peers.cameras = &provider;
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);

        // Two different cuts of one portrait stand for two people: a 150 by 150 piece starting at
        // (150, 40), and the 120 by 120 top left corner mirrored sideways.
        const QByteArray alice = camerasJpeg(portrait.copy(150, 40, 150, 150));
        const QByteArray bob = camerasJpeg(portrait.copy(0, 0, 120, 120).mirrored(true, false));
        const QString base = backend->baseUrl();
        // Two labels have the type face and one has object. The label test expects just Alice and
        // Bob back, so Rex is there to be filtered out.
        backend->route("GET", "/pictures/labelsAndTypes",
                       FakeResponse::envelope(Json{{"items",
                                                    Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                                 Json{{"label", "Bob"}, {"type", "face"}},
                                                                 Json{{"label", "Rex"}, {"type", "object"}}})}}));
        // The handler runs after SetUp has returned, so it holds its own copies of the picture and
        // the base address; references to these locals would dangle. Alice gets her picture as
        // base64 in the answer, while another label, such as Bob, gets an address that has to be
        // fetched in a second request.
        backend->route("GET", "/pictures/byLabelAndType", [alice, base](const RecordedRequest& r) {
            const QString label = r.query.queryItemValue("label");
            Json p{{"Id", "p-" + label.toStdString()}, {"Label", label.toStdString()}, {"Type", "face"}};
            if (label == "Alice")
                p["ImageBase64"] = alice.toBase64().toStdString();
            else
                p["ImageUrl"] = (base + "/media/training/bob.jpg").toStdString();
            return FakeResponse::envelope(Json{{"pictures", Json::array({p})}});
        });
        backend->route("GET", "/media/training/bob.jpg", FakeResponse::text(200, bob, "image/jpeg"));
        // The account's cameras: this computer's webcam, registered under its id.
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras", accountCameras}});
        });
        // The device id cam-1 is the one the tests give to cams.add(), and the host id is this
        // computer's own. Together they make the entry a webcam of this machine, and the screen
        // shows it under the account id local_cam-1.
        accountCameras = Json::array({Json{{"cameraId", "local_cam-1"},
                                           {"name", "Desk camera"},
                                           {"cameraType", "local"},
                                           {"localDeviceId", "cam-1"},
                                           {"hostDeviceId", HostDeviceIdentity::deviceId().toStdString()}}});
    }
    // Returns null when signing in fails or the screen is not visible within 8 seconds, so callers
    // check the result before using it. The lookup is repeated on each poll because the item may
    // not exist yet on the first one.
    QQuickItem* openCameras()
    {
        if (!openSignedIn(QStringLiteral("/dashboard/cameras")))
            return nullptr;
        QQuickItem* screen = nullptr;
        const bool up = window().waitFor(
            [&] {
                screen = findInScene(QStringLiteral("CamerasScreen"));
                return screen && screen->isVisible();
            },
            8000);
        return up ? screen : nullptr;
    }
    // The button is looked up once, so the screen must already hold its tabs; a missing button
    // makes the wait run out instead of being clicked. A failed ASSERT leaves this helper only,
    // and the macro is allowed here because the function returns void.
    void showTab(QQuickItem* screen, int tab)
    {
        QQuickItem* button = find(screen, QStringLiteral("camerasTab:%1").arg(tab));
        ASSERT_TRUE(window().waitFor([&] { return button && button->isVisible(); }, 8000));
        click(button);
        // The checked property is polled because the click may take effect only when events are
        // handled. Callers can then look for the content of the tab.
        ASSERT_TRUE(window().waitFor([&] { return button->property("checked").toBool(); }));
    }
    // The base tear-down runs first, while the factory and the provider are still registered. They
    // are then forgotten in the reverse order of borrowing, before the fixture's destructor ends
    // the members behind them.
    void TearDown() override
    {
        WindowTest::TearDown();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        ServiceRegistry::current().forget<peer::CameraProvider>(&provider);
        FaceRecognitionService::resetForTests();
        PythonExecutor::resetForTests();
    }

    QTemporaryDir noPython;
    FakeWebcamSource cams;
    // The broker is built from cams and the provider from the broker. Members are built in the
    // order they are declared and destroyed in reverse, so moving one of these three lines would
    // use an object before it exists.
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    FakePeerFactory peers;
    Json accountCameras;
};

TEST_F(CamerasScreenInTheWindow, TheAccountsCamerasInTheGridAndADeleteWithItsNotice)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"));
    // This entry spells its keys with capitals, CameraId instead of cameraId, unlike the others.
    // The tile cameraTile:front is expected below, so the screen has to read both spellings.
    accountCameras.push_back(
        Json{{"CameraId", "front"}, {"Name", "Front Door"}, {"CameraType", "IoT"}, {"IsAlive", true}});
    // This webcam is local too, but its host id is not this computer's. That difference is what
    // should give its tile the remote viewer rather than the one that opens a device here.
    accountCameras.push_back(Json{{"cameraId", "local_far"},
                                  {"name", "Office Webcam"},
                                  {"cameraType", "local"},
                                  {"localDeviceId", "far"},
                                  {"hostDeviceId", "demo-desktop"},
                                  {"hostDeviceName", "linux - demo-desktop"}});
    backend->route("DELETE", "/cameras/delete", FakeResponse::envelope(Json::object()));
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    auto* state = screen->property("screenState").value<CamerasScreenState*>();
    ASSERT_NE(state, nullptr);
    QQuickItem* own = nullptr;
    // The tile, the viewer inside it and the viewer's state can appear at different moments, so
    // each step is checked for null before the next. The wait ends only when the viewer has
    // reached Live.
    ASSERT_TRUE(window().waitFor(
        [&] {
            own = findInScene(QStringLiteral("cameraTile:local_cam-1"));
            QQuickItem* viewer = own ? find(own, QStringLiteral("gridViewer")) : nullptr;
            auto* vs = viewer ? viewer->property("viewerState").value<LocalCameraViewerState*>() : nullptr;
            return vs && vs->phase() == LocalCameraViewerState::Live;
        },
        8000));
    QQuickItem* front = findInScene(QStringLiteral("cameraTile:front"));
    QQuickItem* far = findInScene(QStringLiteral("cameraTile:local_far"));
    ASSERT_TRUE(front && far);
    ASSERT_TRUE(window().waitFor([&] { return front->isVisible() && far->isVisible(); }));
    // Another computer's webcam has its live viewer, bound to its host.
    QQuickItem* remote = nullptr;
    ASSERT_TRUE(window().waitFor([&] { return (remote = find(far, QStringLiteral("gridRemoteViewer"))); }));
    // The state is read as a plain QObject through its property name, so the test does not depend
    // on the remote viewer's own type.
    EXPECT_EQ(remote->property("viewerState").value<QObject*>()->property("hostDeviceId").toString(), "demo-desktop");
    EXPECT_TRUE(find(far, QStringLiteral("cameraTileLocalBadge"))->isVisible());
    // Frames are sent just before the shots, so the live cell has a picture to draw.
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_grid_window_");

    click(find(front, QStringLiteral("cameraTileMenu:front")));
    QQuickItem* entry = nullptr;
    // The menu entry, and the dialog button after it, are sought in the whole scene rather than
    // under the tile, and polled because they appear only after the click before them.
    ASSERT_TRUE(window().waitFor([&] {
        entry = findInScene(QStringLiteral("menuDelete"));
        return entry && entry->isVisible();
    }));
    click(entry);
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(window().waitFor([&] {
        confirm = findInScene(QStringLiteral("dialogConfirm"));
        return confirm && confirm->isVisible();
    }));
    EXPECT_EQ(textOf(window().window()->contentItem(), "dialogText"),
              "This will remove the camera from your account and stop cloud sync. Continue?");
    click(confirm);
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* notice = findInScene(QStringLiteral("noticeText"));
        return notice && notice->isVisible() && notice->property("text").toString() == "Camera deleted";
    }));
    // Exactly one request is expected, so a confirm that fires twice would fail here even though
    // the notice looks the same.
    EXPECT_EQ(backend->requestsTo("DELETE", "/cameras/delete").size(), 1);
    // The tile may be destroyed or only hidden when its camera goes, and both count as gone.
    EXPECT_TRUE(window().waitFor([&] {
        QQuickItem* gone = findInScene(QStringLiteral("cameraTile:front"));
        return !gone || !gone->isVisible();
    }));
    // One camera from SetUp and two added here make three; the delete leaves two.
    EXPECT_EQ(state->tileModel().count(), 2);
}

TEST_F(CamerasScreenInTheWindow, TheWebcamLiveWithItsFaceLabelsAndReferenceFaces)
{
    // The webcam plays the portrait, so its frames carry a real face for recognition and for the
    // saved shots.
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"),
             QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")));
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    auto* state = screen->property("screenState").value<CamerasScreenState*>();
    auto* previews = screen->property("previewsState").value<AiConfigViewState*>();
    ASSERT_TRUE(state && previews);

    // Both labels' previews: Alice inline, Bob downloaded from his address.
    ASSERT_TRUE(window().waitFor(
        [&] {
            // Two entries in the map are not enough, since Bob's could be there before his picture
            // is. His answer held only an address, so a filled imageBase64 shows that the download
            // ended and was stored in the same form as Alice's.
            const QVariantMap map = previews->previewsVariant();
            return !previews->loading() && map.size() == 2 &&
                !map.value("Bob").toMap().value("imageBase64").toString().isEmpty();
        },
        20000));
    EXPECT_EQ(state->faceLabels(), (QStringList{"Alice", "Bob"})) << "face labels only";

    // The webcam live in the grid cell.
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            grid = find(screen, QStringLiteral("gridViewer"));
            return grid != nullptr;
        },
        8000));
    auto* gridState = grid->property("viewerState").value<LocalCameraViewerState*>();
    ASSERT_TRUE(window().waitFor([&] { return gridState->phase() == LocalCameraViewerState::Live; }, 8000));
    EXPECT_EQ(gridState->cameraName(), "Desk camera");
    cams.sendFrames(3);
    // The condition is never true, so this simply runs the event loop for 200 ms, letting the
    // three frames be handled. The result is left unused on purpose.
    window().waitFor([] { return false; }, 200);

    // Alice chosen for the webcam in the "AI Config" tab and saved.
    showTab(screen, 2);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            card = find(screen, QStringLiteral("aiCameraCard:cam-1"));
            return card && card->isVisible();
        },
        8000));
    click(find(card, QStringLiteral("aiCameraHeaderTap")));
    QQuickItem* aliceChip = nullptr;
    // The chip is looked for only after the tap on the card's header, which has to open the card
    // before the chip can be visible.
    ASSERT_TRUE(window().waitFor([&] {
        aliceChip = find(card, QStringLiteral("faceLabelChip_Alice"));
        return aliceChip && aliceChip->isVisible();
    }));
    click(aliceChip);
    // The state is asked with the bare device id cam-1, while the stored settings below use the
    // account id local_cam-1. Mixing up the two finds nothing.
    ASSERT_TRUE(window().waitFor([&] { return state->isSelected("cam-1", "Alice"); }));
    click(find(screen, QStringLiteral("aiSaveButton")));
    ASSERT_TRUE(window().waitFor([&] {
        // The settings are loaded again on each poll, so this passes only once the save has
        // reached the storage. The value stays empty until there is an entry for the camera, and
        // it must then hold Alice and nobody else.
        const std::optional<QStringList> kept = AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), "local_cam-1");
        return kept && *kept == QStringList{"Alice"};
    }));
    EXPECT_TRUE(aliceChip->property("selected").toBool());

    // With recognition on, the enlarged view shows the webcam's reference faces.
    click(find(screen, QStringLiteral("faceRecognitionAction")));
    ASSERT_TRUE(window().waitFor([&] { return state->recognising(); }));
    showTab(screen, 0);
    click(find(screen, QStringLiteral("cameraTile:local_cam-1")));
    ASSERT_TRUE(window().waitFor([&] { return state->enlargedCameraId() == "local_cam-1"; }));
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(window().waitFor([&] {
        panel = find(screen, QStringLiteral("referenceFacesPanel"));
        return panel && panel->isVisible();
    }));
    const QVariantList rows = panel->property("panelState").value<QObject*>()->property("rows").toList();
    // Bob's preview is loaded as well, but only Alice was chosen for this webcam, so the panel has
    // one row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("label").toString(), "Alice");
    EXPECT_TRUE(rows[0].toMap().value("imageValid").toBool());
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_faces_");
}

TEST_F(CamerasScreenInTheWindow, TheTitleBarSwitchAndTheDetectionSwitchTakeTurnsOnTheWebcam)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"),
             QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")));
    // The settings are stored before the screen opens, so it starts with Alice chosen for the
    // webcam. The closing false leaves background detection off, which is checked below before the
    // first click.
    AIConfigStorage::saveConfig({{"local_cam-1", {"Alice"}}}, {}, {}, {}, false);
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    auto* state = screen->property("screenState").value<CamerasScreenState*>();
    ASSERT_NE(state, nullptr);
    QQuickItem* action = find(screen, QStringLiteral("faceRecognitionAction"));
    ASSERT_TRUE(window().waitFor([&] { return action && action->isVisible(); }, 8000));
    EXPECT_EQ(action->property("label").toString(), "Enable Face Recognition");
    showTab(screen, 2);
    QQuickItem* detection = find(screen, QStringLiteral("backgroundAiSwitch"));
    ASSERT_TRUE(window().waitFor([&] { return detection && detection->isVisible(); }, 8000));
    // The watcher is one shared instance, while the loop belongs to this screen's state. The test
    // follows both, because just one of them should hold the webcam at a time.
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    CameraFaceRecognitionLoop& loop = state->recognitionLoop();
    EXPECT_FALSE(state->backgroundDetection());

    // Detection on: stored, the watcher on the webcam.
    click(detection);
    ASSERT_TRUE(window().waitFor([&] { return watcher.isRunning(); }, 8000));
    EXPECT_TRUE(AIConfigStorage::loadEnabled());
    // The watcher lists bare device ids, so the settings key local_cam-1 shows up here as cam-1.
    EXPECT_EQ(watcher.watchedWebcams(), QStringList{"cam-1"});

    // The title bar switch takes the webcam from the watcher, and leaves it
    // stopped when turned off.
    click(action);
    // Both halves are in one wait because the watcher stops and the loop starts at moments that
    // may differ.
    ASSERT_TRUE(window().waitFor([&] { return !watcher.isRunning() && loop.isRunning(); }));
    EXPECT_EQ(action->property("label").toString(), "Disable Face Recognition");
    click(action);
    ASSERT_TRUE(window().waitFor([&] { return !loop.isRunning(); }));
    // An event that must not happen can only be given time: for 300 ms the loop runs so that a
    // late restart of the watcher would show. Checked at once, the next line could pass too early.
    window().waitFor([] { return false; }, 300);
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_TRUE(state->backgroundDetection()) << "the stored switch stays";

    // Detection switched off and on while recognition is on: the loop
    // runs again, then stops while the title bar still offers to disable it.
    click(action);
    ASSERT_TRUE(window().waitFor([&] { return loop.isRunning(); }));
    click(detection);
    ASSERT_TRUE(window().waitFor([&] { return !state->backgroundDetection(); }));
    // Turning detection off must not disturb recognition, which already holds the webcam.
    EXPECT_TRUE(loop.isRunning());
    click(detection);
    ASSERT_TRUE(window().waitFor([&] { return state->backgroundDetection() && !loop.isRunning(); }));
    // recognising() follows the title bar switch and not the loop: here it is true while
    // loop.isRunning() is false, because the watcher has taken the webcam over.
    EXPECT_TRUE(state->recognising());
    EXPECT_EQ(action->property("label").toString(), "Disable Face Recognition");
    ASSERT_TRUE(window().waitFor([&] { return watcher.isRunning(); }, 8000));
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_ai_config_tab_");
    click(detection);
    // With detection off again the webcam goes back to the loop by itself, since recognition was
    // never switched off in between.
    ASSERT_TRUE(window().waitFor([&] { return !watcher.isRunning() && loop.isRunning(); }, 8000));
}

TEST_F(CamerasScreenInTheWindow, WithoutAWebcamThereIsNoRecognitionSwitchNorWebcamSettings)
{
    // No webcam is added to cams here, yet the account still lists local_cam-1. The screen has to
    // go by the devices present, not by the account's list.
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    auto* state = screen->property("screenState").value<CamerasScreenState*>();
    ASSERT_TRUE(window().waitFor([&] { return state && state->noWebcam(); }, 8000));
    // The settings tab is opened first, so the missing card is checked on the tab that would show
    // it.
    showTab(screen, 2);
    QQuickItem* action = findInScene(QStringLiteral("faceRecognitionAction"));
    ASSERT_NE(action, nullptr);
    // The switch exists but is hidden, whereas the webcam's card must not exist at all. The grid
    // viewer may be either missing or hidden.
    EXPECT_FALSE(action->isVisible());
    EXPECT_EQ(findInScene(QStringLiteral("aiCameraCard:cam-1")), nullptr);
    QQuickItem* grid = findInScene(QStringLiteral("gridViewer"));
    EXPECT_TRUE(!grid || !grid->isVisible());
}

}  // namespace
