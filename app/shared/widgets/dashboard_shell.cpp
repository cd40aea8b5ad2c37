/*
 * Tracks which of five dashboard tabs is shown and which have been visited. The shell starts on
 * the initial route, selectRoute() then moves the index, and each first visit sets a built flag
 * for the view, which reports its new root through noteTabBuilt(). One tab index addresses the
 * route, the screen, the flag, the count and the root alike.
 */
#include "app/shared/widgets/dashboard_shell.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace casoru {

DashboardShellState::DashboardShellState(QObject* parent) : QObject(parent) {}

// The order must match tabScreens(), and its length the five slots of the per-tab lists.
const QStringList& DashboardShellState::tabRoutes()
{
    static const QStringList routes = {"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages",
                                       "/dashboard/ai"};
    return routes;
}

const QStringList& DashboardShellState::tabScreens()
{
    static const QStringList screens = {"DashboardScreen", "DevicesScreen", "CamerasScreen", "UnifiedMessagesScreen",
                                        "AiHubScreen"};
    return screens;
}

bool DashboardShellState::isTabRoute(const QString& route)
{
    return tabRoutes().contains(route);
}

// "/dashboard/cameras" gives 2; "/dashboard/cameras/" is not in the list, so indexOf answers -1
// and the result is 0.
int DashboardShellState::indexForRoute(const QString& route)
{
    const int i = static_cast<int>(tabRoutes().indexOf(route));
    return i < 0 ? 0 : i;
}

QString DashboardShellState::screenForIndex(int index)
{
    return index >= 0 && index < tabScreens().size() ? tabScreens().at(index) : QString();
}

QString DashboardShellState::routeForIndex(int index)
{
    return index >= 0 && index < tabRoutes().size() ? tabRoutes().at(index) : QString();
}

// Starts at the item itself and climbs through visual parents. An item without a shellState
// property yields an invalid variant, which casts to null, and the walk goes on.
DashboardShellState* DashboardShellState::of(QQuickItem* item)
{
    for (QQuickItem* it = item; it; it = it->parentItem()) {
        const QVariant v = it->property("shellState");
        if (auto* s = qobject_cast<DashboardShellState*>(v.value<QObject*>()))
            return s;
    }
    return nullptr;
}

void DashboardShellState::setInitialRoute(const QString& route)
{
    if (started_ || route == initialRoute_)
        return;
    initialRoute_ = route;
    emit initialRouteChanged();
}

void DashboardShellState::componentComplete()
{
    start();
}

void DashboardShellState::start()
{
    if (started_)
        return;
    started_ = true;
    index_ = indexForRoute(initialRoute_);
    // Only the tab shown is built: the others start their loaders and links
    // on their first visit. The unread badge is kept from sign-in without the
    // messages tab (the call overlay counts what the hub brings until then).
    built_[index_] = true;
    emit indexChanged();
    emit builtChanged();
}

void DashboardShellState::selectRoute(const QString& route)
{
    // Starting first keeps a later componentComplete() from putting the index back to the initial
    // route.
    start();
    const int i = indexForRoute(route);
    if (i == index_)
        return;
    index_ = i;
    // Must be read before the flag is set, or builtChanged would not be emitted for a new tab.
    const bool firstVisit = !built_[i];
    built_[i] = true;
    emit indexChanged();
    if (firstVisit)
        emit builtChanged();
}

void DashboardShellState::noteTabBuilt(int index, QQuickItem* root)
{
    if (index < 0 || index >= 5)
        return;
    ++buildCounts_[index];
    roots_[index] = root;
}

QQuickItem* DashboardShellState::tabRoot(int index) const
{
    return index >= 0 && index < 5 ? roots_[index].data() : nullptr;
}

int DashboardShellState::buildCount(int index) const
{
    return index >= 0 && index < 5 ? buildCounts_[index] : 0;
}

}  // namespace casoru
