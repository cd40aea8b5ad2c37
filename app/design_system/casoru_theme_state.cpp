/*
 * Holds the chosen mode, palette and design and moves the visible colours towards them. Every
 * change of choice or desktop ends in retarget(), which works out the new target and either jumps
 * to it or starts the animation. Each animation step goes through show(), which updates the Ko
 * colours first and then the theme data. `target_` is thus where the colours are heading, while
 * `ko_` and `data_` are what is on screen; the two sides agree once no animation runs.
 */
#include "app/design_system/casoru_theme_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

#include <algorithm>

#include "app/core/service_registry.h"
#include "app/platform/desktop_settings.h"

namespace casoru {
namespace {

QEasingCurve easeInOut()
{
    // The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself; the last point must be (1, 1) so that the blend ends
    // exactly on the target.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
    }
    // Reached for `system` and for any value outside the enum.
    return QStringLiteral("system");
}

// Matches exact lower-case names; anything else, "Dark" or an empty name included, means following
// the system.
ThemeMode themeModeFromName(QStringView name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

Ko::Ko(const CasoruColors& colors, QObject* parent) : QObject(parent), colors_(colors) {}

void Ko::setColors(const CasoruColors& colors)
{
    // Equal colours send no signal, so bindings are not evaluated again for nothing.
    if (colors == colors_)
        return;
    colors_ = colors;
    emit changed();
}

QColor Ko::alpha(const QColor& color, qreal alpha) const
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Uses the first shadow of the list only; an empty list gives an empty map, so the keys may be
// absent.
QVariantMap Ko::shadowMap(const CasoruShadowList& list)
{
    if (list.isEmpty())
        return {};
    const CasoruShadow& s = list.constFirst();
    return {{QStringLiteral("color"), s.color},
            {QStringLiteral("dx"), s.offset.x()},
            {QStringLiteral("dy"), s.offset.y()},
            {QStringLiteral("blur"), s.blurRadius},
            {QStringLiteral("spread"), s.spreadRadius}};
}

// `target_` has to be initialised before `ko_` and `data_`, which are both built from it. The
// animation is wired up before setDesktop(), because that call ends in retarget() and may already
// start it.
CasoruThemeState::CasoruThemeState(DesktopSettings* desktop, QObject* parent)
    : QObject(parent),
      target_(CasoruTokens::colors(CasoruPalette::tidal, Brightness::light)),
      ko_(target_),
      data_(CasoruTokens::themeFrom(target_))
{
    animation_.setDuration(kAnimationMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(easeInOut());
    // The value is the eased progress from 0 to 1. Without a starting set there is nothing to
    // blend, and the step is ignored.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (from_)
            show(from_->lerp(&target_, v.toDouble()));
    });
    // Runs when the animation reaches its end, not when stop() cuts it short. Showing `target_`
    // itself removes any rounding left by the last blend.
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        from_.reset();
        show(target_);
        emit animatingChanged();
    });
    setDesktop(desktop);
}

void CasoruThemeState::setDesktop(DesktopSettings* desktop)
{
    // Drops every connection from the old desktop to this object, so it can no longer trigger a
    // change here.
    if (desktop_)
        disconnect(desktop_, nullptr, this, nullptr);
    // Read before the pointer changes, to tell afterwards whether the answer differs between the
    // old and the new desktop.
    const bool reduced = reduceMotion();
    desktop_ = desktop;
    if (desktop_) {
        connect(desktop_, &DesktopSettings::colorSchemeChanged, this, &CasoruThemeState::retarget);
        connect(desktop_, &DesktopSettings::reduceMotionChanged, this, &CasoruThemeState::reduceMotionChanged);
    }
    if (reduced != reduceMotion())
        emit reduceMotionChanged();
    retarget();
}

void CasoruThemeState::finishAnimation()
{
    // Jumping to the end makes the animation finish in the normal way, so the handler above shows
    // the target and sends animatingChanged.
    if (animating())
        animation_.setCurrentTime(animation_.duration());
}

CasoruThemeState& CasoruThemeState::instance()
{
    return ServiceRegistry::current().get<CasoruThemeState>();
}

// Stores all three values before the single retarget(), so changing several at once gives one
// transition.
void CasoruThemeState::setChoice(ThemeMode mode, CasoruPalette palette, CasoruDesign design)
{
    mode_ = mode;
    palette_ = palette;
    design_ = design;
    retarget();
}

// A fixed mode wins over the desktop. In system mode a missing desktop, or one that does not
// report dark, counts as light.
Brightness CasoruThemeState::brightness() const
{
    switch (mode_) {
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::system: break;
    }
    if (desktop_ && desktop_->colorScheme() == DesktopSettings::ColorScheme::dark)
        return Brightness::dark;
    return Brightness::light;
}

bool CasoruThemeState::reduceMotion() const
{
    // Without a desktop the answer is false, and colours animate.
    return desktop_ && desktop_->reduceMotion();
}

bool CasoruThemeState::animating() const
{
    return animation_.state() == QAbstractAnimation::Running;
}

// Built afresh on each call from the chosen design and palette, whatever the current mode or
// animation step.
CasoruThemeData CasoruThemeState::lightTheme() const
{
    return CasoruTokens::themeFor(design_, palette_, Brightness::light);
}

CasoruThemeData CasoruThemeState::darkTheme() const
{
    return CasoruTokens::themeFor(design_, palette_, Brightness::dark);
}

