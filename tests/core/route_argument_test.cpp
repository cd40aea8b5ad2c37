#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>

#include "app/core/navigation/route_entry.h"

using namespace casoru;

TEST(RouteArgument, AMapFromQmlReadsLikeOneFromCpp)
{
    QJSEngine engine;
    const QVariant fromQml = QVariant::fromValue(engine.evaluate(QStringLiteral("({voiceHubId: 7, name: 'Hall'})")));
    const QVariantMap fromCpp{{QStringLiteral("voiceHubId"), 7}, {QStringLiteral("name"), QStringLiteral("Hall")}};
    for (const QVariant& argument : {fromQml, QVariant(fromCpp)}) {
        const std::optional<QVariantMap> map = routeArgumentMap(argument);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->value(QStringLiteral("voiceHubId")).toInt(), 7);
        EXPECT_EQ(map->value(QStringLiteral("name")).toString(), QStringLiteral("Hall"));
        EXPECT_EQ(plainRouteArgument(argument).typeId(), QMetaType::QVariantMap);
    }
}

TEST(RouteArgument, WhatHoldsNoMapHasNone)
{
    QJSEngine engine;
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("hub-1")),
        QVariant::fromValue(QJSValue(QJSValue::UndefinedValue)),
        QVariant::fromValue(QJSValue(QJSValue::NullValue)),
        QVariant::fromValue(engine.evaluate(QStringLiteral("[1, 2]"))),
    };
    for (const QVariant& argument : cases)
        EXPECT_EQ(routeArgumentMap(argument), std::nullopt) << argument.typeName();
    // Text passes through as it is.
    EXPECT_EQ(plainRouteArgument(QStringLiteral("hub-1")).toString(), QStringLiteral("hub-1"));
}
