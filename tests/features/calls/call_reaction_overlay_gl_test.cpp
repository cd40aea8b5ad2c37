// A sticker floating up the call screen as the OpenGL scene graph draws it,
// which is how the application runs on a desktop: the text node puts the
// colour emoji into the glyph cache at every size the sticker grows through,
// and its shadow must not ask the font engine for what a colour glyph cannot
// give (the software renderer used by the other tests never fills that
// cache). Under the address checker an overrun there stops the program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest/QTest>

#include <algorithm>

#include "tests/support/child_process.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/xvfb_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QByteArray kReactionOverlayOnGl = R"(
import QtQuick
import Casoru.Features
Rectangle {
    color: "#202020"
    CallReactionOverlayController { id: reactions; objectName: "reactions" }
    CallReactionOverlay {
        objectName: "overlay"
        anchors.fill: parent
        controller: reactions
    }
}
)";

// Pixels far from the dark background and from grey: the sticker's colours.
int colourfulPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            n += c.hsvSaturation() > 90 && c.value() > 90;
        }
    }
    return n;
}

class ReactionOverlayGl_Child : public ::testing::Test {
protected:
    void SetUp() override
    {
        CASORU_CHILD_ONLY();
        static XvfbServer server;
        if (server.display().isEmpty()) {
            ASSERT_TRUE(server.start()) << server.error().toStdString();
        }
        qputenv("DISPLAY", server.display().toUtf8());
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QQuickWindow::setSceneGraphBackend(QStringLiteral("rhi"));
        QOpenGLContext probe;
        ASSERT_TRUE(probe.create()) << "no OpenGL on the test display";
    }
};

}  // namespace

TEST(ReactionOverlayGl, AStickerGrowsInWithItsShadowOnTheOpenGlSceneGraph)
{
    const auto r = casoru::testing::runSelf(
        QStringLiteral("ReactionOverlayGl_Child.AStickerGrowsInWithItsShadowOnTheOpenGlSceneGraph"));
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.output.toStdString();
}

TEST_F(ReactionOverlayGl_Child, AStickerGrowsInWithItsShadowOnTheOpenGlSceneGraph)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(kReactionOverlayOnGl, {480, 520});
    ASSERT_TRUE(page);
    ASSERT_EQ(h.window().rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QObject* reactions = QmlHarness::find(page, QStringLiteral("reactions"));
    if (!reactions)
        reactions = page->findChild<QObject*>(QStringLiteral("reactions"));
    ASSERT_TRUE(reactions);
    ASSERT_TRUE(QMetaObject::invokeMethod(reactions, "play", Q_ARG(QString, QStringLiteral("👋"))));

    // Frames through the sticker's first second: it grows from small to
    // full size, so the glyph is drawn at many sizes.
    int mostColour = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1200) {
        mostColour = std::max(mostColour, colourfulPixels(h.grab()));
        QTest::qWait(40);
    }
    h.saveScreenshot(QStringLiteral("call_reaction_overlay_gl"));
    EXPECT_GT(mostColour, 50) << "the colour sticker was drawn";
}
