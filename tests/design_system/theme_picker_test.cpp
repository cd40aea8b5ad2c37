// The theme picker on screen: its chips, swatches and appearance segments
// drive AppTheme, and the whole page restyles.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Counts the swatches whose check mark shows. On the way it also tests a rule on each of the five:
// the circle's border stays 3 wide whether or not the swatch is selected, and only the alpha of
// its colour changes. QQuickItem::isVisible also depends on the item's ancestors, so the picker
// must be on a shown page or the count is 0.
int visibleChecks(QQuickItem* picker)
{
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        QQuickItem* swatch = QmlHarness::find(picker, QStringLiteral("swatch%1").arg(i));
        QQuickItem* check = QmlHarness::find(swatch, QStringLiteral("swatchCheck"));
        QQuickItem* circle = QmlHarness::find(swatch, QStringLiteral("swatchCircle"));
        // The border of a QML Rectangle is a grouped property, so it is first read as a QObject
        // and its width and colour are then looked up on that object.
        EXPECT_EQ(circle->property("border").value<QObject*>()->property("width").toReal(), 3.0);
        if (check->isVisible()) {
            ++n;
            EXPECT_NE(circle->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 0);
        } else {
            EXPECT_EQ(circle->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 0);
        }
    }
    return n;
}

// The page colour is bound to Ko.bg, which lets the test see a palette change outside the picker
// itself. The picker keeps a margin of 12 on both sides, so in a page 520 wide it gets 496.
const QByteArray kPage = R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    CasoruThemePicker { objectName: "picker"; x: 12; y: 12; width: parent.width - 24 }
}
)";

}  // namespace

TEST(ThemePicker, ChipsSwatchesAndSegmentsDriveTheTheme)
{
    DesignFixture fixture;
    // Only the palette is set here. The design stays as the fixture left it, and the check on
    // designChip0 below relies on that being the first one.
    AppTheme::setPalette(CasoruPalette::frost);
    QmlHarness h;
    QQuickItem* page = h.show(kPage, {520, 360});
    ASSERT_TRUE(page);
    QQuickItem* picker = QmlHarness::find(page, "picker");

    const char* labels[] = {"Tidal · Glass", "Daylight · Flat", "Frost · Frosted", "Velocity · Kinetic",
                            "Horizon · Warm"};
    // The labels hold a middle dot, which is not ASCII, so they are read as UTF-8 before the
    // comparison.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QmlHarness::find(picker, QStringLiteral("designChip%1").arg(i))->property("label").toString(),
                  QString::fromUtf8(labels[i]));
    EXPECT_EQ(QmlHarness::find(picker, "designChip0")->property("selected").toBool(), true);

    // The horizon chip keeps the frost palette: frost colours, horizon shapes.
    h.tap(QmlHarness::find(picker, "designChip4"));
    EXPECT_EQ(AppTheme::instance().design(), CasoruDesign::horizon);
    EXPECT_EQ(AppTheme::instance().palette(), CasoruPalette::frost);
    EXPECT_TRUE(QmlHarness::find(picker, "designChip4")->property("selected").toBool());
    EXPECT_FALSE(QmlHarness::find(picker, "designChip0")->property("selected").toBool());
    const CasoruThemeData& data = CasoruThemeState::instance().data();
    EXPECT_EQ(data.appBar.title.family, QStringLiteral("Poppins"));
    EXPECT_TRUE(data.filledButton.shape.stadium);
    // The comparison is exact, so it holds only once the colour change has ended. A blend between
    // two sets would not equal the token.
    EXPECT_EQ(page->property("color").value<QColor>(),
              CasoruTokens::colors(CasoruPalette::frost, Brightness::light).bg());

    // Exactly one swatch is checked, and it moves with the palette.
    EXPECT_EQ(visibleChecks(picker), 1);
    EXPECT_TRUE(QmlHarness::find(QmlHarness::find(picker, "swatch2"), "swatchCheck")->isVisible());
    // Tapping a swatch changes the palette alone. The design must still be horizon afterwards, the
    // mirror of the chip tap above, which left the palette alone.
    h.tap(QmlHarness::find(picker, "swatch1"));
    EXPECT_EQ(AppTheme::instance().palette(), CasoruPalette::daylight);
    EXPECT_EQ(AppTheme::instance().design(), CasoruDesign::horizon);
    EXPECT_EQ(visibleChecks(picker), 1);
    EXPECT_TRUE(QmlHarness::find(QmlHarness::find(picker, "swatch1"), "swatchCheck")->isVisible());

    // Appearance: one segment always selected; the status line follows.
    EXPECT_TRUE(QmlHarness::find(picker, "segment_system")->property("selected").toBool());
    h.tap(QmlHarness::find(picker, "segment_dark"));
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::dark);
    // All three segments are added up instead of testing only the dark one, so a segment that
    // stayed selected after the mode moved on would give 2 and fail.
    int selected = 0;
    for (const char* s : {"segment_light", "segment_system", "segment_dark"})
        selected += QmlHarness::find(picker, s)->property("selected").toBool() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    h.tap(QmlHarness::find(picker, "segment_dark"));  // re-tapping keeps it
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::dark);
    // The line reads design, palette, mode. Design and palette appear as their labels, the mode as
    // its lower-case name.
    EXPECT_EQ(QmlHarness::find(picker, "themeStatus")->property("text").toString(),
              QStringLiteral("Horizon · Daylight · dark"));
    EXPECT_TRUE(QmlHarness::find(picker, "themeStatus")->isVisible());
    h.saveScreenshot("theme_picker_horizon_daylight_dark");

    // The choices reached the store.
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_design"), QStringLiteral("horizon"));
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_palette"), QStringLiteral("daylight"));
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_mode"), QStringLiteral("dark"));

    // The theme is now set from outside the picker while the same page stays open, so the second
    // picture shows an existing page restyled and not a newly loaded one.
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    h.saveScreenshot("theme_picker_tidal_light");
}
