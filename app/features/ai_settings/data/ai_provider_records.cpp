/*
 * Turns the backend's loosely typed JSON into plain records and turns some of them back into
 * request bodies. The helpers in aiprovider hold the reading rules: which spelling of a key is
 * used, what counts as absent, and whether a wrong type is tolerated or thrown as JsonTypeError.
 * Each fromJson starts from a default record and overwrites it field by field through those
 * helpers, so an incomplete answer still gives a usable value. Records that are saved again have a
 * toJson that must agree with their fromJson.
 */
#include "app/features/ai_settings/data/ai_provider_records.h"

#include "app/shared/models/device_models.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace aiprovider {

namespace {

// A string is taken as it is, because dump() would put quotes around it; everything else becomes
// its JSON text, so 42 reads as "42" and true as "true".
QString aiProviderTextForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace

// The base of the other key lookups. A null counts as absent and the next spelling is tried:
// {"id": null, "Id": "x"} yields "x". The result points into the map, so it must not outlive it; a
// map that is not an object has no entries.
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

// The fallback replaces only an absent or null value; an empty string that is present stays empty.
QString textOr(const Json& map, Keys keys, const QString& fallback)
{
    return text(map, keys).value_or(fallback);
}

bool flag(const Json& map, Keys keys, bool whenAbsent)
{
    const Json* v = entry(map, keys);
    if (!v)
        return whenAbsent;
    // Only a real JSON true counts. A present value of another type, such as "true" or 1, reads as
    // false even where whenAbsent is true, for that default covers only a missing or null value.
    return v->is_boolean() && v->get<bool>();
}

// The strict list reader: absent gives an empty list, but a present value of another type throws,
// so a malformed answer isn't mistaken for "nothing there". objectsUnder is the lenient
// counterpart.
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
        // Nulls are dropped and other items take their text form: ["a", null, 7] gives "a" and
        // "7".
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
    // "items" is looked up only when the key "value" is missing altogether; a "value" that is null
    // or not a list ends in an empty result.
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

// Never throws: a missing key, a wrong type and items that are not objects all just shrink the
// result. The order of the remaining objects is kept.
QList<Json> objectsUnder(const Json& map, Keys keys)
{
    QList<Json> out;
    const Json* v = entry(map, keys);
    if (!v || !v->is_array())
        return out;
    for (const Json& item : *v) {
        if (item.is_object())
            out.append(item);
    }
    return out;
}

}  // namespace aiprovider

// Goes through the text form, so 12, "12" and " 12 " all give 12. Whatever is not a whole number
// in the range of qint64 gives 0: "1.5", true, or a value too large. A caller therefore can't tell
// a real 0 from an unreadable one.
qint64 _ci(const Json& map, const char* first, const char* second)
{
    const std::optional<QString> t = aiprovider::text(map, {first, second});
    if (!t)
        return 0;
    bool ok = false;
    const qint64 n = t->trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Absent, blank and unreadable times all become std::nullopt, so one bad timestamp doesn't spoil
// the record around it. Valid times are converted to UTC, which lets them be compared without
// regard to the offset they were sent with.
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
    // The one reader here that rejects a non-object outright. The others would take it as a map
    // without entries and answer a record of defaults, which for the configuration would pass for
    // the user's real choice.
    if (!map.is_object())
        throw JsonTypeError(std::string("expected an AI configuration object, got ") + map.type_name());
    AiProviderConfig c;
    // Passing the field itself as the fallback keeps the default declared in the record, so that
    // default is stated in one place only. Other readers below use the same pattern.
    c.provider = aiprovider::textOr(map, {"provider"}, c.provider);
    c.providerName = aiprovider::textOr(map, {"providerName"});
    c.baseUrl = aiprovider::textOr(map, {"baseUrl"});
    c.model = aiprovider::textOr(map, {"model"});
    c.hasApiKey = aiprovider::flag(map, {"hasApiKey"});
    c.apiKeyMasked = aiprovider::textOr(map, {"apiKeyMasked"});
    // Absent means true here, unlike the other flags of this record.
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
    // A provider that doesn't say is assumed to need a key.
    p.requiresApiKey = aiprovider::flag(map, {"requiresApiKey", "RequiresApiKey"}, true);
    p.requiresBaseUrl = aiprovider::flag(map, {"requiresBaseUrl", "RequiresBaseUrl"});
    p.defaultBaseUrl = aiprovider::textOr(map, {"defaultBaseUrl", "DefaultBaseUrl"});
    p.defaultModel = aiprovider::textOr(map, {"defaultModel", "DefaultModel"});
    // Throws when the suggestions are present but not a list, which makes the reading of the whole
    // catalog fail and not just this entry.
    p.suggestedModels = aiprovider::texts(map, {"suggestedModels", "SuggestedModels"});
    p.hint = aiprovider::textOr(map, {"hint", "Hint"});
    return p;
}

