#include "tests/support/qml_input.h"

#include <QTest>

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

void typeText(QQuickWindow* window, QQuickItem* field, const QString& text)
{
    if (field)
        QMetaObject::invokeMethod(field, "forceActiveFocus");
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

}  // namespace casoru::testing
