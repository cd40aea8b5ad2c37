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

QByteArray camerasJpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

class CamerasScreenInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        peers.cameras = &provider;
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);

        const QByteArray alice = camerasJpeg(portrait.copy(150, 40, 150, 150));
        const QByteArray bob = camerasJpeg(portrait.copy(0, 0, 120, 120).mirrored(true, false));
        const QString base = backend->baseUrl();
        backend->route("GET", "/pictures/labelsAndTypes",
                       FakeResponse::envelope(Json{{"items",
                                                    Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                                 Json{{"label", "Bob"}, {"type", "face"}},
                                                                 Json{{"label", "Rex"}, {"type", "object"}}})}}));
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
        accountCameras = Json::array({Json{{"cameraId", "local_cam-1"},
                                           {"name", "Desk camera"},
                                           {"cameraType", "local"},
                                           {"localDeviceId", "cam-1"},
                                           {"hostDeviceId", HostDeviceIdentity::deviceId().toStdString()}}});
    }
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
    void showTab(QQuickItem* screen, int tab)
    {
        QQuickItem* button = find(screen, QStringLiteral("camerasTab:%1").arg(tab));
        ASSERT_TRUE(window().waitFor([&] { return button && button->isVisible(); }, 8000));
        click(button);
        ASSERT_TRUE(window().waitFor([&] { return button->property("checked").toBool(); }));
    }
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
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    FakePeerFactory peers;
    Json accountCameras;
};

TEST_F(CamerasScreenInTheWindow, TheAccountsCamerasInTheGridAndADeleteWithItsNotice)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"));
    accountCameras.push_back(
        Json{{"CameraId", "front"}, {"Name", "Front Door"}, {"CameraType", "IoT"}, {"IsAlive", true}});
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
    EXPECT_EQ(textOf(far, "cameraTileStatus"), "On linux - demo-desktop");
    EXPECT_TRUE(find(far, QStringLiteral("cameraTileLocalBadge"))->isVisible());
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_grid_window_");

    click(find(front, QStringLiteral("cameraTileMenu:front")));
    QQuickItem* entry = nullptr;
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
    EXPECT_EQ(backend->requestsTo("DELETE", "/cameras/delete").size(), 1);
    EXPECT_TRUE(window().waitFor([&] {
        QQuickItem* gone = findInScene(QStringLiteral("cameraTile:front"));
        return !gone || !gone->isVisible();
    }));
    EXPECT_EQ(state->tileModel().count(), 2);
}

TEST_F(CamerasScreenInTheWindow, TheWebcamLiveWithItsFaceLabelsAndReferenceFaces)
{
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
    window().waitFor([] { return false; }, 200);

    showTab(screen, 2);
    QQuickItem* aliceChip = find(screen, QStringLiteral("faceLabelChip_Alice"));
    ASSERT_NE(aliceChip, nullptr);
    EXPECT_TRUE(aliceChip->isVisible());

    // Choosing Alice for the webcam keeps her in its AI settings.
    click(aliceChip);
    ASSERT_TRUE(window().waitFor([&] { return state->isSelected("cam-1", "Alice"); }));
    const std::optional<QStringList> kept = AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), "local_cam-1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, QStringList{"Alice"});
    EXPECT_TRUE(aliceChip->property("selected").toBool());

    // With recognition on, the enlarged view shows the webcam's reference faces.
    click(find(screen, QStringLiteral("recogniseSwitch")));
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
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("label").toString(), "Alice");
    EXPECT_TRUE(rows[0].toMap().value("imageValid").toBool());
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_faces_");
}

TEST_F(CamerasScreenInTheWindow, TheBackgroundAiSwitchIsStoredAndStartsAndStopsTheWatcher)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"),
             QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")));
    AIConfigStorage::saveConfig({{"local_cam-1", {"Alice"}}}, {}, {}, {}, false);
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    showTab(screen, 2);
    auto* state = screen->property("screenState").value<CamerasScreenState*>();
    QQuickItem* toggle = find(screen, QStringLiteral("backgroundDetectionSwitch"));
    QQuickItem* status = find(screen, QStringLiteral("backgroundDetectionStatus"));
    ASSERT_TRUE(state && toggle && status);
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    ASSERT_TRUE(window().waitFor([&] { return toggle->isVisible(); }, 8000));
    EXPECT_FALSE(state->backgroundDetection());
    EXPECT_EQ(status->property("text").toString(), "Off");
    EXPECT_FALSE(watcher.isRunning());

    click(toggle);
    ASSERT_TRUE(window().waitFor([&] { return watcher.isRunning(); }, 8000));
    EXPECT_TRUE(AIConfigStorage::loadEnabled());
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), true);
    EXPECT_EQ(watcher.watchedWebcams(), QStringList{"cam-1"});
    EXPECT_TRUE(watcher.notificationsEnabled());
    ASSERT_TRUE(window().waitFor([&] {
        return status->property("text").toString() == "Watching this computer's webcams for the chosen faces";
    }));
    cams.sendFrames(2);
    saveWindowShots(window(), "cameras_background_ai_");

    // The screen's own recognition takes the webcam over, and gives it back.
    QQuickItem* recognise = find(screen, QStringLiteral("recogniseSwitch"));
    click(recognise);
    ASSERT_TRUE(window().waitFor([&] { return !watcher.isRunning(); }));
    EXPECT_TRUE(state->backgroundDetection()) << "the stored switch stays";
    EXPECT_EQ(status->property("text").toString(), "Paused while this screen recognises faces");
    click(recognise);
    ASSERT_TRUE(window().waitFor([&] { return watcher.isRunning(); }, 8000));

    // Off: stored, and the watcher does not come back with a label change.
    click(toggle);
    ASSERT_TRUE(window().waitFor([&] { return status->property("text").toString() == "Off"; }));
    EXPECT_FALSE(AIConfigStorage::loadEnabled());
    click(find(screen, QStringLiteral("faceLabelChip_Bob")));
    window().waitFor([] { return false; }, 200);
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_FALSE(watcher.notificationsEnabled());
}

TEST_F(CamerasScreenInTheWindow, WithoutAWebcamTheTabSaysSo)
{
    QQuickItem* screen = openCameras();
    ASSERT_NE(screen, nullptr);
    showTab(screen, 2);
    QQuickItem* empty = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            empty = findInScene(QStringLiteral("noWebcamState"));
            return empty && empty->isVisible();
        },
        8000));
    QQuickItem* grid = findInScene(QStringLiteral("gridViewer"));
    EXPECT_TRUE(!grid || !grid->isVisible());
}

}  // namespace
