#pragma once
// Screenshots of the real root window in both designs and both
// brightnesses, for a person to look at: <build>/screenshots/<prefix><look>.png
// with look one of tidal_light, tidal_dark, horizon_light, horizon_dark.
//
//   saveWindowShots(window(), "dashboard_offline_");

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/app_window.h"
#include "tests/support/design_fixture.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

inline void saveWindowShots(AppWindow& w, const QString& prefix)
{
    const QString dir = casoru::testing::buildPath("/screenshots");
    QDir().mkpath(dir);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        w.waitFor([] { return false; }, 150);
        EXPECT_TRUE(w.window()->grabWindow().save(dir + QLatin1Char('/') + prefix + QLatin1String(name) +
                                                  QStringLiteral(".png")));
    }
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
}

}  // namespace casoru::testing
