/*
 * Downloads one picture under fixed limits. fetch() first puts the address through allows(), then
 * sends a GET through the shared pinned client, and finally judges the answer by status, type and
 * size in that order.
 */
#include "app/shared/services/safe_image_fetch.h"

#include <chrono>

#include "app/shared/services/api_client.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {

bool SafeImageFetch::allows(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        !url.host().isEmpty();
}

bool SafeImageFetch::isImageType(const QByteArray& contentType)
{
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    // The size test asks for a subtype after the six characters of "image/": "Image/PNG; q=1"
    // becomes "image/png" and passes, while a bare "image/" does not.
    return type.startsWith("image/") && type.size() > 6;
}

QCoro::Task<FetchedImage> SafeImageFetch::fetch(QUrl url)
{
    if (!allows(url))
        throw ImageFetchRefused("only https addresses are downloaded");
    HttpRequest request;
    request.url = url;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("image/*")));
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kTimeoutMs);
    options.maxBodyBytes = kMaxBytes;
    HttpResponse response;
    bool tooLarge = false;
    try {
        // The shared client keeps its connections and ends with the root;
        // its redirect rule follows only onward to HTTPS.
        response = co_await ApiClient::pinnedHttp().send(std::move(request), options);
    } catch (const BodyTooLargeError&) {
        // Only noted here; the throw below turns it into the same ImageFetchRefused as the size
        // check on a finished body.
        tooLarge = true;
    }
    if (tooLarge)
        throw ImageFetchRefused("the picture is larger than 5 MiB");
    FetchedImage out;
    out.status = response.status;
    out.contentType = response.header("Content-Type");
    // Status and type go back without bytes, so a 404 is an answer here, not an exception.
    if (!out.ok())
        co_return out;
    if (!isImageType(out.contentType))
        throw ImageFetchRefused("the answer is not an image (" + out.contentType.toStdString() + ")");
    if (response.body.size() > kMaxBytes)
        throw ImageFetchRefused("the picture is larger than 5 MiB");
    out.bytes = std::move(response.body);
    co_return out;
}

}  // namespace casoru
