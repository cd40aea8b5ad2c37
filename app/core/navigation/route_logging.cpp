/*
 * Keeps the name of the top route in a slot of the current service registry and prints one debug
 * line per route change. Each observer callback overwrites the slot and currentRouteName reads it
 * back, so the answer depends on which registry is current at the call.
 */
#include "app/core/navigation/route_logging.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {
namespace {

namespace {
struct RouteNameSlot {
    QString value;
};
}  // namespace

QString& routeName()
{
    return ServiceRegistry::current().state<RouteNameSlot>().value;
}

QString nameOrType(Route* route)
{
    return route->hasName() ? route->name() : route->typeName();
}

}  // namespace

QString currentRouteName()
{
    return routeName();
}

void LoggingNavigatorObserver::resetCurrentRouteName()
{
    routeName() = QString();
}

void LoggingNavigatorObserver::didPush(Route* route, Route*)
{
    routeName() = route->hasName() ? route->name() : QString();
    debugPrint(QStringLiteral("[Nav] push -> ") + nameOrType(route) + QStringLiteral(" args=") +
               describeRouteArgument(route->arguments()));
}

void LoggingNavigatorObserver::didPop(Route* route, Route* previous)
{
    // The route uncovered by the pop becomes current; with none below, or one without a name, the
    // slot holds a null text.
    routeName() = previous && previous->hasName() ? previous->name() : QString();
    debugPrint(QStringLiteral("[Nav] pop <- ") + nameOrType(route));
}

void LoggingNavigatorObserver::didReplace(Route* newRoute, Route*)
{
    routeName() = newRoute->hasName() ? newRoute->name() : QString();
    debugPrint(QStringLiteral("[Nav] replace -> ") + nameOrType(newRoute));
}

}  // namespace casoru
