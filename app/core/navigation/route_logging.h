#pragma once
// The route on top of the root navigator, as its logging observer saw it
// last, and the "[Nav] …" debug lines of every route change.

#include <QString>

#include "app/core/navigation/navigator.h"

namespace casoru {

// The name of the route on top of the navigator, kept by the navigator
// observer; a null text when there is none (also before the first route).
QString currentRouteName();

// Keeps currentRouteName and writes "[Nav] …" lines to the debug hook.
class LoggingNavigatorObserver : public NavigatorObserver {
public:
    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    static void resetCurrentRouteName();
};

}  // namespace casoru
