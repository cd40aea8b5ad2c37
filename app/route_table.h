#pragma once
// The root screen's named routes: the table of 86 names, the generator for
// parameterised routes and the fallback for unknown names. Resolution is pure
// data (RouteEntry) so that it can be tested without a window; the navigator
// turns a RouteEntry into a page.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

#include "app/core/navigation/route_entry.h"

namespace casoru {

struct RouteTableEntry {
    const char* name;
    const char* screen;
};

class RouteTable {
public:
    // The 86 named routes, in the order of the table.
    static const QVector<RouteTableEntry>& entries();
    // The screens of the table that a signed-out user can open; every other
    // screen belongs to a signed-in user.
    static const QStringList& signedOutScreens();

    // The table's route for `name`, if it holds the name.
    static std::optional<RouteEntry> fromTable(const QString& name, const QVariant& arguments);
    // The generator for names the table does not hold; nothing when it builds no route.
    static std::optional<RouteEntry> generate(const QString& name, const QVariant& arguments);
    // Where a name that neither the table nor the generator knows leads.
    static RouteEntry unknown();
    // Table, then generator, then fallback.
    static RouteEntry resolve(const QString& name, const QVariant& arguments = {});

    // A fade route to the dashboard shell opened on `tabRoute`.
    static RouteEntry fadeTabRoute(const QString& tabRoute, const QString& name, const QVariant& arguments,
                                   bool instant = false);
};

}  // namespace casoru
