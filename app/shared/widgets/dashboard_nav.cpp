#include "app/shared/widgets/dashboard_nav.h"

#include "app/core/navigation/navigator.h"
#include "app/shared/widgets/dashboard_shell.h"

namespace casoru {

DashboardNav::Outcome DashboardNav::bottomBarTap(const QString& route, const QString& currentRoute,
                                                 DashboardShellState* shell, NavigatorState* navigator)
{
    if (route == currentRoute)
        return Outcome::nothing;
    if (shell && DashboardShellState::isTabRoute(route)) {
        shell->selectRoute(route);
        return Outcome::selectedTab;
    }
    if (!navigator)
        return Outcome::nothing;
    navigator->pushNamedAndRemoveAll(route);
    return Outcome::onlyPage;
}

DashboardNav::Outcome DashboardNav::drawerGo(const QString& route, const QString& currentRoute,
                                             DashboardShellState* shell, NavigatorState* navigator)
{
    if (route == currentRoute)
        return Outcome::nothing;
    if (DashboardShellState::isTabRoute(route)) {
        if (shell) {
            shell->selectRoute(route);
            return Outcome::selectedTab;
        }
        if (!navigator)
            return Outcome::nothing;
        navigator->pushReplacementNamed(route);
        return Outcome::replaced;
    }
    if (!navigator)
        return Outcome::nothing;
    navigator->pushNamed(route);
    return Outcome::pushed;
}

}  // namespace casoru
