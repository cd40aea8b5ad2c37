// The local backend's detector catalog run on this computer: the demo face
// model (published with its checksums) runs at once and reports on the demo
// pictures it was handed; the video model, whose model file is published
// without one, runs only once the user agreed. An assignment's details name
// the model, as the run from the model page needs.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/spawn.h"
#include "app/features/cameras/data/ai_models_service.h"
#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/demo_ai_models.h"
#include "tools/devserver/dev_server.h"

namespace {

using casoru::AiModelDto;
using casoru::LocalAiModelRunner;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

class DevServerDetectorRun : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const casoru::devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        casoru::PythonExecutor::setSearchPlacesForTests(home.filePath("no-install"), {});
    }
    void TearDown() override
    {
        casoru::PythonExecutor::resetForTests();
        qputenv("HOME", savedHome);
        ApiFixture::TearDown();
    }

    // Runs the model over one camera and the label "face::Alice"; the failure text, empty on success.
    QString run(const AiModelDto& model)
    {
        output.clear();
        auto runner = std::make_shared<LocalAiModelRunner>(
            model, QStringList{"rtsp://192.168.1.60:554/"}, QStringList{"face::Alice"}, [](const QString&) {},
            [this](const QString& text) { output += text; },
            [this](QString question) -> QCoro::Task<bool> {
                questions << question;
                co_return true;
            });
        bool done = false;
        QString failure;
        casoru::spawnGuarded(
            [runner, &done, &failure]() -> QCoro::Task<> {
                try {
                    co_await runner->runDetectorRunners();
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
                done = true;
            },
            "test.demo_detector_run");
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
    const QList<AiModelDto> models =
        runSync(casoru::AiModelsService::listByProductId(casoru::devserver::demoAiProductId()));
    ASSERT_EQ(models.size(), 2);

    ASSERT_EQ(run(models[0]), "");
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(output.contains("face runner arguments: --source rtsp://192.168.1.60:554/ --threshold 0.6 --model "));
    EXPECT_TRUE(output.contains("learned Alice from 3 pictures")) << output.toStdString();
    EXPECT_TRUE(output.contains("camera 1 (stream): 1 face, Alice 0.91"));
    EXPECT_TRUE(output.contains("face runner done"));

    ASSERT_EQ(run(models[1]), "");
    EXPECT_EQ(questions, QStringList{"Use video-motion.bin? It comes with no checksum from the catalog."});
    EXPECT_TRUE(output.contains("video runner done"));
    ASSERT_EQ(run(models[1]), "");
    EXPECT_EQ(questions.size(), 1);

    // An assignment's details carry its model.
    casoru::CameraAiModelAssignmentFields fields;
    fields.cameraId = "demo-cam-garden-" + demo.userId;
    fields.modelId = models[0].id;
    fields.modelName = models[0].modelName;
    fields.labels = {{"Alice", "face", "face::Alice"}};
    fields.userId = demo.userId;
    runSync(casoru::CameraAiModelAssignmentsService::create(fields));
    const auto details = runSync(casoru::CameraAiModelAssignmentsService::details(demo.userId, fields.cameraId));
    ASSERT_EQ(details.size(), 1);
    ASSERT_TRUE(details[0].model.has_value());
    EXPECT_EQ(details[0].model->id, models[0].id);
}

}  // namespace
