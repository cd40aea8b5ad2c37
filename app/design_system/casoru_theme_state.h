#pragma once
// The live theme of the application: the chosen mode, palette and design,
// resolved against the desktop's light/dark preference, animated between
// colour sets on every change, and published to QML as `ko` (the current
// colour set with its structure constants, `ko.s`) and CasoruTheme.data (the
// look of the standard controls, read by the app's Quick Controls style).

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/design_system/casoru_structure.h"
#include "app/design_system/casoru_theme.h"
#include "app/design_system/casoru_tokens.h"

class QQmlEngine;

class QJSEngine;

namespace casoru {

class DesktopSettings;

enum class ThemeMode { system, light, dark };
QString themeModeName(ThemeMode mode);
// "light" and "dark" are themselves; anything else is system.
ThemeMode themeModeFromName(QStringView name);

// The colour set as QML sees it: one property per token, all announced by
// one signal, so a theme change re-evaluates every binding once.
class Ko : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define CASORU_KO_TOKEN(n) Q_PROPERTY(QColor n READ n NOTIFY changed)
    CASORU_KO_TOKEN(bg)
    CASORU_KO_TOKEN(bgSubtle)
    CASORU_KO_TOKEN(surface)
    CASORU_KO_TOKEN(surfaceAlt)
    CASORU_KO_TOKEN(glass)
    CASORU_KO_TOKEN(border)
    CASORU_KO_TOKEN(borderStrong)
    CASORU_KO_TOKEN(text)
    CASORU_KO_TOKEN(textMuted)
    CASORU_KO_TOKEN(onDanger)
    CASORU_KO_TOKEN(onPrimary)
    CASORU_KO_TOKEN(primary)
    CASORU_KO_TOKEN(primaryStrong)
    CASORU_KO_TOKEN(primarySoft)
    CASORU_KO_TOKEN(secondary)
    CASORU_KO_TOKEN(accent)
    CASORU_KO_TOKEN(toggleOn)
    CASORU_KO_TOKEN(track)
    CASORU_KO_TOKEN(online)
    CASORU_KO_TOKEN(offline)
    CASORU_KO_TOKEN(danger)
    CASORU_KO_TOKEN(success)
    CASORU_KO_TOKEN(warning)
    CASORU_KO_TOKEN(info)
    CASORU_KO_TOKEN(gradientStart)
    CASORU_KO_TOKEN(gradientMid)
    CASORU_KO_TOKEN(gradientEnd)
    CASORU_KO_TOKEN(ownBubbleStart)
    CASORU_KO_TOKEN(ownBubbleMid)
    CASORU_KO_TOKEN(ownBubbleEnd)
#undef CASORU_KO_TOKEN
    Q_PROPERTY(casoru::CasoruStructure s READ s NOTIFY changed)
    Q_PROPERTY(int design READ design NOTIFY changed)
    Q_PROPERTY(int palette READ palette NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString headingFont READ headingFont NOTIFY changed)
    Q_PROPERTY(QString bodyFont READ bodyFont CONSTANT)
    // Each shadow as {color, dx, dy, blur, spread}.
    Q_PROPERTY(QVariantMap shadowSm READ shadowSm NOTIFY changed)
    Q_PROPERTY(QVariantMap shadowMd READ shadowMd NOTIFY changed)
    Q_PROPERTY(QVariantMap shadowLg READ shadowLg NOTIFY changed)
    Q_PROPERTY(QVariantMap glow READ glow NOTIFY changed)
public:
    // The application's live colour set (QML: the singleton Ko).
    static Ko* create(QQmlEngine* engine, QJSEngine*);
    explicit Ko(const CasoruColors& colors, QObject* parent = nullptr);

    const CasoruColors& colors() const
    {
        return colors_;
    }
    void setColors(const CasoruColors& colors);

#define CASORU_KO_GETTER(n)                                                                                            \
    QColor n() const                                                                                                   \
    {                                                                                                                  \
        return colors_.n();                                                                                            \
    }
    CASORU_KO_GETTER(bg)
    CASORU_KO_GETTER(bgSubtle)
    CASORU_KO_GETTER(surface)
    CASORU_KO_GETTER(surfaceAlt)
    CASORU_KO_GETTER(glass)
    CASORU_KO_GETTER(border)
    CASORU_KO_GETTER(borderStrong)
    CASORU_KO_GETTER(text)
    CASORU_KO_GETTER(textMuted)
    CASORU_KO_GETTER(onDanger)
    CASORU_KO_GETTER(onPrimary)
    CASORU_KO_GETTER(primary)
    CASORU_KO_GETTER(primaryStrong)
    CASORU_KO_GETTER(primarySoft)
    CASORU_KO_GETTER(secondary)
    CASORU_KO_GETTER(accent)
    CASORU_KO_GETTER(toggleOn)
    CASORU_KO_GETTER(track)
    CASORU_KO_GETTER(online)
    CASORU_KO_GETTER(offline)
    CASORU_KO_GETTER(danger)
    CASORU_KO_GETTER(success)
    CASORU_KO_GETTER(warning)
    CASORU_KO_GETTER(info)
    CASORU_KO_GETTER(gradientStart)
    CASORU_KO_GETTER(gradientMid)
    CASORU_KO_GETTER(gradientEnd)
    CASORU_KO_GETTER(ownBubbleStart)
    CASORU_KO_GETTER(ownBubbleMid)
    CASORU_KO_GETTER(ownBubbleEnd)
#undef CASORU_KO_GETTER

