#pragma once
// The one rule for downloading a picture from an address the backend or a
// record handed over (training picture previews, the uploads screen): a plain
// GET without credentials, only over HTTPS with certificate checks, redirects
// only onward to HTTPS, at most 5 MiB, and a successful answer counts only
// when it says it is an image. The address never reaches a file:, qrc: or
// cleartext handler, and a hostile answer cannot fill the memory.
//
//   const FetchedImage image = co_await SafeImageFetch::fetch(url);   // ImageFetchRefused, TransportError...
//   if (image.ok()) item.imageBase64 = QString::fromLatin1(image.bytes.toBase64());
//   else log("HTTP " + QString::number(image.status));

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace casoru {

// The address or the answer broke the rule; what() says how.
class ImageFetchRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FetchedImage {
    int status = 0;
    QByteArray contentType;
    QByteArray bytes;  // the image on a 2xx answer, else empty
    bool ok() const { return status >= 200 && status < 300; }
};

class SafeImageFetch {
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kTimeoutMs = 20000;

    // Whether the address may be fetched at all: HTTPS with a host.
    static bool allows(const QUrl& url);
    // Whether a Content-Type value names an image ("image/png; q=1").
    static bool isImageType(const QByteArray& contentType);

    // Answers every HTTP answer's status; the body only for a 2xx image.
    // Fails with ImageFetchRefused for an address that is not HTTPS, a 2xx
    // answer that is not an image, or a body over kMaxBytes; with
    // TransportError when no answer came, or a redirect left HTTPS.
    static QCoro::Task<FetchedImage> fetch(QUrl url);
};

}  // namespace casoru
