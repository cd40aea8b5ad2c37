#pragma once
// The fixed catalogue of navigation items the bottom bar can show.

#include <QList>
#include <QString>

#include <optional>

namespace casoru {

struct NavItem {
    QString route;
    QString label;
    QString icon;  // Material icon names
    QString activeIcon;
    bool operator==(const NavItem&) const = default;
};

class NavRegistry {
public:
    // The pinnable items, in catalogue order.
    static const QList<NavItem>& pinnable();
    static bool isPinnable(const QString& route);
    // A pinnable item by exact route, then Company and Home; none otherwise.
    static std::optional<NavItem> byRoute(const QString& route);
};

}  // namespace casoru
