// Voice, credits and packs, own-key usage, sharing and provider health.
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

// The shared read path: one request with the default method and an optional query, answered by the
// data alone. The success flag is not passed on, so callers that need it must use aiAccountSend or
// call ApiClient themselves.
QCoro::Task<Json> aiAccountData(QString path, ApiQuery query = {})
{
    ApiRequestOptions o;
    o.query = std::move(query);
    const ApiResponse answer = co_await ApiClient::request(std::move(path), std::move(o));
    co_return answer.dataOrEmpty();
}

// The shared write path, the counterpart of aiAccountData: it answers only the success flag and
// drops the data.
QCoro::Task<bool> aiAccountSend(QString method, QString path, Json body)
{
    ApiRequestOptions o;
    o.method = std::move(method);
    o.body = std::move(body);
    const ApiResponse answer = co_await ApiClient::request(std::move(path), std::move(o));
    co_return answer.success;
}

// Kept apart from getProviderHealth so that the request and the reading of its answer form one
// task; orFallback can then cover a failure in either step.
QCoro::Task<AiProviderHealth> aiProviderHealthOrThrow()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/health"));
    co_return AiProviderHealth::fromJson(data);
}

}  // namespace

QCoro::Task<VoiceProfile> AiProviderApi::getVoiceProfile()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/voice"));
    co_return VoiceProfile::fromJson(data);
}

QCoro::Task<bool> AiProviderApi::saveVoiceProfile(VoiceProfile profile)
{
    Json body = profile.toJson();
    co_return co_await aiAccountSend(QStringLiteral("PUT"), QStringLiteral("/AiProvider/voice"), std::move(body));
}

QCoro::Task<QStringList> AiProviderApi::sttLanguages(QString hostId)
{
    // checkedId runs while the query is built, so a bad id throws before any request exists. The
    // id travels as a query value here, which is why it isn't passed through encodePathSegment.
    ApiQuery query{{QStringLiteral("host"), checkedId(hostId, QStringLiteral("computer"))}};
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/sttLanguages"), std::move(query));
    co_return readNamedTexts(data, "languages", "Languages");
}

QCoro::Task<QStringList> AiProviderApi::voices(QString hostId)
{
    // The backend is fixed to "edge-tts", the same id by which AiHostBackend::isTts recognises a
    // speech backend that reports no capabilities.
    ApiQuery query{{QStringLiteral("host"), checkedId(hostId, QStringLiteral("computer"))},
                   {QStringLiteral("backend"), QStringLiteral("edge-tts")}};
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/voices"), std::move(query));
    co_return readNamedTexts(data, "voices", "Voices");
}

QCoro::Task<bool> AiProviderApi::installSttLanguage(QString hostId, QString language)
{
    Json body = Json::object();
    // The id goes into the body, where it could not change the address, but it passes the same
    // check so that all computer ids obey one rule.
    body["host"] = checkedId(hostId, QStringLiteral("computer")).toStdString();
    body["language"] = language.toStdString();
    co_return co_await aiAccountSend(QStringLiteral("POST"), QStringLiteral("/AiProvider/sttLanguage/install"),
                                     std::move(body));
}

QCoro::Task<AiCredits> AiProviderApi::getCredits()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/credits"));
    co_return AiCredits::fromJson(data);
}

QCoro::Task<QList<AiCreditPack>> AiProviderApi::getPacks()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/credits/packs"));
    co_return readPacks(data);
}

// Turns a refusal by the backend into a result, because the caller has to show it next to the
// packs. Only ApiException is handled that way; a JsonTypeError or any other exception still
// leaves the coroutine.
QCoro::Task<AiPackPurchaseResult> AiProviderApi::purchasePack(QString currency, QString idempotencyKey, QString packId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    Json body = Json::object();
    body["packId"] = packId.toStdString();
    body["currency"] = currency.toStdString();
    body["paymentMethod"] = "wallet";
    // Without a key the field is left out entirely, so an empty text is never sent as if it were a
    // real key shared by several purchases.
    if (!idempotencyKey.isEmpty())
        body["idempotencyKey"] = idempotencyKey.toStdString();
    o.body = std::move(body);
    // After the try exactly one of these two is set: either the request returned, or the
    // ApiException was copied out of the handler. The code below reads "refused" without a check
    // and relies on that.
    std::optional<ApiResponse> answer;
    std::optional<ApiException> refused;
    try {
        answer = co_await ApiClient::request(QStringLiteral("/AiProvider/credits/purchase"), std::move(o));
    } catch (const ApiException& e) {
        refused.emplace(e);
    }
    if (answer)
        co_return readPurchase(answer->dataOrEmpty(), currency);
    AiPackPurchaseResult r;
    const QString reason = refused->message().toLower();
    // The reason is matched in lower case and only counts together with status 400: 400
    // "Insufficient balance" becomes "insufficient_funds", while the same text with status 402, or
    // a 400 "Unknown pack", becomes "error". The backend's wording is therefore part of this
    // contract.
    const bool funds = reason.contains(QLatin1String("insufficient")) || reason.contains(QLatin1String("fund"));
    r.error = refused->status() == 400 && funds ? QStringLiteral("insufficient_funds") : QStringLiteral("error");
    // The message keeps its original case; the lowered copy serves only the matching.
    r.message = refused->message();
    co_return r;
}

QCoro::Task<AiByoUsage> AiProviderApi::getByoUsage()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/byo-usage"));
    co_return AiByoUsage::fromJson(data);
}

QCoro::Task<std::optional<QString>> AiProviderApi::share(std::optional<QStringList> emails, QString scope)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    Json body = Json::object();
    body["scope"] = scope.toStdString();
    // No list and an empty list are treated alike: neither sends "emails". With scope "users" and
    // an empty list the backend therefore sees the scope alone.
    if (emails && !emails->isEmpty()) {
        Json list = Json::array();
        for (const QString& e : *emails)
            list.push_back(e.toStdString());
        body["emails"] = std::move(list);
    }
    o.body = std::move(body);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/share"), std::move(o));
    // An unsuccessful answer that did not throw gives std::nullopt. A successful one always gives
    // a text, so the caller can take a set optional as "the share was accepted".
    if (!answer.success)
        co_return std::nullopt;
    co_return aiprovider::textOr(answer.dataOrEmpty(), {"id"});
}

QCoro::Task<bool> AiProviderApi::unshare(QString shareId)
{
    // The check comes before the encoding because percent-encoding leaves dots as they are: ".."
    // would still be ".." afterwards, whereas an id such as "a/b" becomes the single segment
    // "a%2Fb".
    const QString path = QStringLiteral("/AiProvider/share/") +
        QString::fromLatin1(encodePathSegment(checkedId(shareId, QStringLiteral("share"))));
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(o));
    co_return answer.success;
}

QCoro::Task<QList<SharedProvider>> AiProviderApi::sharedWithMe()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/shared"));
    co_return readSharedList(data);
}

QCoro::Task<QList<SharedProvider>> AiProviderApi::myShares()
{
    const Json data = co_await aiAccountData(QStringLiteral("/AiProvider/shares/mine"));
    co_return readSharedList(data);
}

// A plain function, not a coroutine: it passes on the task that orFallback makes from the throwing
// variant.
QCoro::Task<AiProviderHealth> AiProviderApi::getProviderHealth()
{
    return orFallback(aiProviderHealthOrThrow(), AiProviderHealth{});
}

}  // namespace casoru
