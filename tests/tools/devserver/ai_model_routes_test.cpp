// The local backend's detector catalog run on this computer: the demo face
// model (published with its checksums) runs at once and reports on the demo
// pictures it was handed; the video model, whose model file is published
// without one, runs only once the user agreed. An assignment's details name
// the model, as the run from the model page needs. In the root window the
// model's page lists this computer's (synthetic) webcam as ./scripts/run
// registers it, ticks it and runs the model over it, and its two other run
// options open their dialogs.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/data/ai_models_service.h"
#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/features/cameras/presentation/detector_run_card_state.h"
#include "app/observability/message_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tools/devserver/demo_ai_models.h"
#include "tools/devserver/dev_server.h"

namespace {

using casoru::AiModelDto;
using casoru::LocalAiModelRunner;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Runs an in-process demo server, signs the application in as its demo account and points HOME at
// a temporary directory, so that nothing in the user's own home takes part. The run() helper
// drives a LocalAiModelRunner to its end and gathers what it prints in output and what it asks in
// questions. The first test calls that helper on models from the catalog; the second leaves it
// aside and starts the run from the model's page. gtest builds a new fixture for each test, so
// server, account, home and both lists start afresh.
class DevServerDetectorRun : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Without an executable interpreter at this path the test is skipped instead of failed;
        // GTEST_SKIP also returns from SetUp here.
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        // The session is made directly in the server's store, with no sign-in screen, and both of
        // its tokens go to the application, whose requests then count as the demo user's.
        const casoru::devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        ASSERT_TRUE(home.isValid());
        // HOME belongs to the whole process, so its old value is kept before it is overwritten;
        // tests that run later in the same process need it back.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // The fixture does not create "no-install", so a Python installation on this computer is
        // not picked up through this search place.
        casoru::PythonExecutor::setSearchPlacesForTests(home.filePath("no-install"), {});
    }
    // Undoes SetUp from the last step to the first. The temporary directory is a member and is
    // removed only after TearDown, so HOME is put back before the directory it named disappears.
    void TearDown() override
    {
        casoru::PythonExecutor::resetForTests();
        qputenv("HOME", savedHome);
        ApiFixture::TearDown();
    }

    // Runs the model over one camera and the label "face::Alice"; the failure text, empty on success.
    QString run(const AiModelDto& model)
    {
        // Only the output starts empty for each run. The questions pile up over the runs of one
        // test, which is how a later run can be shown to have asked nothing.
        output.clear();
        auto runner = std::make_shared<LocalAiModelRunner>(
            model, QStringList{"rtsp://192.168.1.60:554/"}, QStringList{"face::Alice"}, [](const QString&) {},
            [this](const QString& text) { output += text; },
            [this](QString question) -> QCoro::Task<bool> {
                // Each question is noted and answered with yes, so a run that needs the user's
                // agreement goes on.
                questions << question;
                co_return true;
            });
        bool done = false;
        QString failure;
        casoru::spawnGuarded(
            [runner, &done, &failure]() -> QCoro::Task<> {
                // A failure is turned into text inside the coroutine, and done is set on both
                // paths, so a failed run ends the wait below at once instead of using up its 30
                // seconds.
                try {
                    co_await runner->runDetectorRunners();
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
                done = true;
            },
            "test.demo_detector_run");
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not
        // compile in a method that returns a QString.
        EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
        return failure;
    }

    casoru::devserver::DevServer server;
    casoru::devserver::DemoAccount demo;
    QTemporaryDir home;
    QByteArray savedHome;
    QString output;
    QStringList questions;
};

TEST_F(DevServerDetectorRun, TheFaceModelRunsAtOnceAndTheVideoModelAfterTheQuestion)
{
    // The checks below go by catalog order: the face model is entry 0 and the video model entry 1.
    const QList<AiModelDto> models =
        runSync(casoru::AiModelsService::listByProductId(casoru::devserver::demoAiProductId()));
    ASSERT_EQ(models.size(), 2);

    ASSERT_EQ(run(models[0]), "");
    EXPECT_TRUE(questions.isEmpty());
    // The camera address given in run() must arrive unchanged as --source. The match ends after
    // --model, so the path that follows it is not checked.
    EXPECT_TRUE(output.contains("face runner arguments: --source rtsp://192.168.1.60:554/ --threshold 0.6 --model "));
    EXPECT_TRUE(output.contains("learned Alice from 3 pictures")) << output.toStdString();
    EXPECT_TRUE(output.contains("camera 1 (stream): 1 face, Alice 0.91"));
    EXPECT_TRUE(output.contains("face runner done"));

    ASSERT_EQ(run(models[1]), "");
    EXPECT_EQ(questions, QStringList{"Use video-motion.bin? It comes with no checksum from the catalog."});
    EXPECT_TRUE(output.contains("video runner done"));
    // The same model is run a second time: the list still holds one question, so the agreement
    // given in the first run was enough.
    ASSERT_EQ(run(models[1]), "");
    EXPECT_EQ(questions.size(), 1);

    // An assignment's details carry its model.
    casoru::CameraAiModelAssignmentFields fields;
    fields.cameraId = "demo-cam-garden-" + demo.userId;
    fields.modelId = models[0].id;
    fields.modelName = models[0].modelName;
    // The last part is the label's key, the same "face::Alice" that run() hands to the runner.
    fields.labels = {{"Alice", "face", "face::Alice"}};
    fields.userId = demo.userId;
    runSync(casoru::CameraAiModelAssignmentsService::create(fields));
    const auto details = runSync(casoru::CameraAiModelAssignmentsService::details(demo.userId, fields.cameraId));
    ASSERT_EQ(details.size(), 1);
    // The model is optional in the details, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(details[0].model.has_value());
    EXPECT_EQ(details[0].model->id, models[0].id);
}

