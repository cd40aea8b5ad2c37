// A screenshot gallery of the controls in two designs and both
// brightnesses, kept under <build>/screenshots; every control must load.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

TEST(Gallery, ControlsInTwoDesignsAndBothBrightnesses)
{
    DesignFixture fixture;
    QFile f(casoru::testing::sourcePath("/tests/design_system/qml/Gallery.qml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QmlHarness h;
    QStringList warnings;
    // The handler is connected before the page is loaded, so warnings raised during loading are
    // collected as well.
    QObject::connect(&h.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings << e.toString();
    });
    // The page is loaded once and restyled in the loop, which also tests that live controls follow
    // a change of look.
    QQuickItem* page = h.show(f.readAll(), {820, 640});
    ASSERT_TRUE(page);
    struct Look {
        CasoruDesign design;
        CasoruPalette palette;
        ThemeMode mode;
        const char* name;
    };
    for (const Look& l :
         {Look{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "gallery_tidal_light"},
          Look{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "gallery_tidal_dark"},
          Look{CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::light, "gallery_velocity_light"},
          Look{CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::dark, "gallery_velocity_dark"}}) {
        // The look must be switched before the screenshot is taken and the background compared,
        // since both depend on it.
        DesignFixture::use(l.design, l.palette, l.mode);
        const QString path = h.saveScreenshot(QString::fromLatin1(l.name));
        EXPECT_TRUE(QFile::exists(path));
        // The page's background must equal the new palette's own, which shows that the switch
        // reached the page and the picture is not of the previous look.
        EXPECT_EQ(
            page->property("color").value<QColor>(),
            CasoruTokens::colors(l.palette, l.mode == ThemeMode::dark ? Brightness::dark : Brightness::light).bg());
    }
    // Checked after the loop, so it covers loading and the four looks; the joined texts name the
    // cause of a failure.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}
