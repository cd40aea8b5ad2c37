// The picture editor pushed in the real root window by its screen name, as
// the picture screens open it: a box drawn with the mouse, "Save" sending
// it for the stored picture, and the page leaving with {"updated": true}
// for its opener.

#include <QBuffer>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class PictureEditorInTheWindow : public WindowTest {};

TEST_F(PictureEditorInTheWindow, PushedWithAPictureItSavesTheDrawnBoxAndAnswersItsOpener)
{
    backend->route("PUT", "/pictures/boundingBox", FakeResponse::envelope(nullptr));
    ASSERT_TRUE(openSignedIn());

    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(0x55, 0x8B, 0x6E));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");

    Route* route = window().navigator()->pushScreen(
        "PictureEditorScreen",
        {{"imageBytes", bytes},
         {"initialPoints", QVariantList{QVariantMap{{"x", 100}, {"y", 100}}, QVariantMap{{"x", 300}, {"y", 200}}}},
         {"originalSize", QVariantMap{{"width", 800}, {"height", 600}}},
         {"shape", "box"},
         {"label", "Rex"},
         {"type", "object"},
         {"editingId", "pic-7"}});
    ASSERT_NE(route, nullptr);
    QVariant answer;
    bool answered = false;
    QObject::connect(route, &Route::finished, [&](const QVariant& result) {
        answer = result;
        answered = true;
    });
    ASSERT_TRUE(window().waitFor([&] { return topIs("PictureEditorScreen"); }, 8000));
    window().waitForPagesShown();
    QQuickItem* page = window().topScreen();
    QQuickItem* area = find(page, "editorArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(textOf(page, "editorOpacityValue"), "0.3");
    saveWindowShots(window(), "picture_editor_window_");

    // A new box dragged over the picture replaces the initial one.
    QQuickWindow* w = window().window();
    const QPoint from = area->mapToScene(QPointF(area->width() * 0.4, area->height() * 0.4)).toPoint();
    const QPoint to = area->mapToScene(QPointF(area->width() * 0.6, area->height() * 0.6)).toPoint();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(w, from + (to - from) * i / 5);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);

    click(find(page, "editorSave"));
    ASSERT_TRUE(window().waitFor([&] { return answered; }, 20000));
    EXPECT_EQ(answer.toMap(), (QVariantMap{{"updated", true}}));
    ASSERT_TRUE(window().waitFor([&] { return !topIs("PictureEditorScreen"); }, 8000));

    const RecordedRequest* sent = nullptr;
    for (const RecordedRequest& r : backend->requests()) {
        if (r.path == QLatin1String("/pictures/boundingBox"))
            sent = &r;
    }
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->query.queryItemValue("pictureId"), "pic-7");
    const nlohmann::ordered_json region = nlohmann::ordered_json::parse(sent->json.get<std::string>());
    // The dragged box in the picture's pixels, not the initial one at (100, 100).
    const double x0 = region["points"][0]["x"].get<double>();
    EXPECT_GT(x0, 150);
    EXPECT_LT(x0, 650);
}

}  // namespace
