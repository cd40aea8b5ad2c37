#include "app/shared/widgets/placeholder_page.h"

#include "app/shared/navigation/nav_registry.h"
#include "app/shared/widgets/dashboard_drawer.h"
#include "app/shared/widgets/shell_format.h"

namespace casoru {

PlaceholderPageState::PlaceholderPageState(QObject* parent) : QObject(parent) {}

void PlaceholderPageState::setRoute(const QString& route)
{
    if (route == route_)
        return;
    route_ = route;
    emit changed();
}

void PlaceholderPageState::setScreen(const QString& screen)
{
    if (screen == screen_)
        return;
    screen_ = screen;
    emit changed();
}

QString PlaceholderPageState::message()
{
    return QStringLiteral("This screen comes in a later version.");
}

QString PlaceholderPageState::titleFor(const QString& route, const QString& screen)
{
    if (!route.isEmpty()) {
        if (const std::optional<NavItem> bar = NavRegistry::byRoute(route))
            return bar->label;
        for (const DrawerEntry& e : DashboardDrawerState::entries()) {
            if (e.kind == DrawerEntry::Kind::item && e.route == route)
                return e.label;
        }
    }
    return ShellFormat::screenTitle(screen);
}

}  // namespace casoru
