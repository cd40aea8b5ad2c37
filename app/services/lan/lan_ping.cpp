#include "app/services/lan/lan_ping.h"

#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"

namespace casoru {

LanPing::LanPing(LanCredentials& credentials, QObject* parent) : QObject(parent), credentials_(credentials) {}

QByteArray LanPing::answerBody(const QString& requestHeader, const QString& psk, const QString& keyId)
{
    const std::optional<LanAuthHeader> asked = LanAuth::parse(requestHeader);
    if (!asked)
        return {};
    const QString signature = LanAuth::sign(asked->nonce, QString::fromLatin1(kAnswerMethod), LanAuth::newNonce(),
                                            QString::fromLatin1(kPath), psk, keyId, LanAuth::nowSecs());
    return QByteArray::fromStdString(nlohmann::ordered_json{{"auth", signature.toStdString()}}.dump());
}

QCoro::Task<bool> LanPing::ping(QString host)
{
    host = host.trimmed();
    if (!LanDeviceClient::isPrivateHost(host))
        co_return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(QString::fromLatin1(kPath));
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        co_return false;

    QPointer<LanPing> self(this);
    const std::optional<LanKeyPair> key = co_await credentials_.getOrRefresh();
    if (!self)
        co_return false;
    const QString nonce = LanAuth::newNonce();
    PlainHttp::Headers headers;
    if (key) {
        const QString signature = LanAuth::sign(QString(), QStringLiteral("GET"), nonce, QString::fromLatin1(kPath),
                                                key->psk, key->id, LanAuth::nowSecs());
        if (!signature.isEmpty())
            headers.push_back({QByteArray(LanAuth::kHeaderName), signature.toUtf8()});
    }
    ++sent_;
    const std::optional<PlainHttp::Answer> answer =
        co_await http_.send(QByteArrayLiteral("GET"), url, headers, QByteArray(), kTimeoutMs);
    if (!self || !answer || answer->status != 200)
        co_return false;
    const auto body = parseJsonBounded(answer->body);
    const bool signedAnswer = body.is_object() && body.contains("auth");
    if (!signedAnswer)
        co_return true;
    // A plug that signs must sign right: a signature that does not hold is
    // a host that is not the account's plug.
    if (!key || headers.empty() || !body["auth"].is_string())
        co_return false;
    const QString answerHeader = QString::fromStdString(body["auth"].get<std::string>());
    co_return LanAuth::verify(nonce, answerHeader, QString::fromLatin1(kAnswerMethod), QString::fromLatin1(kPath),
                              key->psk, key->id, self->answers_);
}

}  // namespace casoru
