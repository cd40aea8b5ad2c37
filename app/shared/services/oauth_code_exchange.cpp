// The code exchange of an outside sign-in: the authorisation code (and, for
// Google and Microsoft, the PKCE verifier) for a session of the service.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/platform/network_access.h"
#include "app/platform/redirect_rule.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// A limit on silence, not on the whole exchange: Qt aborts the reply when no bytes move for 12
// seconds.
constexpr int kExchangeTimeoutMs = 12000;

// The first of the keys that is present; a present value that is not a text
// is an error (the caller gives up on the answer).
std::optional<QString> text(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = object.find(key);
        // A null counts as absent and lets the next spelling answer: {"Token": null, "token": "a"}
        // gives "a", while {"Token": 5, "token": "a"} throws.
        if (it == object.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw std::runtime_error("not a text");
        return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

// Gives the manager a type of its own to be looked up by in the registry, so exchanges under one
// registry share it.
struct Network {
    NetworkAccessManager manager;
};

QNetworkAccessManager& network()
{
    return ServiceRegistry::current().state<Network>().manager;
}

}  // namespace

// A std::exception thrown inside ends as false, so the caller cannot tell a refused code from a
// network fault or a malformed answer. The arguments are taken by value because provider is read
// again after the first suspension, when a caller's temporaries could be gone.
QCoro::Task<bool> AppLinkService::exchangeOAuthCode(QString code, std::optional<QString> codeVerifier,
                                                    std::optional<QString> provider)
{
    try {
        const bool github = provider && provider->toLower() == QLatin1String("github");
        const QUrl url = UrlBuilder(casoru::apiBaseUrl())
                             .path(github ? QStringLiteral("/Token/Github") : QStringLiteral("/Token/Exchange"))
                             .query(QStringLiteral("useCookies"), QStringLiteral("false"))
                             .build();
        // The code and verifier travel only over verified TLS.
        if (url.scheme() != QLatin1String("https"))
            throw std::runtime_error("the API base is not HTTPS");

        Json body = Json::object();
        body["code"] = code.toStdString();
        if (provider && !provider->isEmpty())
            body["provider"] = provider->toStdString();
        if (codeVerifier)
            body["codeVerifier"] = codeVerifier->toStdString();
        body["language"] = "en";
        body["timezone"] = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();

        QNetworkRequest request(url);
        TlsTrust::apply(request);
        RedirectRule::apply(request);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(kExchangeTimeoutMs);
        std::unique_ptr<QNetworkReply> reply(network().post(request, QByteArray::fromStdString(body.dump())));
        // Must come before the wait: the event loop can deliver a redirect as soon as the
        // coroutine suspends.
        RedirectRule::watch(reply.get(), true);
        co_await qCoro(reply.get()).waitForFinished();
        if (RedirectRule::refused(reply.get())) {
            debugPrint(QStringLiteral("[AppLink] code exchange redirected to another address; refused"));
            co_return false;
        }
        // Without an HTTP answer, as after a timeout, the attribute is unset and toInt gives 0, so
        // the check below covers network errors too.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        debugPrint(QStringLiteral("[AppLink] code exchange status: %1").arg(status));
        if (status != 200)
            co_return false;

        const Json parsed = parseJsonBounded(reply->readAll());
        if (!parsed.is_object())
            throw std::runtime_error("not a JSON object");
        const auto data = parsed.find("data");
        // Both branches are lvalues, so fields refers into parsed without a copy and parsed must
        // stay alive. {"data": {"token": "a"}} is read inside; {"token": "a"} or a null "data" is
        // read at the top level.
        const Json& fields = data != parsed.end() && data->is_object() ? *data : parsed;

        const auto token = text(fields, {"Token", "token"});
        const auto refresh = text(fields, {"RefreshToken", "refreshToken"});
        const auto userId = text(fields, {"UserId", "userId"});
        SessionSaveOptions options;
        options.providerToken =
            text(fields, {"ProviderToken", "providerToken", "OAuthAccessToken", "oauthAccessToken"});
        options.role = text(fields, {"Role", "role"});
        options.expireDateUtc = text(fields, {"ExpireDate", "expireDate"});
        options.refreshExpireDateUtc = text(fields, {"RefreshTokenExpireDate", "refreshTokenExpireDate"});
        options.provider = provider;
        // Only these three are required; the role, the dates and the provider token may be absent
        // and are handed on as absent.
        if (!token || token->isEmpty() || !refresh || refresh->isEmpty() || !userId || userId->isEmpty())
            co_return false;
        // True is answered only after the save has finished; if it throws a std::exception, the
        // handler below answers false.
        co_await AuthStorage::save(*token, *refresh, *userId, options);
        co_return true;
    } catch (const std::exception&) {
        debugPrint(QStringLiteral("[AppLink] code exchange error"));
        co_return false;
    }
}

}  // namespace casoru
