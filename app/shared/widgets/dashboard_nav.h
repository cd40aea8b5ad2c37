#pragma once
// Where a press in the bottom bar or the drawer leads. Inside the tab shell
// both switch tabs in place; elsewhere a bottom-bar choice becomes the only
// page of the navigator, and a drawer choice is pushed on top (a tab route
// from the drawer replaces the page instead).

#include <QString>

namespace casoru {

class DashboardShellState;
class NavigatorState;

class DashboardNav {
public:
    enum class Outcome { nothing, selectedTab, onlyPage, replaced, pushed };

    static Outcome bottomBarTap(const QString& route, const QString& currentRoute, DashboardShellState* shell,
                                NavigatorState* navigator);
    static Outcome drawerGo(const QString& route, const QString& currentRoute, DashboardShellState* shell,
                            NavigatorState* navigator);
};

}  // namespace casoru
