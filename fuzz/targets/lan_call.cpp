// The LAN call readers: a beacon datagram (with its installation's
// signature), and a signalling request as it arrives on a connection, whole
// and split at a point the input chooses. The first byte picks the split;
// the rest is the datagram and the request.
#include <algorithm>

#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_http_request.h"
#include "app/services/lan/lan_installation_identity.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(lan_call)
{
    const QByteArray all = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    if (all.isEmpty())
        return 0;
    const QByteArray bytes = all.mid(1);

    if (const auto beacon = casoru::LanCallDiscovery::readBeacon(bytes)) {
        CASORU_FUZZ_CHECK(!beacon->userId.isEmpty() && !beacon->name.isEmpty());
        CASORU_FUZZ_CHECK(beacon->port > 0 && beacon->port <= 65535);
        CASORU_FUZZ_CHECK(casoru::LanCallDiscovery::readBeacon(beacon->signedText.toUtf8()).has_value());
        // Whatever the datagram names as an installation and its signature
        // goes through the check a receiver makes.
        if (beacon->installationId && beacon->installationSignature && beacon->auth)
            (void)casoru::LanInstallationIdentity::verify(
                *beacon->installationId,
                casoru::LanCallDiscovery::installationSignedText(beacon->userId, beacon->name, beacon->port,
                                                                 *beacon->installationId, *beacon->auth),
                *beacon->installationSignature);
    }

    using Reader = casoru::LanHttpRequestReader;
    Reader whole;
    const Reader::State once = whole.feed(bytes);
    Reader split;
    const qsizetype at = std::min<qsizetype>(qsizetype(static_cast<unsigned char>(all[0])) * 16, bytes.size());
    Reader::State parts = split.feed(bytes.left(at));
    if (parts == Reader::State::needMore)
        parts = split.feed(bytes.mid(at));
    if (once == Reader::State::complete) {
        const casoru::LanHttpRequest& r = whole.request();
        CASORU_FUZZ_CHECK(r.method == "POST");
        CASORU_FUZZ_CHECK(r.body.size() <= Reader::kMaxBodyBytes);
        CASORU_FUZZ_CHECK(r.path.startsWith(QLatin1Char('/')));
    }
    if (once == Reader::State::refused) {
        const int status = whole.refusalStatus();
        CASORU_FUZZ_CHECK(status == 405 || status == 413 || status == 500);
    }
    // The request does not depend on how it was split, except that a split
    // may refuse earlier (a GET seen before the rest arrives is refused
    // either way).
    if (once == Reader::State::complete && parts == Reader::State::complete)
        CASORU_FUZZ_CHECK(split.request().body == whole.request().body && split.request().path == whole.request().path);
    if (once == Reader::State::needMore)
        CASORU_FUZZ_CHECK(parts != Reader::State::complete);
    return 0;
}
