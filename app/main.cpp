#include "app/main.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/config.h"
#include "app/core/app_theme.h"
#include "app/core/debug_print.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/my_app.h"

namespace casoru {

bool startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger)
{
    Q_UNUSED(args);
    Q_UNUSED(messenger);
    silenceDebugPrint();
    QStringList configProblems;
    installAppConfig(AppConfig::fromFile(appConfigPath(), &configProblems));
    for (const QString& problem : configProblems)
        qWarning().noquote() << "configuration:" << problem;
    auto* qml = new QQmlEngine(window);
    qml->addImportPath(QStringLiteral("qrc:/qml"));
    // The design system (ko, the app style, fonts) before the first QML file.
    CasoruThemeState::installInto(qml);
    try {
        AppTheme::load();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[App] theme preferences unreadable: ") + QString::fromUtf8(e.what()));
    }
    QString error;
    if (!MyApp::start(qml, window->contentItem(), &error)) {
        qWarning().noquote() << "root screen failed:" << error;
        return false;
    }
    return true;
}

}  // namespace casoru
