/*
 * Sends a signed switch command to a device on the local network and holds the test for which
 * hosts count as local. toggleSocket() checks the host before it asks for the key, so a foreign
 * host costs no key fetch. It then builds the body once, signs that text and posts it. The host
 * tests work on text alone and look up no names.
 */
#include "app/services/lan/lan_device_client.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"

namespace casoru {

LanDeviceClient::LanDeviceClient(LanCredentials& credentials, QObject* parent)
    : QObject(parent), credentials_(credentials)
{}

bool LanDeviceClient::isIpv4Literal(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // split() keeps empty parts, so "10..0.1" has four and is stopped here. The limit of three
        // digits also keeps value at 999 or less, so it cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

bool LanDeviceClient::isPrivateHost(const QString& host)
{
    QString h = host.trimmed();
    if (h.isEmpty())
        return false;
    for (const QChar c : h) {
        if (c == QLatin1Char('@') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') ||
            c == QLatin1Char('#') || c.isSpace())
            return false;
    }
    if (h.startsWith(QLatin1Char('[')))
        h.remove(0, 1);
    if (h.endsWith(QLatin1Char(']')))
        h.chop(1);
    if (h.contains(QLatin1Char(':')) && !h.contains(QLatin1String("::")))
        h = h.left(h.indexOf(QLatin1Char(':')));
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".local")))
        return true;
    // Must come before the prefix tests: "10.example.com" starts with "10." but is a name, not an
    // address.
    if (!isIpv4Literal(h))
        return false;
    if (h.startsWith(QLatin1String("127.")) || h.startsWith(QLatin1String("10.")) ||
        h.startsWith(QLatin1String("192.168.")) || h.startsWith(QLatin1String("169.254.")))
        return true;
    if (h.startsWith(QLatin1String("172."))) {
        const int second = h.section(QLatin1Char('.'), 1, 1).toInt();
        return second >= 16 && second <= 31;
    }
    return false;
}

QByteArray LanDeviceClient::statusBody(const QString& deviceId, const QString& socketId, bool status)
{
    // ordered_json keeps the order of insertion, so the text is predictable:
    // {"deviceId":"plug-1","socketId":"2","status":true}.
    nlohmann::ordered_json body;
    body["deviceId"] = deviceId.toStdString();
    body["socketId"] = socketId.toStdString();
    body["status"] = status;
    return QByteArray::fromStdString(body.dump());
}

QCoro::Task<bool> LanDeviceClient::toggleSocket(QString deviceId, QString host, QString socketId, bool status)
{
    host = host.trimmed();
    if (!isPrivateHost(host))
        co_return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/status"));
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        co_return false;

    // The client may be destroyed while the key is fetched; the guard is tested before http_ is
    // used.
    QPointer<LanDeviceClient> self(this);
    const std::optional<LanKeyPair> key = co_await credentials_.getOrRefresh();
    // Without the account's key the plug cannot tell the request is ours;
    // the command takes another route instead of going unsigned.
    if (!self || !key)
        co_return false;

    // One buffer serves both the signature and the request, so the signed text and the sent text
    // cannot drift apart.
    const QByteArray body = statusBody(deviceId, socketId, status);
    const QString signature = LanAuth::sign(QString::fromUtf8(body), QStringLiteral("POST"), LanAuth::newNonce(),
                                            QStringLiteral("/status"), key->psk, key->id, LanAuth::nowSecs());
    if (signature.isEmpty())
        co_return false;
    PlainHttp::Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                               {QByteArray(LanAuth::kHeaderName), signature.toUtf8()}};
    const std::optional<PlainHttp::Answer> answer =
        co_await http_.send(QByteArrayLiteral("POST"), url, headers, body, kTimeoutMs);
    co_return answer && answer->status >= 200 && answer->status <= 299;
}

}  // namespace casoru
