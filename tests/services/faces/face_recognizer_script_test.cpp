// The application's own recogniser script, run under the distribution's
// python3 with OpenCV, on generated pictures and a real portrait.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_models_downloader.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "tests/services/faces/face_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using casoru::FacePicturesSyncService;
using casoru::FaceRecognitionService;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

// Milliseconds, so one minute, given to runSync for the calls that go through the script; the
// embedding store's load takes runSync's default instead.
constexpr int kRecognizerScriptMs = 60000;

// Encodes in memory. PNG is lossless, so the script gets exactly the pixels that were generated.
QByteArray scriptPng(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A textured picture, different for each seed.
QImage scriptTexture(quint32 seed)
{
    QImage image(120, 120, QImage::Format_RGB32);
    // A fixed seed makes the noise repeat from run to run, so a failure can be reproduced.
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // One random value drives the three channels and the seed shifts green by 40 per step,
            // modulo 256: v = 200 gives (200, 240, 55) with seed 1, while seed 11 gives green 200
            // + 440 = 640, so 128.
            const int v = int(rng.bounded(256));
            image.setPixel(x, y, qRgb(v, (v + int(seed) * 40) % 256, 255 - v));
        }
    return image;
}

class FaceRecognizerScriptTest : public casoru::testing::FaceFixture {
protected:
    void SetUp() override
    {
        FaceFixture::SetUp();
        // Skipping in SetUp keeps the test body from running. The cascade is looked up at the path
        // of default-constructed settings, before a test installs its own.
        if (!havePython() || !QFileInfo(casoru::FaceModelSettings().cascadeFile).isFile())
            GTEST_SKIP() << "python3-opencv and opencv-data are not installed";
    }
    // A label folder of the mirror with generated pictures and their regions.
    void enroll(const QString& label, int pictures, quint32 seed)
    {
        const QString root = FacePicturesSyncService::getPicturesDirectoryPath();
        const QString folder = QDir(root).filePath(label);
        QDir().mkpath(folder);
        // Opening for writing is enough to create the empty marker; the temporary QFile closes it
        // at the end of the statement.
        QFile(QDir(folder).filePath(FacePicturesSyncService::kLabelMarker)).open(QIODevice::WriteOnly);
        Json items = Json::array();
        for (int i = 0; i < pictures; ++i) {
            const QString file = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Picture i takes seed + i: Ann's two use 1 and 2, Bob's three use 11 to 13, so the
            // labels share no picture. The bytes are PNG under a .jpg name, so a reader has to go
            // by the content.
            f.write(scriptPng(scriptTexture(seed + i)));
            // The region is a square of 100 pixels, which leaves a margin of 10 on each side of
            // the 120-pixel picture.
            items.push_back(Json{
                {"file", file.toStdString()},
                {"points", Json::parse(R"([{"x":10,"y":10},{"x":110,"y":10},{"x":110,"y":110},{"x":10,"y":110}])")},
                {"label", label.toStdString()},
                {"sourceLabel", label.toStdString()},
                {"pictureId", QStringLiteral("p%1").arg(i).toStdString()},
                {"imageWidth", 120},
                {"imageHeight", 120}});
        }
        QFile meta(QDir(folder).filePath("metadata.json"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(QByteArray::fromStdString(Json{{"items", items}}.dump()));
    }
    static QByteArray portrait()
    {
        QFile f(casoru::testing::sourcePath("/tests/data/astronaut.png"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FaceRecognizerScriptTest, ReloadLearnsTheMirroredLabelsAndKeepsItsModel)
{
    enroll("Ann", 2, 1);
    enroll("Bob", 3, 11);
    // Both folders have to be on disk by now, since the reload learns from the mirror.
    EXPECT_TRUE(runSync(FaceRecognitionService::reloadFaces(), kRecognizerScriptMs));
    // The count is of labels, not of the five pictures.
    EXPECT_EQ(logged("[FaceRecognition] Reloaded 2 faces").size(), 1) << capture.lines().join('\n').toStdString();

    const QString model = FaceRecognitionService::faceModelFile();
    ASSERT_TRUE(QFileInfo(model).isFile());
    // The model's digest is kept in a file of its own beside it; trimming lets that file end in a
    // newline.
    QFile pin(model + ".sha256");
    ASSERT_TRUE(pin.open(QIODevice::ReadOnly));
    EXPECT_EQ(pin.readAll().trimmed(), casoru::FaceModelsDownloader::sha256OfFile(model).toLatin1());
    const casoru::FaceEmbeddings enrolled = runSync(casoru::FaceEmbeddingStore::instance().load());
    // One entry per label, one vector per picture, 256 values in a vector.
    ASSERT_EQ(enrolled.size(), 2);
    EXPECT_EQ(enrolled["Bob"].size(), 3);
    EXPECT_EQ(enrolled["Ann"][0].size(), 256);

    // A model whose digest no longer matches is not loaded at the next start.
    QFile tamper(model);
    // Appending changes the model's digest while the pin file still holds the old one.
    ASSERT_TRUE(tamper.open(QIODevice::Append));
    tamper.write("\n# changed\n");
    tamper.close();
    FaceRecognitionService::resetForTests();
    // Neither the picture nor the answer matters here: after the reset, this call makes the script
    // start again and check the saved model.
    runSync(FaceRecognitionService::detectAndRecognize(scriptPng(scriptTexture(99))), kRecognizerScriptMs);
    EXPECT_FALSE(logged("[FaceRecognition][py] saved face model not used").isEmpty());
}

TEST_F(FaceRecognizerScriptTest, ABlankPictureHasNoFaceAndThePortraitHasOne)
{
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // An error also gives an empty answer, so the two log checks below are what tell "no face"
    // from a failed run.
    EXPECT_TRUE(runSync(FaceRecognitionService::detectAndRecognize(scriptPng(blank)), kRecognizerScriptMs).isEmpty());
    EXPECT_TRUE(logged("[FaceRecognition] Error").isEmpty());
    EXPECT_TRUE(logged("[FaceRecognition] Python exception").isEmpty());

    const QList<casoru::FaceDetectionResult> faces =
        runSync(FaceRecognitionService::detectAndRecognize(portrait()), kRecognizerScriptMs);
    ASSERT_EQ(faces.size(), 1);
    // The face sits at about (177, 67), 93 pixels square, of 512 × 512.
    EXPECT_NEAR(faces[0].x1, 177.0 / 512, 0.03);
    // Corners are fractions of the picture's size, so 0.03 allows about 15 of the 512 pixels
    // either way.
    EXPECT_NEAR(faces[0].y1, 67.0 / 512, 0.03);
    // The opposite corner: 177 + 93 = 270 and 67 + 93 = 160.
    EXPECT_NEAR(faces[0].x2, 270.0 / 512, 0.03);
    EXPECT_NEAR(faces[0].y2, 160.0 / 512, 0.03);
    EXPECT_EQ(faces[0].label, "Unknown");  // nobody enrolled
    EXPECT_FALSE(faces[0].isMatch);

    // Object detection has no model yet: an error reply, an empty answer.
    EXPECT_TRUE(runSync(FaceRecognitionService::detectObjects(portrait()), kRecognizerScriptMs).isEmpty());
    EXPECT_FALSE(logged("[ObjectDetection] no object detection model is configured").isEmpty());
}

TEST_F(FaceRecognizerScriptTest, ACascadeOfAnotherHashIsRefused)
{
    casoru::FaceModelSettings settings;
    // As long as a SHA-256 in hex, so it is the comparison with the file's digest that has to
    // refuse it.
    settings.cascadeSha256 = QString(64, 'a');
    casoru::FaceModelSettings::install(settings);
    // The portrait has a face that the default settings find, so an empty answer here comes from
    // the refusal.
    EXPECT_TRUE(runSync(FaceRecognitionService::detectAndRecognize(portrait()), kRecognizerScriptMs).isEmpty());
    EXPECT_FALSE(logged("[FaceRecognition] Error: face detector file failed its SHA-256 check").isEmpty())
        << capture.lines().join('\n').toStdString();
}

TEST_F(FaceRecognizerScriptTest, TheScriptCopyFollowsTheApplicationsContent)
{
    QFile asset(QStringLiteral(":/assets/python/face_recognition_service.py"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    const QByteArray own = asset.readAll();
    // Same size, other content: rewritten all the same.
    const QString path = FaceRecognitionService::scriptPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(own.size(), '#'));
    // Closed before the reload, so that the stale bytes are on disk when the service looks at the
    // copy.
    stale.close();
    // Nobody is enrolled, yet the reload succeeds; it is called here because running the script
    // brings its copy up to date.
    EXPECT_TRUE(runSync(FaceRecognitionService::reloadFaces(), kRecognizerScriptMs));
    QFile copied(path);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), own);
}

}  // namespace
