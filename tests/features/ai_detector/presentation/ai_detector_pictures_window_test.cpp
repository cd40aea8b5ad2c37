// The AI detector screen's Pictures tab in the real root window: a label
// opens on its server picture, "Add Picture" with "Take Photo" opens the
// capture page on a (fake) webcam, the box drawn over its picture in the
// editor comes back as a pending draft carrying the captured PNG, and
// "Upload Pending" sends it and says so.

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"
#include "app/platform/webcam_source.h"
#include "app/services/faces/picture_drafts.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives one photo from a webcam to the server through the real root window, with a fake camera
// and a fake backend whose routes are set before a page opens. The flow is one chain: a label card
// opens, its add button leads to the source sheet, the sheet to the capture page, that to the
// editor, and the draft saved there comes back to the card and is uploaded. The pages appear
// asynchronously, so each stage is waited for with a time limit before the test goes on. What is
// shown is checked along with the screen state, the notices and the recorded requests.
class AiDetectorPicturesInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Integrated Camera"), {}, QColor(0, 150, 200));
        // Registered before the window is opened by the test, so the pages find this source
        // instead of a real device. The pointer is to the fixture's own member.
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
        // Answers requests that no route below matches with an empty object, so the pages' other
        // loads succeed without a route each.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route(
            "GET", "/pictures/labelsAndTypes",
            FakeResponse::envelope(Json{{"items", Json::array({Json{{"label", "Alice"}, {"type", "face"}}})}}));
        // The stored picture really is 200 by 150, the size the answer below states, so its box
        // from (60, 30) to (140, 120) lies inside it.
        QImage face(200, 150, QImage::Format_RGB32);
        face.fill(QColor(0xE0, 0xC0, 0x9F));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "PNG");
        backend->route(
            "GET", "/pictures/byLabelAndType",
            FakeResponse::envelope(Json{
                {"pictures",
                 Json::array(
                     {Json{{"id", "p1"},
                           {"label", "Alice"},
                           {"type", "face"},
                           {"imageBase64", png.toBase64().toStdString()},
                           {"imageWidth", 200},
                           {"imageHeight", 150},
                           {"boundingBox",
                            Json{{"points", Json::array({Json{{"x", 60}, {"y", 30}}, Json{{"x", 140}, {"y", 120}}})},
                                 {"shape", "box"},
                                 {"color", "#00FF00"},
                                 {"opacity", 0.3}}}}})}}));
        // The upload succeeds with no data in the answer, so the draft's removal at the end can
        // rest on the success alone.
        backend->route("POST", "/pictures", FakeResponse::envelope(nullptr));
    }
    // Brings an item of the tab's list into view.
    void reveal(QQuickItem* page, QQuickItem* item)
    {
        QQuickItem* flick = find(page, "picturesContent");
        // Mapped into the scrolled content and not into the view, so the position is the same
        // wherever the list stands now.
        const QPointF at = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // The limit is held at 0 or more because std::clamp needs its upper bound not below its
        // lower one, and content shorter than the view would make it negative. With content 1000
        // high in a view of 600 the limit is 400: an item at 300 scrolls to 260, one at 900 to
        // 400.
        const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        flick->setProperty("contentY", std::clamp(at.y() - 40, 0.0, maxY));
        window().waitForPagesShown();
    }
    FakeWebcamSource cams;
};

