#include "app/shared/navigation/nav_layout.h"

namespace casoru {

NavItem NavLayout::homeItem()
{
    return {kHome, QStringLiteral("Home"), QStringLiteral("home_outlined"), QStringLiteral("home_rounded")};
}

NavItem NavLayout::companyItem()
{
    return {kCompany, QStringLiteral("Company"), QStringLiteral("business_center_outlined"),
            QStringLiteral("business_center_rounded")};
}

bool NavLayout::hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany)
{
    if (route == kCompany)
        return hasCompany ? pinned.contains(kConfiguration) : true;
    if (route == kConfiguration)
        return hasCompany ? false : pinned.contains(kConfiguration);
    if (route == kHome)
        return true;
    return pinned.contains(route);
}

QList<NavItem> NavLayout::bottomBar(const QStringList& pinned, bool hasCompany)
{
    QList<NavItem> items{homeItem()};
    for (const QString& route : pinned) {
        if (route == kConfiguration && hasCompany) {
            items << companyItem();
            continue;
        }
        if (const auto item = NavRegistry::byRoute(route))
            items << *item;
    }
    return items;
}

int NavLayout::selectedIndex(const QList<NavItem>& destinations, const QString& currentRoute)
{
    int best = 0;
    qsizetype bestLength = -1;
    for (int i = 1; i < destinations.size(); ++i) {
        const QString& r = destinations.at(i).route;
        const bool matches = currentRoute == r || currentRoute.startsWith(r + QLatin1Char('/'));
        if (matches && r.size() > bestLength) {
            best = i;
            bestLength = r.size();
        }
    }
    return best;
}

}  // namespace casoru
