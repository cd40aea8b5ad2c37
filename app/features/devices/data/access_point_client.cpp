/*
 * Builds the requests to a device, sends them over plain HTTP and reduces the replies to a count,
 * a yes or no, or the raw answer. Each request method goes through exchange, which has urlOf check
 * the host first, so a malformed host ends as "no answer" without a request. Setting up a device
 * combines configBody, which makes the body, with sendConfig, which posts it as given;
 * maySendSecrets is a separate question for the caller to ask beforehand.
 */
#include "app/features/devices/data/access_point_client.h"

#include <QHostAddress>
#include <QPointer>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/platform/wifi_info.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

bool is2xx(const std::optional<PlainHttp::Answer>& a)
{
    return a && a->status >= 200 && a->status <= 299;
}

// Fractions are cut off, so 4.7 gives 4, while 0.5 gives none. The range is checked before each
// cast because converting a double that does not fit an int is undefined. Booleans, strings and
// null give none.
std::optional<int> positiveNumber(const Json& v)
{
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n > 0 && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
        return std::nullopt;
    }
    if (v.is_number()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d >= 1.0 && d <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
    }
    return std::nullopt;
}

// Stricter than positiveNumber: " 4 " gives 4, but "4.7" and numbers too large for an int fail to
// convert and give none.
std::optional<int> positiveText(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

AccessPointClient::AccessPointClient(QObject* parent) : QObject(parent) {}

AccessPointClient::~AccessPointClient() = default;

std::optional<QUrl> AccessPointClient::urlOf(const QString& host, const QString& path)
{
    const QString h = host.trimmed();
    // These characters would let part of the host be taken as a path, user name, query or
    // fragment, and the request would then go somewhere other than the text suggests.
    if (h.isEmpty() || h.contains(QLatin1Char('/')) || h.contains(QLatin1Char('@')) || h.contains(QLatin1Char('?')) ||
        h.contains(QLatin1Char('#')) || h.contains(QLatin1Char('\\')))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(h, QUrl::StrictMode);
    url.setPath(path);
    // An authority that does not parse, such as one with a bad port, shows only in the finished
    // URL, so the checks come last.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// Some values go out under two names: the network password, the token, and the type, once in lower
// case ("SmartPlug" becomes "smartplug") and once as received. The ordered JSON type keeps
// insertion order, so moving a line changes the order in the body.
QByteArray AccessPointClient::configBody(const ProvisioningValues& v)
{
    Json body;
    body["wifiSSID"] = v.wifiSsid.toStdString();
    body["wifiPassword"] = v.wifiPass.toStdString();
    body["password"] = v.wifiPass.toStdString();
    body["deviceName"] = v.deviceName.toStdString();
    body["deviceId"] = v.deviceId.toStdString();
    body["deviceToken"] = v.deviceToken.toStdString();
    body["deviceType"] = v.deviceType.toLower().toStdString();
    body["DeviceType"] = v.deviceType.toStdString();
    body["Token"] = v.deviceToken.toStdString();
    return QByteArray::fromStdString(body.dump());
}

std::optional<int> AccessPointClient::extractSocketCount(const QByteArray& raw)
{
    const QByteArray body = raw.trimmed();
    if (body.isEmpty())
        return std::nullopt;
    const Json j = parseJsonBounded(body);
    // A reply that is not JSON may still be a number as text: "+4" gives 4.
    if (j.is_discarded())
        return positiveText(QString::fromUtf8(body));
    if (j.is_object()) {
        if (const auto top = j.find("socketCount"); top != j.end()) {
            // An unusable count here does not end the search: {"socketCount": 0, "data":
            // {"socketCount": "4"}} gives 4.
            if (const std::optional<int> n = positiveNumber(*top))
                return n;
        }
        const auto data = j.find("data");
        if (data == j.end() || !data->is_object())
            return std::nullopt;
        const auto inner = data->find("socketCount");
        if (inner == data->end())
            return std::nullopt;
        if (inner->is_string())
            return positiveText(QString::fromStdString(inner->get<std::string>()));
        return positiveNumber(*inner);
    }
    if (j.is_string())
        return positiveText(QString::fromStdString(j.get<std::string>()));
    return positiveNumber(j);
}

bool AccessPointClient::isLoopbackHost(const QString& host)
{
    // Going through urlOf drops the port and lowers the case, so "LOCALHOST:8080" counts as
    // loopback.
    const std::optional<QUrl> url = urlOf(host, QStringLiteral("/"));
    if (!url)
        return false;
    if (url->host() == QLatin1String("localhost"))
        return true;
    // Names are not looked up: text that is no IP address gives a null address, and so false.
    const QHostAddress address(url->host());
    return !address.isNull() && address.isLoopback();
}

bool AccessPointClient::maySendSecrets(const QString& host, const WifiInfo& wifi)
{
    if (isLoopbackHost(host))
        return true;
    if (!wifi.available())
        return true;
    // Where Wi-Fi can be queried but no network name comes back, the answer is no. The case of the
    // prefix does not matter, so "Casoru-12" passes.
    const std::optional<QString> ssid = wifi.currentSsid();
    return ssid && ssid->trimmed().startsWith(QLatin1String("casoru"), Qt::CaseInsensitive);
}

// The arguments are taken by value because the coroutine outlives the caller's expression while it
// waits for the reply.
QCoro::Task<std::optional<PlainHttp::Answer>> AccessPointClient::exchange(QByteArray method, QString host, QString path,
                                                                          std::optional<QByteArray> body,
                                                                          qint64 timeoutMs)
{
    const std::optional<QUrl> url = urlOf(host, path);
    if (!url)
        co_return std::nullopt;
    PlainHttp::Headers headers;
    // The body has to be tested here, before the send below moves it away.
    if (body)
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    co_return co_await http_.send(std::move(method), *url, headers, std::move(body), timeoutMs);
}

QCoro::Task<std::optional<int>> AccessPointClient::socketCount(QString host)
{
    const std::optional<PlainHttp::Answer> a =
        co_await exchange("GET", std::move(host), QStringLiteral("/socket-count"), std::nullopt, kSocketCountTimeoutMs);
    if (!is2xx(a))
        co_return std::nullopt;
    co_return extractSocketCount(a->body);
}

QCoro::Task<bool> AccessPointClient::ping(QString host)
{
    const std::optional<PlainHttp::Answer> a =
        co_await exchange("GET", std::move(host), QStringLiteral("/ping"), std::nullopt, kPingTimeoutMs);
    if (!is2xx(a))
        co_return false;
    // The quoted form is a JSON string; any other text, such as "pong", counts as a failed ping
    // even with status 200.
    const QByteArray word = a->body.trimmed().toLower();
    co_return word == "true" || word == "ok" || word == "\"true\"";
}

// False covers a refusal and a time-out alike, and after a time-out the device may already have
// taken the configuration.
QCoro::Task<bool> AccessPointClient::sendConfig(QString host, QByteArray body, qint64 timeoutMs)
{
    const std::optional<PlainHttp::Answer> a =
        co_await exchange("POST", std::move(host), QStringLiteral("/config"), std::move(body), timeoutMs);
    co_return is2xx(a);
}

// Asks the same path as ping but waits up to 3000 ms instead of 700.
QCoro::Task<bool> AccessPointClient::reachable(QString host)
{
    const std::optional<PlainHttp::Answer> a =
        co_await exchange("GET", std::move(host), QStringLiteral("/ping"), std::nullopt, kReachabilityTimeoutMs);
    co_return is2xx(a);
}

// The answer is passed on whatever its status, so the caller has to tell success from refusal.
QCoro::Task<std::optional<PlainHttp::Answer>> AccessPointClient::factoryReset(QString host)
{
    co_return co_await exchange("POST", std::move(host), QStringLiteral("/resetfactory"), QByteArrayLiteral("{}"),
                                kResetTimeoutMs);
}

}  // namespace casoru
