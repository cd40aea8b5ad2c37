// The theme choice: what a fresh installation shows, what survives a restart,
// and how the design and palette setters interact.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/design_system/app_theme.h"
#include "app/platform/app_paths.h"
#include "app/platform/desktop_settings.h"
#include "app/platform/preferences_store.h"

using namespace casoru;

class AppThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        AppTheme::resetForTest();
    }
    void TearDown() override
    {
        AppTheme::resetForTest();
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    // A new process: the store is opened again and the values start fresh.
    void restart()
    {
        PreferencesStore::resetInstance();
        AppTheme::resetForTest();
        AppTheme::load();
    }
    QTemporaryDir dir_;
};

TEST_F(AppThemeTest, FreshInstallation)
{
    AppTheme::load();
    const AppTheme& t = AppTheme::instance();
    EXPECT_EQ(t.mode(), ThemeMode::system);
    EXPECT_EQ(t.palette(), CasoruPalette::tidal);
    EXPECT_EQ(t.design(), CasoruDesign::tidal);
}

TEST_F(AppThemeTest, ChoicesSurviveARestart)
{
    AppTheme::setPalette(CasoruPalette::frost);
    AppTheme::setDesign(CasoruDesign::horizon, /*keepPalette=*/true);
    AppTheme::setMode(ThemeMode::dark);
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_mode"), QStringLiteral("dark"));
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_palette"), QStringLiteral("frost"));
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_design"), QStringLiteral("horizon"));

    restart();
    const AppTheme& t = AppTheme::instance();
    EXPECT_EQ(t.mode(), ThemeMode::dark);
    EXPECT_EQ(t.palette(), CasoruPalette::frost);
    EXPECT_EQ(t.design(), CasoruDesign::horizon);
    // Frost colours with horizon shapes.
    const CasoruThemeData dark = AppTheme::themeData(Brightness::dark);
    EXPECT_EQ(dark.colorScheme.primary, CasoruTokens::colors(CasoruPalette::frost, Brightness::dark).primary());
    EXPECT_EQ(dark.appBar.title.family, QStringLiteral("Poppins"));
    EXPECT_TRUE(dark.filledButton.shape.stadium);
    EXPECT_EQ(t.statusLine(), QStringLiteral("Horizon · Frost · dark"));
}

TEST_F(AppThemeTest, StoredTextsAreReadStrictly)
{
    struct Case {
        const char* mode;
        const char* palette;
        const char* design;
        ThemeMode wantMode;
        CasoruPalette wantPalette;
        CasoruDesign wantDesign;
    };
    const Case cases[] = {
        {"light", "velocity", "daylight", ThemeMode::light, CasoruPalette::velocity, CasoruDesign::daylight},
        {"system", "horizon", "frost", ThemeMode::system, CasoruPalette::horizon, CasoruDesign::frost},
        {"Dark", "Frost", "neon", ThemeMode::system, CasoruPalette::tidal, CasoruDesign::tidal},
        {"", "", "", ThemeMode::system, CasoruPalette::tidal, CasoruDesign::tidal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PreferencesStore::instance().setString("app_theme_mode", QString::fromLatin1(c.mode));
        PreferencesStore::instance().setString("app_theme_palette", QString::fromLatin1(c.palette));
        PreferencesStore::instance().setString("app_theme_design", QString::fromLatin1(c.design));
        restart();
        EXPECT_EQ(AppTheme::instance().mode(), c.wantMode);
        EXPECT_EQ(AppTheme::instance().palette(), c.wantPalette);
        EXPECT_EQ(AppTheme::instance().design(), c.wantDesign);
    }
    // A value of another type reads as nothing stored.
    PreferencesStore::instance().setInt("app_theme_mode", 2);
    restart();
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::system);
}

TEST_F(AppThemeTest, DesignCarriesItsPaletteUnlessKept)
{
    AppTheme::setDesign(CasoruDesign::frost);
    EXPECT_EQ(AppTheme::instance().palette(), CasoruPalette::frost);
    EXPECT_EQ(PreferencesStore::instance().getString("app_theme_palette"), QStringLiteral("frost"));

    AppTheme::setPalette(CasoruPalette::velocity);
    AppTheme::setDesign(CasoruDesign::daylight, /*keepPalette=*/true);
    EXPECT_EQ(AppTheme::instance().design(), CasoruDesign::daylight);
    EXPECT_EQ(AppTheme::instance().palette(), CasoruPalette::velocity);
}

TEST_F(AppThemeTest, PublishesOnlyChanges)
{
    AppTheme& t = AppTheme::instance();
    QSignalSpy merged(&t, &AppTheme::changed);
    QSignalSpy mode(&t, &AppTheme::modeChanged);
    AppTheme::setMode(ThemeMode::system);  // already system
    EXPECT_EQ(merged.count(), 0);
    AppTheme::setMode(ThemeMode::light);
    AppTheme::setPalette(CasoruPalette::daylight);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_EQ(merged.count(), 2);
}

TEST_F(AppThemeTest, DrivesTheLiveTheme)
{
    StaticDesktopSettings desktop(DesktopSettings::ColorScheme::dark, /*reduceMotion=*/true);
    CasoruThemeState state(&desktop);
    AppTheme::driveThemeState(state);
    AppTheme::setDesign(CasoruDesign::velocity);
    EXPECT_EQ(state.colors(), CasoruTokens::colors(CasoruPalette::velocity, Brightness::dark));
    AppTheme::setMode(ThemeMode::light);
    EXPECT_EQ(state.colors().brightness(), Brightness::light);
    EXPECT_EQ(state.lightTheme(), AppTheme::themeData(Brightness::light));
    EXPECT_EQ(state.darkTheme(), AppTheme::themeData(Brightness::dark));
}
