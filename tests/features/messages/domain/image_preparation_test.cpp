// Pictures prepared for sending: the 1600-pixel cap, JPEG or the original
// bytes, orientation tags applied, metadata (GPS among it) never sent, the
// preview data URI and reading it back, run on a worker thread.
#include "app/features/messages/domain/image_preparation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "tests/support/async_test.h"

using namespace casoru;

namespace {

// Paints the same pixels for the same size on each call. The comparison of compressed image data
// further down depends on that, because it encodes a second, separately drawn picture.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::blue);
    p.fillRect(img.rect(), g);
    return img;
}

// Encodes in memory, so the tests need no files. A quality of -1 leaves the choice to Qt's default
// for the format.
QByteArray encoded(const QImage& img, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format, quality);
    return out;
}

// Decodes the bytes to learn their real size, independently of the width and height the code under
// test reports. Bytes that are no picture give an empty size.
QSize sizeOf(const QByteArray& bytes)
{
    return QImage::fromData(bytes).size();
}

// Writes the high byte first, matching the "MM" byte order the TIFF header below declares: 0x0112
// becomes 01 12. put32 builds on it, high half first.
void put16(QByteArray& b, quint16 v)
{
    b += char(v >> 8);
    b += char(v & 0xff);
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xffff));
}

// A JPEG carrying an EXIF block with the given orientation and a GPS
// directory (latitude reference "N"), as cameras write it.
QByteArray jpegWithExif(const QImage& img, int orientation)
{
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end. "MM" announces big-endian numbers, and the offset 8 written next points just past this
    // header.
    QByteArray tiff("MM\x00\x2a", 4);
    put32(tiff, 8);
    // IFD0 at 8: two entries (Orientation, GPS IFD pointer), next IFD 0.
    put16(tiff, 2);
    // One 12-byte directory entry: tag, type 3 (a 16-bit number), count 1, then a four-byte value
    // field. The orientation fills the first half of that field and the final zero pads the rest.
    put16(tiff, 0x0112), put16(tiff, 3), put32(tiff, 1), put16(tiff, quint16(orientation)), put16(tiff, 0);
    // Offset of the GPS directory from the start of the TIFF data: 8 for the header, 2 for the
    // entry count, 24 for two entries and 4 for the next-directory link, 38 in total. Adding an
    // entry to IFD0 changes this sum and the count above.
    const quint32 gpsAt = 8 + 2 + 2 * 12 + 4;
    put16(tiff, 0x8825), put16(tiff, 4), put32(tiff, 1), put32(tiff, gpsAt);
    put32(tiff, 0);
    // GPS IFD: GPSLatitudeRef "N".
    put16(tiff, 1);
    // Type 2 is text and its count of 2 includes the closing zero. A value of up to four bytes is
    // stored in the entry itself, so no further offset is needed.
    put16(tiff, 0x0001), put16(tiff, 2), put32(tiff, 2), tiff += QByteArray("N\0\0\0", 4);
    put32(tiff, 0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the two marker bytes, hence the 2
    // added to the payload.
    put16(app1, quint16(payload.size() + 2));
    app1 += payload;
    const QByteArray plain = encoded(img, "jpeg", 90);
    // The block goes directly after the two-byte start marker, where readers expect it; the rest
    // of the encoded picture follows unchanged.
    return plain.left(2) + app1 + plain.mid(2);
}

// Whether the bytes hold an EXIF GPS pointer tag in either byte order.
bool carriesGps(const QByteArray& bytes)
{
    // Looks for the tag together with its type, 4, as raw bytes. The explicit lengths keep the
    // zero bytes in the patterns.
    return bytes.contains(QByteArray("\x88\x25\x00\x04", 4)) || bytes.contains(QByteArray("\x25\x88\x04\x00", 4));
}

TEST(ImagePreparation, StandardShrinksToThe1600PixelCapAsJpeg)
{
    const QByteArray png = encoded(gradient(4000, 3000), "png");
    const auto sent = processImageForSend(png, "image/png", ImageSendQuality::standard);
    ASSERT_TRUE(sent);
    // The longer side sets the scale: 1600 / 4000 is 0.4, so 3000 becomes 1200.
    EXPECT_EQ(sent->width, 1600);
    EXPECT_EQ(sent->height, 1200);
    EXPECT_EQ(sent->mediaType, "image/jpeg");
    EXPECT_TRUE(sent->bytes.startsWith("\xff\xd8"));
    EXPECT_EQ(sizeOf(sent->bytes), QSize(1600, 1200));

    // An extreme strip tests the short side: 10 * 1600 / 5000 is 3.2, giving 3. In the preview, 10
    // * 320 / 5000 is 0.64, which would be cut to 0 and leave no picture without a lower bound of
    // 1.
    const auto strip = processImageForSend(encoded(gradient(5000, 10), "png"), "image/png", ImageSendQuality::standard);
    ASSERT_TRUE(strip);
    EXPECT_EQ(QSize(strip->width, strip->height), QSize(1600, 3));
    const auto thumb = buildThumbnailDataUri(encoded(gradient(5000, 10), "png"));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(sizeOf(*decodeThumbnailDataUri(*thumb)), QSize(320, 1)) << "no side below 1";
}

TEST(ImagePreparation, ASmallPictureIsReencodedOnlyWhenThatIsShorter)
{
    // A flat screenshot: PNG is far smaller than any JPEG of it.
    QImage flat(1000, 800, QImage::Format_RGB32);
    flat.fill(Qt::white);
    const QByteArray png = encoded(flat, "png");
    const auto kept = processImageForSend(png, "image/png", ImageSendQuality::standard);
    ASSERT_TRUE(kept);
    // Under the pixel cap and with no shorter JPEG to be had, the input bytes themselves are sent,
    // and the media type stays that of the input.
    EXPECT_EQ(kept->bytes, png);
    EXPECT_EQ(kept->mediaType, "image/png");
    EXPECT_EQ(QSize(kept->width, kept->height), QSize(1000, 800));

    // Noise at JPEG quality 100 is larger than at 80: re-encoded.
    QImage noise(1000, 800, QImage::Format_RGB32);
    // Random pixels compress badly and differ from run to run, so the checks compare sizes and do
    // not expect exact values.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const QByteArray heavy = encoded(noise, "jpeg", 100);
    const auto smaller = processImageForSend(heavy, "image/jpeg", ImageSendQuality::standard);
    ASSERT_TRUE(smaller);
    EXPECT_LT(smaller->bytes.size(), heavy.size());
    EXPECT_EQ(smaller->mediaType, "image/jpeg");
}

TEST(ImagePreparation, OrientationGivesTheUprightSizeAndNoGpsLeaves)
{
    // Orientation 6 means the stored picture must be turned a quarter clockwise to be seen
    // upright, so 400 x 300 stored pixels are reported as 300 x 400.
    const QByteArray rotated = jpegWithExif(gradient(400, 300), 6);
    // Proves the input does carry the GPS tag; otherwise the checks that it is gone would pass
    // without testing anything.
    ASSERT_TRUE(carriesGps(rotated));
    for (ImageSendQuality q : {ImageSendQuality::standard, ImageSendQuality::original}) {
        const auto sent = processImageForSend(rotated, "image/jpeg", q);
        ASSERT_TRUE(sent);
        EXPECT_EQ(QSize(sent->width, sent->height), QSize(300, 400));
        EXPECT_FALSE(carriesGps(sent->bytes));
        QBuffer b;
        b.setData(sent->bytes);
        QImageReader reader(&b);
        // Makes the reader apply an orientation tag if there is one. The check thus holds whether
        // the pixels were turned or the tag was kept, and fails if neither or both happened.
        reader.setAutoTransform(true);
        EXPECT_EQ(reader.read().size(), QSize(300, 400)) << "what is sent still shows upright";
    }
    const auto original = processImageForSend(rotated, "image/jpeg", ImageSendQuality::original);
    EXPECT_EQ(original->mediaType, "image/jpeg");
    // The same picture at the same quality as inside jpegWithExif, so the compressed data must be
    // identical. FF DA marks the start of the scan; comparing from there leaves out the headers,
    // which are allowed to differ.
    const QByteArray plain = encoded(gradient(400, 300), "jpeg", 90);
    EXPECT_EQ(original->bytes.mid(original->bytes.indexOf("\xff\xda")), plain.mid(plain.indexOf("\xff\xda")))
        << "the original's image data goes out untouched";

    // Without an orientation to keep, nothing of the EXIF block is left.
    const QByteArray upright = jpegWithExif(gradient(40, 30), 1);
    const QByteArray cleaned = processImageForSend(upright, "image/jpeg", ImageSendQuality::original)->bytes;
    EXPECT_FALSE(cleaned.contains("Exif"));
    EXPECT_EQ(sizeOf(cleaned), QSize(40, 30));
}

TEST(ImagePreparation, PngTextChunksAreDropped)
{
    QImage img = gradient(20, 20);
    img.setText("GPS", "48.85,2.35");
    const QByteArray png = encoded(img, "png");
    // Confirms that the encoder stored the text readably, so that its absence afterwards means it
    // was removed.
    ASSERT_TRUE(png.contains("48.85"));
    const auto sent = processImageForSend(png, "image/png", ImageSendQuality::original);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->bytes.contains("48.85"));
    // Both pictures are brought to one pixel format first, because QImage equality would otherwise
    // depend on how each was decoded as well as on its pixels.
    EXPECT_EQ(QImage::fromData(sent->bytes).convertToFormat(QImage::Format_RGB32),
              QImage::fromData(png).convertToFormat(QImage::Format_RGB32));
}

