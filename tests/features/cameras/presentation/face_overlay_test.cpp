// Where face boxes, labels and regions go, how region colours read, and the
// face cut out of a labelled picture with its two caches.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/features/cameras/presentation/cropped_face_image.h"
#include "app/features/cameras/presentation/face_overlay.h"
#include "app/features/cameras/presentation/face_painters.h"

using namespace casoru;

namespace {

FaceDetectionResult faceAt(double x1, double y1, double x2, double y2, std::optional<QString> label = {},
                           double confidence = 0.5, bool match = false)
{
    FaceDetectionResult f;
    f.x1 = x1;
    f.y1 = y1;
    f.x2 = x2;
    f.y2 = y2;
    f.label = std::move(label);
    f.confidence = confidence;
    f.isMatch = match;
    return f;
}

QString pngBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A 100 x 80 picture: red left half, blue right half.
QImage halves()
{
    QImage image(100, 80, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 50, 80, Qt::red);
    p.fillRect(50, 0, 50, 80, Qt::blue);
    return image;
}

TEST(FaceOverlay, FacesReadFromTheRecognisersForm)
{
    const FaceDetectionResult f =
        readFaceDetection(QVariantMap{{"bbox", QVariantMap{{"x1", 0.25}, {"y1", 0.5}, {"x2", 0.75}, {"y2", 1.0}}},
                                      {"label", "Ann"},
                                      {"confidence", 0.876},
                                      {"isMatch", true}});
    EXPECT_EQ(f.x1, 0.25);
    EXPECT_EQ(f.y2, 1.0);
    EXPECT_EQ(f.label, QString("Ann"));
    EXPECT_TRUE(f.isMatch);
    const FaceDetectionResult bare = readFaceDetection(QVariantMap{{"bbox", QVariantMap{{"x1", "x"}}}, {"label", ""}});
    EXPECT_EQ(bare.x1, 0.0);
    EXPECT_FALSE(bare.label.has_value());
    EXPECT_FALSE(bare.isMatch) << "isMatch is false when absent";
    EXPECT_EQ(readFaceDetections(QVariantList{QVariantMap{}, 7, QString("no")}).size(), 1);
    const FaceDetectionResult back = readFaceDetection(faceDetectionToVariant(f));
    EXPECT_EQ(back.x2, f.x2);
    EXPECT_EQ(back.label, f.label);
    EXPECT_EQ(back.confidence, f.confidence);
}

TEST(FaceOverlay, LiveBoxesAndTags)
{
    const FaceDetectionResult f = faceAt(0.25, 0.5, 0.75, 1.0, QString("Ann"), 0.876, true);
    EXPECT_EQ(faceBoxRect(f, QSizeF(400, 300)), QRectF(100, 150, 200, 150));
    EXPECT_EQ(liveFaceTag(f), "Ann (88%)");
    EXPECT_EQ(liveFaceTag(faceAt(0, 0, 1, 1, std::nullopt, 0.2)), "Unknown (20%)");
    EXPECT_EQ(kLiveFaceTagHeight, 22);
}

TEST(FaceOverlay, StreamLabels)
{
    EXPECT_EQ(streamFaceLabel(faceAt(0, 0, 1, 1, QString("Ann"), 1.4, true)), "Ann 100%");
    EXPECT_EQ(streamFaceLabel(faceAt(0, 0, 1, 1, QString("Ann"), -0.2, true)), "Ann 0%");
    EXPECT_EQ(streamFaceLabel(faceAt(0, 0, 1, 1, QString("Ann"), 0.9, false)), "Ann") << "no percentage unmatched";
    EXPECT_EQ(streamFaceLabel(faceAt(0, 0, 1, 1, QString(""), 0.9, false)), "Unknown");
    const QSizeF text(40, 14);
    // Above the box, the box's left; a box at the top edge puts its label at 0.
    EXPECT_EQ(streamLabelRect(QRectF(30, 100, 50, 50), text, QSizeF(400, 300)), QRectF(30, 80, 50, 20));
    EXPECT_EQ(streamLabelRect(QRectF(30, 0, 50, 50), text, QSizeF(400, 300)), QRectF(30, 0, 50, 20));
    EXPECT_EQ(streamLabelRect(QRectF(30, 5, 50, 50), text, QSizeF(400, 10)), QRectF(30, 0, 50, 20))
        << "a canvas lower than the label";
}

TEST(FaceOverlay, RegionColours)
{
    const struct {
        const char* text;
        QRgb want;
    } cases[] = {
        {"#00FF00", 0xFF00FF00},  {"00ff00", 0xFF00FF00},    {"0x8000FF00", 0x8000FF00}, {" #ff0000 ", 0xFFFF0000},
        {"##00FF00", 0xFF00FF00}, {"#80FF0000", 0x80FF0000}, {"zz", 0xFF4CAF50},         {"", 0xFF4CAF50},
        {"#FFF", 0xFF4CAF50},     {"-FFFFF", 0xFF4CAF50},    {"0xGG00FF00", 0xFF4CAF50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFaceColor(QString::fromLatin1(c.text)).rgba(), c.want) << c.text;
}

TEST(FaceOverlay, RegionsOverAContainedPicture)
{
    EXPECT_FALSE(regionRect({{10, 10}}, QSizeF(224, 224), QSizeF(448, 448))) << "one point paints nothing";
    EXPECT_FALSE(regionRect({{10, 10}, {20, 20}}, QSizeF(0, 224), QSizeF(448, 448)));
    // A 200 x 100 picture in a 400 x 400 canvas: scale 2, 100 pixels of band above.
    EXPECT_EQ(regionRect({{50, 10}, {10, 60}, {30, 20}}, QSizeF(200, 100), QSizeF(400, 400)),
              QRectF(QPointF(20, 120), QPointF(100, 220)));

    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        FaceBoundingBoxPainter::paintRegion(&p, {{10, 10}}, Qt::red, 0.5, QSizeF(100, 100), QSizeF(100, 100));
    }
    EXPECT_EQ(canvas, [] {
        QImage empty(100, 100, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }()) << "nothing painted for one point";
    {
        QPainter p(&canvas);
        FaceBoundingBoxPainter::paintRegion(&p, {{20, 20}, {80, 80}}, Qt::red, 0.5, QSizeF(100, 100), QSizeF(100, 100));
    }
    EXPECT_EQ(canvas.pixelColor(20, 50).red(), 255) << "outline";
    EXPECT_NEAR(canvas.pixelColor(50, 50).alpha(), 128, 2) << "fill at the opacity";
    EXPECT_EQ(canvas.pixelColor(5, 5).alpha(), 0);
}

TEST(FaceOverlay, StreamPainterKeepsALabelAtTheTopEdgeInside)
{
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        FaceBoxPainter::paintFaces(&p,
                                   {faceAt(0.1, 0.0, 0.5, 0.6, QString("Ann"), 0.9, true),
                                    faceAt(0.6, 0.5, 0.9, 0.9, std::nullopt, 0.9, false)},
                                   QSizeF(200, 100));
    }
    // The matched face's tag fills from y 0 at the box's left, in green.
    const QColor top = canvas.pixelColor(21, 1);
    EXPECT_GT(top.green(), 150) << top.name().toStdString();
    EXPECT_LT(top.red(), 120);
    // The other face is outlined orange.
    const QColor edge = canvas.pixelColor(150, 89);
    EXPECT_GT(edge.red(), 200) << edge.name().toStdString();
    EXPECT_GT(edge.green(), 100);
    EXPECT_LT(edge.blue(), 60);
}

TEST(FaceOverlay, CropRectangles)
{
    EXPECT_EQ(faceCropRect({{10.7, 20.2}, {50.9, 60.5}}, 100, 80), QRect(10, 20, 40, 40));
    EXPECT_EQ(faceCropRect({{-10, -5}, {200, 200}}, 100, 80), QRect(0, 0, 100, 80)) << "held inside the picture";
    EXPECT_EQ(faceCropRect({{30, 30}}, 100, 80), QRect(30, 30, 1, 1)) << "at least one pixel";
    EXPECT_FALSE(faceCropRect({{100, 10}, {120, 30}}, 100, 80)) << "starting at the right edge";
    EXPECT_FALSE(faceCropRect({{10, 90}, {20, 95}}, 100, 80)) << "starting below the bottom";
    EXPECT_FALSE(faceCropRect({}, 100, 80));
}

TEST(FaceOverlay, CroppedFacesComeFromTheCachesAfterTheFirstTime)
{
    CamerasScreen::clearImageCaches();
    PictureItem picture;
    picture.id = "p1";
    picture.imageBase64 = pngBase64(halves());
    picture.points = {{60, 10}, {90, 70}};
    const CroppedFaceImage::Result first = CroppedFaceImage::faceOf(picture);
    ASSERT_FALSE(first.image.isNull());
    EXPECT_TRUE(first.cropped);
    EXPECT_EQ(first.image.size(), QSize(30, 60));
    EXPECT_EQ(first.image.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(CamerasScreen::pictureCache().size(), 1);
    ASSERT_EQ(CamerasScreen::cropCache().size(), 1);
    const QString key = CroppedFaceImage::fullImageKey(picture);
    EXPECT_TRUE(key.startsWith("p1_"));
    EXPECT_TRUE(CamerasScreen::cropCache().contains(key + "_60_10_30_60"));

    // A second look takes the crop from its cache: a crop swapped in there is what shows.
    CamerasScreen::cropCache()[key + "_60_10_30_60"] = [] {
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QImage green(5, 5, QImage::Format_RGB32);
        green.fill(Qt::green);
        green.save(&b, "PNG");
        return png;
    }();
    EXPECT_EQ(CroppedFaceImage::faceOf(picture).image.size(), QSize(5, 5));

    // A new image text is a new entry; the old ones stay until cleared.
    picture.imageBase64 = pngBase64(halves().mirrored(true, false));
    EXPECT_EQ(CroppedFaceImage::faceOf(picture).image.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(CamerasScreen::pictureCache().size(), 2);
    EXPECT_EQ(CamerasScreen::cropCache().size(), 2);

    picture.points.clear();
    const CroppedFaceImage::Result whole = CroppedFaceImage::faceOf(picture);
    EXPECT_FALSE(whole.cropped);
    EXPECT_EQ(whole.image.size(), QSize(100, 80)) << "no region: the whole picture";

    CamerasScreen::clearImageCaches();
    EXPECT_TRUE(CamerasScreen::pictureCache().isEmpty());
    EXPECT_TRUE(CamerasScreen::cropCache().isEmpty());
}

TEST(FaceOverlay, PicturesThatCannotBeShownGiveThePlaceholder)
{
    CamerasScreen::clearImageCaches();
    PictureItem picture;
    picture.id = "bad";
    for (const QString& text :
         {QString(), QString("***"), QString::fromLatin1(QByteArray("not an image").toBase64())}) {
        picture.imageBase64 = text;
        EXPECT_TRUE(CroppedFaceImage::faceOf(picture).image.isNull()) << text.toStdString();
    }
    picture.imageBase64 = pngBase64(halves());
    picture.points = {{100, 10}, {120, 30}};
    EXPECT_TRUE(CroppedFaceImage::faceOf(picture).image.isNull()) << "a region past the right edge";
    picture.imageBase64 = "data:image/png;base64," + pngBase64(halves());
    picture.points = {{0, 0}, {10, 10}};
    EXPECT_FALSE(CroppedFaceImage::faceOf(picture).image.isNull()) << "a data address's prefix is dropped";
}

TEST(FaceOverlay, PicturesCrossToQmlAndBack)
{
    PictureItem p;
    p.id = "i";
    p.label = "Ann";
    p.imageBase64 = "AAAA";
    p.points = {{1, 2}, {3, 4}};
    p.colorHex = "#112233";
    p.opacity = 0.5;
    p.imageWidth = 640;
    const PictureItem back = pictureFromVariant(pictureToVariant(p));
    EXPECT_EQ(back.id, p.id);
    EXPECT_EQ(back.points, p.points);
    EXPECT_EQ(back.colorHex, p.colorHex);
    EXPECT_EQ(back.opacity, p.opacity);
    EXPECT_EQ(back.imageWidth, 640);
    EXPECT_FALSE(back.imageHeight.has_value());
}

}  // namespace
