// The socket icon: the picture its key names, 16 x 16 whatever size it is
// given, green while on and muted while off.
#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using casoru::testing::DesignFixture;
using casoru::testing::QmlHarness;

namespace {

// The colour of the pixel that stands out most from the white ground inside
// an icon's square: a fully covered pixel shows the tint itself.
QColor inkOf(const QImage& image, const QRect& area)
{
    QColor best(Qt::white);
    int bestDistance = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = 765 - c.red() - c.green() - c.blue();
            if (distance > bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
    }
    return best;
}

TEST(SocketIcon, PictureSizeAndTint)
{
    DesignFixture design;
    QmlHarness h;
    QQuickItem* root = h.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Widgets\n"
                              "Rectangle { color: \"white\"\n"
                              "  property color onTint: Ko.success\n property color offTint: Ko.textMuted\n"
                              "  SocketIcon { objectName: \"a\"; x: 10; y: 10; iconKey: \"fan\"; on: true; size: 40 }\n"
                              "  SocketIcon { objectName: \"b\"; x: 40; y: 10; iconKey: \"\"; on: false }\n"
                              "  SocketIcon { objectName: \"c\"; x: 70; y: 10 }\n"
                              "}",
                              {100, 40});
    ASSERT_NE(root, nullptr);
    h.settle();
    QQuickItem* a = QmlHarness::find(root, "a");
    QQuickItem* b = QmlHarness::find(root, "b");
    QQuickItem* c = QmlHarness::find(root, "c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->width(), 16);
    EXPECT_EQ(a->height(), 16);
    EXPECT_EQ(a->property("asset").toString(), "assets/icons/fan.svg");
    EXPECT_EQ(b->property("asset").toString(), "assets/icons/socket.svg");
    EXPECT_EQ(c->property("asset").toString(), "assets/icons/socket.svg");

    const QImage image = h.grab().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = image.devicePixelRatio();
    const auto area = [&](int x) { return QRect(int(x * dpr), int(10 * dpr), int(16 * dpr), int(16 * dpr)); };
    const QColor onInk = inkOf(image, area(10));
    const QColor offInk = inkOf(image, area(40));
    const QColor onTint = root->property("onTint").value<QColor>();
    const QColor offTint = root->property("offTint").value<QColor>();
    ASSERT_NE(onInk, QColor(Qt::white));
    EXPECT_LE(std::abs(onInk.red() - onTint.red()) + std::abs(onInk.green() - onTint.green()) +
                  std::abs(onInk.blue() - onTint.blue()),
              12)
        << onInk.name().toStdString() << " vs " << onTint.name().toStdString();
    EXPECT_LE(std::abs(offInk.red() - offTint.red()) + std::abs(offInk.green() - offTint.green()) +
                  std::abs(offInk.blue() - offTint.blue()),
              12)
        << offInk.name().toStdString() << " vs " << offTint.name().toStdString();
    EXPECT_TRUE(image.copy(QRect(int(30 * dpr), 0, int(8 * dpr), int(40 * dpr))).allGray())
        << "the first icon stays inside its 16 pixels";

    a->setProperty("on", false);
    h.settle();
    EXPECT_EQ(a->property("tint").value<QColor>(), offTint);
}

}  // namespace
