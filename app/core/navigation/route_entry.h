#pragma once
// What a route opens: its name and argument, the screen and the screen's
// arguments, and how it appears. The start-up code hands the navigator the
// table that turns a route name into one.

#include <QJSValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace casoru {

struct RouteEntry {
    enum class Transition { None, Fade };

    QString name;            // the name kept in the route's settings
    QVariant arguments;      // the route's argument, as the screen reads it
    QString screen;          // the screen it opens, e.g. "WalletCurrencyScreen"
    QVariantMap screenArgs;  // what the screen is constructed with
    Transition transition = Transition::None;
    bool instant = false;  // a fade route shown at once (no fade)

    int fadeInMs() const { return transition == Transition::Fade && !instant ? 220 : 0; }
    int fadeOutMs() const { return transition == Transition::Fade && !instant ? 160 : 0; }
};

// A route's argument as a screen state reads it: a map written in QML
// arrives as a script value, anything else as it is.
inline QVariant plainRouteArgument(const QVariant& argument)
{
    return argument.metaType() == QMetaType::fromType<QJSValue>() ? argument.value<QJSValue>().toVariant() : argument;
}

// The map a route's argument holds; nullopt when it holds none.
inline std::optional<QVariantMap> routeArgumentMap(const QVariant& argument)
{
    const QVariant plain = plainRouteArgument(argument);
    if (plain.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return plain.toMap();
}

}  // namespace casoru
