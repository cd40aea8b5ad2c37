/*
 * Builds the root screen and records route changes as crash-report breadcrumbs. MyApp::start
 * prepares the QML engine, creates the MyApp object with its navigator, then the QML root, and
 * pushes the first route last. Both observers are registered in the constructor, so they are in
 * place before that push. The destructor undoes this while the navigator still exists.
 */
#include "app/my_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "app/app_qml.h"
#include "app/core/debug_print.h"
#include "app/core/qml_modules.h"
#include "app/core/screen_registry.h"
#include "app/features/messages/presentation/attachment_bubble_state.h"
#include "app/features/messages/presentation/avatar_cache.h"
#include "app/observability/crash_reporter.h"

namespace casoru {
namespace {

QString nameOrType(Route* route)
{
    return route->hasName() ? route->name() : route->typeName();
}

// Invitation links carry their token in the path; it must not leave the machine.
QString crumbName(Route* route)
{
    const QString name = nameOrType(route);
    static const QString invite = QStringLiteral("/dashboard/invite/");
    // The prefix stays, so "/dashboard/invite/abc" becomes "/dashboard/invite/«redacted»"; other
    // names pass unchanged.
    return name.startsWith(invite) ? invite + QString::fromUtf8("«redacted»") : name;
}

void navigationCrumb(const char* state, Route* from, Route* to)
{
    Breadcrumb crumb;
    crumb.type = QStringLiteral("navigation");
    crumb.category = QStringLiteral("navigation");
    crumb.data = nlohmann::ordered_json::object();
    crumb.data["state"] = state;
    // Either route may be null; its key is then left out rather than written empty.
    if (from)
        crumb.data["from"] = crumbName(from).toStdString();
    if (to)
        crumb.data["to"] = crumbName(to).toStdString();
    CrashReporter::instance().addBreadcrumb(std::move(crumb));
}

}  // namespace

void CrashNavigationObserver::didPush(Route* route, Route* previous)
{
    navigationCrumb("didPush", previous, route);
}

void CrashNavigationObserver::didPop(Route* route, Route* previous)
{
    // On a pop the closed route is where the user came from, so the arguments swap places compared
    // with didPush.
    navigationCrumb("didPop", route, previous);
}

void CrashNavigationObserver::didReplace(Route* newRoute, Route* oldRoute)
{
    navigationCrumb("didReplace", oldRoute, newRoute);
}

MyApp::MyApp(QObject* parent) : QObject(parent)
{
    navigator_.setResolver(&RouteTable::resolve);
    navigator_.addObserver(&logging_);
    navigator_.addObserver(&breadcrumbs_);
}

MyApp::~MyApp()
{
    // Members are destroyed in reverse order, observers before navigator_, so the navigator must
    // drop its pointers to them first.
    navigator_.removeObserver(&logging_);
    navigator_.removeObserver(&breadcrumbs_);
    // The visual parent does not own the item, so it is deleted here, before the navigator goes.
    // If it is already gone, the QPointer is null and the delete does nothing.
    delete root_.data();
    ScreenRegistry::setSignedInPlaceholder({}, {});
}

MyApp* MyApp::start(QQmlEngine* engine, QQuickItem* parentItem, QString* error)
{
    installAppQml();
    // Image providers go in with the engine: an image asked for before its
    // provider exists stays broken even after the provider arrives.
    messages::AttachmentBubbleState::installThumbnailProvider(engine);
    messages::AvatarCache::installProvider(engine);
    // A signed-in screen that is not built yet still opens in the page frame.
    ScreenRegistry::setSignedInPlaceholder(qmlTypeUrl(u"Casoru.Widgets", u"PlaceholderPage"),
                                           RouteTable::signedOutScreens());
    // As a QObject child of parentItem, the app is destroyed with it at the latest.
    auto* app = new MyApp(parentItem);
    NavigatorState::setRoot(&app->navigator_);
    QQmlComponent component(engine, qmlTypeUrl(u"Casoru.App", u"MyApp"));
    QObject* obj = component.create();
    auto* item = qobject_cast<QQuickItem*>(obj);
    // Reached when creation failed or the root object is not a QQuickItem; obj may be null, which
    // delete accepts.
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
    // With item as context object, the connection ends when the item is deleted, so the lambda
    // cannot run on a dead item.
    QObject::connect(parentItem, &QQuickItem::widthChanged, item,
                     [item, parentItem] { item->setWidth(parentItem->width()); });
    QObject::connect(parentItem, &QQuickItem::heightChanged, item,
                     [item, parentItem] { item->setHeight(parentItem->height()); });
    app->navigator_.pushNamed(QStringLiteral("/"));
    return app;
}

}  // namespace casoru
