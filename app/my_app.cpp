#include "app/my_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "app/core/debug_print.h"
#include "app/core/qml_registry.h"

namespace casoru {
namespace {

QString& routeName()
{
    static QString name;
    return name;
}

QString nameOrType(Route* route)
{
    return route->hasName() ? route->name() : route->typeName();
}

}  // namespace

CASORU_REGISTER_QML([] {
    qmlRegisterSingletonType<NavigatorState>("Casoru", 1, 0, "Navigator", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // The root screen sets the navigator before it creates any QML.
        return NavigatorState::root();
    });
});

QString currentRouteName()
{
    return routeName();
}

void LoggingNavigatorObserver::resetCurrentRouteName()
{
    routeName() = QString();
}

void LoggingNavigatorObserver::didPush(Route* route, Route*)
{
    routeName() = route->hasName() ? route->name() : QString();
    debugPrint(QStringLiteral("[Nav] push -> ") + nameOrType(route) + QStringLiteral(" args=") +
               describeRouteArgument(route->arguments()));
}

void LoggingNavigatorObserver::didPop(Route* route, Route* previous)
{
    routeName() = previous && previous->hasName() ? previous->name() : QString();
    debugPrint(QStringLiteral("[Nav] pop <- ") + nameOrType(route));
}

void LoggingNavigatorObserver::didReplace(Route* newRoute, Route*)
{
    routeName() = newRoute->hasName() ? newRoute->name() : QString();
    debugPrint(QStringLiteral("[Nav] replace -> ") + nameOrType(newRoute));
}

MyApp::MyApp(QObject* parent) : QObject(parent)
{
    navigator_.addObserver(&logging_);
}

MyApp::~MyApp()
{
    navigator_.removeObserver(&logging_);
    delete root_.data();
}

MyApp* MyApp::start(QQmlEngine* engine, QQuickItem* parentItem, QString* error)
{
    QmlRegistry::registerAll();
    auto* app = new MyApp(parentItem);
    NavigatorState::setRoot(&app->navigator_);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/MyApp.qml")));
    QObject* obj = component.create();
    auto* item = qobject_cast<QQuickItem*>(obj);
    if (!item) {
        if (error)
            *error = component.errorString();
        delete obj;
        delete app;
        return nullptr;
    }
    app->root_ = item;
    item->setParentItem(parentItem);
    item->setSize(parentItem->size());
    QObject::connect(parentItem, &QQuickItem::widthChanged, item, [item, parentItem] { item->setWidth(parentItem->width()); });
    QObject::connect(parentItem, &QQuickItem::heightChanged, item, [item, parentItem] { item->setHeight(parentItem->height()); });
    app->navigator_.pushNamed(QStringLiteral("/"));
    return app;
}

}  // namespace casoru
