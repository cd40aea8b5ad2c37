#include "app/splash.h"

#include <QQmlEngine>

#include "app/core/qml_registry.h"
#include "app/core/screen_registry.h"

namespace casoru {

CASORU_REGISTER_QML([] { qmlRegisterType<SplashState>("Casoru", 1, 0, "SplashState"); });
CASORU_REGISTER_SCREEN("Splash", "qrc:/qml/Splash.qml");

SplashState::SplashState(QObject* parent) : QObject(parent) {}

void SplashState::start()
{
    if (started_)
        return;
    started_ = true;
}

}  // namespace casoru