AiTestResult AiTestResult::fromJson(const Json& map)
{
    AiTestResult r;
    r.ok = aiprovider::flag(map, {"ok"});
    // One field serves both outcomes: the sample text when ok, the error text otherwise. An answer
    // without "ok" counts as failed and reads "Failed" unless it has an "error".
    r.message = r.ok ? aiprovider::textOr(map, {"sample"}, QStringLiteral("OK"))
                     : aiprovider::textOr(map, {"error"}, QStringLiteral("Failed"));
    return r;
}

AiChainHop AiChainHop::fromJson(const Json& map)
{
    AiChainHop h;
    h.provider = aiprovider::textOr(map, {"provider"}, h.provider);
    // These stay optional, not empty texts, so that toJson can leave out exactly what the backend
    // left out and a chain survives being read and saved.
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
    // The record knows only that a key exists, never the key, so it sends the marker kStoredKey in
    // its place. A hop without a key sends no "apiKey" at all.
    if (hasApiKey)
        j["apiKey"] = kStoredKey;
    // Written even when false, in contrast to the optional keys above.
    j["keepModelLoaded"] = keepModelLoaded;
    return j;
}

AiChain AiChain::fromJson(const Json& map)
{
    AiChain c;
    // The order of the hops is kept. A "chain" that is not a list throws; read as empty, it could
    // be saved back and wipe the user's hops.
    for (const Json& hop : aiprovider::requiredList(map, {"chain", "Chain"})) {
        if (hop.is_object())
            c.chain.append(AiChainHop::fromJson(hop));
    }
    c.disableManagedFallback = aiprovider::flag(map, {"disableManagedFallback", "DisableManagedFallback"});
    return c;
}

Json AiChain::toJson() const
{
    // An empty chain is sent as an empty list, not as a missing key.
    Json hops = Json::array();
    for (const AiChainHop& hop : chain)
        hops.push_back(hop.toJson());
    Json j = Json::object();
    j["chain"] = std::move(hops);
    j["disableManagedFallback"] = disableManagedFallback;
    return j;
}

// --- the user's computers ---------------------------------------------------

AiHostCaps AiHostCaps::fromJson(const Json& map)
{
    AiHostCaps c;
    c.stt = aiprovider::flag(map, {"Stt", "stt"});
    c.tts = aiprovider::flag(map, {"Tts", "tts"});
    return c;
}

bool AiHostBackend::isTts() const
{
    // Reported capabilities decide alone; the id is only a guess for a backend that reports none.
    // With caps present and tts false, even "edge-tts" is no speech backend.
    return caps ? caps->tts : id == QLatin1String("edge-tts");
}

bool AiHostBackend::isStt() const
{
    // The same rule as in isTts, with "whisper" as the id that stands in for missing capabilities.
    return caps ? caps->stt : id == QLatin1String("whisper");
}

AiHostBackend AiHostBackend::fromJson(const Json& map)
{
    AiHostBackend b;
    b.id = aiprovider::textOr(map, {"Id", "id"});
    b.kind = aiprovider::textOr(map, {"Kind", "kind"}, b.kind);
    b.status = aiprovider::textOr(map, {"Status", "status"});
    b.models = aiprovider::texts(map, {"Models", "models"});
    const Json* caps = aiprovider::entry(map, {"Caps", "caps"});
    // An empty caps object still sets the capabilities, with both flags false, and so switches off
    // the guess by id. A value that is not an object leaves them unset and the guess in force.
    if (caps && caps->is_object())
        b.caps = AiHostCaps::fromJson(*caps);
    return b;
}

// A name without a tag matches any tag, in either direction: "llama3" matches a loaded
// "llama3:8b", and "llama3:8b" matches a loaded "llama3". Two different tags don't match. The
// colon in the prefix keeps "llama3" from matching "llama30:8b".
bool AiHost::isModelLoaded(const QString& model) const
{
    const QString tagged = model + QLatin1Char(':');
    for (const QString& m : loadedModels) {
        if (m == model || m.startsWith(tagged) || model.startsWith(m + QLatin1Char(':')))
            return true;
    }
    return false;
}

