// The local backend's training pictures, read and written by the pictures
// client, and mirrored for the face recogniser, which learns the demo
// account's two people from them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/ai_config_view_state.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/pictures_service.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"

namespace {

using casoru::FacePicturesSyncService;
using casoru::FaceRecognitionService;
using casoru::LabelType;
using casoru::PicturesService;
using casoru::testing::runSync;

// Runs the pictures client, the preview loader and the face recogniser against a devserver living
// inside the test process, signed in as its demo account. GoogleTest builds a new fixture for each
// test, so each starts with its own server, account and temporary home, and the edits one test
// makes are not seen by the next. SetUp opens the session straight in the server's store instead
// of through a login request. HOME is process-wide, so it is swapped for the temporary directory
// during a test and put back in TearDown, before the directory member is destroyed.
class DevServerPictures : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const casoru::devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // Reset only after HOME has changed, so that the recogniser starts this test without state
        // from before the switch.
        FaceRecognitionService::resetForTests();
    }
    void TearDown() override
    {
        FaceRecognitionService::resetForTests();
        FaceRecognitionService::resetForTests();
        // One test points the interpreter search at a path that does not exist; the reset keeps
        // that from reaching tests that run later in this process.
        casoru::PythonExecutor::resetForTests();
        qputenv("HOME", savedHome);
        ApiFixture::TearDown();
    }
    casoru::devserver::DevServer server;
    casoru::devserver::DemoAccount demo;
    QTemporaryDir home;
    QByteArray savedHome;
};

TEST_F(DevServerPictures, TheDemoAccountsLabelsAndTheirEdits)
{
    EXPECT_EQ(runSync(PicturesService::getLabelsTypes(demo.userId)),
              (QList<LabelType>{{"Alice", "face"}, {"Bob", "face"}}));
    const QList<casoru::PictureItem> alice = runSync(PicturesService::getByLabelAndType(demo.userId, "Alice", "face"));
    ASSERT_EQ(alice.size(), 3);
    EXPECT_EQ(alice[0].shape, "box");
    // A box comes back as a closed outline: four corners plus a closing point make five.
    EXPECT_EQ(alice[0].points.size(), 5);
    EXPECT_TRUE(alice[0].imageUrl.startsWith(server.baseUrl() + "/media/training/"));

    casoru::PendingUpload upload;
    upload.label = "Rex";
    upload.type = "dog";
    // An open triangle: three points go in, and the closing point makes the four expected on
    // reading back.
    upload.points = {{1, 1}, {20, 1}, {10, 15}};
    QFile portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    ASSERT_TRUE(portrait.open(QIODevice::ReadOnly));
    upload.bytes = portrait.readAll();
    upload.imageWidth = 512;
    upload.imageHeight = 512;
    upload.shape = "region";
    runSync(PicturesService::upload(demo.userId, {upload}));
    QList<casoru::PictureItem> rex = runSync(PicturesService::getByLabelAndType(demo.userId, "Rex", "dog"));
    ASSERT_EQ(rex.size(), 1);
    EXPECT_EQ(rex[0].points.size(), 4);  // sent closed
    // A record without a width yields 0 here and fails the comparison.
    EXPECT_DOUBLE_EQ(rex[0].imageWidth.value_or(0), 512);

    // Only two opposite corners are given. They come back as a five-point outline, where index 0
    // is (2, 2) and index 2, diagonally across, is (40, 30).
    runSync(PicturesService::updateBoundingBox(demo.userId, rex[0].id, {{2, 2}, {40, 30}}, "#FF0000", "box", "dog", 512,
                                               512, 0.5));
    rex = runSync(PicturesService::getByLabelAndType(demo.userId, "Rex", "dog"));
    ASSERT_EQ(rex.size(), 1);
    EXPECT_EQ(rex[0].shape, "box");
    EXPECT_EQ(rex[0].colorHex, "#FF0000");
    // The saved region is what the next load of the picture shows.
    ASSERT_EQ(rex[0].points.size(), 5);
    EXPECT_EQ(rex[0].points[0], (casoru::Point{2, 2}));
    EXPECT_EQ(rex[0].points[2], (casoru::Point{40, 30}));

    runSync(PicturesService::updateLabelAndType(demo.userId, "Rex", "dog", "Rexy", "pet"));
    EXPECT_EQ(runSync(PicturesService::getByLabelAndType(demo.userId, "Rexy", "pet")).size(), 1);
    runSync(PicturesService::deleteByLabelAndType(demo.userId, "Rexy", "pet"));
    // A label with no pictures left reads as an empty list, while another user's id, below, is
    // refused with an exception.
    EXPECT_TRUE(runSync(PicturesService::getByLabelAndType(demo.userId, "Rexy", "pet")).isEmpty());
    EXPECT_THROW(runSync(PicturesService::getLabelsTypes("someone-else")), casoru::ApiException);
}

TEST_F(DevServerPictures, TheDemoPeoplesPreviewsOneInlineOneByItsAddress)
{
    // No recogniser here: its reload answers no at once.
    casoru::PythonExecutor::setSearchPlacesForTests(home.filePath("no-python"), {});
    casoru::AiConfigViewState previews;
    previews.setLabels({"Alice", "Bob"});
    runSync(casoru::AiConfigViewState::load(QPointer(&previews), false), 30000);
    // Both entries are indexed next, so any other count has to end the test here.
    ASSERT_EQ(previews.previewMap().size(), 2);
    const casoru::PictureItem& alice = previews.previewMap()[0].second;
    const casoru::PictureItem& bob = previews.previewMap()[1].second;
    // An image is null when its bytes do not decode, so this fails on empty or broken data alike.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(alice.imageBase64.toLatin1())).isNull())
        << "Alice's picture comes inline";
    EXPECT_TRUE(bob.imageUrl.startsWith("https://")) << bob.imageUrl.toStdString();
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(bob.imageBase64.toLatin1())).isNull())
        << "Bob's is fetched from his https address";
    // Bob's record carries no picture of its own: the image above was downloaded.
    const QList<casoru::PictureItem> records = runSync(PicturesService::getByLabelAndType(demo.userId, "Bob", "face"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].imageBase64.isEmpty());
}

TEST_F(DevServerPictures, TheMirroredDemoPeopleAreRecognised)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3";
    runSync(FacePicturesSyncService::syncAllFacePictures(demo.userId, {"Alice", "Bob"}), 15000);
    EXPECT_TRUE(runSync(FacePicturesSyncService::hasMetadataForLabels({"Alice", "Bob"})));

    // The capture has to exist before the reload, whose printed line is checked below.
    casoru::ScopedDebugCapture capture;
    EXPECT_TRUE(runSync(FaceRecognitionService::reloadFaces(), 60000));
    // The count is of people, not pictures: Alice has three records and Bob one, yet two faces are
    // reported.
    EXPECT_TRUE(capture.contains("[FaceRecognition] Reloaded 2 faces")) << capture.lines().join('\n').toStdString();

    QFile portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    ASSERT_TRUE(portrait.open(QIODevice::ReadOnly));
    // Both names are offered as candidates, so the recogniser has to choose Alice over Bob.
    const QList<casoru::FaceDetectionResult> faces =
        runSync(FaceRecognitionService::detectAndRecognize(portrait.readAll(), QStringList{"Alice", "Bob"}), 60000);
    ASSERT_EQ(faces.size(), 1);
    EXPECT_EQ(faces[0].label, "Alice");
    EXPECT_TRUE(faces[0].isMatch);
    EXPECT_GT(faces[0].confidence, 0.5);
}

}  // namespace
