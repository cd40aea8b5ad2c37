// The local AI hub's picture pages in the real root window, opened from the
// hub's cards: the ask-image page's model list, its refusal and (with a
// model that opens) its picture-and-question layout; the face and object
// pages picking a photo, detecting through the scripted recogniser child and
// drawing their boxes in the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/features/edge_ai/presentation/vision_pages.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// Hands the chosen file to the real ImagePicker::prepare with the page's own limits, so the window
// tests run the real preparation and only the file dialog is replaced.
class OneFilePicker final : public ImagePicker {
public:
    QString path;
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int quality) override
    {
        co_return ImagePicker::prepare(path, maxWidth, maxHeight, quality);
    }
};

class VisionInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        using casoru::testing::FakeResponse;
        // Requests without a route of their own get an empty envelope, so the screens passed on
        // the way can load without each call being scripted.
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // One model that carries the askImage task and the linux platform, so that the ask-image
        // page has a single known row to list.
        const Json catalog = Json::array({Json{{"id", "gemma-3n"},
                                               {"name", "Gemma 3n"},
                                               {"publisher", "demo"},
                                               {"tasks", {"askImage", "chat"}},
                                               {"modalities", {"text", "image"}},
                                               {"url", "https://models.example/gemma-3n.task"},
                                               {"sizeMb", 20},
                                               {"modelType", "gemmaIt"},
                                               {"platforms", {"linux"}}}});
        backend->route("GET", "/catalog.json", FakeResponse::json(200, catalog));
        // Points the catalogue at the test backend. This and the two cache entries below must be
        // stored before a test opens the hub.
        prefs().setString(LocalAiPrefs::kRemoteCatalogKey, backend->baseUrl() + "/catalog.json");
        // An empty cached collection stamped with the present time, which leaves gemma-3n from the
        // catalogue as the model the tests work with.
        prefs().setString(HfCollectionDiscovery::kCacheKey, "[]");
        prefs().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        casoru::testing::runSync(OnDeviceAiGate::instance().setEnabled(true));

        ASSERT_TRUE(folder.isValid());
        // A folder that does not exist and an empty list, so that an installation on the machine
        // running the test is not picked up.
        PythonExecutor::setSearchPlacesForTests(folder.filePath("no-install"), {});
        FaceRecognitionService::resetForTests();
        fake = folder.filePath("fake_recognizer.py");
        // The recogniser is run from a copy because it takes its answers from files beside itself.
        // Each test thus starts with no answers and writes nothing into the source tree.
        ASSERT_TRUE(QFile::copy(casoru::testing::sourcePath("/tests/services/faces/fake_recognizer.py"), fake));
        FaceRecognitionService::setScriptForTests(fake);
        auto owned = std::make_unique<OneFilePicker>();
        // Kept before ownership moves to ImagePicker, so that a test can still choose the file
        // afterwards.
        picker = owned.get();
        ImagePicker::setInstance(std::move(owned));
    }
    void TearDown() override
    {
        // The opener is static and would otherwise carry over to the next test. An empty one
        // removes the replacement a test may have set.
        LocalModelPageState::setOpener({});
        FaceRecognitionService::resetForTests();
        FaceRecognitionService::resetForTests();
        PythonExecutor::resetForTests();
        WindowTest::TearDown();
    }
    // The file may be written while a page is open: the next detection uses it, and an existing
    // answer is overwritten.
    void besideFake(const char* name, const char* json)
    {
        QFile f(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QString photo(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        // One flat colour, far from the box colours: against the green box the green channel
        // differs by 221 - 70 = 151. A sampled pixel therefore tells photo and box apart.
        image.fill(QColor(60, 70, 90));
        const QString path = folder.filePath("photo.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Walks the way a user does: sign in, open the hub, click the card. A step that fails gives
    // null, so callers assert on the result before using it.
    QQuickItem* openFromHub(const char* task, const char* page)
    {
        if (!openSignedIn())
            return nullptr;
        QQuickItem* screen = push("/dashboard/edge-ai", {}, "EdgeAiScreen");
        QQuickItem* card = nullptr;
        // The condition also stores the card it finds, so card is set whenever the wait succeeds.
        if (!screen || !window().waitFor([&] {
                return (card = find(screen, QStringLiteral("UseCaseCard_") + QLatin1String(task))) != nullptr;
            }))
            return nullptr;
        // The click goes to a place on the screen, so the page has to be at rest first. The same
        // wait after the click lets callers measure and photograph the new page.
        window().waitForPagesShown();
        click(card);
        if (!window().waitFor([&] { return topIs(page); }))
            return nullptr;
        window().waitForPagesShown();
        return window().topScreen();
    }
    // The window's pixel at a point of item, in the item's own coordinates.
    QColor pixelAt(const QImage& shot, QQuickItem* item, QPointF at) const
    {
        // Scene coordinates are logical while the grabbed image is in device pixels. With a ratio
        // of 2, scene point (100, 50) is pixel (200, 100).
        const QPointF scene = item->mapToScene(at);
        const qreal ratio = shot.devicePixelRatio();
        return shot.pixelColor(int(scene.x() * ratio), int(scene.y() * ratio));
    }
    static bool near(QColor a, QRgb b)
    {
        const QColor c = QColor::fromRgba(b);
        // Each channel may differ by up to 39, which leaves room for blending at edges. For an
        // expected green of 221, values from 182 up pass. Alpha is not compared.
        return std::abs(a.red() - c.red()) < 40 && std::abs(a.green() - c.green()) < 40 &&
            std::abs(a.blue() - c.blue()) < 40;
    }
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }

    QTemporaryDir folder;
    QString fake;
    OneFilePicker* picker = nullptr;
};

TEST_F(VisionInTheWindow, AskImageStaysOnItsListAfterTheRefusalAndShowsItsSessionOnceAModelOpens)
{
    QQuickItem* page = openFromHub("askImage", "AskImagePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Ask Image");
    QQuickItem* list = find(page, "askImageModels");
    // The row appears only after the catalogue has been fetched from the test backend, hence the
    // longer wait.
    ASSERT_TRUE(window().waitFor([&] { return find(list, "ModelRow_gemma-3n") != nullptr; }, 8000));
    // The page's state object is reached through its QML property, so the test can activate a
    // model directly and check the controller.
    auto* st = page->property("state").value<AskImagePageState*>();
    ASSERT_NE(st, nullptr);
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "ask_image_list_");

    st->activate(QStringLiteral("gemma-3n"));
    ASSERT_TRUE(window().waitFor([&] { return !notice().isEmpty(); }, 8000));
    // The memory guard answers first on a machine short of memory.
    if (!notice().startsWith("Could not load Gemma 3n\nNot enough free memory")) {
        EXPECT_EQ(notice(),
                  "Could not load Gemma 3n\nOnDeviceAiUnavailableException: On-device AI now runs on "
                  "your CaSORU Hub / cloud.");
    }
    // A refused model must leave nothing half open: no controller, the list still showing and the
    // session hidden.
    EXPECT_FALSE(st->hasController());
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(find(page, "askImageSession")->isVisible());
    // Removes the refusal, so that it does not stay over the session that opens next.
    MessageService::instance()->dismiss();

    // Replaces the loading of a model by a default InferenceModel returned at once. The same
    // activation that was refused above now succeeds, with no model file needed.
    LocalModelPageState::setOpener([](ModelEntry) -> QCoro::Task<InferenceModel> { co_return InferenceModel{}; });
    st->activate(QStringLiteral("gemma-3n"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "askImageSession")->isVisible(); }));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(find(page, "askImagePicture")->height(), 220);
    EXPECT_EQ(find(page, "askImageQuestion")->property("text").toString(), "Describe what you see in this picture.");
    // The question is already filled in but no picture has been chosen, and Ask is disabled in
    // that state.
    EXPECT_TRUE(find(page, "askImageAsk")->property("disabled").toBool());
    EXPECT_FALSE(find(page, "askImageAnswer")->isVisible());
    picker->path = photo({640, 360});
    click(find(page, "askImageGallery"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "askImageShown")->isVisible(); }));
    // The window is grabbed only once the pages are at rest, or the sampled point might not lie on
    // the photo yet.
    window().waitForPagesShown();
    QQuickItem* area = find(page, "askImagePicture");
    const QImage shot = window().window()->grabWindow();
    // The middle of the picture area: 110 is half of its height of 220.
    EXPECT_TRUE(near(pixelAt(shot, area, {area->width() / 2, 110}), qRgb(60, 70, 90)));
    casoru::testing::saveWindowShots(window(), "ask_image_session_");
}