// The webcam is registered and the notices are connected before the window opens, since the page
// must find the camera when it loads its list.
TEST_F(DevServerDetectorRun, TheModelPageTicksTheDemoWebcamRunsItAndOpensTheScheduleAndServiceDialogs)
{
    using casoru::testing::QmlHarness;
    // This computer's webcam, registered as the dashboard's camera host does.
    casoru::testing::FakeWebcamSource cams;
    cams.add(QStringLiteral("test-webcam"), QStringLiteral("Test Webcam"));
    casoru::WebcamBroker broker{cams};
    casoru::WebcamBrokerProvider provider{broker};
    // The registry is handed the address of a local object, so the entry has to be taken out again
    // before the provider goes out of scope.
    casoru::ServiceRegistry::current().borrow<casoru::peer::CameraProvider>(&provider);
    // The camera is stored under this computer's own device id, by which the page can tell it from
    // the network cameras.
    runSync(casoru::CamerasService::syncLocal(
        demo.userId, casoru::CamerasService::localWebcamsOf({{"test-webcam", "Test Webcam"}}),
        casoru::HostDeviceIdentity::deviceId(), casoru::HostDeviceIdentity::deviceName()));
    const QList<AiModelDto> models =
        runSync(casoru::AiModelsService::listByProductId(casoru::devserver::demoAiProductId()));
    ASSERT_FALSE(models.isEmpty());
    QStringList notices;
    QObject noticeHost;
    casoru::MessageService::instance()->attachHost(&noticeHost);
    // With noticeHost as its context the connection ends when that object is destroyed. The
    // notices list is declared earlier and so outlives it.
    QObject::connect(casoru::MessageService::instance(), &casoru::MessageService::noticeChanged, &noticeHost, [&] {
        if (casoru::MessageService::instance()->isVisible())
            notices << casoru::MessageService::instance()->text();
    });
    {
        // The window lives in an inner block, so it is gone before the host and the camera
        // provider are withdrawn at the end.
        casoru::testing::AppWindow w;
        ASSERT_TRUE(w.ok()) << w.error().toStdString();
        w.window()->resize(1100, 900);
        w.navigator()->pushScreen("AiModelDetailScreen",
                                  {{"modelJson", QString::fromStdString(models[0].toMap().dump())}});
        QQuickItem* page = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] {
                page = w.topScreen();
                return page && page->objectName() == "AiModelDetailScreen" && page->isVisible();
            },
            8000));
        w.waitForPagesShown();
        auto* st = page->property("screenState").value<casoru::AiModelDetailScreenState*>();
        auto* run = page->property("runState").value<casoru::DetectorRunCardState*>();
        ASSERT_TRUE(st && run);
        // Cameras and labels load separately; the rows looked up below exist only once both have
        // arrived.
        ASSERT_TRUE(w.waitFor([&] { return !st->camerasLoading() && !st->labelsVariant().isEmpty(); }, 8000));
        // The webcam is listed as this computer's, beside the demo's network cameras.
        QString webcam;
        for (const casoru::CameraItem& c : st->allCameras()) {
            if (c.isLocal())
                webcam = c.id;
        }
        ASSERT_FALSE(webcam.isEmpty()) << "the demo webcam is not listed";
        QQuickItem* row = QmlHarness::find(page, QStringLiteral("camera:") + webcam);
        ASSERT_NE(row, nullptr);
        // Nothing is ticked yet, so the run is not on offer; it becomes so once a camera and a
        // label are both chosen.
        EXPECT_FALSE(run->canRun());
        QQuickItem* form = QmlHarness::find(page, QStringLiteral("detailForm"));
        // Brings an item to the middle of the window, as a person scrolls to it.
        const auto reveal = [&](QQuickItem* target) {
            w.waitForPagesShown();
            // Puts the item's top edge at half the window's height. In a window 900 high, an item
            // at 1200 gives a shift of 750, so a contentY of 100 becomes 850. An item above the
            // middle gives a negative shift, and the lower bound of 0 stops the form from
            // scrolling past its start.
            const qreal shift = target->mapToScene(QPointF(0, 0)).y() - w.window()->height() / 2.0;
            form->setProperty("contentY", std::max(0.0, form->property("contentY").toReal() + shift));
            w.waitForPagesShown();
        };
        reveal(row);
        casoru::testing::tapItem(w.window(), row);
        ASSERT_TRUE(w.waitFor([&] { return st->selectedCameraIds().contains(webcam); }, 3000));
        QQuickItem* alice = QmlHarness::find(page, QStringLiteral("label:face::Alice"));
        ASSERT_NE(alice, nullptr);
        reveal(alice);
        casoru::testing::tapItem(w.window(), alice);
        ASSERT_TRUE(w.waitFor([&] { return st->selectedLabelKeys().contains("face::Alice"); }, 3000));
        EXPECT_TRUE(run->canRun());
        casoru::testing::saveWindowShots(w, QStringLiteral("ai_model_detail_webcam_"));

        // "Run Now" runs the model over the webcam: its index is its source.
        QQuickItem* runNow = QmlHarness::find(page, QStringLiteral("runNow"));
        reveal(runNow);
        casoru::testing::tapItem(w.window(), runNow);
        // The completion notice marks the end of the run; if it does not come, the run's own
        // output and error are printed with the failure.
        ASSERT_TRUE(w.waitFor([&] { return notices.contains("Detector run completed"); }, 60000))
            << run->output().toStdString() << run->error().toStdString();
        EXPECT_TRUE(run->error().isEmpty()) << run->error().toStdString();
        // A webcam is reported by its index, here 0, where the network camera of the other test is
        // reported as "stream".
        EXPECT_TRUE(run->output().contains("camera 1 (0): 1 face, Alice 0.91")) << run->output().toStdString();
        EXPECT_TRUE(run->output().contains("face runner done"));
        reveal(QmlHarness::find(page, QStringLiteral("runOutputPanel")));
        casoru::testing::saveWindowShots(w, QStringLiteral("ai_model_detail_run_"));

        // The two other ways of running say what is to come, and close.
        struct Dialog {
            const char* button;
            const char* title;
            const char* text;
        };
        const Dialog dialogs[] = {
            {"scheduleRun", "Schedule Model Run",
             "Schedule functionality coming soon.\n\nYou will be able to:\n- Set recurring schedules\n"
             "- Define time windows\n- Set execution conditions"},
            {"runAsService", "Run as Service",
             "Service options coming soon.\n\nYou will be able to:\n- Run continuously as background service\n"
             "- Configure auto-restart\n- Set resource limits\n- Monitor service status"}};
        for (const auto& [button, title, expectedText] : dialogs) {
            QQuickItem* b = QmlHarness::find(page, QString::fromLatin1(button));
            ASSERT_NE(b, nullptr) << button;
            reveal(b);
            casoru::testing::tapItem(w.window(), b);
            QQuickItem* scene = w.window()->contentItem();
            // The search starts from the topmost item, so the dialog is found even where it is not
            // a child of the page.
            while (scene->parentItem())
                scene = scene->parentItem();
            QQuickItem* heading = nullptr;
            ASSERT_TRUE(w.waitFor(
                [&] {
                    heading = QmlHarness::find(scene, QStringLiteral("dialogTitle"));
                    // The title is compared as well, so a heading left from the dialog before does
                    // not pass for the new one.
                    return heading && heading->isVisible() && heading->property("text").toString() == title;
                },
                3000))
                << button;
            EXPECT_EQ(QmlHarness::find(scene, QStringLiteral("dialogText"))->property("text").toString(),
                      QString::fromUtf8(expectedText));
            EXPECT_FALSE(QmlHarness::find(scene, QStringLiteral("dialogCancel"))->isVisible());
            QQuickItem* close = QmlHarness::find(scene, QStringLiteral("dialogConfirm"));
            EXPECT_EQ(close->property("label").toString(), "Close");
            casoru::testing::saveWindowShots(w, QStringLiteral("ai_model_detail_") + QString::fromLatin1(button) + "_");
            casoru::testing::tapItem(w.window(), close);
            ASSERT_TRUE(w.waitFor(
                [&] {
                    QQuickItem* h = QmlHarness::find(scene, QStringLiteral("dialogTitle"));
                    // A dialog counts as closed when it is gone or merely hidden. The loop waits
                    // for this before it taps the next button, which an open dialog could cover.
                    return !h || !h->isVisible();
                },
                3000));
        }
    }
    // The message service and the registry both hold addresses of locals of this test, so both are
    // cleared while those objects still exist.
    casoru::MessageService::instance()->attachHost(nullptr);
    casoru::ServiceRegistry::current().forget<casoru::peer::CameraProvider>(&provider);
}

}  // namespace
