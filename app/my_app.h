#pragma once
// The root screen: owns the application's navigator (route table, generator
// and fallback), its observers, and the QML root item with the page wrapper.

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_logging.h"
#include "app/route_table.h"

class QQmlEngine;
#include <QQuickItem>

namespace casoru {

// Turns route changes into crash-report breadcrumbs (names only: route
// arguments can carry ids and tokens).
class CrashNavigationObserver : public NavigatorObserver {
public:
    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
};

class MyApp : public QObject {
    Q_OBJECT
public:
    // Builds the root screen into `parentItem`, filling it, and opens the
    // first route "/". Answers null when the QML root could not be created.
    static MyApp* start(QQmlEngine* engine, QQuickItem* parentItem, QString* error = nullptr);
    ~MyApp() override;

    NavigatorState* navigator() { return &navigator_; }
    QQuickItem* rootItem() const { return root_; }
    // Extra observers (the crash reporter's breadcrumbs) come after the logging one.
    void addNavigatorObserver(NavigatorObserver* observer) { navigator_.addObserver(observer); }

private:
    explicit MyApp(QObject* parent);

    NavigatorState navigator_;
    LoggingNavigatorObserver logging_;
    CrashNavigationObserver breadcrumbs_;
    QPointer<QQuickItem> root_;
};

}  // namespace casoru
