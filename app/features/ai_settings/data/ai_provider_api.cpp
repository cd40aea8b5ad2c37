/*
 * Builds the request bodies, sends them through ApiClient and reads the answers for the
 * configuration, the catalog, the connection test and the fallback chain. The coroutines stay
 * thin: a static builder makes the JSON, ApiClient carries it, and a static reader or a record's
 * fromJson turns the answer's data into a value. Several readers here also serve coroutines that
 * handle computers, credits and shares. Nothing is kept between calls, so they may run in any
 * order.
 */
#include "app/features/ai_settings/data/ai_provider_api.h"

#include "app/shared/services/api_client.h"

namespace casoru {

namespace {

// An absent value leaves the key out, while an empty one is written: model "" gives "model":"" and
// std::nullopt gives no "model" at all, so the body keeps "cleared" apart from "not mentioned".
void putAiProviderKey(Json& body, const char* key, const std::optional<QString>& value)
{
    if (value)
        body[key] = value->toStdString();
}

}  // namespace

QCoro::Task<AiProviderConfig> AiProviderApi::getConfig()
{
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/config"));
    // An answer without data reads as an empty object, and each field then keeps its default. A
    // failed request throws at the co_await instead and never looks like a default choice.
    co_return AiProviderConfig::fromJson(answer.dataOrEmpty());
}

// The order of the statements is the order of the keys on the wire, because the JSON type keeps
// insertion order; moving a line changes the body.
Json AiProviderApi::saveConfigBody(const QString& provider, bool useDeviceControl, const SaveConfigOptions& options)
{
    Json body = Json::object();
    body["provider"] = provider.toStdString();
    putAiProviderKey(body, "baseUrl", options.baseUrl);
    putAiProviderKey(body, "model", options.model);
    putAiProviderKey(body, "apiKey", options.apiKey);
    body["useDeviceControl"] = useDeviceControl;
    putAiProviderKey(body, "hostDeviceId", options.hostDeviceId);
    putAiProviderKey(body, "backend", options.backend);
    // This tests for presence, not for the flag itself: an optional holding false still sends
    // "keepModelLoaded": false.
    if (options.keepModelLoaded)
        body["keepModelLoaded"] = *options.keepModelLoaded;
    putAiProviderKey(body, "sharedProviderId", options.sharedProviderId);
    return body;
}

// The parameters are taken by value because the coroutine's frame must own them across the
// suspension; a reference could outlive the caller's object.
QCoro::Task<bool> AiProviderApi::saveConfig(QString provider, bool useDeviceControl, SaveConfigOptions options)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = saveConfigBody(provider, useDeviceControl, options);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/config"), std::move(o));
    co_return answer.success;
}

QList<AiProviderInfo> AiProviderApi::readCatalog(const Json& data)
{
    QList<AiProviderInfo> out;
    for (const Json& item : aiprovider::listAnswer(data))
        out.append(AiProviderInfo::fromJson(item));
    return out;
}

QList<AiHost> AiProviderApi::readHosts(const Json& data)
{
    QList<AiHost> out;
    for (const Json& item : aiprovider::listAnswer(data))
        out.append(AiHost::fromJson(item));
    return out;
}

// Looks only under "tokens" or "Tokens", and anything there that is not a list reads as no tokens
// instead of throwing.
QList<HubDeviceTokenInfo> AiProviderApi::readHubDeviceTokens(const Json& data)
{
    QList<HubDeviceTokenInfo> out;
    for (const Json& item : aiprovider::objectsUnder(data, {"tokens", "Tokens"}))
        out.append(HubDeviceTokenInfo::fromJson(item));
    return out;
}

QList<AiCreditPack> AiProviderApi::readPacks(const Json& data)
{
    // A bare list arrives under "value"; without one the data itself
    // would have to be the list, and data is always an object.
    QList<AiCreditPack> out;
    const Json* list = aiprovider::entry(data, {"value"});
    if (!list)
        list = &data;
    // "items" is not consulted here, so {"items": [...]} yields no packs, as does a "value" that
    // is not a list.
    if (!list->is_array())
        return out;
    for (const Json& item : *list) {
        if (item.is_object())
            out.append(AiCreditPack::fromJson(item));
    }
    return out;
}

QList<SharedProvider> AiProviderApi::readSharedList(const Json& data)
{
    QList<SharedProvider> out;
    for (const Json& item : aiprovider::listAnswer(data))
        out.append(SharedProvider::fromJson(item));
    return out;
}

// The first key with a non-null value wins, so "languages": null still lets "Languages" be used.
QStringList AiProviderApi::readNamedTexts(const Json& data, const char* first, const char* second)
{
    return aiprovider::texts(data, {first, second});
}

AiPackPurchaseResult AiProviderApi::readPurchase(const Json& data, const QString& currencySent)
{
    AiPackPurchaseResult r;
    r.paid = aiprovider::flag(data, {"paid"});
    r.credits = _ci(data, "credits", "Credits");
    r.walletBalanceMinor = _ci(data, "walletBalanceMinor", "WalletBalanceMinor");
    // An answer that names no currency is taken to be in the one the request was sent with.
    r.currency = aiprovider::textOr(data, {"currency", "Currency"}, currencySent);
    return r;
}

QCoro::Task<QList<AiProviderInfo>> AiProviderApi::catalog()
{
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/catalog"));
    co_return readCatalog(answer.dataOrEmpty());
}

// The model is a parameter of its own, not part of the options, yet it goes between baseUrl and
// apiKey to keep the key order.
Json AiProviderApi::testBody(const QString& provider, const std::optional<QString>& model, const TestOptions& options)
{
    Json body = Json::object();
    body["provider"] = provider.toStdString();
    putAiProviderKey(body, "baseUrl", options.baseUrl);
    putAiProviderKey(body, "model", model);
    putAiProviderKey(body, "apiKey", options.apiKey);
    putAiProviderKey(body, "hostDeviceId", options.hostDeviceId);
    putAiProviderKey(body, "backend", options.backend);
    // Presence has to be checked before the text is read, and an empty prompt is dropped here,
    // unlike the other optional texts, which are sent even when empty.
    if (options.prompt && !options.prompt->isEmpty())
        body["prompt"] = options.prompt->toStdString();
    if (options.withSkills)
        body["withSkills"] = true;
    return body;
}

QCoro::Task<AiTestResult> AiProviderApi::test(QString provider, std::optional<QString> model, TestOptions options)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = testBody(provider, model, options);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/test"), std::move(o));
    co_return AiTestResult::fromJson(answer.dataOrEmpty());
}

QCoro::Task<AiChain> AiProviderApi::getChain()
{
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/chain"));
    co_return AiChain::fromJson(answer.dataOrEmpty());
}

QCoro::Task<bool> AiProviderApi::saveChain(AiChain chain)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    // Hops with a stored key carry a marker instead of the key, so a chain that was read can be
    // saved again without the key ever being in this program's hands.
    o.body = chain.toJson();
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/AiProvider/chain"), std::move(o));
    co_return answer.success;
}

}  // namespace casoru