TEST_F(VisionInTheWindow, FacesFoundOnAPickedPhotoAreBoxedInTheirColours)
{
    // One matched face and one without a label or match flag, so both box colours appear in the
    // same picture.
    besideFake("faces.json", R"([
        {"bbox": {"x1": 0.1, "y1": 0.2, "x2": 0.35, "y2": 0.7}, "label": "Ana", "confidence": 0.914, "isMatch": true},
        {"bbox": {"x1": 0.55, "y1": 0.25, "x2": 0.8, "y2": 0.75}, "confidence": 0.3}])");
    QQuickItem* page = openFromHub("faceDetection", "FaceDetectionPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Face Detection");
    EXPECT_TRUE(find(page, "detectionIntro")->isVisible());
    EXPECT_FALSE(find(page, "detectionStatusLine")->isVisible());
    casoru::testing::saveWindowShots(window(), "face_detection_intro_");

    picker->path = photo({800, 600});
    QQuickItem* pickPhoto = find(page, "detectionPickPhoto");
    QQuickItem* camera = find(page, "detectionCamera");
    click(pickPhoto);
    // Both buttons wait while the recogniser works.
    ASSERT_TRUE(window().waitFor([&] { return find(page, "detectionStatusLine")->isVisible(); }));
    auto* st = page->property("state").value<DetectionPageState*>();
    ASSERT_NE(st, nullptr);
    // The detection may already be over when the status line is seen. The disabled state is
    // checked only while the page is busy, so a fast answer does not fail the test.
    if (st->busy()) {
        EXPECT_TRUE(pickPhoto->property("disabled").toBool());
        EXPECT_TRUE(camera->property("disabled").toBool());
    }
    // The long limit includes the start of the recogniser child, which this first pick brings
    // about.
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "detectionStatus") == "2 face(s) · 1 recognized"; }, 20000));
    EXPECT_FALSE(pickPhoto->property("disabled").toBool());
    EXPECT_FALSE(camera->property("disabled").toBool());
    EXPECT_FALSE(find(page, "detectionIntro")->isVisible());
    QQuickItem* overlay = find(page, "detectionOverlay");
    ASSERT_NE(overlay, nullptr);
    // Box corners are fractions of the overlay, so it must have the photo's own 4:3 shape for them
    // to land on the faces.
    EXPECT_NEAR(overlay->width() / overlay->height(), 800.0 / 600.0, 0.01);
    window().waitForPagesShown();
    const QImage shot = window().window()->grabWindow();
    // The sampled points come from the JSON above. The first box runs from 0.2 to 0.7 down, so its
    // middle is 0.45; the second from 0.25 to 0.75, so 0.5. Half-way down keeps clear of the label
    // above the box and of its rounded corners.
    const double w = overlay->width();
    const double h = overlay->height();
    // The left edge of each box, half-way down it.
    EXPECT_TRUE(near(pixelAt(shot, overlay, {0.1 * w, 0.45 * h}), 0xFF22DD66));
    EXPECT_TRUE(near(pixelAt(shot, overlay, {0.55 * w, 0.5 * h}), 0xFFFFAA00));
    // Inside a box the photo shows.
    EXPECT_TRUE(near(pixelAt(shot, overlay, {0.2 * w, 0.45 * h}), qRgb(60, 70, 90)));
    casoru::testing::saveWindowShots(window(), "face_detection_found_");
}

