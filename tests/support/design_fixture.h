#pragma once
// A design-system test's surroundings: preferences under a temporary root,
// a desktop that asks for no animation (so theme changes land at once) and
// the application's theme back at its defaults.

#include <QTemporaryDir>

#include "app/app_qml.h"
#include "app/design_system/app_theme.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/platform/app_paths.h"
#include "app/platform/desktop_settings.h"
#include "app/platform/preferences_store.h"

namespace casoru::testing {

class DesignFixture {
public:
    DesignFixture() : desktop_(DesktopSettings::ColorScheme::light, /*reduceMotion=*/true)
    {
        AppPaths::setTestRoot(dir_.path());
        PreferencesStore::resetInstance();
        installAppQml();
        CasoruThemeState::followAppTheme();
        CasoruThemeState::instance().setDesktop(&desktop_);
        AppTheme::resetForTest();
    }
    ~DesignFixture()
    {
        AppTheme::resetForTest();
        CasoruThemeState::instance().setDesktop(nullptr);
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    StaticDesktopSettings& desktop() { return desktop_; }

    // Switches the whole application's look at once.
    static void use(CasoruDesign design, CasoruPalette palette, ThemeMode mode)
    {
        AppTheme::setDesign(design, /*keepPalette=*/true);
        AppTheme::setPalette(palette);
        AppTheme::setMode(mode);
        CasoruThemeState::instance().finishAnimation();
    }

private:
    QTemporaryDir dir_;
    StaticDesktopSettings desktop_;
};

}  // namespace casoru::testing
