#pragma once
// Which QML file shows each screen the navigator can open. A screen registers
// itself from its own .cpp file:
//
//   CASORU_REGISTER_SCREEN("LoginScreen", "qrc:/qml/features/auth/presentation/LoginScreen.qml");
//
// A screen that nobody registered yet opens as a titled page naming it
// (PlaceholderScreen.qml), so every route leads somewhere. The root screen
// can name a framed placeholder for the signed-in screens instead, so that
// a signed-in user always keeps the drawer and the bottom bar.
//
// Every page the navigator shows is created with the initial property
// `route` (the Route: name, arguments, screen, screenArgs) when its root item
// declares it; a screen that takes constructor arguments reads them from
// route.screenArgs.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace casoru {

class ScreenRegistry : public QObject {
    Q_OBJECT
public:
    static bool add(const char* screen, const char* qmlUrl);
    static ScreenRegistry* instance();

    // The page that shows `screen`: its own QML, else the placeholder.
    Q_INVOKABLE static QUrl urlFor(const QString& screen);
    // True when the screen has its own QML.
    Q_INVOKABLE static bool hasScreen(const QString& screen);
    static QUrl placeholderUrl();
    // Unregistered screens open `url` instead of the plain placeholder,
    // except `signedOutScreens` (pages reachable before signing in). An
    // empty url goes back to the plain placeholder for all.
    static void setSignedInPlaceholder(const QUrl& url, const QStringList& signedOutScreens);

private:
    using QObject::QObject;
};

}  // namespace casoru

#define CASORU_SCREEN_CONCAT_(a, b) a##b
#define CASORU_SCREEN_CONCAT(a, b) CASORU_SCREEN_CONCAT_(a, b)
#define CASORU_REGISTER_SCREEN(screen, url) \
    namespace { \
    [[maybe_unused]] const bool CASORU_SCREEN_CONCAT(casoruScreenRegistered_, __LINE__) = \
        ::casoru::ScreenRegistry::add(screen, url); \
    }
