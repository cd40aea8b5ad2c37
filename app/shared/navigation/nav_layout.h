#pragma once
// The one rule behind both the bottom bar and the drawer: the bar shows Home
// and the pinned routes (Company standing in for Configuration when the user
// has a company), and the drawer leaves out what the bar already shows.

#include <QList>
#include <QString>
#include <QStringList>

#include "app/shared/navigation/nav_registry.h"

namespace casoru {

class NavLayout {
public:
    static inline const QString kHome = QStringLiteral("/dashboard");
    static inline const QString kCompany = QStringLiteral("/dashboard/company");
    static inline const QString kConfiguration = QStringLiteral("/dashboard/configuration");

    static NavItem homeItem();
    static NavItem companyItem();

    // Whether the drawer leaves the route out.
    static bool hiddenFromDrawer(const QString& route, const QStringList& pinned, bool hasCompany);
    // Home first, then one destination per pinned route that the catalogue knows.
    static QList<NavItem> bottomBar(const QStringList& pinned, bool hasCompany);
    // The bar position to mark for a page: the longest destination route that
    // is the page's route or a parent of it; Home (0) when none is.
    static int selectedIndex(const QList<NavItem>& destinations, const QString& currentRoute);
};

}  // namespace casoru
