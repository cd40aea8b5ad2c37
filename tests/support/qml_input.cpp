/*
 * Sends clicks and keys to the window and leaves it to route them to the items. Clicks go by
 * position, so an item has to lie inside the window, which scrollIntoView() can arrange
 * beforehand.
 */
#include "tests/support/qml_input.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace casoru::testing {

QPoint centreOf(const QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void tapItem(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_NE(item, nullptr) << "nothing to tap";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

void scrollIntoView(QQuickItem* item)
{
    if (!item)
        return;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        auto* content = up->property("contentItem").value<QQuickItem*>();
        // Other controls have a contentItem too, so the class is checked as well.
        if (!content || !up->inherits("QQuickFlickable"))
            continue;
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        // An item at 900 in a list 400 high with 1000 of content aims for 900 - 100 = 800 and is
        // held to 600.
        const qreal most = std::max<qreal>(0, up->property("contentHeight").toReal() - up->height());
        up->setProperty("contentY", std::clamp<qreal>(top - up->height() / 4, 0, most));
        return;
    }
}

void typeText(QQuickWindow* window, QQuickItem* field, const QString& text)
{
    if (field)
        QMetaObject::invokeMethod(field, "forceActiveFocus");
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

}  // namespace casoru::testing