namespace {

// Qt's own dialogs drawn inside the window (the file chooser where the
// desktop has no portal) take their colours from the application palette,
// not from the theme: it follows the theme's target, so that they read in
// both brightnesses. Their selected rows are a faint tint of the highlight,
// so the selected text stays the normal text colour.
void followThemeInApplicationPalette(const CasoruColors& c)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A palette belongs to a GUI application; with a plain QCoreApplication, or none, there is
    // nothing to do.
    if (!app)
        return;
    // Starts from the current palette so that roles not set below keep their values.
    QPalette p = QGuiApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.surface());
        p.setColor(group, QPalette::WindowText, c.text());
        p.setColor(group, QPalette::Base, c.surface());
        p.setColor(group, QPalette::AlternateBase, c.surfaceAlt());
        p.setColor(group, QPalette::Text, c.text());
        p.setColor(group, QPalette::PlaceholderText, c.textMuted());
        p.setColor(group, QPalette::Button, c.surfaceAlt());
        p.setColor(group, QPalette::ButtonText, c.text());
        p.setColor(group, QPalette::BrightText, c.onPrimary());
        p.setColor(group, QPalette::Light, c.surface());
        p.setColor(group, QPalette::Midlight, c.surfaceAlt());
        p.setColor(group, QPalette::Mid, c.border());
        p.setColor(group, QPalette::Dark, c.borderStrong());
        p.setColor(group, QPalette::Shadow, QColor(Qt::black));
        p.setColor(group, QPalette::Highlight, c.primary());
        p.setColor(group, QPalette::HighlightedText, c.text());
        p.setColor(group, QPalette::Link, c.primary());
        p.setColor(group, QPalette::ToolTipBase, c.surface());
        p.setColor(group, QPalette::ToolTipText, c.text());
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.textMuted());
    p.setColor(QPalette::Disabled, QPalette::Text, c.textMuted());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.textMuted());
    // Setting an equal palette would only cause needless work in everything that listens for
    // palette changes.
    if (p != QGuiApplication::palette())
        QGuiApplication::setPalette(p);
}

}  // namespace

// Single entry for each change of target. When the computed colours equal the present target it
// does nothing, so a desktop change under a fixed mode has no effect.
void CasoruThemeState::retarget()
{
    const CasoruColors next = CasoruTokens::colors(palette_, brightness(), design_);
    if (next == target_)
        return;
    followThemeInApplicationPalette(next);
    const bool wasAnimating = animating();
    // An animation in flight starts again from what is on screen now.
    from_ = ko_.colors();
    // Must be set before the animation starts, since start() can deliver its first value at once
    // and the step handler reads `target_`.
    target_ = next;
    emit targetChanged();
    if (reduceMotion()) {
        // stop() does not run the finished handler here, so its work is repeated by hand: drop the
        // starting set, show the target and report the end if an animation was running.
        animation_.stop();
        from_.reset();
        show(target_);
        if (wasAnimating)
            emit animatingChanged();
        return;
    }
    // start() has no effect on a running animation; stopping first makes it begin again at 0.
    animation_.stop();
    animation_.start();
    // A restart leaves animating() true before and after, so only a start from rest is reported.
    if (!wasAnimating)
        emit animatingChanged();
}

void CasoruThemeState::show(const CasoruColors& colors)
{
    if (colors == ko_.colors())
        return;
    // Ko sends its signal inside this call, when `data_` still holds the previous theme; code that
    // needs both in step should wait for dataChanged.
    ko_.setColors(colors);
    data_ = CasoruTokens::themeFrom(colors);
    emit dataChanged();
}

namespace {
// For indexes coming from QML: 7 becomes 4 and -1 becomes 0. It presumes an enum numbered 0 to 4
// without gaps, so the upper limit has to grow with the enum.
template <typename E>
E clampedEnum(int index)
{
    return static_cast<E>(std::clamp(index, 0, 4));
}
}  // namespace

QString CasoruThemeState::designLabel(int design) const
{
    return CasoruDesignMeta::label(clampedEnum<CasoruDesign>(design));
}

QString CasoruThemeState::designChipLabel(int design) const
{
    const auto d = clampedEnum<CasoruDesign>(design);
    return CasoruDesignMeta::label(d) + QStringLiteral(" · ") + CasoruDesignMeta::character(d);
}

QString CasoruThemeState::paletteLabel(int palette) const
{
    return CasoruPaletteMeta::label(clampedEnum<CasoruPalette>(palette));
}

// Takes the dark set whatever the current brightness, so a palette's preview looks the same in
// both modes.
QVariantMap CasoruThemeState::swatch(int palette) const
{
    const CasoruColors dark = CasoruTokens::colors(clampedEnum<CasoruPalette>(palette), Brightness::dark);
    return {{QStringLiteral("start"), dark.gradientStart()},
            {QStringLiteral("mid"), dark.gradientMid()},
            {QStringLiteral("end"), dark.gradientEnd()},
            {QStringLiteral("shadow"), Ko::shadowMap(dark.shadowMd())}};
}

Ko* Ko::create(QQmlEngine* engine, QJSEngine*)
{
    Ko* ko = CasoruThemeState::instance().ko();
    // Without this the QML engine could take ownership and delete the object, which is owned by
    // the theme state in C++.
    engine->setObjectOwnership(ko, QQmlEngine::CppOwnership);
    return ko;
}

CasoruThemeState* CasoruThemeState::create(QQmlEngine* engine, QJSEngine*)
{
    CasoruThemeState* state = &instance();
    // The instance comes from the service registry, so an engine must not delete it when it is
    // torn down.
    engine->setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

}  // namespace casoru
