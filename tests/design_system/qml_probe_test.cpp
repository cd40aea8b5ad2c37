/*
 * Loads a small QML page that reads theme tokens, a script font lookup and a shadow, then prints
 * the values and keeps a screenshot. The assertions cover the page and its button being there; the
 * values are printed for a reader, not compared.
 */
#include <gtest/gtest.h>
#include <QQuickItem>
#include "tests/support/qml_harness.h"
using namespace casoru::testing;
TEST(Probe, Mechanisms)
{
    QmlHarness h;
    QQuickItem* item = h.show(R"(
import QtQuick
import QtQuick.Controls
import design_system
Rectangle {
  color: ko.bg
  property real card: ko.s.cardRadius
  property color bar: CasoruTheme.data.appBar.background
  property string fam: CasoruTheme.data.appBar.title.family
  property string rtl: CasoruScriptText.familyFor("\u067E", "Inter")
  property var sm: ko.shadowSm
  Button { objectName: "b"; text: "Hello"; x: 10; y: 10 }
}
)", {200, 80});
    ASSERT_TRUE(item);
    qDebug() << item->property("card") << item->property("bar") << item->property("fam") << item->property("rtl") << item->property("sm");
    QQuickItem* b = QmlHarness::find(item, "b");
    ASSERT_TRUE(b);
    qDebug() << b->metaObject()->className();
    h.saveScreenshot("probe");
}