TEST(ImagePreparation, PreviewsFitAndAreNeverEnlarged)
{
    const auto icon = buildThumbnailDataUri(encoded(gradient(50, 50), "png"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->startsWith("data:image/jpeg;base64,"));
    EXPECT_EQ(sizeOf(*decodeThumbnailDataUri(*icon)), QSize(50, 50));

    QImage noise(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    // Noise is the hard case for the length limit, which counts the characters of the whole URI,
    // base64 growth included. The preview may get smaller than 320 to fit, but its longer side
    // must not drop below 96.
    const auto hard = buildThumbnailDataUri(encoded(noise, "jpeg", 95));
    ASSERT_TRUE(hard);
    EXPECT_LE(hard->size(), kThumbnailMaxChars);
    const QSize s = sizeOf(*decodeThumbnailDataUri(*hard));
    EXPECT_LE(std::max(s.width(), s.height()), 320);
    EXPECT_GE(std::max(s.width(), s.height()), 96);
}

TEST(ImagePreparation, JunkGivesNothing)
{
    // Bytes that cannot be decoded leave both the picture and the preview empty and raise no
    // error. Empty input does the same, even with a picture's media type and the original quality.
    const PreparedImage p = prepareImageForSend({QByteArray("definitely not a picture"), ImageSendQuality::standard});
    EXPECT_EQ(p.image, std::nullopt);
    EXPECT_EQ(p.thumbnailDataUri, std::nullopt);
    EXPECT_EQ(processImageForSend({}, "image/jpeg", ImageSendQuality::original), std::nullopt);
}

TEST(ImagePreparation, DataUriReading)
{
    EXPECT_EQ(decodeThumbnailDataUri("  data:image/jpeg;base64,SGVsbG8=  "), QByteArray("Hello"));
    // Without ";base64" the content is refused, although the same characters would decode.
    EXPECT_EQ(decodeThumbnailDataUri("data:image/jpeg,SGVsbG8="), std::nullopt);
    // One foreign character rejects the whole text. Qt's default base64 decoding skips such
    // characters, so the reader has to be strict to return nothing here.
    EXPECT_EQ(decodeThumbnailDataUri("data:image/jpeg;base64,SGV$bG8="), std::nullopt);
    EXPECT_EQ(decodeThumbnailDataUri("data:image/jpeg;base64"), std::nullopt);
    EXPECT_EQ(decodeThumbnailDataUri("https://x/y.jpg"), std::nullopt);
}

TEST(ImagePreparation, RunsOnAWorkerThread)
{
    const QByteArray png = encoded(gradient(2000, 1000), "png");
    const PreparedImage p =
        casoru::testing::runSync(prepareImageOffThread({png, ImageSendQuality::standard, "image/png"}), 20000);
    ASSERT_TRUE(p.image);
    // The same scaling as in a direct call: 1600 / 2000 is 0.8, so 1000 becomes 800. The preview
    // is expected from the same run.
    EXPECT_EQ(QSize(p.image->width, p.image->height), QSize(1600, 800));
    ASSERT_TRUE(p.thumbnailDataUri);
}

}  // namespace
