// The uploads screen in the real root window: "Take Photo" opens the
// capture page on a (fake) webcam, its picture goes to the editor, the box
// drawn there comes back as a pending draft, and "Upload All Labels" sends
// it and says so.

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/ai_detector/presentation/uploads_screen_state.h"
#include "app/platform/webcam_source.h"
#include "app/services/faces/picture_drafts.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Adds a fake webcam and scripted picture routes to the real window, so one test can walk from the
// label list to the finished upload. The webcam is a plain member that the registry merely points
// to.
class UploadsInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Integrated Camera"));
        // borrow takes the address of a fixture member, so the fixture stays the owner and must
        // outlive whatever uses the registration. It happens before the window is opened, so the
        // capture page finds the fake and no real device is touched.
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
        // Whatever the window asks for beyond the routes below gets an empty object, so unrelated
        // requests made at start do not need a route of their own.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // This single item is where the chip name "labelChip:Ann (face)" comes from, and the draft
        // must later carry the same label and type.
        backend->route(
            "GET", "/pictures/labelsAndTypes",
            FakeResponse::envelope(Json{{"items", Json::array({Json{{"label", "Ann"}, {"type", "face"}}})}}));
        backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json{{"pictures", Json::array()}}));
        backend->route("POST", "/pictures", FakeResponse::envelope(nullptr));
    }
    FakeWebcamSource cams;
};

TEST_F(UploadsInTheWindow, APhotoTakenWithTheWebcamIsDrawnOnInTheEditorAndUploadedFromThePendingList)
{
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* page = push(QStringLiteral("/dashboard/upload"), QVariant(), "UploadsScreen");
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<UploadsScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // The chip alone is not enough: loading must have ended too, or the click could land on a page
    // that is still changing.
    ASSERT_TRUE(w.waitFor([&] { return find(page, "labelChip:Ann (face)") != nullptr && !st->loading(); }, 4000));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Train Model");
    click(find(page, "labelChip:Ann (face)"));
    // Waiting for the picture list as well as the selection keeps noPictures from being judged
    // while the request is still running.
    ASSERT_TRUE(w.waitFor([&] { return st->hasSelection() && !st->picturesLoading(); }, 4000));
    w.waitForPagesShown();
    EXPECT_TRUE(find(page, "noPictures")->isVisible());

    click(find(page, "addPhoto"));
    auto* sheet = page->property("photoSheet").value<QObject*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return sheet->property("opened").toBool(); }, 4000));
    // The sheet is held as a plain QObject, not as an item, so the search has to start from its
    // contentItem.
    QQuickItem* camera = find(sheet->property("contentItem").value<QQuickItem*>(), "photoSource:camera");
    ASSERT_NE(camera, nullptr);
    click(camera);
    ASSERT_TRUE(w.waitFor([&] { return topIs("CameraCaptureScreen"); }, 4000));
    QQuickItem* capture = w.topScreen();
    // The && keeps isVisible from being called on null while the video item does not exist yet.
    ASSERT_TRUE(w.waitFor([&] { return find(capture, "captureVideo") && find(capture, "captureVideo")->isVisible(); }));
    cams.sendFrames(2);
    w.waitForPagesShown();
    click(find(capture, "captureTake"));

    ASSERT_TRUE(w.waitFor([&] { return topIs("PictureEditorScreen"); }, 8000));
    w.waitForPagesShown();
    QQuickItem* editor = w.topScreen();
    QQuickItem* area = find(editor, "editorArea");
    ASSERT_NE(area, nullptr);
    QQuickWindow* win = w.window();
    // QTest takes window coordinates, hence mapToScene. In an area of 400 by 300 the drag runs
    // from (140, 105) to (260, 195) before mapping, well inside the edges whatever the window's
    // size.
    const QPoint from = area->mapToScene(QPointF(area->width() * 0.35, area->height() * 0.35)).toPoint();
    const QPoint to = area->mapToScene(QPointF(area->width() * 0.65, area->height() * 0.65)).toPoint();
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
    // Multiplying before dividing makes the fifth move land exactly on the end point: a drag of
    // (120, 90) advances by (24, 18) a step, and the release comes where the last move ended.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(win, from + (to - from) * i / 5);
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, to);
    click(find(editor, "editorSaveDraft"));

    ASSERT_TRUE(w.waitFor([&] { return topIs("UploadsScreen") && st->drafts().size() == 1; }, 8000));
    w.waitForPagesShown();
    // Taken by value, because the state's list is emptied by the upload further down while the id
    // is needed to find the thumbnail.
    const PictureDraft draft = st->drafts().first();
    EXPECT_EQ(draft.label, "Ann");
    EXPECT_EQ(draft.type, "face");
    EXPECT_EQ(draft.shape, "box");
    // These are the first four bytes of a PNG file. The hex escape ends at 89, since P is not a
    // hex digit.
    EXPECT_TRUE(draft.bytes.startsWith("\x89PNG"));
    // A second PictureDrafts object reads the draft back, which shows that it was stored and not
    // merely held by the page.
    EXPECT_EQ(PictureDrafts(PictureDrafts::Dialect::uploads).loadPending().size(), 1);
    QQuickItem* thumb = find(page, "pending:" + draft.id);
    ASSERT_NE(thumb, nullptr);
    // Shown where the user looks: the pending list at the bottom of the page.
    QQuickItem* flick = find(page, "uploadsContent");
    // Content height less viewport height is the furthest scroll. A page of 500 in a viewport of
    // 800 would give -300, so the value is held at 0.
    flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
    w.waitFor([] { return false; }, 200);
    EXPECT_TRUE(thumb->isVisible());
    saveWindowShots(w, QStringLiteral("uploads_window_"));

    // The four looks lay the page out anew: bring the button back into view,
    // or the click lands on whatever covers the place it had.
    flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
    w.waitForPagesShown();
    QQuickItem* uploadAll = find(page, "uploadAllLabels");
    ASSERT_NE(uploadAll, nullptr);
    const QPointF centre = uploadAll->mapToScene(QPointF(uploadAll->width() / 2, uploadAll->height() / 2));
    // A button outside the window would swallow the click and show up much later as a timeout;
    // this check fails at the cause.
    ASSERT_TRUE(QRectF(QPointF(0, 0), w.window()->size()).contains(centre));
    // QPointer turns null when the state is destroyed, so the wait below can end on a vanished
    // page without touching a dead pointer.
    const QPointer<UploadsScreenState> state(st);
    click(uploadAll);
    ASSERT_TRUE(w.waitFor([&] { return !state || state->drafts().isEmpty(); }, 8000));
    ASSERT_TRUE(state) << "the uploads page went away";
    ASSERT_EQ(backend->requestsTo("POST", "/pictures").size(), 1);
    // In a multipart body the field's header is followed by an empty line and then its value, so
    // this matches the label field itself and not a stray "Ann".
    EXPECT_TRUE(backend->requestsTo("POST", "/pictures").first().body.contains("name=\"label\"\r\n\r\nAnn"));
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Upload complete"); }, 4000));
}

}  // namespace