AiHost AiHost::fromJson(const Json& map)
{
    AiHost h;
    h.deviceId = aiprovider::textOr(map, {"DeviceId", "deviceId"});
    h.name = aiprovider::textOr(map, {"Name", "name"});
    h.os = aiprovider::textOr(map, {"Os", "os"});
    // A computer that doesn't state its state counts as online.
    h.online = aiprovider::flag(map, {"Online", "online"}, true);
    // Throws on a value that is not a list. Within AiProviderApi::hosts that counts as a failed
    // request, so the last good list is shown instead of computers without engines.
    for (const Json& b : aiprovider::requiredList(map, {"Backends", "backends"})) {
        if (b.is_object())
            h.backends.append(AiHostBackend::fromJson(b));
    }
    h.loadedModels = aiprovider::texts(map, {"LoadedModels", "loadedModels"});
    return h;
}

HubDeviceTokenInfo HubDeviceTokenInfo::fromJson(const Json& map)
{
    HubDeviceTokenInfo t;
    t.sessionId = aiprovider::textOr(map, {"sessionId", "SessionId"});
    t.deviceId = aiprovider::textOr(map, {"deviceId", "DeviceId"});
    t.deviceName = aiprovider::textOr(map, {"deviceName", "DeviceName"});
    // Empty when the time is missing or unreadable, so an unset value doesn't prove that the token
    // has no expiry.
    t.expiresAt = _dt(map, "expiresAt", "ExpiresAt");
    return t;
}

HubDeviceTokenMint HubDeviceTokenMint::fromJson(const Json& map)
{
    HubDeviceTokenMint m;
    m.deviceToken = aiprovider::textOr(map, {"deviceToken", "DeviceToken"});
    return m;
}

HfTokenInfo HfTokenInfo::fromJson(const Json& map)
{
    HfTokenInfo t;
    t.hasUserToken = aiprovider::flag(map, {"hasUserToken"});
    t.userTokenMasked = aiprovider::textOr(map, {"userTokenMasked"});
    // Keeps the record's declared source when the answer names none.
    t.source = aiprovider::textOr(map, {"source"}, t.source);
    t.token = aiprovider::textOr(map, {"token"});
    return t;
}

// --- voice, credits, usage, sharing and health ------------------------------

bool VoiceProfile::usesBridge() const
{
    // One side is enough: speech input on "managed" and output on another provider still gives
    // true. Only when both are exactly "managed" is it false.
    return sttProvider != QLatin1String("managed") || ttsProvider != QLatin1String("managed");
}

VoiceProfile VoiceProfile::fromJson(const Json& map)
{
    VoiceProfile v;
    // The providers and the language fall back to the record's own defaults, so an empty answer
    // gives the default profile.
    v.sttProvider = aiprovider::textOr(map, {"sttProvider"}, v.sttProvider);
    v.sttHostDeviceId = aiprovider::textOr(map, {"sttHostDeviceId"});
    v.ttsProvider = aiprovider::textOr(map, {"ttsProvider"}, v.ttsProvider);
    v.ttsHostDeviceId = aiprovider::textOr(map, {"ttsHostDeviceId"});
    v.voice = aiprovider::textOr(map, {"voice"});
    v.language = aiprovider::textOr(map, {"language"}, v.language);
    return v;
}

Json VoiceProfile::toJson() const
{
    Json j = Json::object();
    j["sttProvider"] = sttProvider.toStdString();
    // An empty host id is left out rather than sent as "", here and for the speech output below;
    // voice and language go out even when empty.
    if (!sttHostDeviceId.isEmpty())
        j["sttHostDeviceId"] = sttHostDeviceId.toStdString();
    j["ttsProvider"] = ttsProvider.toStdString();
    if (!ttsHostDeviceId.isEmpty())
        j["ttsHostDeviceId"] = ttsHostDeviceId.toStdString();
    j["voice"] = voice.toStdString();
    j["language"] = language.toStdString();
    return j;
}

AiCredits AiCredits::fromJson(const Json& map)
{
    AiCredits c;
    c.planKey = aiprovider::textOr(map, {"PlanKey", "planKey"}, c.planKey);
    c.monthlyTotal = _ci(map, "MonthlyTotal", "monthlyTotal");
    c.monthlyRemaining = _ci(map, "MonthlyRemaining", "monthlyRemaining");
    c.purchased = _ci(map, "Purchased", "purchased");
    // Taken from the answer, not computed from the monthly and purchased amounts, so the three
    // need not add up when a field is missing: an absent total reads as 0.
    c.totalRemaining = _ci(map, "TotalRemaining", "totalRemaining");
    return c;
}