    CasoruStructure s() const
    {
        return colors_.s();
    }
    int design() const
    {
        return static_cast<int>(colors_.design());
    }
    int palette() const
    {
        return static_cast<int>(colors_.palette());
    }
    bool dark() const
    {
        return colors_.brightness() == Brightness::dark;
    }
    QString headingFont() const
    {
        return CasoruDesignMeta::headingFont(colors_.design());
    }
    QString bodyFont() const
    {
        return QStringLiteral("Inter");
    }
    QVariantMap shadowSm() const
    {
        return shadowMap(colors_.shadowSm());
    }
    QVariantMap shadowMd() const
    {
        return shadowMap(colors_.shadowMd());
    }
    QVariantMap shadowLg() const
    {
        return shadowMap(colors_.shadowLg());
    }
    QVariantMap glow() const
    {
        return shadowMap(colors_.glow());
    }

    // `color` with its alpha replaced, as the controls' tints need.
    Q_INVOKABLE QColor alpha(const QColor& color, qreal alpha) const;
    static QVariantMap shadowMap(const CasoruShadowList& list);

signals:
    void changed();

private:
    CasoruColors colors_;
};

class CasoruThemeState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CasoruTheme)
    QML_SINGLETON
    Q_PROPERTY(casoru::Ko* ko READ ko CONSTANT)
    Q_PROPERTY(casoru::CasoruThemeData data READ data NOTIFY dataChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY targetChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
public:
    static CasoruThemeState* create(QQmlEngine* engine, QJSEngine*);
    static constexpr int kAnimationMs = 300;

    // `desktop` supplies the system brightness and the reduce-motion flag;
    // it must outlive this object.
    explicit CasoruThemeState(DesktopSettings* desktop, QObject* parent = nullptr);

    // The application's theme, following DesktopSettings::instance().
    static CasoruThemeState& instance();

    // What the user chose; the theme animates to it (or switches at once when
    // the desktop asks for reduced motion).
    void setChoice(ThemeMode mode, CasoruPalette palette, CasoruDesign design);
    // Follows another source of the desktop's look (tests, or a settings
    // instance replaced after start).
    void setDesktop(DesktopSettings* desktop);
    // Ends a running colour animation at its target.
    void finishAnimation();

    ThemeMode mode() const { return mode_; }
    Brightness brightness() const;
    bool dark() const { return brightness() == Brightness::dark; }
    bool reduceMotion() const;
    bool animating() const;

    Ko* ko() { return &ko_; }
    // The colour set on screen now (interpolated while animating).
    const CasoruColors& colors() const { return ko_.colors(); }
    // The set the theme is heading to.
    const CasoruColors& target() const { return target_; }
    // The pair of themes the root screen installs, and the one in force.
    CasoruThemeData lightTheme() const;
    CasoruThemeData darkTheme() const;
    CasoruThemeData data() const { return data_; }

    // The catalogue the theme picker shows.
    Q_INVOKABLE QString designLabel(int design) const;
    // "Tidal · Glass"
    Q_INVOKABLE QString designChipLabel(int design) const;
    Q_INVOKABLE QString paletteLabel(int palette) const;
    // A palette's swatch: its dark set's brand gradient and medium shadow,
    // whatever the current brightness: {start, mid, end, shadow}.
    Q_INVOKABLE QVariantMap swatch(int palette) const;

    // The running colour animation, so tests can step it without waiting.
    QVariantAnimation& animation() { return animation_; }

    // Sets the app style, the font stand-ins and the import path of the
    // application's QML modules on an engine (the application's and every test's).
    static void installInto(QQmlEngine* engine);
    // The live theme follows the user's choice (AppTheme); once, also done
    // by installInto.
    static void followAppTheme();

signals:
    void dataChanged();
    void targetChanged();
    void reduceMotionChanged();
    void animatingChanged();

private:
    void retarget();
    void show(const CasoruColors& colors);

    QPointer<DesktopSettings> desktop_;
    ThemeMode mode_ = ThemeMode::system;
    CasoruPalette palette_ = CasoruPalette::tidal;
    CasoruDesign design_ = CasoruDesign::tidal;
    CasoruColors target_;
    std::optional<CasoruColors> from_;
    Ko ko_;
    CasoruThemeData data_;
    QVariantAnimation animation_;
};

}  // namespace casoru
