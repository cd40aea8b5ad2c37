#pragma once
// QML's `Navigator` singleton: the application's one navigator, which the
// root screen sets before it creates any QML.

#include <QtQml/qqml.h>

#include "app/core/navigation/navigator.h"

namespace casoru {

struct NavigatorSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::NavigatorState)
    QML_NAMED_ELEMENT(Navigator)
    QML_SINGLETON
public:
    static NavigatorState* create(QQmlEngine*, QJSEngine*) { return NavigatorState::root(); }
};

}  // namespace casoru
