#include "app/shared/navigation/nav_registry.h"

namespace casoru {
namespace {

NavItem item(const char* route, const char* label, const char* icon, const char* activeIcon)
{
    return {QString::fromLatin1(route), QString::fromLatin1(label), QString::fromLatin1(icon),
            QString::fromLatin1(activeIcon)};
}

}  // namespace

const QList<NavItem>& NavRegistry::pinnable()
{
    static const QList<NavItem> items{
        item("/dashboard/devices", "Devices", "devices_other_outlined", "devices_other_rounded"),
        item("/dashboard/cameras", "Cameras", "videocam_outlined", "videocam_rounded"),
        item("/dashboard/messages", "Messages", "chat_bubble_outline_rounded", "chat_bubble_rounded"),
        item("/dashboard/ai-room", "AI Chat", "auto_awesome_outlined", "auto_awesome"),
        item("/dashboard/vek-agent", "Vek Agent", "smart_toy_outlined", "smart_toy"),
        item("/dashboard/configuration", "Configuration", "tune", "tune"),
        item("/dashboard/products", "Products", "storefront_outlined", "storefront"),
        item("/dashboard/reminders", "Reminders", "notifications_active_outlined", "notifications_active"),
        item("/dashboard/location-tracking", "Location", "gps_fixed", "gps_fixed"),
        item("/dashboard/reports", "Reports", "insert_chart_outlined", "insert_chart"),
    };
    return items;
}

bool NavRegistry::isPinnable(const QString& route)
{
    for (const NavItem& i : pinnable()) {
        if (i.route == route)
            return true;
    }
    return false;
}

std::optional<NavItem> NavRegistry::byRoute(const QString& route)
{
    for (const NavItem& i : pinnable()) {
        if (i.route == route)
            return i;
    }
    if (route == QLatin1String("/dashboard/company"))
        return item("/dashboard/company", "Company", "business_center_outlined", "business_center_rounded");
    if (route == QLatin1String("/dashboard"))
        return item("/dashboard", "Home", "home_outlined", "home_rounded");
    return std::nullopt;
}

}  // namespace casoru
