// The "AI Config" tab in the real root window, over the cameras tab, with
// the HTTPS fake backend's cameras, labels and people and a fake webcam: a
// label picked for the webcam and saved ("Config saved!"), the banner, and
// the background switch starting and stopping the real watcher on it.
#include <QQmlComponent>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/cameras_service.h"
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

class AiConfigInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        peers.cameras = &provider;
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        backend->route(
            "GET", "/cameras",
            FakeResponse::envelope(
                Json{{"cameras", Json::array({Json{{"id", "door"}, {"name", "Front door"}, {"cameraType", "ip"}}})}}));
        backend->route("GET", "/pictures/labelsAndTypes",
                       FakeResponse::envelope(Json{{"items",
                                                    Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                                 Json{{"label", "Bob"}, {"type", "face"}}})}}));
        backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json{{"pictures", Json::array()}}));
        backend->route("GET", "/connections/list",
                       FakeResponse::envelope(Json{{"data",
                                                    Json::array({Json{{"connectionId", "k1"},
                                                                      {"user",
                                                                       Json{{"userId", "mia"},
                                                                            {"firstName", "Mia"},
                                                                            {"lastName", "Chen"},
                                                                            {"email", "mia@casoru.test"}}}}})}}));
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ann"}, {"email", "ann@casoru.test"}}));
    }
    void TearDown() override
    {
        view.reset();
        settings.reset();
        runSync(BackgroundFaceDetectionService::instance().stop());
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
    std::unique_ptr<DetectionSettings> settings;
    std::unique_ptr<QObject> view;
};

TEST_F(AiConfigInTheWindow, ALabelSavedForTheWebcamAndTheSwitchRunningTheWatcher)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"),
             QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")));
    AIConfigStorage::saveConfig({{"door", {"Bob"}}, {"deleted-cam", {"Alice"}}}, {}, {}, {}, false);
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/cameras")));
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            screen = findInScene(QStringLiteral("CamerasScreen"));
            return screen && screen->isVisible();
        },
        8000));

    // The settings as the cameras screen holds them: loaded, then pruned to
    // the server's cameras and this computer's webcam.
    settings = std::make_unique<DetectionSettings>();
    settings->start();
    ASSERT_TRUE(window().waitFor(
        [&] { return settings->availableLabels().size() == 2 && !settings->currentUserName().isEmpty(); }, 8000));
    QList<CameraItem> all = runSync(CamerasService::list(QStringLiteral("u1")));
    all.append(CameraItem::local("cam-1", "Desk camera", 0, "Desk camera"));
    runSync(DetectionSettings::pruneToCameras(QPointer(settings.get()), all));
    EXPECT_FALSE(AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), "deleted-cam"));

    QQmlComponent component(window().engine());
    component.setData("import QtQuick\nimport Casoru.Features\nAiConfigView { z: 10 }", QUrl());
    view.reset(component.createWithInitialProperties({{"settings", QVariant::fromValue(settings.get())}}));
    auto* item = qobject_cast<QQuickItem*>(view.get());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    QQuickItem* page = window().topScreen();
    item->setParentItem(page);
    item->setPosition({0, 64});
    item->setSize({page->width(), page->height() - 64});
    window().waitFor([] { return false; }, 100);

    QQuickItem* banner = find(item, QStringLiteral("aiConfigBanner"));
    ASSERT_TRUE(banner && banner->isVisible());
    EXPECT_EQ(textOf(item, "aiConfigBannerText"), "1 camera(s) configured with 1 unique label(s)");

    // Alice for the webcam, kept by "Save Config".
    QQuickItem* webcam = find(item, QStringLiteral("aiCameraCard:cam-1"));
    ASSERT_NE(webcam, nullptr);
    click(find(webcam, QStringLiteral("aiCameraHeaderTap")));
    QQuickItem* alice = nullptr;
    ASSERT_TRUE(window().waitFor([&] {
        alice = find(webcam, QStringLiteral("faceLabelChip_Alice"));
        return alice && alice->isVisible();
    }));
    click(alice);
    ASSERT_TRUE(window().waitFor([&] { return textOf(webcam, "aiCameraSubtitle") == "1 label(s): Alice"; }));
    click(find(item, QStringLiteral("aiSaveButton")));
    ASSERT_TRUE(window().waitFor([&] {
        return MessageService::instance()->isVisible() && MessageService::instance()->text() == "Config saved!";
    }));
    EXPECT_EQ(AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), "local_cam-1"), QStringList{"Alice"});
    EXPECT_EQ(textOf(item, "aiConfigBannerText"), "2 camera(s) configured with 2 unique label(s)");

    // The switch: stored at once, the watcher on the webcam, and off again.
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    EXPECT_FALSE(watcher.isRunning());
    click(find(item, QStringLiteral("backgroundAiSwitch")));
    ASSERT_TRUE(window().waitFor([&] { return watcher.isRunning(); }, 8000));
    EXPECT_EQ(watcher.watchedWebcams(), QStringList{"cam-1"});
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), true);
    EXPECT_EQ(textOf(item, "backgroundAiText"), "Background AI On");
    cams.sendFrames(2);
    saveWindowShots(window(), "ai_config_tab_");

    click(find(item, QStringLiteral("backgroundAiSwitch")));
    ASSERT_TRUE(window().waitFor([&] { return !watcher.isRunning(); }, 8000));
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    EXPECT_EQ(textOf(item, "backgroundAiText"), "Background AI Off");
}

}  // namespace
