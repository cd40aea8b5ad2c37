/*
 * Keeps the theme choice in one object taken from the service registry, with the static functions
 * as its entry points. A setter first goes through a publish function, which stores the value in
 * memory and emits a signal only on a real change, and then writes the preference. The three
 * specific signals feed the merged changed signal, through which the live theme state follows. The
 * choose functions take plain values from QML and keep exceptions from leaving.
 */
#include "app/design_system/app_theme.h"

#include <QQmlEngine>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"

namespace casoru {
AppTheme::AppTheme(QObject* parent) : QObject(parent)
{
    connect(this, &AppTheme::modeChanged, this, &AppTheme::changed);
    connect(this, &AppTheme::paletteChanged, this, &AppTheme::changed);
    connect(this, &AppTheme::designChanged, this, &AppTheme::changed);
}

AppTheme& AppTheme::instance()
{
    return ServiceRegistry::current().get<AppTheme>();
}

void AppTheme::load()
{
    // Loading publishes without writing back, so start-up leaves the store as it was. Values equal
    // to the member defaults emit nothing.
    auto& prefs = PreferencesStore::instance();
    AppTheme& t = instance();
    const ThemeMode mode = themeModeFromName(prefs.getString(kModeKey).value_or(QString()));
    const CasoruPalette palette =
        CasoruPaletteMeta::fromName(prefs.getString(kPaletteKey).value_or(QString())).value_or(CasoruPalette::tidal);
    const CasoruDesign design =
        CasoruDesignMeta::fromName(prefs.getString(kDesignKey).value_or(QString())).value_or(CasoruDesign::tidal);
    t.publishMode(mode);
    t.publishPalette(palette);
    t.publishDesign(design);
}

void AppTheme::setMode(ThemeMode mode)
{
    instance().publishMode(mode);
    PreferencesStore::instance().setString(kModeKey, themeModeName(mode));
}

void AppTheme::setPalette(CasoruPalette palette)
{
    instance().publishPalette(palette);
    PreferencesStore::instance().setString(kPaletteKey, CasoruPaletteMeta::name(palette));
}

void AppTheme::setDesign(CasoruDesign design, bool keepPalette)
{
    // The design goes out before the palette, so listeners of changed may run twice, the first
    // time with the new design and the old palette. If storing the design throws, the palette step
    // is not reached.
    instance().publishDesign(design);
    PreferencesStore::instance().setString(kDesignKey, CasoruDesignMeta::name(design));
    if (!keepPalette)
        setPalette(CasoruDesignMeta::defaultPalette(design));
}

CasoruThemeData AppTheme::themeData(Brightness brightness)
{
    const AppTheme& t = instance();
    return CasoruTokens::themeFor(t.design_, t.palette_, brightness);
}

QString AppTheme::statusLine() const
{
    return CasoruDesignMeta::label(design_) + QStringLiteral(" · ") + CasoruPaletteMeta::label(palette_) +
        QStringLiteral(" · ") + themeModeName(mode_);
}

bool AppTheme::publishMode(ThemeMode mode)
{
    if (mode == mode_)
        return false;
    mode_ = mode;
    emit modeChanged();
    return true;
}

bool AppTheme::publishPalette(CasoruPalette palette)
{
    if (palette == palette_)
        return false;
    palette_ = palette;
    emit paletteChanged();
    return true;
}

bool AppTheme::publishDesign(CasoruDesign design)
{
    if (design == design_)
        return false;
    design_ = design;
    emit designChanged();
    return true;
}

void AppTheme::chooseMode(const QString& mode)
{
    try {
        // Exceptions must not unwind into the QML engine that made the call, so they end here. The
        // mode may already be published by then.
        setMode(themeModeFromName(mode));
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("theme.mode"));
    }
}

void AppTheme::choosePalette(int palette)
{
    // The index must be checked before the cast: with n palettes, 0 to n - 1 pass, and anything
    // else is dropped without a signal.
    if (palette < 0 || palette >= static_cast<int>(kAllPalettes.size()))
        return;
    try {
        setPalette(static_cast<CasoruPalette>(palette));
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("theme.palette"));
    }
}

void AppTheme::chooseDesign(int design, bool keepPalette)
{
    if (design < 0 || design >= static_cast<int>(kAllDesigns.size()))
        return;
    try {
        setDesign(static_cast<CasoruDesign>(design), keepPalette);
    } catch (...) {
        reportUncaught(std::current_exception(), QStringLiteral("theme.design"));
    }
}

void AppTheme::driveThemeState(CasoruThemeState& state)
{
    AppTheme& t = instance();
    auto follow = [&t, s = &state] { s->setChoice(t.mode_, t.palette_, t.design_); };
    // Passing state as the context object ends the connection when state is destroyed. Each call
    // adds another connection.
    connect(&t, &AppTheme::changed, &state, follow);
    // Connecting does not replay earlier signals, so the present choice is pushed once by hand.
    follow();
}

void AppTheme::resetForTest()
{
    AppTheme& t = instance();
    t.publishMode(ThemeMode::system);
    t.publishPalette(CasoruPalette::tidal);
    t.publishDesign(CasoruDesign::tidal);
}

AppTheme* AppTheme::create(QQmlEngine* engine, QJSEngine*)
{
    AppTheme* theme = &instance();
    // Without this the engine could take ownership of the singleton and delete an object that C++
    // code still uses.
    engine->setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

}  // namespace casoru
