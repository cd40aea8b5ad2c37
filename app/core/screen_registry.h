#pragma once
// Which QML file shows each screen the navigator can open. The start-up code
// adds the application's screens (installAppQml in app/app_qml.cpp), each a
// QML type of its layer's module:
//
//   ScreenRegistry::add(QStringLiteral("LoginScreen"), qmlTypeUrl(u"Casoru.Features", u"LoginScreen"));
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
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace casoru {

class ScreenRegistry : public QObject {
    Q_OBJECT
public:
    static void add(const QString& screen, const QUrl& qmlUrl);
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

// QML's `ScreenRegistry` singleton: the one instance the application owns, which
// every engine reaches and none deletes. (A singleton class QML could
// construct itself would get a new one per engine instead.)
struct ScreenRegistrySingleton {
    Q_GADGET
    QML_FOREIGN(casoru::ScreenRegistry)
    QML_NAMED_ELEMENT(ScreenRegistry)
    QML_SINGLETON
public:
    static ScreenRegistry* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
