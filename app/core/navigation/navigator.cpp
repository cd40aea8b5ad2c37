/*
 * Keeps two lists: stack_ holds the pages that count for navigation, and the model's rows hold the
 * pages the view still draws. An operation changes the stack first, passes the outgoing route to
 * leave(), emits stackChanged and tells the observers last. A route that fades out is off the
 * stack at once but keeps its row until release() removes it. The root navigator and the default
 * resolver belong to the current ServiceRegistry and are shared by the navigators under it.
 */
#include "app/core/navigation/navigator.h"

#include <QQmlEngine>

#include "app/core/service_registry.h"

namespace casoru {

namespace {
namespace {
struct RootNavigatorSlot {
    // A QPointer, so the slot reads as null once the navigator is gone.
    QPointer<NavigatorState> value;
};
}  // namespace

QPointer<NavigatorState>& rootNavigator()
{
    return ServiceRegistry::current().state<RootNavigatorSlot>().value;
}

struct DefaultResolver {
    // Until a resolver is set, a name resolves to an entry that carries only that name and its
    // arguments.
    NavigatorState::Resolver value = [](const QString& name, const QVariant& arguments) {
        RouteEntry entry;
        entry.name = name;
        entry.arguments = arguments;
        return entry;
    };
};

NavigatorState::Resolver& defaultResolver()
{
    return ServiceRegistry::current().state<DefaultResolver>().value;
}
}  // namespace

Route::Route(RouteEntry request, QObject* parent) : QObject(parent), request_(std::move(request))
{
    // Keeps the QML engine from garbage-collecting a route that C++ still lists; release() decides
    // when it goes.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QString Route::typeName() const
{
    return request_.transition == RouteEntry::Transition::Fade ? QStringLiteral("FadeTabRoute")
                                                               : QStringLiteral("PageRoute<%1>").arg(request_.screen);
}

int RouteStackModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RouteStackModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    Route* r = rows_.at(index.row());
    switch (role) {
    case RouteRole: return QVariant::fromValue(static_cast<QObject*>(r));
    case LeavingRole: return r->leaving();
    default: return {};
    }
}

QHash<int, QByteArray> RouteStackModel::roleNames() const
{
    return {{RouteRole, "route"}, {LeavingRole, "leaving"}};
}

// The default resolver is copied here, so a later setDefaultResolver() does not reach navigators
// that already exist.
NavigatorState::NavigatorState(QObject* parent) : QObject(parent), resolver_(defaultResolver()), model_(this)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

NavigatorState::~NavigatorState()
{
    // Clears the slot only if it still points here, since another navigator may have become root
    // in the meantime.
    if (rootNavigator() == this)
        rootNavigator() = nullptr;
}

NavigatorState* NavigatorState::root()
{
    return rootNavigator().data();
}

void NavigatorState::setRoot(NavigatorState* navigator)
{
    rootNavigator() = navigator;
}

void NavigatorState::setResolver(Resolver resolver)
{
    resolver_ = std::move(resolver);
}

void NavigatorState::setDefaultResolver(Resolver resolver)
{
    if (resolver)
        defaultResolver() = std::move(resolver);
}

void NavigatorState::addObserver(NavigatorObserver* observer)
{
    // Adding the same observer twice has no effect, so it is notified once per change.
    if (observer && !observers_.contains(observer))
        observers_.append(observer);
}

void NavigatorState::removeObserver(NavigatorObserver* observer)
{
    observers_.removeAll(observer);
}

Route* NavigatorState::makeRoute(RouteEntry request)
{
    return new Route(std::move(request), this);
}

void NavigatorState::appendRow(Route* route)
{
    const int row = static_cast<int>(model_.rows_.size());
    model_.beginInsertRows(QModelIndex(), row, row);
    model_.rows_.append(route);
    model_.endInsertRows();
}

// The caller must have taken the route off stack_ first, because release() ignores routes still on
// it. The finished_ flag lets the result go out only once, and it goes out before stackChanged and
// the observers.
void NavigatorState::leave(Route* route, const QVariant& result)
{
    if (!route->finished_) {
        route->finished_ = true;
        emit route->finished(result);
    }
    // Only an attached view can play the fade and release the route afterwards; without one the
    // route is released right away.
    if (viewAttached_ && route->fadeOutMs() > 0) {
        route->leaving_ = true;
        emit route->leavingChanged();
        const int row = static_cast<int>(model_.rows_.indexOf(route));
        if (row >= 0)
            emit model_.dataChanged(model_.index(row), model_.index(row), {RouteStackModel::LeavingRole});
        return;  // the view releases it once faded out
    }
    release(route);
}

void NavigatorState::release(Route* route)
{
    const int row = static_cast<int>(model_.rows_.indexOf(route));
    // A repeated call for a route whose row is gone does nothing.
    if (row < 0 || stack_.contains(route))
        return;
    model_.beginRemoveRows(QModelIndex(), row, row);
    model_.rows_.removeAt(row);
    model_.endRemoveRows();
    // Deferred, so that the observers called later in the same operation still receive a valid
    // pointer.
    route->deleteLater();
}

void NavigatorState::setViewAttached(bool attached)
{
    if (attached == viewAttached_)
        return;
    viewAttached_ = attached;
    if (!attached) {
        // Works on a copy, because release() removes entries from rows_. With the view gone,
        // nobody else would release the routes in mid-fade.
        const QList<Route*> rows = model_.rows_;
        for (Route* r : rows)
            if (r->leaving())
                release(r);
    }
    emit viewAttachedChanged();
}

Route* NavigatorState::push(RouteEntry request)
{
    Route* previous = top();
    Route* route = makeRoute(std::move(request));
    stack_.append(route);
    appendRow(route);
    emit stackChanged();
    // Iterates over a copy, so an observer may add or remove observers from within the callback.
    for (NavigatorObserver* o : QList<NavigatorObserver*>(observers_))
        o->didPush(route, previous);
    return route;
}

Route* NavigatorState::pushNamed(const QString& name, const QVariant& arguments)
{
    return push(resolver_(name, arguments));
}

Route* NavigatorState::openNamed(const QString& name, const QVariant& arguments)
{
    // Opening the page that is already on top returns it as it is; the new arguments are not
    // applied.
    if (Route* current = top(); current && current->hasName() && current->name() == name)
        return current;
    return pushNamed(name, arguments);
}

Route* NavigatorState::pushScreen(const QString& screen, const QVariantMap& screenArgs)
{
    RouteEntry request;
    request.screen = screen;
    request.screenArgs = screenArgs;
    return push(std::move(request));
}

RouteEntry NavigatorState::resolve(const QString& name, const QVariant& arguments) const
{
    return resolver_(name, arguments);
}

Route* NavigatorState::pushReplacementNamed(const QString& name, const QVariant& arguments)
{
    return pushReplacement(resolver_(name, arguments));
}

Route* NavigatorState::pushReplacement(RouteEntry request)
{
    Route* old = top();
    if (!old)
        return push(std::move(request));
    Route* route = makeRoute(std::move(request));
    // Swapped directly rather than popped and pushed, so listeners get one stackChanged and never
    // see the stack without a top.
    stack_.removeLast();
    stack_.append(route);
    appendRow(route);
    leave(old, QVariant());
    emit stackChanged();
    for (NavigatorObserver* o : QList<NavigatorObserver*>(observers_))
        o->didReplace(route, old);
    return route;
}

Route* NavigatorState::replaceRoute(Route* old, const QString& name, const QVariant& arguments)
{
    // Checked before resolving, so the resolver does not run for a route that is not on the stack.
    if (!stack_.contains(old))
        return nullptr;
    return replaceRoute(old, resolver_(name, arguments));
}

Route* NavigatorState::replaceRoute(Route* old, RouteEntry request)
{
    const qsizetype at = stack_.indexOf(old);
    if (at < 0)
        return nullptr;
    if (at == stack_.size() - 1)
        return pushReplacement(std::move(request));
    Route* route = makeRoute(std::move(request));
    // For a stack of home, list, detail, replacing list with search gives home, search, detail.
    // The rows become home, search, list, detail until list is released, so the outgoing page
    // fades above its successor.
    stack_[at] = route;
    // Below the top the new page waits unseen; its row goes just under the
    // rows above it so the view keeps their order.
    const int row = static_cast<int>(model_.rows_.indexOf(old));
    model_.beginInsertRows(QModelIndex(), row, row);
    model_.rows_.insert(row, route);
    model_.endInsertRows();
    leave(old, QVariant());
    emit stackChanged();
    for (NavigatorObserver* o : QList<NavigatorObserver*>(observers_))
        o->didReplace(route, old);
    return route;
}

Route* NavigatorState::pushNamedAndRemoveAll(const QString& name, const QVariant& arguments)
{
    // Copied before stack_ is overwritten, as the old routes may leave only once they are off the
    // stack. The resolver also runs before anything changes.
    const QList<Route*> removed = stack_;
    Route* route = makeRoute(resolver_(name, arguments));
    stack_ = {route};
    appendRow(route);
    // Removals are not reported to observers; the push is.
    for (Route* r : removed)
        leave(r, QVariant());
    emit stackChanged();
    for (NavigatorObserver* o : QList<NavigatorObserver*>(observers_))
        o->didPush(route, nullptr);
    return route;
}

bool NavigatorState::pop(const QVariant& result)
{
    if (!canPop())
        return false;
    Route* route = stack_.takeLast();
    Route* now = top();
    leave(route, result);
    emit stackChanged();
    for (NavigatorObserver* o : QList<NavigatorObserver*>(observers_))
        o->didPop(route, now);
    return true;
}

void NavigatorState::popUntil(const QString& name)
{
    // Each step is a full pop with its own signals. If no route has the name, popping goes on
    // until canPop() refuses.
    while (canPop() && top()->name() != name)
        pop();
}

QStringList NavigatorState::routeNames() const
{
    QStringList names;
    for (Route* r : stack_)
        names << r->name();
    return names;
}

QString describeRouteArgument(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap m = value.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            // Set-up screens hand a network password and a device token on.
            const QString key = it.key().toLower();
            // Matches part of the lowercased key, so wifiPassword and deviceToken are both masked.
            // A map with ssid "home" and password "x" reads {password: ***, ssid: home}, in key
            // order. Nested maps and lists come back through this function, so their keys are
            // checked too.
            const bool secret = key.contains(QLatin1String("pass")) || key.contains(QLatin1String("token"));
            parts << it.key() + QStringLiteral(": ") +
                    (secret ? QStringLiteral("***") : describeRouteArgument(it.value()));
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts << describeRouteArgument(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        if (value.canConvert<QString>())
            return value.toString();
        // A value with no text form is shown by its type name.
        return QString::fromLatin1(value.typeName());
    }
}

}  // namespace casoru
