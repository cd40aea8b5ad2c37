/*
 * Decides whether a camera has a direct path on the local network and builds the headers its
 * stream request needs. resolve() works without I/O: it picks a host, then a transport, and
 * answers each dead end with a target whose transport is none and whose label tells why. Its
 * result is handed to streamHeaders(), which waits for the account's LAN key and signs the path of
 * the chosen URL.
 */
#include "app/services/lan/lan_camera_resolver.h"

#include <QUrl>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"

namespace casoru {
namespace {

LanCameraTarget noTarget(const QString& label)
{
    LanCameraTarget t;
    t.label = label;
    return t;
}

// Returns the trimmed text, so the stray blanks isPrivateHost() tolerates at the ends do not get
// into a URL.
std::optional<QString> privateAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && LanDeviceClient::isPrivateHost(trimmed))
        return trimmed;
    return std::nullopt;
}

// The host with the RTSP port: its own when it names one, else 554.
QString rtspAuthority(const QString& host)
{
    QUrl probe;
    probe.setAuthority(host, QUrl::StrictMode);
    if (probe.isValid() && probe.port() > 0)
        return host;
    return host + QStringLiteral(":554");
}

}  // namespace

QString lanCameraTransportName(LanCameraTransport transport)
{
    switch (transport) {
    case LanCameraTransport::none: return QStringLiteral("LanCameraTransport.none");
    case LanCameraTransport::httpMjpeg: return QStringLiteral("LanCameraTransport.httpMjpeg");
    case LanCameraTransport::rtsp: return QStringLiteral("LanCameraTransport.rtsp");
    case LanCameraTransport::webrtcViaHub: return QStringLiteral("LanCameraTransport.webrtcViaHub");
    }
    return QStringLiteral("LanCameraTransport.none");
}

LanCameraTarget LanCameraResolver::resolve(const CameraItem& camera, ConnMode mode)
{
    if (mode != ConnMode::localOnly)
        return noTarget(QStringLiteral("cloud preferred (not localOnly)"));
    // localIP wins; ip is tried only when localIP is blank or not a private host.
    std::optional<QString> host = privateAddress(camera.localIP);
    if (!host)
        host = privateAddress(camera.ip);
    if (!host)
        return noTarget(QStringLiteral("no local path"));
    const QString kind = camera.cameraType.toLower();
    LanCameraTarget t;
    t.host = host;
    if (kind == QLatin1String("iot")) {
        t.transport = LanCameraTransport::httpMjpeg;
        t.url = QStringLiteral("http://") + *host + QStringLiteral("/stream");
        t.requiresAuth = true;
        t.label = QStringLiteral("CaSORU hardware camera on LAN (") + *host + QLatin1Char(')');
        return t;
    }
    // "iot" was settled above, so an "iot" camera whose stream type is RTSP still gets the MJPEG
    // address.
    if (kind == QLatin1String("ip") || camera.streamType.toLower() == QLatin1String("rtsp")) {
        t.transport = LanCameraTransport::rtsp;
        t.url = QStringLiteral("rtsp://") + rtspAuthority(*host) + QLatin1Char('/');
        t.label = QStringLiteral("IP camera RTSP on LAN (") + *host + QLatin1Char(')');
        return t;
    }
    return noTarget(QStringLiteral("no local path"));
}

QCoro::Task<std::optional<QMap<QString, QString>>> LanCameraResolver::streamHeaders(LanCameraTarget target)
{
    using Headers = QMap<QString, QString>;
    if (!target.requiresAuth || !target.url)
        co_return Headers{};
    const std::optional<LanKeyPair> key = co_await credentials_.getOrRefresh();
    if (!key)
        co_return std::nullopt;
    QString path = QUrl(*target.url).path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QString signature = LanAuth::sign(QString(), QStringLiteral("GET"), LanAuth::newNonce(), path, key->psk,
                                            key->id, LanAuth::nowSecs());
    // Same answer as for a missing key, so the caller has one case to handle and sends no unsigned
    // request.
    if (signature.isEmpty())
        co_return std::nullopt;
    Headers headers;
    headers.insert(QString::fromLatin1(LanAuth::kHeaderName), signature);
    co_return headers;
}

}  // namespace casoru
