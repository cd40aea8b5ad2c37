// What an engine needs before it loads the application's QML: the live
// theme following the user's choice, the font stand-ins, the app style and
// the modules' import path. Apart from the theme state itself, because the
// theme choice (AppTheme) builds on the state.
#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>

#include "app/core/qml_modules.h"
#include "app/design_system/app_theme.h"
#include "app/design_system/casoru_theme_state.h"

// The generated type registrations of the modules at and below the design
// system.
void qml_register_types_Casoru_Core();
void qml_register_types_Casoru_Observability();
void qml_register_types_Casoru_Services();
void qml_register_types_Casoru_Ui();

namespace casoru {
namespace {

// A static library's module registers its types from a generated file that
// no other code refers to; naming its function links it in.
void linkQmlModules()
{
    for (void (*registration)() : {&qml_register_types_Casoru_Core, &qml_register_types_Casoru_Observability,
                                   &qml_register_types_Casoru_Services, &qml_register_types_Casoru_Ui}) {
        void (*volatile linked)() = registration;
        Q_UNUSED(linked);
    }
}

// The families the design names, and what stands in for each when its files
// are not installed: the nearest shapes Debian ships.
void installFontStandIns()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto families = QFontDatabase::families();
    auto standIn = [&families](const QString& family, const QStringList& candidates) {
        if (families.contains(family))
            return;
        QStringList present;
        for (const QString& c : candidates) {
            if (families.contains(c))
                present << c;
        }
        if (!present.isEmpty())
            QFont::insertSubstitutions(family, present);
    };
    standIn(QStringLiteral("Poppins"), {QStringLiteral("League Spartan"), QStringLiteral("Inter")});
    standIn(QStringLiteral("Inter"), {QStringLiteral("DejaVu Sans")});
    standIn(QStringLiteral("YekanBakh"),
            {QStringLiteral("Vazirmatn"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    // None of the design's families has emoji; without a colour font in
    // their fallbacks a reaction or a name with one draws as an empty box.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (families.contains(emoji)) {
        for (const QString& family : {QStringLiteral("Inter"), QStringLiteral("Poppins"), QStringLiteral("YekanBakh"),
                                      QStringLiteral("League Spartan"), QStringLiteral("DejaVu Sans")})
            QFont::insertSubstitution(family, emoji);
    }
}

}  // namespace

void CasoruThemeState::followAppTheme()
{
    static const bool once = [] {
        qRegisterMetaType<CasoruStructure>();
        qRegisterMetaType<CasoruThemeData>();
        return true;
    }();
    Q_UNUSED(once);
    // The root's live theme follows the root's theme choice from its making.
    instance();
}

void CasoruThemeState::installInto(QQmlEngine* engine)
{
    linkQmlModules();
    followAppTheme();
    installFontStandIns();
    // The app's own Quick Controls style; it must be chosen before the first
    // QML file imports QtQuick.Controls.
    static bool styled = false;
    if (!styled && qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Casoru.Style"));
    styled = true;
    addQmlModuleImportPath(*engine);
}

}  // namespace casoru
