// Glass surfaces and the glass app bar blur what lies behind them: black and
// white stripes behind a glass surface come out as a smooth grey inside it
// and stay sharp around it. Opaque designs and the software renderer (which
// runs no shaders) show the plain fill instead, and make no blur passes at
// all: an opaque page is drawn exactly as if the blur had never existed.
#include <gtest/gtest.h>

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

// 8-pixel black and white stripes over the whole page; a surface with a
// half-white fill over its middle and a bar over its top, both blurring the
// stripes.
const QByteArray kStriped = R"(
import QtQuick
import Casoru.Ui
Item {
    Item {
        id: stripes
        anchors.fill: parent
        Row {
            Repeater {
                model: 40
                Rectangle { width: 8; height: 320; color: index % 2 ? "black" : "white" }
            }
        }
    }
    CasoruAppBar {
        objectName: "bar"
        width: parent.width
        backdrop: stripes
    }
    KoSurface {
        objectName: "surface"
        x: 60; y: 110; width: 200; height: 120
        fill: Qt.rgba(1, 1, 1, 0.5)
        backdrop: stripes
    }
}
)";

// Highest minus lowest grey along row y from x0 to x1.
int contrast(const QImage& image, int y, int x0, int x1)
{
    int lo = 255, hi = 0;
    for (int x = x0; x < x1; ++x) {
        const int g = qGray(image.pixel(x, y));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    return hi - lo;
}

// Pixels of row y that are neither near black nor near white.
int intermediate(const QImage& image, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const int g = qGray(image.pixel(x, y));
        n += g > 40 && g < 215;
    }
    return n;
}

// The blur's own items and its passes (a capture, a blur and a mask layer).
const char* const kBlurItems[] = {"surfaceBackdrop", "appBarBackdrop", "backdropBlurPass", "backdropBlur"};

// The names of kBlurItems found under page.
QStringList blurItemsIn(QQuickItem* page)
{
    QStringList found;
    for (const char* name : kBlurItems) {
        if (QmlHarness::find(page, QString::fromLatin1(name)))
            found << QString::fromLatin1(name);
    }
    return found;
}

bool blurActive(QQuickItem* page, const char* name)
{
    QQuickItem* blur = QmlHarness::find(page, QString::fromLatin1(name));
    EXPECT_TRUE(blur) << name;
    return blur && blur->property("active").toBool();
}

// The graphics API is chosen per process before the first window (the scene
// graph context is made once), so these tests need a process each, as CTest
// runs them; each puts back what it found.
class GraphicsApiScope {
public:
    explicit GraphicsApiScope(QSGRendererInterface::GraphicsApi api) : saved_(QQuickWindow::graphicsApi())
    {
        QQuickWindow::setGraphicsApi(api);
        // The offscreen platform asks for the software renderer unless a
        // backend is named.
        if (api != QSGRendererInterface::Software)
            QQuickWindow::setSceneGraphBackend(QStringLiteral("rhi"));
    }
    ~GraphicsApiScope() { QQuickWindow::setGraphicsApi(saved_); }

private:
    QSGRendererInterface::GraphicsApi saved_;
};

// A display for the OpenGL scene graph (Mesa's software rasteriser). The
// offscreen platform keeps its connection to the display until the
// application ends, so the server lives as long as the test program; the
// platform offers OpenGL once it has reached the display, which creating one
// context does. The scene graph's graphics API is chosen once per process
// too, so each of these runs in a program of its own (BackdropBlurGl below).
class BackdropBlurGl_Child : public ::testing::Test {
protected:
    void SetUp() override
    {
        CASORU_CHILD_ONLY();
        static XvfbServer server;
        if (server.display().isEmpty()) {
            ASSERT_TRUE(server.start()) << server.error().toStdString();
        }
        qputenv("DISPLAY", server.display().toUtf8());
        QOpenGLContext probe;
        ASSERT_TRUE(probe.create()) << "no OpenGL on the test display";
    }
};

void expectChildPasses(const char* test)
{
    const auto r = casoru::testing::runSelf(QString::fromLatin1(test));
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.output.toStdString();
}

}  // namespace

TEST(BackdropBlurGl, GlassBlursBehindAndOpaqueDesignsDoNot)
{
    expectChildPasses("BackdropBlurGl_Child.GlassBlursBehindAndOpaqueDesignsDoNot");
}

TEST(BackdropBlurGl, OpaqueDesignsMakeNoBlurAndDrawTheSamePixels)
{
    expectChildPasses("BackdropBlurGl_Child.OpaqueDesignsMakeNoBlurAndDrawTheSamePixels");
}

TEST(BackdropBlurGl, FollowsTheControlAndStaysStillWhenNothingChanges)
{
    expectChildPasses("BackdropBlurGl_Child.FollowsTheControlAndStaysStillWhenNothingChanges");
}

