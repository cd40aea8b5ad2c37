#pragma once
// The user's theme choice: mode (system, light, dark), palette and design.
// Each setter publishes the new value at once (the whole interface restyles)
// and then writes it to the preferences store; a failed write reaches the
// caller after the value is already on screen.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/design_system/casoru_theme.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/design_system/casoru_tokens.h"

class QJSEngine;
class QQmlEngine;

namespace casoru {

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(int palette READ paletteIndex NOTIFY paletteChanged)
    Q_PROPERTY(int design READ designIndex NOTIFY designChanged)
    // "Frost · Tidal · dark": design, palette and mode.
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
public:
    static AppTheme* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString kModeKey = QStringLiteral("app_theme_mode");
    static inline const QString kPaletteKey = QStringLiteral("app_theme_palette");
    static inline const QString kDesignKey = QStringLiteral("app_theme_design");

    static AppTheme& instance();
    // Made by the application's root (app/app_services.cpp). Not default-made:
    // QML would then make its own instead of asking create().
    explicit AppTheme(QObject* parent);

    // Reads the three preferences (start-up); unknown or missing texts give
    // system, tidal and tidal.
    static void load();
    static void setMode(ThemeMode mode);
    static void setPalette(CasoruPalette palette);
    // Unless keepPalette, the palette follows to the design's own.
    static void setDesign(CasoruDesign design, bool keepPalette = false);
    // The application theme of a brightness from the current design and palette.
    static CasoruThemeData themeData(Brightness brightness);

    ThemeMode mode() const { return mode_; }
    CasoruPalette palette() const { return palette_; }
    CasoruDesign design() const { return design_; }

    QString modeName() const { return themeModeName(mode_); }
    int paletteIndex() const { return static_cast<int>(palette_); }
    int designIndex() const { return static_cast<int>(design_); }
    QString statusLine() const;

    // QML doors to the setters; a failed write goes to the error guard.
    Q_INVOKABLE void chooseMode(const QString& mode);
    Q_INVOKABLE void choosePalette(int palette);
    Q_INVOKABLE void chooseDesign(int design, bool keepPalette);

    // Makes the application's live theme (CasoruThemeState) follow this
    // choice; done once by CasoruThemeState's installer.
    static void driveThemeState(CasoruThemeState& state);
    // Back to a fresh installation's values without touching the store (tests).
    static void resetForTest();

signals:
    void modeChanged();
    void paletteChanged();
    void designChanged();
    // The merged change signal of mode, palette and design.
    void changed();

private:
    bool publishMode(ThemeMode mode);
    bool publishPalette(CasoruPalette palette);
    bool publishDesign(CasoruDesign design);

    ThemeMode mode_ = ThemeMode::system;
    CasoruPalette palette_ = CasoruPalette::tidal;
    CasoruDesign design_ = CasoruDesign::tidal;
};

}  // namespace casoru
