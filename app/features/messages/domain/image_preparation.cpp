/*
 * Turns the bytes of a picture into what a direct message carries: an image to upload and a small
 * preview. prepareImageForSend makes the two in independent passes over the same bytes, and each
 * pass first decodes them upright. Where the source itself goes out, withoutImageMetadata copies
 * it block by block and leaves out the metadata blocks without touching the pixels. The functions
 * share no state, so a worker can run them on its own copy of the job.
 */
#include "app/features/messages/domain/image_preparation.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace casoru {

namespace {

struct Decoded {
    QImage image;  // upright
    // EXIF number 1 to 8 as the source had it. It is applied to image but not to the source bytes,
    // so jpegWithoutMetadata needs it to write the tag again.
    int exifOrientation = 1;
};

// Qt's combined flags have enumerators of their own, so a switch over the int covers them; a photo
// that needs a quarter turn clockwise arrives as TransformationRotate90 and gives 6.
int exifOrientationOf(QImageIOHandler::Transformations t)
{
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

std::optional<Decoded> decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    Decoded d;
    d.exifOrientation = exifOrientationOf(reader.transformation());
    d.image = reader.read();
    if (d.image.isNull())
        return std::nullopt;
    return d;
}

// 4000x3000 with target 1600 gives 1600 and 1200. The double keeps side * target from overflowing
// an int, and the lower bound of 1 keeps a thin picture valid: the short side of 5000x1 would
// round to 0.
int scaledSide(int side, int target, int longest)
{
    const long value = std::lround(static_cast<double>(side) * target / longest);
    return static_cast<int>(std::clamp<long>(value, 1, target));
}

QImage shrunk(const QImage& image, int target)
{
    const int longest = std::max(image.width(), image.height());
    if (longest <= target)
        return image;
    return image.scaled(scaledSide(image.width(), target, longest), scaledSide(image.height(), target, longest),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// JPEG has no transparency: see-through parts are laid on white instead of
// turning black.
QByteArray encodeJpeg(const QImage& image, int quality)
{
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // The painter has to end before the writer reads opaque, which the close of this block
        // sees to.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(opaque))
        throw std::runtime_error("JPEG encoding failed: " + writer.errorString().toStdString());
    return out;
}

// The caller makes sure that at + 1 lies inside b. Without the quint8 casts a byte from 0x80 up
// would be sign-extended where char is signed and spoil the high byte.
quint16 be16(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

// The TIFF part is 26 bytes and the payload 32; the length field counts itself, so it holds 34 and
// the segment takes 36 bytes with its marker. The literals carry explicit sizes because a plain C
// string would end at their first zero byte.
QByteArray minimalExif(int orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                          // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, 1 value
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');  // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return segment + payload;
}

QByteArray jpegWithoutMetadata(const QByteArray& in, int orientation)
{
    QByteArray out = in.left(2);
    qsizetype at = 2;
    bool exifPlaced = orientation == 1;
    while (at + 4 <= in.size()) {
        if (static_cast<quint8>(in[at]) != 0xff)
            return in;  // not a segment where one must be: leave the file alone
        const quint8 marker = static_cast<quint8>(in[at + 1]);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) {  // the image data follows: copied as it is
            if (!exifPlaced)
                out += minimalExif(orientation);
            out += in.mid(at);
            return out;
        }
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            out += in.mid(at, 2);
            at += 2;
            continue;
        }
        // Counts its own two bytes but not the marker, so 34 means a step of 36.
        const qsizetype length = be16(in, at + 2);
        if (length < 2 || at + 2 + length > in.size())
            return in;
        const bool metadata = marker == 0xe1 || marker == 0xed;  // EXIF/XMP, IPTC
        if (!metadata) {
            // The tag goes in front of the first kept segment that is not APP0, so a leading JFIF
            // header stays first.
            if (!exifPlaced && marker != 0xe0) {
                out += minimalExif(orientation);
                exifPlaced = true;
            }
            out += in.mid(at, 2 + length);
        }
        at += 2 + length;
    }
    return in;
}

QByteArray pngWithoutMetadata(const QByteArray& in)
{
    QByteArray out = in.left(8);
    qsizetype at = 8;
    // Length, type and checksum take 12 bytes around the data. The checksum covers just its own
    // chunk, so one can be dropped whole without changing the others.
    while (at + 12 <= in.size()) {
        const quint32 length = be32(in, at);
        if (length > quint32(in.size()) || at + 12 + qsizetype(length) > in.size())
            return in;
        const QByteArray type = in.mid(at + 4, 4);
        const bool metadata = type == "eXIf" || type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME";
        if (!metadata)
            out += in.mid(at, 12 + length);
        at += 12 + length;
        if (type == "IEND")
            return out;
    }
    return in;
}

}  // namespace

QByteArray withoutImageMetadata(const QByteArray& bytes, int exifOrientation)
{
    if (bytes.startsWith("\xff\xd8"))
        return jpegWithoutMetadata(bytes, std::clamp(exifOrientation, 1, 8));
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngWithoutMetadata(bytes);
    return bytes;
}

std::optional<ProcessedSendImage> processImageForSend(const QByteArray& bytes, const QString& mediaType,
                                                      ImageSendQuality quality)
{
    const std::optional<Decoded> decoded = decode(bytes);
    if (!decoded)
        return std::nullopt;
    const QImage& upright = decoded->image;
    const ProcessedSendImage asItIs{withoutImageMetadata(bytes, decoded->exifOrientation), upright.width(),
                                    upright.height(), mediaType};
    if (quality == ImageSendQuality::original)
        return asItIs;

    const QImage sized = shrunk(upright, kSendMaxSide);
    const bool resized = sized.size() != upright.size();
    QByteArray jpeg = encodeJpeg(sized, kSendJpegQuality);
    // Without a resize the JPEG has to be smaller than the source: 250 KB replaces 300 KB, while
    // 350 KB is discarded and the source goes out under the caller's mediaType.
    if (resized || jpeg.size() < bytes.size())
        return ProcessedSendImage{std::move(jpeg), sized.width(), sized.height(), QStringLiteral("image/jpeg")};
    return asItIs;
}

std::optional<QString> buildThumbnailDataUri(const QByteArray& bytes)
{
    const std::optional<Decoded> decoded = decode(bytes);
    if (!decoded)
        return std::nullopt;
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    for (int target : {320, 240, 160, 96}) {
        const QImage small = shrunk(decoded->image, target);
        for (int quality : {60, 40, 25}) {
            const QByteArray jpeg = encodeJpeg(small, quality);
            // Base64 turns each started group of 3 bytes into 4 characters. With the 23 of the
            // prefix, 14,982 bytes give 19,999 and fit; one byte more gives 20,003 and the next
            // quality or size is tried.
            const qsizetype length = prefix.size() + (jpeg.size() + 2) / 3 * 4;
            if (length <= kThumbnailMaxChars)
                return prefix + QString::fromLatin1(jpeg.toBase64());
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> decodeThumbnailDataUri(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    if (!t.mid(5, comma - 5).contains(QLatin1String("base64")))
        return std::nullopt;
    const QByteArray payload = t.mid(comma + 1).toLatin1();
    // Strict: one character outside the alphabet yields nothing instead of a damaged picture.
    const auto result = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

PreparedImage prepareImageForSend(const PrepareImageJob& job)
{
    return PreparedImage{processImageForSend(job.bytes, job.mediaType, job.quality), buildThumbnailDataUri(job.bytes)};
}

// The lambda owns the job, so the caller's bytes need not outlive the call.
QFuture<PreparedImage> prepareImageInBackground(PrepareImageJob job)
{
    return QtConcurrent::run([job = std::move(job)] { return prepareImageForSend(job); });
}

QCoro::Task<PreparedImage> prepareImageOffThread(PrepareImageJob job)
{
    QFuture<PreparedImage> future = prepareImageInBackground(std::move(job));
    PreparedImage result = co_await future;
    co_return result;
}

}  // namespace casoru
