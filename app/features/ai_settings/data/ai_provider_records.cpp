#include "app/features/ai_settings/data/ai_provider_records.h"

#include "app/shared/models/device_models.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace aiprovider {

namespace {

QString aiProviderTextForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace

const Json* entry(const Json& map, Keys keys)
{
    if (!map.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

std::optional<QString> text(const Json& map, Keys keys)
{
    const Json* v = entry(map, keys);
    if (!v)
        return std::nullopt;
    return aiProviderTextForm(*v);
}

QString textOr(const Json& map, Keys keys, const QString& fallback)
{
    return text(map, keys).value_or(fallback);
}

bool flag(const Json& map, Keys keys, bool whenAbsent)
{
    const Json* v = entry(map, keys);
    if (!v)
        return whenAbsent;
    return v->is_boolean() && v->get<bool>();
}

Json requiredList(const Json& map, Keys keys)
{
    const Json* v = entry(map, keys);
    if (!v)
        return Json::array();
    if (!v->is_array())
        throw JsonTypeError(std::string("expected a list under \"") + *keys.begin() + "\", got " + v->type_name());
    return *v;
}

QStringList texts(const Json& map, Keys keys)
{
    QStringList out;
    for (const Json& item : requiredList(map, keys)) {
        if (!item.is_null())
            out << aiProviderTextForm(item);
    }
    return out;
}

QList<Json> listAnswer(const Json& data)
{
    QList<Json> out;
    if (!data.is_object())
        return out;
    auto it = data.find("value");
    if (it == data.end())
        it = data.find("items");
    if (it == data.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (item.is_object())
            out.append(item);
    }
    return out;
}

}  // namespace aiprovider

qint64 _ci(const Json& map, const char* first, const char* second)
{
    const std::optional<QString> t = aiprovider::text(map, {first, second});
    if (!t)
        return 0;
    bool ok = false;
    const qint64 n = t->trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<QDateTime> _dt(const Json& map, const char* first, const char* second)
{
    const std::optional<QString> t = aiprovider::text(map, {first, second});
    if (!t || t->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> at = parseIsoTime(*t);
    if (!at || !at->isValid())
        return std::nullopt;
    return at->toUTC();
}

AiProviderConfig AiProviderConfig::fromJson(const Json& map)
{
    if (!map.is_object())
        throw JsonTypeError(std::string("expected an AI configuration object, got ") + map.type_name());
    AiProviderConfig c;
    c.provider = aiprovider::textOr(map, {"provider"}, c.provider);
    c.providerName = aiprovider::textOr(map, {"providerName"});
    c.baseUrl = aiprovider::textOr(map, {"baseUrl"});
    c.model = aiprovider::textOr(map, {"model"});
    c.hasApiKey = aiprovider::flag(map, {"hasApiKey"});
    c.apiKeyMasked = aiprovider::textOr(map, {"apiKeyMasked"});
    c.useDeviceControl = aiprovider::flag(map, {"useDeviceControl"}, true);
    c.managed = aiprovider::flag(map, {"managed"});
    c.hostDeviceId = aiprovider::textOr(map, {"hostDeviceId"});
    c.backend = aiprovider::textOr(map, {"backend"});
    c.keepModelLoaded = aiprovider::flag(map, {"keepModelLoaded"});
    c.sharedProviderId = aiprovider::textOr(map, {"sharedProviderId"});
    return c;
}

AiProviderInfo AiProviderInfo::fromJson(const Json& map)
{
    AiProviderInfo p;
    p.id = aiprovider::textOr(map, {"id", "Id"});
    p.displayName = aiprovider::textOr(map, {"displayName", "DisplayName"});
    p.kind = aiprovider::textOr(map, {"kind", "Kind"}, p.kind);
    p.managed = aiprovider::flag(map, {"managed", "Managed"});
    p.requiresApiKey = aiprovider::flag(map, {"requiresApiKey", "RequiresApiKey"}, true);
    p.requiresBaseUrl = aiprovider::flag(map, {"requiresBaseUrl", "RequiresBaseUrl"});
    p.defaultBaseUrl = aiprovider::textOr(map, {"defaultBaseUrl", "DefaultBaseUrl"});
    p.defaultModel = aiprovider::textOr(map, {"defaultModel", "DefaultModel"});
    p.suggestedModels = aiprovider::texts(map, {"suggestedModels", "SuggestedModels"});
    p.hint = aiprovider::textOr(map, {"hint", "Hint"});
    return p;
}

AiTestResult AiTestResult::fromJson(const Json& map)
{
    AiTestResult r;
    r.ok = aiprovider::flag(map, {"ok"});
    r.message = r.ok ? aiprovider::textOr(map, {"sample"}, QStringLiteral("OK"))
                     : aiprovider::textOr(map, {"error"}, QStringLiteral("Failed"));
    return r;
}

AiChainHop AiChainHop::fromJson(const Json& map)
{
    AiChainHop h;
    h.provider = aiprovider::textOr(map, {"provider"}, h.provider);
    h.baseUrl = aiprovider::text(map, {"baseUrl"});
    h.model = aiprovider::text(map, {"model"});
    h.hostDeviceId = aiprovider::text(map, {"hostDeviceId"});
    h.backend = aiprovider::text(map, {"backend"});
    h.sharedProviderId = aiprovider::text(map, {"sharedProviderId"});
    h.hasApiKey = aiprovider::flag(map, {"hasApiKey"});
    h.keepModelLoaded = aiprovider::flag(map, {"keepModelLoaded"});
    return h;
}

Json AiChainHop::toJson() const
{
    Json j = Json::object();
    j["provider"] = provider.toStdString();
    const auto put = [&j](const char* key, const std::optional<QString>& value) {
        if (value)
            j[key] = value->toStdString();
    };
    put("baseUrl", baseUrl);
    put("model", model);
    put("hostDeviceId", hostDeviceId);
    put("backend", backend);
    put("sharedProviderId", sharedProviderId);
    if (hasApiKey)
        j["apiKey"] = kStoredKey;
    j["keepModelLoaded"] = keepModelLoaded;
    return j;
}

AiChain AiChain::fromJson(const Json& map)
{
    AiChain c;
    for (const Json& hop : aiprovider::requiredList(map, {"chain", "Chain"})) {
        if (hop.is_object())
            c.chain.append(AiChainHop::fromJson(hop));
    }
    c.disableManagedFallback = aiprovider::flag(map, {"disableManagedFallback", "DisableManagedFallback"});
    return c;
}

Json AiChain::toJson() const
{
    Json hops = Json::array();
    for (const AiChainHop& hop : chain)
        hops.push_back(hop.toJson());
    Json j = Json::object();
    j["chain"] = std::move(hops);
    j["disableManagedFallback"] = disableManagedFallback;
    return j;
}

}  // namespace casoru
