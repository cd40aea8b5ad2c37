#pragma once
// The root screen's named routes: the table of 86 names, the generator for
// parameterised routes and the fallback for unknown names. Resolution is pure
// data (RouteSpec) so that it can be tested without a window; the navigator
// turns a RouteSpec into a page.

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

namespace casoru {

struct RouteSpec {
    enum class Transition { None, Fade };

    QString name;          // the name kept in the route's settings
    QVariant arguments;    // the route's argument, as the screen reads it
    QString screen;        // the screen it opens, e.g. "WalletCurrencyScreen"
    QVariantMap screenArgs;  // what the screen is constructed with
    Transition transition = Transition::None;
    bool instant = false;  // a fade route shown at once (no fade)

    int fadeInMs() const { return transition == Transition::Fade && !instant ? 220 : 0; }
    int fadeOutMs() const { return transition == Transition::Fade && !instant ? 160 : 0; }
};

struct RouteTableEntry {
    const char* name;
    const char* screen;
};

class RouteTable {
public:
    // The 86 named routes, in the order of the table.
    static const QVector<RouteTableEntry>& entries();

    // The table's route for `name`, if it holds the name.
    static std::optional<RouteSpec> fromTable(const QString& name, const QVariant& arguments);
    // The generator for names the table does not hold; nothing when it builds no route.
    static std::optional<RouteSpec> generate(const QString& name, const QVariant& arguments);
    // Where a name that neither the table nor the generator knows leads.
    static RouteSpec unknown();
    // Table, then generator, then fallback.
    static RouteSpec resolve(const QString& name, const QVariant& arguments = {});

    // A fade route to the dashboard shell opened on `tabRoute`.
    static RouteSpec fadeTabRoute(const QString& tabRoute, const QString& name, const QVariant& arguments,
                                  bool instant = false);
};

}  // namespace casoru
