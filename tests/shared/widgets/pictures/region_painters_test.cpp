// The region painters rendered into an image: where the basis lands on the
// canvas for each fit, how each screen's look fills and strokes, and the
// AI detector look drawing nothing for a basis with an empty side.

#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

#include "app/shared/widgets/pictures/region_painters.h"

using casoru::BoxPainter;
using casoru::PolylinePainter;
using casoru::RegionPainter;

namespace {

QVariantList pointsOf(std::initializer_list<QPointF> points)
{
    QVariantList out;
    for (const QPointF& p : points)
        out.append(QVariantMap{{"x", p.x()}, {"y", p.y()}});
    return out;
}

QImage render(RegionPainter& painter, QSize canvas)
{
    painter.setSize(QSizeF(canvas));
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(&p);
    p.end();
    return image;
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

TEST(RegionPainterMapping, ContainCentresFillStretchesAndNoBasisIsTheCanvasOwn)
{
    using casoru::RegionPainter;
    const auto at = [](QPointF p, QSizeF canvas, QSizeF basis, RegionPainter::Fit fit, RegionPainter::Variant v) {
        return RegionPainter::map(p, canvas, basis, fit, v);
    };
    // 224 x 224 on 180 x 120, contained: scale 120/224, centred 30 in from the left.
    EXPECT_EQ(at({0, 0}, {180, 120}, {224, 224}, RegionPainter::Contain, RegionPainter::Editor), QPointF(30, 0));
    EXPECT_EQ(at({224, 224}, {180, 120}, {224, 224}, RegionPainter::Contain, RegionPainter::Uploads),
              QPointF(150, 120));
    // Fit modes without a rule of their own draw as contain; cover overflows.
    EXPECT_EQ(at({0, 0}, {180, 120}, {224, 224}, RegionPainter::ScaleDown, RegionPainter::AiDetector), QPointF(30, 0));
    EXPECT_EQ(at({0, 0}, {180, 120}, {224, 224}, RegionPainter::Cover, RegionPainter::Editor), QPointF(0, -30));
    for (const QPointF p : {QPointF(0, 0), QPointF(17.5, 300), QPointF(640, 360)})
        EXPECT_EQ(at(p, {640, 360}, {640, 360}, RegionPainter::Fill, RegionPainter::Uploads), p);
    // No basis: uploads and editor take the points as the canvas's own, the detector draws nothing.
    EXPECT_EQ(at({12, 34}, {180, 120}, {0, 90}, RegionPainter::Contain, RegionPainter::Editor), QPointF(12, 34));
    EXPECT_FALSE(at({12, 34}, {180, 120}, {0, 90}, RegionPainter::Contain, RegionPainter::AiDetector));
}

TEST(RegionPainterDrawing, TheContainedBoxIsCentredOnTheCanvas)
{
    BoxPainter box;
    box.setVariant(RegionPainter::Editor);
    box.setPoints(pointsOf({{0, 0}, {224, 224}}));
    box.setBasis({224, 224});
    box.setColor(QColor(255, 0, 0));
    box.setFillOpacity(0.5);
    box.setStrokeWidth(1);
    const QImage image = render(box, {180, 120});
    EXPECT_EQ(qAlpha(image.pixel(20, 60)), 0);   // left margin
    EXPECT_EQ(qAlpha(image.pixel(160, 60)), 0);  // right margin
    const QRgb inside = image.pixel(90, 60);
    EXPECT_GT(qRed(inside), 100);
    EXPECT_EQ(qGreen(inside), 0);
    EXPECT_NEAR(qAlpha(inside), 128, 2);
    // The outline sits on the edge of the contained basis.
    EXPECT_GT(qAlpha(image.pixel(30, 60)), 128);
}

TEST(RegionPainterDrawing, EachLookFillsAndStrokesItsOwnWay)
{
    // The uploads box spans the first and last points only; the others the
    // bounding box of all of them.
    const QVariantList zigzag = pointsOf({{10, 10}, {90, 90}, {50, 50}});
    BoxPainter uploads;
    uploads.setVariant(RegionPainter::Uploads);
    uploads.setPoints(zigzag);
    uploads.setStrokeWidth(1);
    uploads.setColor(QColor(0, 0, 255));
    const QImage u = render(uploads, {100, 100});
    EXPECT_EQ(qAlpha(u.pixel(70, 70)), 0);
    EXPECT_GT(qAlpha(u.pixel(30, 30)), 0);
    BoxPainter editor;
    editor.setVariant(RegionPainter::Editor);
    editor.setPoints(zigzag);
    EXPECT_GT(qAlpha(render(editor, {100, 100}).pixel(70, 70)), 0);

    // An open outline of the uploads thumbnail is not filled; closed, or in
    // the editor, it is.
    const QVariantList triangle = pointsOf({{10, 10}, {90, 10}, {50, 90}});
    PolylinePainter open;
    open.setVariant(RegionPainter::Uploads);
    open.setClosed(false);
    open.setStrokeWidth(2);
    open.setPoints(triangle);
    EXPECT_EQ(qAlpha(render(open, {100, 100}).pixel(50, 40)), 0);
    open.setClosed(true);
    EXPECT_GT(qAlpha(render(open, {100, 100}).pixel(50, 40)), 0);
    PolylinePainter editorOutline;
    editorOutline.setVariant(RegionPainter::Editor);
    editorOutline.setClosed(false);
    editorOutline.setPoints(triangle);
    EXPECT_GT(qAlpha(render(editorOutline, {100, 100}).pixel(50, 40)), 0);

    // One point draws no outline.
    PolylinePainter single;
    single.setPoints(pointsOf({{50, 50}}));
    EXPECT_TRUE(blank(render(single, {100, 100})));
}

TEST(RegionPainterDrawing, TheDetectorLookDrawsNothingForAnEmptyBasisSide)
{
    for (const QSizeF basis : {QSizeF(0, 90), QSizeF(120, 0), QSizeF()}) {
        BoxPainter box;
        box.setVariant(RegionPainter::AiDetector);
        box.setPoints(pointsOf({{10, 10}, {80, 60}}));
        box.setBasis(basis);
        EXPECT_TRUE(blank(render(box, {120, 90}))) << basis.width() << "x" << basis.height();
        PolylinePainter outline;
        outline.setVariant(RegionPainter::AiDetector);
        outline.setPoints(pointsOf({{10, 10}, {80, 60}, {10, 60}}));
        outline.setBasis(basis);
        EXPECT_TRUE(blank(render(outline, {120, 90})));
        // The editor's look takes the same points as the canvas's own.
        box.setVariant(RegionPainter::Editor);
        EXPECT_FALSE(blank(render(box, {120, 90})));
    }
}

}  // namespace