TEST_F(BackdropBlurGl_Child, GlassBlursBehindAndOpaqueDesignsDoNot)
{
    GraphicsApiScope gl(QSGRendererInterface::OpenGL);
    DesignFixture fixture;
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QmlHarness h;
    QQuickItem* page = h.show(kStriped, {320, 300});
    ASSERT_TRUE(page);
    ASSERT_EQ(h.window().rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    EXPECT_TRUE(blurActive(page, "surfaceBackdrop"));
    EXPECT_TRUE(blurActive(page, "appBarBackdrop"));
    QImage shot = h.grab();
    h.saveScreenshot(QStringLiteral("backdrop_blur_tidal"));
    // Around the controls the stripes are untouched.
    EXPECT_GT(contrast(shot, 80, 0, 50), 240);
    EXPECT_GT(contrast(shot, 270, 0, 320), 240);
    // Inside the surface (away from its edge): half white over the stripes
    // alone would leave a contrast of about 128; blurred, they are one grey.
    EXPECT_LT(contrast(shot, 170, 90, 230), 24);
    EXPECT_GT(intermediate(shot, 170, 90, 230), 130);
    // The bar's glass colour over a blur, not over sharp stripes.
    EXPECT_LT(contrast(shot, 20, 40, 280), 24);

    // Frost blurs with its own, wider sigma.
    DesignFixture::use(CasoruDesign::frost, CasoruPalette::frost, ThemeMode::dark);
    h.settle();
    EXPECT_EQ(QmlHarness::find(page, "surfaceBackdrop")->property("sigma").toReal(), 24);
    EXPECT_EQ(QmlHarness::find(page, "appBarBackdrop")->property("sigma").toReal(), 24);
    shot = h.grab();
    EXPECT_LT(contrast(shot, 170, 90, 230), 24);
    EXPECT_GT(contrast(shot, 80, 0, 50), 240);

    // An opaque design draws the given fill straight over sharp stripes, and
    // the blur is gone with every pass it made.
    DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, ThemeMode::light);
    h.settle();
    EXPECT_EQ(blurItemsIn(page), QStringList());
    shot = h.grab();
    h.saveScreenshot(QStringLiteral("backdrop_blur_daylight"));
    EXPECT_GT(contrast(shot, 170, 90, 230), 100);
}

// An opaque page never makes the blur; going through a glass design (which
// makes and blurs) and back leaves nothing behind: the same pixels as before.
TEST_F(BackdropBlurGl_Child, OpaqueDesignsMakeNoBlurAndDrawTheSamePixels)
{
    GraphicsApiScope gl(QSGRendererInterface::OpenGL);
    DesignFixture fixture;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, mode);
        QmlHarness h;
        QQuickItem* page = h.show(kStriped, {320, 300});
        ASSERT_TRUE(page);
        EXPECT_EQ(blurItemsIn(page), QStringList());
        const QImage opaque = h.grab();

        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, mode);
        h.settle();
        EXPECT_TRUE(blurActive(page, "surfaceBackdrop"));
        EXPECT_TRUE(QmlHarness::find(page, QStringLiteral("backdropBlurPass")));
        EXPECT_NE(h.grab(), opaque);

        DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, mode);
        h.settle();
        EXPECT_EQ(blurItemsIn(page), QStringList());
        EXPECT_EQ(h.grab(), opaque) << "the page differs after a glass design";
    }
}

TEST_F(BackdropBlurGl_Child, FollowsTheControlAndStaysStillWhenNothingChanges)
{
    GraphicsApiScope gl(QSGRendererInterface::OpenGL);
    DesignFixture fixture;
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QmlHarness h;
    QQuickItem* page = h.show(kStriped, {320, 300});
    ASSERT_TRUE(page);
    QQuickItem* surface = QmlHarness::find(page, "surface");
    QQuickItem* blur = QmlHarness::find(page, "surfaceBackdrop");
    EXPECT_EQ(blur->property("area").toRectF(), QRectF(60, 110, 200, 120));
    surface->setX(20);
    h.settle();
    // The area is re-checked on the next frame drawn; under load that frame
    // may come after settle() returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return blur->property("area").toRectF() == QRectF(20, 110, 200, 120); }, 2000))
        << "area stayed at " << blur->property("area").toRectF().x();
    const QImage shot = h.grab();
    EXPECT_LT(contrast(shot, 170, 50, 190), 24);
    EXPECT_GT(contrast(shot, 170, 240, 320), 240);

    // A move asks for frames; once it is drawn, a still page asks for none
    // (no layer of the blur keeps itself live).
    int frames = 0;
    QObject::connect(&h.window(), &QQuickWindow::afterRendering, &h.window(), [&] { ++frames; });
    surface->setX(30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 2000));
    QTest::qWait(50);
    frames = 0;
    QTest::qWait(150);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(blur->property("area").toRectF(), QRectF(30, 110, 200, 120));
}

// The scene graph's graphics API is chosen once per process, by its first
// window: the software check runs in a program of its own, so that it holds
// whichever tests ran before it.
TEST(BackdropBlurSoftware, FallsBackToTheTranslucentColour)
{
    expectChildPasses("BackdropBlurSoftware_Child.FallsBackToTheTranslucentColour");
}

TEST(BackdropBlurSoftware_Child, FallsBackToTheTranslucentColour)
{
    CASORU_CHILD_ONLY();
    GraphicsApiScope software(QSGRendererInterface::Software);
    DesignFixture fixture;
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QmlHarness h;
    QQuickItem* page = h.show(kStriped, {320, 300});
    ASSERT_TRUE(page);
    ASSERT_EQ(h.window().rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickItem* blur = QmlHarness::find(page, "surfaceBackdrop");
    ASSERT_TRUE(blur);
    EXPECT_FALSE(blur->property("shadersAvailable").toBool());
    EXPECT_FALSE(blurActive(page, "surfaceBackdrop"));
    EXPECT_FALSE(blurActive(page, "appBarBackdrop"));
    // Without shaders no pass is made.
    EXPECT_FALSE(QmlHarness::find(page, QStringLiteral("backdropBlurPass")));
    EXPECT_FALSE(QmlHarness::find(page, QStringLiteral("backdropBlur")));
    const QImage shot = h.grab();
    h.saveScreenshot(QStringLiteral("backdrop_blur_software"));
    // The half-white fill over sharp stripes: nothing vanished, nothing blurred.
    EXPECT_GT(contrast(shot, 170, 90, 230), 100);
    EXPECT_GT(contrast(shot, 80, 0, 50), 240);
}
