// Emoji in the design's own fonts draw in colour from the emoji font the
// project installs, in every design's heading and body family, instead of
// empty boxes or nothing.
#include <gtest/gtest.h>

#include <QColor>
#include <QFontDatabase>
#include <QImage>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

// Pixels whose channels differ clearly: colour, not grey text or a grey box.
int emojiFontColouredPixels(const QImage& image)
{
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The spread is the strongest channel minus the weakest. A grey of 120, 120, 120 gives
            // 0, while a yellow of 255, 200, 40 gives 215 and is counted.
            const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 80)
                ++coloured;
        }
    return coloured;
}

TEST(EmojiFont, TheDesignFamiliesFallBackToTheColourEmojiFont)
{
    // Without this font the pixel counts below would fail with no hint at the cause, so the test
    // stops here and names what to install.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        << "scripts/deps installs fonts-noto-color-emoji";
    casoru::testing::DesignFixture design;
    // Each look is a tuple of the same type, as the braced list requires; the names decay to plain
    // character pointers, so their lengths do not matter.
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "emoji_tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "emoji_horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        casoru::testing::QmlHarness h;
        // The text is black on white, so strong colour in a row can come only from the emoji
        // glyphs.
        QQuickItem* root = h.show(R"(import QtQuick
import Casoru.Ui
Rectangle {
    color: "white"
    Column {
        Text { objectName: "body"; text: "Hi 😀🎉"; font.family: Ko.bodyFont; font.pixelSize: 32; color: "black" }
        Text { objectName: "heading"; text: "👍"; font.family: Ko.headingFont; font.pixelSize: 32; color: "black" }
        Text { objectName: "plain"; text: "Hi there"; font.family: Ko.bodyFont; font.pixelSize: 32; color: "black" }
    }
})",
                                  {240, 140});
        ASSERT_NE(root, nullptr);
        h.settle();
        const QImage shot = h.grab();
        h.saveScreenshot(QString::fromLatin1(name));
        for (const char* row : {"body", "heading", "plain"}) {
            QQuickItem* text = casoru::testing::QmlHarness::find(root, QString::fromLatin1(row));
            ASSERT_NE(text, nullptr);
            // The picture covers the whole window, so the row's place is mapped from its own
            // coordinates to the scene's.
            const QRectF at = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            const qreal dpr = shot.devicePixelRatio();
            // The picture is measured in device pixels and the items in logical ones: at a ratio
            // of 2, a row at x 10 starts at pixel 20.
            const QImage part =
                shot.copy(QRectF(at.x() * dpr, at.y() * dpr, at.width() * dpr, at.height() * dpr).toRect());
            // The row without emoji is the control: it must count zero, or the colour in the other
            // rows would prove nothing.
            if (QByteArray(row) == "plain")
                EXPECT_EQ(emojiFontColouredPixels(part), 0) << name;
            else
                EXPECT_GT(emojiFontColouredPixels(part), 60) << name << " " << row;
        }
    }
}

}  // namespace
}  // namespace casoru
