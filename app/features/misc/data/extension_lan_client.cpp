/*
 * Reads and switches a plug's sockets over plain HTTP with signed requests. Both public calls go
 * through send(), which checks the address, waits for the account's key, signs, and then waits for
 * the answer. sockets() passes the answer's body to readSockets(), which builds one entry per
 * array element by way of fromMap(), while setSocket() sends the JSON text of statusBody(). These
 * calls are coroutines, so their parameters are taken by value to stay alive across each wait.
 */
#include "app/features/misc/data/extension_lan_client.h"

#include <QPointer>
#include <QUrl>

#include <climits>

#include "app/core/json_depth.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = nlohmann::ordered_json;

// The first member of keys that is present and not null.
QString textOf(const Json& value)
{
    // Any JSON value becomes text, so an id sent as the number 7 reads "7"; an object or array
    // becomes its JSON text.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(value.dump());
}

}  // namespace

ExtensionSocket ExtensionSocket::fromMap(const Json& map, int position)
{
    const int number = position + 1;
    ExtensionSocket s;
    const Json* id = firstPresent(map, {"socketId", "id"});
    s.id = id ? textOf(*id) : QString::number(number);
    const Json* label = firstPresent(map, {"socketName", "name"});
    s.label = label ? textOf(*label) : QStringLiteral("Socket %1").arg(number);
    const Json* name = firstPresent(map, {"name"});
    s.name = name ? textOf(*name) : QString();
    // Only a JSON boolean can set this: a "status" of 1 or "true" reads as off, and the later keys
    // are not consulted once one was found.
    const Json* on = firstPresent(map, {"status", "isOn", "enabled"});
    s.on = on && on->is_boolean() && on->get<bool>();
    const Json* pin = firstPresent(map, {"pin", "pinNumber"});
    if (!pin) {
        // Without a pin the 1-based position stands in: the third entry gets pin 3.
        s.pin = number;
    } else if (pin->is_number_integer() && pin->get<qint64>() >= INT_MIN && pin->get<qint64>() <= INT_MAX) {
        // The range test comes before this narrowing cast, so 3000000000 ends in the error below
        // instead of a wrapped pin.
        s.pin = static_cast<int>(pin->get<qint64>());
    } else {
        throw LanRequestError(QStringLiteral("Socket %1: the pin %2 is not a whole number")
                                  .arg(number)
                                  .arg(QString::fromStdString(pin->dump())));
    }
    return s;
}

QList<ExtensionSocket> ExtensionLanClient::readSockets(const QByteArray& body)
{
    const Json parsed = parseJsonBounded(body);
    if (!parsed.is_array())
        throw LanRequestError(QStringLiteral("The device did not answer with a list of sockets"));
    QList<ExtensionSocket> out;
    int position = 0;
    for (const Json& entry : parsed) {
        // One entry that is not an object fails the whole list instead of being skipped, so a
        // position is the entry's true index in the array.
        if (!entry.is_object())
            throw LanRequestError(QStringLiteral("The device did not answer with a list of sockets"));
        out.append(ExtensionSocket::fromMap(entry, position++));
    }
    return out;
}

QByteArray ExtensionLanClient::statusBody(const ExtensionSocket& socket, bool on)
{
    Json body;
    body["socketId"] = socket.id.toStdString();
    body["socketName"] = socket.label.toStdString();
    body["pinNumber"] = socket.pin;
    body["status"] = on;
    return QByteArray::fromStdString(body.dump());
}

QCoro::Task<PlainHttp::Answer> ExtensionLanClient::send(QByteArray method, QString host, QString path, QByteArray body)
{
    host = host.trimmed();
    if (!LanDeviceClient::isPrivateHost(host))
        throw LanRequestError(QStringLiteral("The device has no address on the local network"));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(path);
    // StrictMode refuses a malformed authority, and one with a user part is refused here as well,
    // before the key is asked for.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        throw LanRequestError(QStringLiteral("The device has no address on the local network"));

    // The client may be destroyed while the key is being fetched, so this guard is tested before
    // http_ is touched.
    QPointer<ExtensionLanClient> self(this);
    const std::optional<LanKeyPair> key = co_await credentials_.getOrRefresh();
    if (!self)
        throw LanRequestError(QStringLiteral("The request was cancelled"));
    // The plug only obeys requests it can tell are the account's own.
    if (!key)
        throw LanRequestError(
            QStringLiteral("Local control needs this account's LAN key; connect to the internet once"));
    // The signature is made over body, method and path, so these must be the very values sent
    // below.
    const QString signature = LanAuth::sign(QString::fromUtf8(body), QString::fromLatin1(method), LanAuth::newNonce(),
                                            path, key->psk, key->id, LanAuth::nowSecs());
    if (signature.isEmpty())
        throw LanRequestError(QStringLiteral("This account's LAN key cannot sign requests"));
    PlainHttp::Headers headers{{QByteArray(LanAuth::kHeaderName), signature.toUtf8()}};
    std::optional<QByteArray> payload;
    // A GET is signed over an empty body and sent without payload or content type. The comparison
    // has to stay ahead of the send, which moves method away.
    if (method == "POST") {
        headers.prepend({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        payload = body;
    }
    const std::optional<PlainHttp::Answer> answer =
        co_await http_.send(std::move(method), url, std::move(headers), std::move(payload), kTimeoutMs);
    if (!answer)
        throw LanRequestError(QStringLiteral("The device did not answer on the local network"));
    co_return *answer;
}

QCoro::Task<QList<ExtensionSocket>> ExtensionLanClient::sockets(QString host)
{
    const PlainHttp::Answer answer =
        co_await send(QByteArrayLiteral("GET"), std::move(host), QStringLiteral("/socket"), QByteArray());
    // The body counts whatever the status: a plug answers its list with any.
    co_return readSockets(answer.body);
}

QCoro::Task<> ExtensionLanClient::setSocket(QString host, ExtensionSocket socket, bool on)
{
    const PlainHttp::Answer answer =
        co_await send(QByteArrayLiteral("POST"), std::move(host), QStringLiteral("/status"), statusBody(socket, on));
    // Unlike the list, a toggle is judged by its status alone; the answer's body is ignored.
    if (answer.status < 200 || answer.status > 299)
        throw LanRequestError(QStringLiteral("Local toggle failed"));
}

}  // namespace casoru
