// The enlarged camera page through its QML view offscreen: the presets and
// the size line on a page narrower than the preset, the corner handle
// dragged with real mouse events past both limits, the facts block with
// absent values, and the "Local" tag for webcams only.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QtTest/QTest>

#include "app/features/cameras/presentation/cameras_screen_state.h"
#include "app/features/cameras/presentation/enlarged_camera_view_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class EnlargedCameraViewTest : public AccountFixture {
protected:
    QQuickItem* showPage(const QVariantMap& camera, QSize size = {600, 700})
    {
        QQuickItem* page = harness().show("import QtQuick\nimport Casoru.Features\nEnlargedCameraView {}", size);
        if (!page)
            return nullptr;
        page->setSize(size);
        page->setProperty("camera", camera);
        harness().settle();
        st = page->property("viewState").value<EnlargedCameraViewState*>();
        return page;
    }
    QSizeF box(QQuickItem* page) const
    {
        QQuickItem* b = QmlHarness::find(page, QStringLiteral("enlargedBox"));
        return b ? QSizeF(b->width(), b->height()) : QSizeF();
    }
    QString text(QQuickItem* page, const char* name) const
    {
        QQuickItem* item = QmlHarness::find(page, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
    // A real press on the handle, moves by (dx, dy) in steps, and a release.
    void dragHandle(QQuickItem* page, qreal dx, qreal dy)
    {
        QQuickItem* handle = QmlHarness::find(page, QStringLiteral("enlargedResizeHandle"));
        ASSERT_NE(handle, nullptr);
        QQuickWindow& w = harness().window();
        const QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, at);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(&w, at + QPoint(int(dx * i / 10), int(dy * i / 10)), 5);
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, at + QPoint(int(dx), int(dy)), 5);
        harness().settle();
    }

    EnlargedCameraViewState* st = nullptr;
};

QVariantMap enlargedNetworkCamera()
{
    return {{"cameraId", "n1"},       {"cameraName", "Porch"},
            {"cameraType", "ip"},     {"tileKind", int(CamerasScreenState::NetworkCamera)},
            {"ip", "10.0.0.9"},       {"streamType", ""},
            {"wifiSSID", QVariant()}, {"localIP", "192.168.1.20"},
            {"isActive", false},      {"isAlive", true},
            {"status", "Online"}};
}

TEST_F(EnlargedCameraViewTest, FullHdOnANarrowPageDrawsTheLargestBoxWhileTheLineSaysWhatWasAsked)
{
    QQuickItem* page = showPage(enlargedNetworkCamera());
    ASSERT_TRUE(page && st);
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 800x600");
    EXPECT_EQ(box(page), QSizeF(570, 595)) << "800 held to 95 % of 600";

    harness().tap(QmlHarness::find(page, QStringLiteral("enlargedPreset:2")));
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 1920x1080");
    EXPECT_EQ(box(page), QSizeF(600 * 0.95, 700 * 0.85));
    harness().tap(QmlHarness::find(page, QStringLiteral("enlargedPreset:0")));
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 640x480");
    EXPECT_EQ(box(page), QSizeF(570, 480));
    harness().saveScreenshot(QStringLiteral("enlarged_camera_narrow"));
}

TEST_F(EnlargedCameraViewTest, DraggingTheCornerStopsAtThePageLimitsAndAt320By240)
{
    QQuickItem* page = showPage(enlargedNetworkCamera(), {1000, 800});
    ASSERT_TRUE(page && st);
    dragHandle(page, -60, 40);
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 740x640");
    EXPECT_EQ(box(page), QSizeF(740, 640));

    dragHandle(page, 2000, 2000);
    EXPECT_EQ(box(page), QSizeF(950, 680));
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 950x680");

    // Far past the top-left corner: held at the smallest box, in steps.
    for (int i = 0; i < 4; ++i)
        dragHandle(page, -300, -300);
    EXPECT_EQ(box(page), QSizeF(320, 240));
    EXPECT_EQ(text(page, "enlargedSizeText"), "Current size: 320x240");
}

TEST_F(EnlargedCameraViewTest, TheFactsShowDashesRtspAndTheBadgesAndTheLocalTagOnlyForWebcams)
{
    QQuickItem* page = showPage(enlargedNetworkCamera());
    ASSERT_TRUE(page && st);
    EXPECT_EQ(text(page, "enlargedFact:0:0"), "IP: 10.0.0.9");
    EXPECT_EQ(text(page, "enlargedFact:0:1"), "Stream: RTSP");
    EXPECT_EQ(text(page, "enlargedFact:1:0"), "Wi-Fi: —");
    EXPECT_EQ(text(page, "enlargedFact:1:1"), "Local IP: 192.168.1.20");
    QQuickItem* active = QmlHarness::find(page, QStringLiteral("enlargedBadge:Active"));
    QQuickItem* alive = QmlHarness::find(page, QStringLiteral("enlargedBadge:Alive"));
    ASSERT_TRUE(active && alive);
    EXPECT_EQ(active->property("text").toString(), "Active: No");
    EXPECT_FALSE(active->property("positive").toBool()) << "grey";
    EXPECT_EQ(alive->property("text").toString(), "Alive: Yes");
    EXPECT_TRUE(alive->property("positive").toBool()) << "green";
    EXPECT_EQ(text(page, "enlargedBadge:Type"), "Type: ip");
    EXPECT_FALSE(QmlHarness::find(page, QStringLiteral("enlargedLocalTag"))->isVisible());
    EXPECT_EQ(QmlHarness::find(page, QStringLiteral("enlargedViewer")), nullptr);

    // Another computer's webcam: the tag, and its live viewer bound to its host.
    page->setProperty("camera",
                      QVariantMap{{"cameraId", "local_far"},
                                  {"cameraName", "Office Webcam"},
                                  {"cameraType", "local"},
                                  {"deviceId", "far-cam"},
                                  {"hostDeviceId", "demo-desktop"},
                                  {"tileKind", int(CamerasScreenState::RemoteWebcam)},
                                  {"streamType", "HLS"},
                                  {"wifiSSID", ""}});
    harness().settle();
    EXPECT_TRUE(QmlHarness::find(page, QStringLiteral("enlargedLocalTag"))->isVisible());
    EXPECT_EQ(text(page, "enlargedFact:0:1"), "Stream: HLS");
    EXPECT_EQ(text(page, "enlargedFact:1:0"), "Wi-Fi: —");
    EXPECT_EQ(text(page, "enlargedBadge:Type"), "Type: local");
    QQuickItem* remote = QmlHarness::find(page, QStringLiteral("enlargedRemoteViewer"));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->property("viewerState").value<QObject*>()->property("hostDeviceId").toString(), "demo-desktop");
}

}  // namespace
