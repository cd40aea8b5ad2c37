#pragma once
// A picture made ready to be sent in a direct message: shrunk to 1600 pixels
// on its longest side and re-encoded as JPEG unless the user asked for the
// original, plus a tiny JPEG preview (a data URI of at most 20,000
// characters) that travels in the attachment map. Pure computation on plain
// values, so it runs on a worker thread:
//
//   PreparedImage p = co_await prepareImageOffThread({bytes, ImageSendQuality::standard, "image/jpeg"});
//   if (!p.image) ... not a picture this computer can decode (HEIC/HEIF and WebP among them)
//   upload bytes = p.image->bytes, width/height, mediaType; thumbnailUrl = p.thumbnailDataUri
//
// Orientation tags are applied, so sizes are those of the upright picture.
// Bytes that go out as they are lose their EXIF and XMP blocks (and with them
// any GPS position) in JPEG and PNG files; a JPEG keeps only a bare
// orientation tag so that it still shows upright.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

enum class ImageSendQuality { standard, original };

struct PrepareImageJob {
    QByteArray bytes;
    ImageSendQuality quality = ImageSendQuality::standard;
    QString mediaType = QStringLiteral("image/jpeg");  // the caller's best knowledge
};

struct ProcessedSendImage {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    QString mediaType;
};

struct PreparedImage {
    std::optional<ProcessedSendImage> image;  // nothing: the bytes did not decode
    std::optional<QString> thumbnailDataUri;
};

inline constexpr int kSendMaxSide = 1600;
inline constexpr int kSendJpegQuality = 80;
inline constexpr qsizetype kThumbnailMaxChars = 20000;

PreparedImage prepareImageForSend(const PrepareImageJob& job);
std::optional<ProcessedSendImage> processImageForSend(const QByteArray& bytes, const QString& mediaType,
                                                      ImageSendQuality quality);
// "data:image/jpeg;base64,…" of at most 20,000 characters, or nothing.
std::optional<QString> buildThumbnailDataUri(const QByteArray& bytes);
// The image bytes of a base64 data URI, or nothing.
std::optional<QByteArray> decodeThumbnailDataUri(const QString& text);

// The same bytes without EXIF, XMP and IPTC blocks (JPEG) or text, time and
// EXIF chunks (PNG); a JPEG whose orientation is not the plain one gets a
// minimal EXIF block holding only that orientation. Other formats come back
// unchanged.
QByteArray withoutImageMetadata(const QByteArray& bytes, int exifOrientation = 1);

// prepareImageForSend on a worker of the global thread pool.
QFuture<PreparedImage> prepareImageInBackground(PrepareImageJob job);
QCoro::Task<PreparedImage> prepareImageOffThread(PrepareImageJob job);

}  // namespace casoru