// The code is compared without regard to case, and any code other than USD or EUR gets the GBP
// amount: "usd" gives usdMinor, "JPY" gives gbpMinor. The caller must not label such a price with
// the code it asked for.
qint64 AiCreditPack::priceMinorFor(const QString& currency) const
{
    const QString code = currency.toUpper();
    if (code == QLatin1String("USD"))
        return usdMinor;
    if (code == QLatin1String("EUR"))
        return eurMinor;
    return gbpMinor;
}

AiCreditPack AiCreditPack::fromJson(const Json& map)
{
    AiCreditPack p;
    p.id = aiprovider::textOr(map, {"Id", "id"});
    p.name = aiprovider::textOr(map, {"Name", "name"});
    // A missing or unreadable amount becomes 0, here and in the prices below, so a pack lacking
    // one currency shows a price of 0 there.
    p.credits = _ci(map, "Credits", "credits");
    p.gbpMinor = _ci(map, "GbpMinor", "gbpMinor");
    p.usdMinor = _ci(map, "UsdMinor", "usdMinor");
    p.eurMinor = _ci(map, "EurMinor", "eurMinor");
    p.highlighted = aiprovider::flag(map, {"Highlighted", "highlighted"});
    return p;
}

AiByoUsageItem AiByoUsageItem::fromJson(const Json& map)
{
    AiByoUsageItem u;
    // Lowered on reading because forProvider compares against a lowered id; without this an answer
    // with "OpenAI" would never be found.
    u.provider = aiprovider::textOr(map, {"Provider", "provider"}).toLower();
    u.promptTokens = _ci(map, "PromptTokens", "promptTokens");
    u.completionTokens = _ci(map, "CompletionTokens", "completionTokens");
    u.totalTokens = _ci(map, "TotalTokens", "totalTokens");
    u.chatRoomCount = _ci(map, "ChatRoomCount", "chatRoomCount");
    return u;
}

// Lowers only the wanted id and relies on fromJson having lowered the stored ones. The first match
// wins if a provider occurs twice, and std::nullopt means that no usage was listed, which differs
// from an item with zeros.
std::optional<AiByoUsageItem> AiByoUsage::forProvider(const QString& id) const
{
    const QString wanted = id.toLower();
    for (const AiByoUsageItem& item : providers) {
        if (item.provider == wanted)
            return item;
    }
    return std::nullopt;
}

AiByoUsage AiByoUsage::fromJson(const Json& map)
{
    AiByoUsage u;
    for (const Json& item : aiprovider::objectsUnder(map, {"Providers", "providers"}))
        u.providers.append(AiByoUsageItem::fromJson(item));
    return u;
}

SharedProvider SharedProvider::fromJson(const Json& map)
{
    SharedProvider p;
    p.id = aiprovider::textOr(map, {"id"});
    p.ownerName = aiprovider::textOr(map, {"ownerName"});
    p.kind = aiprovider::textOr(map, {"kind"}, p.kind);
    p.providerName = aiprovider::textOr(map, {"providerName"});
    p.model = aiprovider::textOr(map, {"model"});
    p.displayName = aiprovider::textOr(map, {"displayName"});
    p.scope = aiprovider::textOr(map, {"scope"}, p.scope);
    // Absent means offline here, the opposite of AiHost, so a share is offered as reachable only
    // when the answer says so.
    p.online = aiprovider::flag(map, {"online"});
    return p;
}

ProviderHealthState ProviderHealthState::fromJson(const Json& map)
{
    ProviderHealthState h;
    h.provider = aiprovider::textOr(map, {"provider", "Provider"});
    // A provider that reports no state counts as healthy and thus stays out of coolingDown().
    h.healthy = aiprovider::flag(map, {"healthy", "Healthy"}, true);
    h.consecutiveFailures = _ci(map, "consecutiveFailures", "ConsecutiveFailures");
    h.openUntil = _dt(map, "openUntil", "OpenUntil");
    return h;
}

// Decided by the healthy flag alone: openUntil is not compared with the clock, so a provider whose
// time has passed stays listed until a new answer marks it healthy.
QList<ProviderHealthState> AiProviderHealth::coolingDown() const
{
    QList<ProviderHealthState> out;
    for (const ProviderHealthState& p : providers) {
        if (!p.healthy)
            out.append(p);
    }
    return out;
}

AiProviderHealth AiProviderHealth::fromJson(const Json& map)
{
    AiProviderHealth h;
    // Reads leniently: without a usable list the result has no providers, the same value that
    // getProviderHealth answers on failure.
    for (const Json& item : aiprovider::objectsUnder(map, {"providers", "Providers"}))
        h.providers.append(ProviderHealthState::fromJson(item));
    return h;
}

}  // namespace casoru