TEST_F(VisionInTheWindow, ObjectsFoundOrTheNoModelLine)
{
    QQuickItem* page = openFromHub("objectDetection", "ObjectDetectionPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Object Detection");
    picker->path = photo({600, 600});
    click(find(page, "detectionPickPhoto"));
    // No objects.json exists yet, so the recogniser answers with an error and the page shows this
    // line instead of a failure.
    ASSERT_TRUE(window().waitFor(
        [&] {
            return textOf(page, "detectionStatus") == "No objects found. (First run downloads the model — try again.)";
        },
        20000));
    casoru::testing::saveWindowShots(window(), "object_detection_none_");

    besideFake("objects.json", R"([
        {"bbox": {"x1": 0.2, "y1": 0.3, "x2": 0.6, "y2": 0.9}, "label": "person", "confidence": 0.87}])");
    // The same photo on the same page: only the recogniser's answer has changed, so the new status
    // and box come from the second detection.
    click(find(page, "detectionPickPhoto"));
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "detectionStatus") == "1 person"; }, 20000));
    window().waitForPagesShown();
    QQuickItem* overlay = find(page, "detectionOverlay");
    const QImage shot = window().window()->grabWindow();
    // On the left edge at 0.2 across, half-way between 0.3 and 0.9 down.
    EXPECT_TRUE(near(pixelAt(shot, overlay, {0.2 * overlay->width(), 0.6 * overlay->height()}), 0xFFEF5DA8));
    casoru::testing::saveWindowShots(window(), "object_detection_found_");
}

}  // namespace
}  // namespace casoru