TEST_F(AiDetectorPicturesInTheWindow, APhotoFromTheWebcamBecomesAPendingDraftAndUploadPendingSendsIt)
{
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* page = push(QStringLiteral("/dashboard/ai-detector"), QVariant(), "AiDetectorScreen");
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<AiDetectorScreenState*>();
    ASSERT_NE(st, nullptr);
    // Label and type joined by three bars. The same key names the card's item and looks up its
    // drafts in the screen state.
    const QString key = QStringLiteral("Alice|||face");
    // The state can be done loading before the card exists, so both are waited for.
    ASSERT_TRUE(w.waitFor([&] { return !st->labelsLoading() && find(page, "labelCard:" + key); }, 4000));
    // The cards are built anew as they change: found again each time.
    const auto card = [&] { return find(page, "labelCard:" + key); };
    click(find(card(), "labelRow"));
    ASSERT_TRUE(w.waitFor([&] { return card() && find(card(), "picture:p1") != nullptr; }, 4000));
    w.waitForPagesShown();
    EXPECT_TRUE(find(card(), "picture:p1")->isVisible());

    reveal(page, find(card(), "addPicture"));
    click(find(card(), "addPicture"));
    // The sheet is reached through a property of the tab, and its buttons are searched from its
    // own content item. The click waits until the sheet reports itself open.
    auto* sheet = find(page, "picturesTab")->property("sourceSheet").value<QObject*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return sheet->property("opened").toBool(); }, 4000));
    w.waitForPagesShown();
    QQuickItem* camera = find(sheet->property("contentItem").value<QQuickItem*>(), "pictureSource:camera");
    ASSERT_NE(camera, nullptr);
    click(camera);
    ASSERT_TRUE(w.waitFor([&] { return topIs("CameraCaptureScreen"); }, 4000));
    QQuickItem* capture = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return find(capture, "captureVideo") && find(capture, "captureVideo")->isVisible(); }));
    // Frames are pushed by hand once the video item is visible and before the take button is
    // clicked, so there is a picture to capture.
    cams.sendFrames(2);
    w.waitForPagesShown();
    click(find(capture, "captureTake"));

    ASSERT_TRUE(w.waitFor([&] { return topIs("PictureEditorScreen"); }, 8000));
    w.waitForPagesShown();
    QQuickItem* editor = w.topScreen();
    QQuickItem* area = find(editor, "editorArea");
    ASSERT_NE(area, nullptr);
    QQuickWindow* win = w.window();
    // Fractions keep the drag inside the area at any window size: in an area of 500 by 400 it runs
    // from (150, 120) to (350, 280). The mouse events take window positions, hence mapToScene.
    const QPoint from = area->mapToScene(QPointF(area->width() * 0.3, area->height() * 0.3)).toPoint();
    const QPoint to = area->mapToScene(QPointF(area->width() * 0.7, area->height() * 0.7)).toPoint();
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
    // Five even steps, the last one on the release point, make this a drag and not a single jump.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(win, from + (to - from) * i / 5);
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, to);
    click(find(editor, "editorSaveDraft"));

    ASSERT_TRUE(w.waitFor([&] { return topIs("AiDetectorScreen") && st->draftsOf(key).size() == 1; }, 8000));
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Saved as draft"); }, 4000));
    const PictureDraft draft = st->draftsOf(key).first();
    // The escape ends at P, which is no hex digit, so the literal is the byte 0x89 followed by
    // PNG, as a PNG file begins.
    EXPECT_TRUE(draft.bytes.startsWith("\x89PNG"));
    EXPECT_EQ(draft.shape, "box");
    EXPECT_EQ(draft.points.size(), 2);
    // A separately built store finds the draft too, so it does not live in the screen state alone.
    EXPECT_EQ(PictureDrafts(PictureDrafts::Dialect::aiDetector).loadPending().size(), 1);
    w.waitForPagesShown();
    ASSERT_TRUE(w.waitFor([&] { return card() && find(card(), "draft:" + draft.id); }, 4000));
    reveal(page, find(card(), "draft:" + draft.id));
    QQuickItem* thumb = find(card(), "draft:" + draft.id);
    EXPECT_TRUE(thumb->isVisible());
    EXPECT_EQ(textOf(thumb, "draftBadgeText"), "Pending");
    saveWindowShots(w, QStringLiteral("ai_detector_pictures_window_"));

    // The four looks lay the page out anew: bring the button back into view.
    reveal(page, find(find(card(), "uploadPending"), "busyButton"));
    QQuickItem* upload = find(find(card(), "uploadPending"), "busyButton");
    ASSERT_NE(upload, nullptr);
    // Turns null if the state is destroyed during the upload. The wait below then ends at once and
    // the next assertion says what happened, where a plain pointer would be read after its object
    // is gone.
    const QPointer<AiDetectorScreenState> state(st);
    click(upload);
    ASSERT_TRUE(w.waitFor([&] { return !state || state->draftsOf(key).isEmpty(); }, 8000));
    ASSERT_TRUE(state) << "the AI detector page went away";
    ASSERT_EQ(backend->requestsTo("POST", "/pictures").size(), 1);
    // In a multipart form an empty line ends a part's headers, so this finds the label's value
    // directly behind its name.
    EXPECT_TRUE(backend->requestsTo("POST", "/pictures").first().body.contains("name=\"label\"\r\n\r\nAlice"));
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Uploaded all pending"); }, 4000));
}

}  // namespace
