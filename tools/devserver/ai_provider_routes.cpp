// The user's AI provider: the configuration (GET and PUT
// "/AiProvider/config"), the catalog of provider kinds, the connection test
// and the fallback chain; the user's computers with their engines, models
// and hub device tokens; the model-hub token; the voice profile, languages
// and voices; credits, packs bought from the wallet and own-key usage;
// sharing; and provider health. Each answers only for the caller's own
// account. Every account starts on the free managed AI; the demo account
// also holds a key for Gemini with Gemini as its first fallback, two
// computers ("Desk", a Linux computer with Ollama and Whisper, and
// "Kitchen Hub"), a voice profile that listens on Desk, the free plan with
// 20 of 50 credits left, packs priced in three currencies and paid from
// the demo wallet, own-key usage of Gemini and OpenAI, a provider shared
// with it and one it shares, and OpenAI cooling down for the first 90 s of
// a run.
// Keys and tokens are never written to the data file: a save keeps only
// whether a key was given and its last characters, and the model-hub and
// device tokens live in memory for the server's run.
#include <QSet>
#include <QUuid>

#include "app/core/clock.h"

#include "tools/devserver/demo_wallet.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace ai_provider_routes {

using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;

// Inclusive: a chain of 16 is saved, one of 17 is refused as a whole and not shortened.
constexpr int kMaxChainHops = 16;
// The demo computers' install jobs: the install, then each fifth of a pull.
constexpr qint64 kDemoInstallMs = 1200;
// With a model to pull there are six reports, 0 to 100 in steps of 20, at 1200, 1900, 2600, 3300,
// 4000 and 4700 ms after the order; "done" follows at 5400 ms.
constexpr qint64 kDemoPullStepMs = 700;
// Counted in QString units (UTF-16), and before the callers trim, so surrounding blanks count too.
// Exactly 512 passes.
constexpr qsizetype kMaxTextLength = 512;

// UTF-8, as Json stores it. Map keys such as user and provider ids are written and looked up
// through this same conversion.
std::string s(const QString& text)
{
    return text.toStdString();
}

// One provider kind. The two "requires" flags drive the checks in refusalOf and unreachableReason;
// most of the other fields just pass to the client through catalogJson. The pointers refer to
// string literals, so entries own no text.
struct CatalogEntry {
    // Saved in configurations, fallback chains and as the key of held API keys, so changing an id
    // cuts stored records off from their entry.
    const char* id;
    // Also used in error texts and, through providerNameOf, as the "providerName" of
    // configurations and shares.
    const char* displayName;
    // Passed on as it is; no check here branches on it, and the entry's id is what tells providers
    // apart.
    const char* kind;
    // Reported in the catalog only. configAnswer derives its own "managed" from the id "casoru",
    // so the two have to be kept in step.
    bool managed;
    // Met by a key sent with the request or by one already held for the provider.
    bool requiresApiKey;
    bool requiresBaseUrl;
    // A suggestion for the client. Saving does not fill it in: a configuration sent without a base
    // URL or model keeps an empty text.
    const char* defaultBaseUrl;
    const char* defaultModel;
    // May be empty, which catalogJson sends as an empty list.
    std::vector<const char*> suggested;
    const char* hint;
};

// The order here is the order the client receives. The list is built once and not changed
// afterwards, so the pointers catalogEntry hands out stay valid.
const std::vector<CatalogEntry>& catalogEntries()
{
    static const std::vector<CatalogEntry> entries = {
        {"casoru", "CaSORU AI", "openai", true, false, false, "", "", {}, "Free managed AI, always available."},
        {"openai",
         "OpenAI",
         "openai",
         false,
         true,
         false,
         "https://api.openai.com/v1",
         "gpt-4o-mini",
         {"gpt-4o-mini", "gpt-4o"},
         "Use your own OpenAI API key."},
        {"anthropic",
         "Anthropic",
         "anthropic",
         false,
         true,
         false,
         "https://api.anthropic.com",
         "claude-3-5-haiku",
         {"claude-3-5-haiku", "claude-3-5-sonnet"},
         "Use your own Anthropic API key."},
        {"gemini",
         "Google Gemini",
         "openai",
         false,
         true,
         false,
         "https://generativelanguage.googleapis.com/v1beta/openai",
         "gemini-1.5-flash",
         {"gemini-1.5-flash", "gemini-1.5-pro"},
         "Use your own Gemini API key."},
        {"deepseek",
         "DeepSeek",
         "openai",
         false,
         true,
         false,
         "https://api.deepseek.com",
         "deepseek-chat",
         {"deepseek-chat"},
         "Use your own DeepSeek API key."},
        {"custom",
         "Custom endpoint",
         "openai",
         false,
         false,
         true,
         "",
         "",
         {},
         "Any OpenAI-compatible endpoint; a key only if it needs one."},
        {"local", "My computer", "openai", false, false, false, "", "", {}, "An engine on one of your computers."},
        {"hub", "CaSORU Hub", "openai", false, false, false, "", "", {}, "The AI of your home hub."},
        {"shared", "Shared with me", "openai", false, false, false, "", "", {}, "A provider somebody shared with you."},
    };
    return entries;
}

// The match is exact and case-sensitive, so "Gemini" finds nothing. Callers treat a null result as
// an unknown provider, except providerNameOf, which shows the id instead.
const CatalogEntry* catalogEntry(const QString& id)
{
    for (const CatalogEntry& e : catalogEntries()) {
        if (id == QLatin1String(e.id))
            return &e;
    }
    return nullptr;
}

Json catalogJson()
{
    // Started as an array on purpose, here and for the suggestions: a plain Json that receives no
    // element would be sent as null.
    Json list = Json::array();
    for (const CatalogEntry& e : catalogEntries()) {
        Json suggested = Json::array();
        for (const char* m : e.suggested)
            suggested.push_back(m);
        list.push_back(Json{{"id", e.id},
                            {"displayName", e.displayName},
                            {"kind", e.kind},
                            {"managed", e.managed},
                            {"requiresApiKey", e.requiresApiKey},
                            {"requiresBaseUrl", e.requiresBaseUrl},
                            {"defaultBaseUrl", e.defaultBaseUrl},
                            {"defaultModel", e.defaultModel},
                            {"suggestedModels", suggested},
                            {"hint", e.hint}});
    }
    return list;
}

// Used both in the host list and in the demo voice profile, which refers to the computer by this
// id.
constexpr const char* kDemoDeskId = "demo-host-desk";
constexpr const char* kDemoHubId = "demo-host-kitchen-hub";

Json demoHosts()
{
    // Desk shows two engines in different states, while Kitchen Hub has none, so orders other than
    // an install get 404 there until one has finished. Each call gives a fresh value that the
    // account then owns and changes.
    return Json::array({Json{{"deviceId", kDemoDeskId},
                             {"name", "Desk"},
                             {"os", "linux"},
                             {"online", true},
                             {"backends",
                              Json::array({Json{{"id", "ollama"},
                                                {"kind", "engine"},
                                                {"status", "installed"},
                                                {"models", Json::array({"llama3.2:latest"})}},
                                           Json{{"id", "whisper"},
                                                {"kind", "stt"},
                                                {"status", "running"},
                                                {"models", Json::array({"base.en"})},
                                                {"caps", {{"stt", true}, {"tts", false}, {"llm", false}}}}})},
                             {"loadedModels", Json::array({"llama3.2:latest"})}},
                        Json{{"deviceId", kDemoHubId},
                             {"name", "Kitchen Hub"},
                             {"os", "hub"},
                             {"online", true},
                             {"backends", Json::array()},
                             {"loadedModels", Json::array()}}});
}

// What is shown of a key: its last four characters.
QString maskedKey(const QString& key)
{
    // The key "demo-gemini-key-7f3a" becomes four bullets and "7f3a". This masked text is what the
    // account keeps; the rest of the key is dropped when it is saved.
    return QStringLiteral("\u2022\u2022\u2022\u2022") + key.right(4);
}

// Every share: {"id", "ownerUserId", "ownerName", "kind", "providerName",
// "model", "displayName", "scope", "emails", "online"}.
Json& aiShares(DevServer& dev)
{
    // One list for all accounts. Who may see or remove an entry is decided by the handlers, from
    // "ownerUserId", "scope" and "emails".
    Json& all = dev.store().areas["aiShares"];
    if (!all.is_array())
        all = Json::array();
    return all;
}

// A friend's computer shared with the demo account, and the demo account's
// own Gemini shared with everyone.
void seedDemoShares(DevServer& dev, const QString& userId)
{
    // Called only when the demo account's record is first made. Running it again would add both
    // shares a second time, and a share the user removed stays gone because the record already
    // exists.
    if (userId != dev.store().demoUserId)
        return;
    // The user may not be found, so both the address and the name have fallbacks.
    const DevUser* demo = dev.store().findById(userId);
    const QString email = demo ? demo->email : QString();
    const QString owner = demo && !demo->firstName.isEmpty() ? demo->firstName : QStringLiteral("Demo");
    // Owned by somebody else and scoped to named people, so it reaches the demo account through
    // its e-mail address and appears under "/AiProvider/shared".
    aiShares(dev).push_back(Json{{"id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                 {"ownerUserId", "demo-friend-mia"},
                                 {"ownerName", "Mia Jones"},
                                 {"kind", "host"},
                                 {"providerName", "Ollama"},
                                 {"model", "qwen2.5:7b"},
                                 {"displayName", "Mia's studio PC"},
                                 {"scope", "users"},
                                 {"emails", Json::array({s(email)})},
                                 {"online", true}});
    // Owned by the demo account and public: its owner sees it under "/AiProvider/shares/mine",
    // other accounts under "/AiProvider/shared".
    aiShares(dev).push_back(Json{{"id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                 {"ownerUserId", s(userId)},
                                 {"ownerName", s(owner)},
                                 {"kind", "byo"},
                                 {"providerName", "Google Gemini"},
                                 {"model", "gemini-1.5-flash"},
                                 {"displayName", s(owner + QStringLiteral("'s Gemini"))},
                                 {"scope", "public"},
                                 {"emails", Json::array()},
                                 {"online", true}});
}

// What the demo account spent through its own keys.
Json demoUsage()
{
    // The totals are written out, not computed, so they must be kept equal to the sums: 18250 +
    // 9120 = 27370 and 10300 + 5130 = 15430.
    return Json::array({Json{{"provider", "gemini"},
                             {"promptTokens", 18250},
                             {"completionTokens", 9120},
                             {"totalTokens", 27370},
                             {"chatRoomCount", 4}},
                        Json{{"provider", "openai"},
                             {"promptTokens", 10300},
                             {"completionTokens", 5130},
                             {"totalTokens", 15430},
                             {"chatRoomCount", 1}}});
}

// The caller's AI records: {"config": {...}, "keys": {provider: masked},
// "chain": {...}}, made on first use.
Json& aiAccount(DevServer& dev, const QString& userId)
{
    // Both areas first: a key added to the areas later would move the
    // entries that references below point into.
    aiShares(dev);
    // The handlers call this function for its side effects too: it creates the area, the account
    // and the demo shares. The reference it returns points into the store and holds only until
    // something adds keys to the levels above it.
    Json& areas = dev.store().areas;
    if (!areas.contains("aiProvider") || !areas["aiProvider"].is_object())
        areas["aiProvider"] = Json::object();
    Json& all = areas["aiProvider"];
    const std::string key = s(userId);
    // Decided before anything is written under the key, because the lookups further down would
    // create the entry and make a new account look old.
    const bool fresh = !all.contains(key) || !all[key].is_object();
    {
        // The full set of defaults is built on each call, even for an existing account, where it
        // supplies the sections the stored record lacks.
        Json account{
            {"config",
             {{"provider", "casoru"},
              {"baseUrl", ""},
              {"model", ""},
              {"useDeviceControl", true},
              {"hostDeviceId", ""},
              {"backend", ""},
              {"keepModelLoaded", false},
              {"sharedProviderId", ""}}},
            {"keys", Json::object()},
            {"chain", {{"chain", Json::array()}, {"disableManagedFallback", false}}},
            {"hosts", Json::array()},
            {"voice",
             {{"sttProvider", "managed"},
              {"sttHostDeviceId", ""},
              {"ttsProvider", "managed"},
              {"ttsHostDeviceId", ""},
              {"voice", ""},
              {"language", "auto"}}},
            {"credits", {{"planKey", "free"}, {"monthlyTotal", 50}, {"monthlyRemaining", 50}, {"purchased", 0}}},
            {"purchases", Json::object()},
            {"usage", Json::array()},
            {"commands", Json::array()}};
        // The demo values go into the template, not straight into the store, so an older demo
        // record that lacks a section gains the demo's version of it.
        if (userId == dev.store().demoUserId) {
            // Only the masked text is seeded, which is enough: the checks and answers ask whether
            // a key is held, not what it is.
            account["keys"]["gemini"] = s(maskedKey(QStringLiteral("demo-gemini-key-7f3a")));
            account["chain"]["chain"].push_back(Json{{"provider", "gemini"}, {"model", "gemini-1.5-flash"}});
            account["hosts"] = demoHosts();
            account["voice"]["sttProvider"] = "whisper";
            account["voice"]["sttHostDeviceId"] = kDemoDeskId;
            account["voice"]["language"] = "en";
            account["credits"]["monthlyRemaining"] = 20;
            account["usage"] = demoUsage();
        }
        if (fresh) {
            // The record is stored before the shares are seeded, so the next call finds it and
            // does not seed again.
            all[key] = account;
            seedDemoShares(dev, userId);
        } else {
            // A record kept from an earlier version gains what it lacks.
            for (const auto& [name, value] : account.items()) {
                // Only whole sections are added. A field missing inside an existing section stays
                // missing, which is why readers such as configAnswer and creditsAnswer ask for
                // fields with a default.
                if (!all[key].contains(name))
                    all[key][name] = value;
            }
            // The demo's usage of an earlier version had only Gemini.
            if (userId == dev.store().demoUserId && all[key]["usage"].is_array() && all[key]["usage"].size() == 1)
                all[key]["usage"] = demoUsage();
        }
    }
    // CASORU_DEMO_AI_PROVIDER=local: the demo account's AI runs on this
    // computer, so the assistant's turns go through the local tool loop
    // (and its first device-control turn sets up the local MCP server).
    const QString forced = qEnvironmentVariable("CASORU_DEMO_AI_PROVIDER").trimmed();
    // Applied on every call, so for the demo account the variable wins over what was saved: a PUT
    // answers with the new configuration, but the next read shows the forced provider again. The
    // saved model is left alone.
    if (userId == dev.store().demoUserId && !forced.isEmpty() && all[key]["config"].is_object()) {
        all[key]["config"]["provider"] = s(forced);
        all[key]["config"]["useDeviceControl"] = true;
        all[key]["config"]["hostDeviceId"] = "";
    }
    return all[key];
}

// A missing key, a value of another type and an obj that is no object all give an empty text, so
// list entries can be passed without checking them first.
QString jsonText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString providerNameOf(const Json& config)
{
    const QString provider = jsonText(config, "provider");
    // An engine on the user's computer goes by its model: with "llama3.2:latest" that is the name
    // shown, and "My computer" appears only while no model is set.
    if (provider == QLatin1String("local")) {
        const QString model = jsonText(config, "model");
        return model.isEmpty() ? QStringLiteral("My computer") : model;
    }
    const CatalogEntry* e = catalogEntry(provider);
    return e ? QString::fromLatin1(e->displayName) : provider;
}

// The configuration as the application reads it: the key never, only
// whether one is held and its masked form.
Json configAnswer(const Json& account)
{
    // Indexing a const Json needs the keys "config" and "keys" to exist, so the account has to
    // come from aiAccount, which fills in missing sections.
    const Json& c = account["config"];
    const QString provider = jsonText(c, "provider");
    // Keys are held per provider, not per configuration: switching from Gemini to another provider
    // and back finds the Gemini key still there.
    const auto key = account["keys"].find(s(provider));
    const bool hasKey = key != account["keys"].end();
    return Json{{"provider", s(provider)},
                {"providerName", s(providerNameOf(c))},
                {"baseUrl", c.value("baseUrl", "")},
                {"model", c.value("model", "")},
                {"hasApiKey", hasKey},
                {"apiKeyMasked", hasKey ? key->get<std::string>() : std::string()},
                {"useDeviceControl", c.value("useDeviceControl", true)},
                {"managed", provider == QLatin1String("casoru")},
                {"hostDeviceId", c.value("hostDeviceId", "")},
                {"backend", c.value("backend", "")},
                {"keepModelLoaded", c.value("keepModelLoaded", false)},
                {"sharedProviderId", c.value("sharedProviderId", "")}};
}

// A text entry of a body: absent is fine, anything but a short text is not.
bool optionalText(const Json& body, const char* key, QString& out)
{
    // Contract for callers: absent or null leaves out untouched, so its initial value is the
    // default. False means the request should be refused, and out may then already hold the
    // overlong text.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return out.size() <= kMaxTextLength;
}

// Same contract as optionalText. Only a JSON boolean is taken; "true" as text or the number 1
// refuses the request.
bool optionalFlag(const Json& body, const char* key, bool& out)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

// Why a configuration cannot be saved, or empty when it can.
QString refusalOf(const Json& account, const QString& provider, const QString& baseUrl, const QString& apiKey,
                  const QString& hostDeviceId, const QString& sharedProviderId)
{
    const CatalogEntry* e = catalogEntry(provider);
    if (!e)
        return QStringLiteral("Unknown AI provider.");
    if (e->requiresBaseUrl && baseUrl.trimmed().isEmpty())
        return QStringLiteral("A base URL is required for this provider.");
    // A held key is enough, so the user can change the model without typing the key again. The
    // first key for a vendor has to come with the request.
    if (e->requiresApiKey && apiKey.isEmpty() && !account["keys"].contains(s(provider)))
        return QStringLiteral("An API key is required for ") + QString::fromLatin1(e->displayName) +
            QStringLiteral(".");
    if (provider == QLatin1String("local") && hostDeviceId.size() > kMaxTextLength)
        return QStringLiteral("Unknown computer.");
    if (provider == QLatin1String("shared") && sharedProviderId.trimmed().isEmpty())
        return QStringLiteral("Choose a shared provider.");
    // An empty result means the configuration may be saved.
    return {};
}

// Whether a candidate would answer: the managed AI and the hub always; a
// vendor with a key (typed now or held); a custom endpoint with its address;
// a computer once it is named.
QString unreachableReason(const Json& account, const Json& body)
{
    // The verdict comes from the candidate in the body and the account's records; no connection is
    // made. The texts are shown to the user as the reason the test failed.
    const QString provider = jsonText(body, "provider");
    const CatalogEntry* e = catalogEntry(provider);
    if (!e)
        return QStringLiteral("Unknown AI provider.");
    if (e->requiresBaseUrl && jsonText(body, "baseUrl").trimmed().isEmpty())
        return QStringLiteral("Could not reach the endpoint: no base URL.");
    if (e->requiresApiKey && jsonText(body, "apiKey").isEmpty() && !account["keys"].contains(s(provider)))
        return QStringLiteral("No API key for ") + QString::fromLatin1(e->displayName) + QStringLiteral(".");
    // Three failures are told apart: no computer chosen, one that is listed but offline, and an id
    // that is not in the account's list.
    if (provider == QLatin1String("local")) {
        const QString host = jsonText(body, "hostDeviceId").trimmed();
        if (host.isEmpty())
            return QStringLiteral("Choose a computer first.");
        for (const Json& h : account["hosts"]) {
            if (jsonText(h, "deviceId") == host)
                return h.value("online", false) ? QString() : QStringLiteral("That computer is offline.");
        }
        return QStringLiteral("Unknown computer.");
    }
    // Reached by the kinds without further conditions, among them the managed AI, the hub and a
    // shared provider.
    return {};
}

// Registers the routes for configuration, catalog, test and fallback chain. The handlers keep a
// reference to dev and fetch the account anew on each request, so no reference into the store
// outlives a request.
void install(DevServer& dev)
{
    dev.backend().route("GET", "/AiProvider/config", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(configAnswer(aiAccount(dev, *user)));
    });

    dev.backend().route("PUT", "/AiProvider/config", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object() || !r.json.contains("provider") || !r.json["provider"].is_string())
            return DevServer::fail(400, QStringLiteral("A provider is required."));
        const QString provider = jsonText(r.json, "provider");
        // These initial values are what an absent field means, since the optional readers leave
        // them untouched; device control is on unless the body switches it off.
        QString baseUrl, model, apiKey, hostDeviceId, backend, sharedProviderId;
        bool useDeviceControl = true;
        bool keepModelLoaded = false;
        if (!optionalText(r.json, "baseUrl", baseUrl) || !optionalText(r.json, "model", model) ||
            !optionalText(r.json, "apiKey", apiKey) || !optionalText(r.json, "hostDeviceId", hostDeviceId) ||
            !optionalText(r.json, "backend", backend) || !optionalText(r.json, "sharedProviderId", sharedProviderId) ||
            !optionalFlag(r.json, "useDeviceControl", useDeviceControl) ||
            !optionalFlag(r.json, "keepModelLoaded", keepModelLoaded))
            return DevServer::fail(400, QStringLiteral("Invalid AI configuration."));
        // Fetched only after the body has proved well formed, and changed only after refusalOf
        // agrees, so a refused request leaves key and configuration as they were.
        Json& account = aiAccount(dev, *user);
        const QString refusal = refusalOf(account, provider, baseUrl, apiKey, hostDeviceId, sharedProviderId);
        if (!refusal.isEmpty())
            return DevServer::fail(400, refusal);
        // An empty key means "keep the one held", and there is no way to clear a key through this
        // route. The masked form is stored, under the provider being saved.
        if (!apiKey.isEmpty())
            account["keys"][s(provider)] = s(maskedKey(apiKey));
        // The whole configuration is replaced. A field left out does not keep its old value:
        // without "model", the saved model becomes empty.
        account["config"] = Json{{"provider", s(provider)},
                                 {"baseUrl", s(baseUrl.trimmed())},
                                 {"model", s(model.trimmed())},
                                 {"useDeviceControl", useDeviceControl},
                                 {"hostDeviceId", s(hostDeviceId.trimmed())},
                                 {"backend", s(backend.trimmed())},
                                 {"keepModelLoaded", keepModelLoaded},
                                 {"sharedProviderId", s(sharedProviderId.trimmed())}};
        // Both texts go into one arg call, which fills the placeholders in a single pass; with
        // chained calls a "%2" inside the first value would be replaced too.
        dev.log(QStringLiteral("[devserver] AI provider of %1 is now %2").arg(*user, provider));
        return DevServer::ok(configAnswer(account));
    });

    dev.backend().route("GET", "/AiProvider/catalog", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(catalogJson());
    });

    // Tries a candidate without saving it: a key typed for the test counts for this request but is
    // not stored.
    dev.backend().route("POST", "/AiProvider/test", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object() || !r.json.contains("provider") || !r.json["provider"].is_string())
            return DevServer::fail(400, QStringLiteral("A provider is required."));
        const QString reason = unreachableReason(aiAccount(dev, *user), r.json);
        // A failed connection is a valid outcome of the test, so it is sent with status 200 and
        // "ok" false; 400 is kept for a body that names no provider.
        if (!reason.isEmpty())
            return DevServer::ok(Json{{"ok", false}, {"error", s(reason)}});
        return DevServer::ok(Json{{"ok", true}, {"sample", "Hello from the demo AI"}});
    });

    dev.backend().route("GET", "/AiProvider/chain", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const Json& account = aiAccount(dev, *user);
        Json hops = Json::array();
        for (const Json& hop : account["chain"]["chain"]) {
            Json out = hop;
            // Added to a copy at reading time and not stored with the hop, so it follows the keys:
            // saving an OpenAI key later turns it true for an OpenAI hop without touching the
            // chain.
            out["hasApiKey"] = account["keys"].contains(hop.value("provider", std::string()));
            hops.push_back(out);
        }
        return DevServer::ok(
            Json{{"chain", hops}, {"disableManagedFallback", account["chain"].value("disableManagedFallback", false)}});
    });

    dev.backend().route("PUT", "/AiProvider/chain", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const Json& body = r.json;
        // The order matters: contains needs an object to look in, and the const body may be
        // indexed only once the key is known to exist.
        if (!body.is_object() || !body.contains("chain") || !body["chain"].is_array() ||
            body["chain"].size() > kMaxChainHops)
            return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
        bool disable = false;
        if (!optionalFlag(body, "disableManagedFallback", disable))
            return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
        Json& account = aiAccount(dev, *user);
        // Hops and keys are collected in copies and written back together at the end. If the first
        // hop brings a new key and the second names an unknown provider, the request is refused
        // and neither is saved.
        Json hops = Json::array();
        Json keys = account["keys"];
        for (const Json& hop : body["chain"]) {
            if (!hop.is_object() || !hop.contains("provider") || !hop["provider"].is_string())
                return DevServer::fail(400, QStringLiteral("Every fallback needs a provider."));
            const QString provider = jsonText(hop, "provider");
            if (!catalogEntry(provider))
                return DevServer::fail(400, QStringLiteral("Unknown AI provider."));
            // Built from a fixed list of fields, so anything else a hop carries, its API key above
            // all, does not reach the stored chain.
            Json kept{{"provider", s(provider)}};
            for (const char* key : {"baseUrl", "model", "hostDeviceId", "backend", "sharedProviderId"}) {
                QString value;
                if (!optionalText(hop, key, value))
                    return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
                // Null passes optionalText as "absent"; this test keeps such a field out of the
                // hop, where it would otherwise be written as an empty text.
                if (hop.contains(key) && hop[key].is_string())
                    kept[key] = s(value);
            }
            bool keep = false;
            if (!optionalFlag(hop, "keepModelLoaded", keep))
                return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
            // Written for each hop, even when the request left it out, in contrast to the text
            // fields above.
            kept["keepModelLoaded"] = keep;
            // The placeholder names the key already held; anything else is a new key.
            QString apiKey;
            if (!optionalText(hop, "apiKey", apiKey))
                return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
            // A new key goes to the provider's one slot, which the configuration shares. If two
            // hops of the same provider bring different keys, the later one stays.
            if (!apiKey.isEmpty() && apiKey != QLatin1String("__set__"))
                keys[s(provider)] = s(maskedKey(apiKey));
            hops.push_back(kept);
        }
        // Nothing after this point can refuse the request, so keys and chain change together.
        account["keys"] = keys;
        account["chain"] = Json{{"chain", hops}, {"disableManagedFallback", disable}};
        return DevServer::ok(Json{{"saved", true}});
    });
}

// --- computers, tokens, voice, credits, sharing and health -------------------

constexpr int kMaxKeptCommands = 50;
// Inclusive: 20 addresses pass, 21 refuse the share.
constexpr qsizetype kMaxEmails = 20;

// What stays in memory only: the model-hub tokens users set and the hub
// device tokens minted, by user; and when each user's OpenAI began to cool
// down in this run.
struct AiSecrets {
    // Holds the token itself and not its masked form, because the GET route gives it back to its
    // owner. No entry means the user has set none.
    std::map<QString, QString> hfTokens;
    // user id + '\n' + host id: the tokens' public records
    std::map<QString, std::vector<Json>> deviceTokens;
    // Filled by the user's first health read and not moved afterwards, which is what lets the
    // pause run out.
    std::map<QString, QDateTime> openAiPausedAt;
};

// How long OpenAI stays paused after its run of failures.
constexpr qint64 kOpenAiPauseSecs = 90;

// The segments after "/AiProvider/hosts/", each decoded on its own: an id
// is one segment whatever it holds.
QStringList hostPathSegments(const RecordedRequest& r)
{
    // Works on the raw path because an encoded slash must survive the split:
    // "/AiProvider/hosts/a%2Fb/install" gives "a/b" and "install", while a decoded path would give
    // three segments.
    QByteArray raw = r.rawPath;
    const qsizetype q = raw.indexOf('?');
    // The query goes first, or it would end up in the last segment.
    if (q >= 0)
        raw.truncate(q);
    // Compared in lower case against a lower-case copy, so the route's spelling does not matter;
    // the segments are cut from the original, so ids keep their case. A path that does not match
    // gives an empty list, which the callers answer with 404.
    const QByteArray prefix = "/aiprovider/hosts/";
    if (!raw.toLower().startsWith(prefix))
        return {};
    QStringList out;
    for (const QByteArray& part : raw.mid(prefix.size()).split('/'))
        out << QUrl::fromPercentEncoding(part);
    return out;
}

// Gives a pointer into the account's list, so orders can change the host in place, or null for an
// unknown id. It holds only as long as the list does not grow or shrink.
Json* hostOf(Json& account, const QString& hostId)
{
    for (Json& h : account["hosts"]) {
        if (jsonText(h, "deviceId") == hostId)
            return &h;
    }
    return nullptr;
}

// As with hostOf, the pointer is lost when the list it points into changes size; finishDemoInstall
// therefore takes a new one after adding an engine.
Json* backendOf(Json& host, const QString& backendId)
{
    for (Json& b : host["backends"]) {
        if (jsonText(b, "id") == backendId)
            return &b;
    }
    return nullptr;
}

// Needed when an engine is first listed. An id not named here, such as "ollama", counts as a
// general "engine".
const char* kindOfEngine(const QString& id)
{
    if (id == QLatin1String("claude-cli") || id == QLatin1String("codex-cli"))
        return "cli";
    if (id == QLatin1String("whisper"))
        return "stt";
    if (id == QLatin1String("edge-tts"))
        return "tts";
    return "engine";
}

void removeText(Json& list, const QString& text)
{
    // There is no step in the loop header: erase already gives the next position, and stepping as
    // well would skip an entry. Every match goes, entries that are not texts stay, and a text that
    // is not in the list changes nothing.
    for (auto it = list.begin(); it != list.end();) {
        if (it->is_string() && QString::fromStdString(it->get<std::string>()) == text)
            it = list.erase(it);
        else
            ++it;
    }
}

// Asked before each push to a model list, so that repeating a pull or a keep-loaded order adds no
// second entry.
bool hasText(const Json& list, const QString& text)
{
    for (const Json& item : list) {
        if (item.is_string() && QString::fromStdString(item.get<std::string>()) == text)
            return true;
    }
    return false;
}

// A host's job report on the same user's chat-room hub links, as the
// backend relays what a computer sends while it works.
void pushHostEvent(DevServer& dev, const QString& userId, const QString& event, const Json& payload)
{
    FakeSignalRHub& rooms = dev.hub(QStringLiteral("/ChatHub"));
    // Each open connection of the user gets the event, so several devices see the same progress.
    // With none open it is dropped here; nothing is queued for later.
    for (const FakeSignalRHub::Client& c : rooms.clients())
        if (dev.hubUser(c) == userId)
            rooms.invokeClient(event, Json::array({payload}), c.connectionId);
}

// For the messages shown to the user. An engine without an entry is shown by its id, so Whisper
// appears as "whisper".
QString demoEngineName(const QString& id)
{
    if (id == QLatin1String("ollama"))
        return QStringLiteral("Ollama");
    if (id == QLatin1String("vllm"))
        return QStringLiteral("vLLM");
    if (id == QLatin1String("lmstudio"))
        return QStringLiteral("LM Studio");
    if (id == QLatin1String("claude-cli"))
        return QStringLiteral("Claude Code");
    return id;
}

// The engine as the host lists it once its install (and its model's pull) is done.
void finishDemoInstall(Json& host, const QString& backendId, const QString& model, bool run)
{
    // An engine that is already listed keeps its entry, so installing again adds no second one.
    Json* backend = backendOf(host, backendId);
    if (!backend) {
        host["backends"].push_back(Json{{"id", s(backendId)},
                                        {"kind", kindOfEngine(backendId)},
                                        {"status", "installed"},
                                        {"models", Json::array()}});
        // The pointer was null until now; it is taken after the push, since adding to the list may
        // move its entries.
        backend = &host["backends"].back();
    }
    // A plain install ends here: the engine stays "installed" and a model named in the order is
    // ignored.
    if (!run)
        return;
    (*backend)["status"] = "running";
    // The model is entered twice on purpose, under the engine that has it and in the host's list
    // of models now in memory.
    if (!model.isEmpty() && !hasText((*backend)["models"], model))
        (*backend)["models"].push_back(s(model));
    if (!model.isEmpty() && !hasText(host["loadedModels"], model))
        host["loadedModels"].push_back(s(model));
}

// What a computer reports while it installs an engine and pulls a starter
// model: "installing", "pulling" from 0 to 100 %, then "done", after which
// the host lists the engine (and the model). LM Studio is set up by the
// user in its own app: its job ends at once with the guidance ("manual").
void runDemoInstall(DevServer& dev, const QString& userId, const QString& hostId, const QString& backendId,
                    const QString& model, bool run)
{
    const std::string backend = s(backendId);
    const QString name = demoEngineName(backendId);
    // The timers fire after this function has returned, so the values are captured as copies, and
    // the stage is turned into a std::string. Times are counted from the order, which is why all
    // reports can be scheduled at once.
    const auto report = [&dev, userId, backend](qint64 atMs, const char* stage, const QString& detail) {
        Clock::singleShot(atMs, &dev, [&dev, userId, backend, stage = std::string(stage), detail] {
            pushHostEvent(dev, userId, QStringLiteral("HostJobProgress"),
                          Json{{"backend", backend}, {"stage", stage}, {"detail", s(detail)}});
        });
    };
    // Returns before the final timer is set, so no "done" is sent and the host's engine list does
    // not change.
    if (backendId == QLatin1String("lmstudio")) {
        report(0, "manual",
               QStringLiteral("Download LM Studio from lmstudio.ai, open it, pick a model and turn on its local "
                              "server. CaSORU finds it then."));
        return;
    }
    report(0, "installing", QStringLiteral("Installing %1…").arg(name));
    qint64 at = kDemoInstallMs;
    // Without a model, or for a plain install, the pull is skipped and "done" comes at 1200 ms.
    if (run && !model.isEmpty()) {
        // 2019 MiB, or 2117074944 bytes. The 64-bit type is needed below, where the total is
        // multiplied by the percentage before dividing; at 20 % the result is 423414988 bytes,
        // rounded down.
        constexpr qint64 kTotal = 2019LL * 1024 * 1024;
        for (int pct = 0; pct <= 100; pct += 20) {
            const Json detail{{"label", s(model)}, {"pct", pct}, {"done", kTotal * pct / 100}, {"total", kTotal}};
            // For this stage alone the detail text is itself a JSON document, with label,
            // percentage and byte counts; the other stages send a sentence.
            report(at, "pulling", QString::fromStdString(detail.dump()));
            at += kDemoPullStepMs;
        }
    }
    // Captures ids and not the host pointer, since the store may have changed by the time the
    // timer fires; the host is looked up again inside.
    Clock::singleShot(at, &dev, [&dev, userId, hostId, backendId, model, run, backend, name] {
        if (Json* host = hostOf(aiAccount(dev, userId), hostId)) {
            finishDemoInstall(*host, backendId, model, run);
            // This runs from a timer and not while a request is answered, so the change is
            // reported explicitly.
            dev.markChanged();
        }
        // Sent after the list has been updated, so a client that reloads the hosts on "done" finds
        // the engine there.
        pushHostEvent(dev, userId, QStringLiteral("HostJobProgress"),
                      Json{{"backend", backend}, {"stage", "done"}, {"detail", s(name + QStringLiteral(" is ready"))}});
    });
}

// An order to a computer. The demo computers answer at once; an install
// runs as a job that reports its progress over the chat-room hub.
FakeResponse hostCommand(Json& account, Json& host, const QString& command, const Json& body, DevServer& dev,
                         const QString& userId)
{
    QString backendId, model;
    bool enabled = false;
    if (!body.is_object() || !optionalText(body, "backend", backendId) || !optionalText(body, "model", model) ||
        !optionalFlag(body, "enabled", enabled))
        return DevServer::fail(400, QStringLiteral("Invalid order."));
    // This order belongs to one engine, so whatever the body names is replaced, and a body without
    // "backend" passes the next check.
    if (command == QLatin1String("login/start"))
        backendId = QStringLiteral("claude-cli");
    if (backendId.trimmed().isEmpty())
        return DevServer::fail(400, QStringLiteral("Name an engine."));
    // Tested before the engine, so an offline computer answers 409 whatever was asked of it.
    if (!host.value("online", false))
        return DevServer::fail(409, QStringLiteral("That computer is offline."));
    Json* backend = backendOf(host, backendId);
    // Comes before the test for a missing engine, because an install is the one order that does
    // not need it to be there. The job only starts here: the request is accepted at once and
    // progress follows over the hub.
    if (command == QLatin1String("install") || command == QLatin1String("install-and-run")) {
        runDemoInstall(dev, userId, jsonText(host, "deviceId"), backendId, model,
                       command == QLatin1String("install-and-run"));
    } else if (!backend) {
        // All branches after this one may rely on the engine's pointer not being null.
        return DevServer::fail(404, QStringLiteral("That engine is not installed there."));
    } else if (command == QLatin1String("keep-loaded")) {
        if (model.isEmpty())
            return DevServer::fail(400, QStringLiteral("Name a model."));
        // "enabled" defaults to false, so an order that leaves it out unloads the model. Both
        // directions can be repeated without further effect.
        if (enabled && !hasText(host["loadedModels"], model))
            host["loadedModels"].push_back(s(model));
        if (!enabled)
            removeText(host["loadedModels"], model);
    } else if (command == QLatin1String("models/pull")) {
        if (model.isEmpty())
            return DevServer::fail(400, QStringLiteral("Name a model."));
        // Takes effect at once, without the progress reports an install sends, and marks the model
        // as available but not as loaded.
        if (!hasText((*backend)["models"], model))
            (*backend)["models"].push_back(s(model));
    } else if (command == QLatin1String("models/delete")) {
        // Removed from both lists, or the host would go on showing a model as loaded that it no
        // longer has. An unknown model is accepted and changes nothing.
        removeText((*backend)["models"], model);
        removeText(host["loadedModels"], model);
    } else if (command == QLatin1String("login/start")) {
        (*backend)["status"] = "loggedin";
        // The host opens the sign-in in its own browser and tells the
        // user's devices where it went.
        pushHostEvent(dev, userId, QStringLiteral("HostLoginUrl"),
                      Json{{"backend", "claude-cli"}, {"url", "https://claude.ai/oauth/authorize?client=casoru-demo"}});
    } else {
        return DevServer::fail(404, QStringLiteral("Not found"));
    }
    // Refused orders have returned by now, so the history holds accepted ones only.
    Json& commands = account["commands"];
    commands.push_back(Json{{"host", host["deviceId"]},
                            {"command", s(command)},
                            {"backend", s(backendId)},
                            {"model", s(model)},
                            {"at", s(dev.store().now().toString(Qt::ISODateWithMs))}});
    // Drops from the front, where the oldest order is: with 50 kept, the 51st pushes the first one
    // out.
    while (commands.size() > static_cast<size_t>(kMaxKeptCommands))
        commands.erase(commands.begin());
    return DevServer::ok(Json{{"accepted", true}});
}

Json creditsAnswer(const Json& account)
{
    const Json& c = account["credits"];
    // The two balances stay separate in the record and are added only for the answer: the demo
    // account starts with 20 + 0 = 20, and buying the 100-credit pack makes it 20 + 100 = 120.
    const qint64 remaining = c.value("monthlyRemaining", 0) + c.value("purchased", 0);
    return Json{{"PlanKey", c.value("planKey", "free")},
                {"MonthlyTotal", c.value("monthlyTotal", 0)},
                {"MonthlyRemaining", c.value("monthlyRemaining", 0)},
                {"Purchased", c.value("purchased", 0)},
                {"TotalRemaining", remaining}};
}

// Prices are whole minor units, so no rounding enters the purchase: 399 in gbp is 3.99 pounds.
// Each currency has its own fixed price and nothing is converted.
struct DemoPack {
    const char* id;
    const char* name;
    // Added to the account's "purchased" credits, not to the monthly ones.
    int credits;
    int gbp;
    int usd;
    int eur;
    // Only passed to the client in the pack list; a purchase does not look at it.
    bool highlighted;
};
// Listed to the client in this order. The ids are what a purchase names, so they have to stay
// unique.
constexpr DemoPack kDemoPacks[] = {
    {"pack-100", "Starter", 100, 399, 499, 449, false},
    {"pack-500", "Plus", 500, 1499, 1899, 1699, true},
    {"pack-2000", "Max", 2000, 4999, 5999, 5499, false},
};

Json shareView(const Json& share)
{
    // Works on a copy, so the stored share keeps its owner and addresses. Without this step each
    // recipient would be sent the addresses of all the others.
    Json out = share;
    out.erase("ownerUserId");
    out.erase("emails");
    return out;
}

// The account's hosts, then each computer of the user that registered on
// the AI host hub (ai_host_routes.cpp) and is not listed yet, online while
// its link is.
Json hostsWithRegistered(DevServer& dev, const QString& userId, Json hosts)
{
    // The hosts come in by value, so this lookup, which may add the area to the store and move its
    // neighbours, cannot disturb them, and the computers appended below stay out of the account's
    // record.
    const Json& all = dev.store().areas["aiHostRegistrations"];
    const auto mine = all.is_object() ? all.find(userId.toStdString()) : all.end();
    if (!all.is_object() || mine == all.end() || !mine->is_object())
        return hosts;
    // A computer already in the account's list keeps that entry, and its registration is passed
    // over, so no id appears twice.
    QSet<QString> listed;
    for (const Json& h : hosts)
        listed.insert(QString::fromStdString(h.value("deviceId", std::string())));
    // A registration outlives its connection, so its record alone does not say whether the
    // computer is there. Comparing with the connections open right now does.
    QSet<QString> links;
    for (const casoru::testing::FakeSignalRHub::Client& c : dev.hub(QStringLiteral("/AiHostHub")).clients())
        links.insert(c.connectionId);
    for (const auto& [id, record] : mine->items()) {
        if (listed.contains(QString::fromStdString(id)))
            continue;
        Json host = record;
        host["online"] = links.contains(QString::fromStdString(record.value("connectionId", std::string())));
        // The connection id serves the test above and is not meant for the client.
        host.erase("connectionId");
        hosts.push_back(std::move(host));
    }
    return hosts;
}

void installAccount(DevServer& dev)
{
    // Each handler that needs the tokens holds a share of this object, so it lives as long as the
    // routes do. It belongs to this call and not to the store, so a new run starts without tokens
    // and with a fresh OpenAI pause.
    auto secrets = std::make_shared<AiSecrets>();

    dev.backend().route("GET", "/AiProvider/hosts", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(hostsWithRegistered(dev, *user, aiAccount(dev, *user)["hosts"]));
    });

    dev.backend().route("POST", "/AiProvider/hosts/*", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QStringList parts = hostPathSegments(r);
        // At least a host id and an order are needed; orders of two words, such as "models/pull",
        // have three segments.
        if (parts.size() < 2)
            return DevServer::fail(404, QStringLiteral("Not found"));
        Json& account = aiAccount(dev, *user);
        Json* host = hostOf(account, parts[0]);
        if (!host)
            return DevServer::fail(404, QStringLiteral("Unknown computer."));
        // Puts the order back together from what follows the id, so "models" and "pull" become the
        // "models/pull" that hostCommand compares with.
        const QString command = parts.mid(1).join(QLatin1Char('/'));
        // Handled here because it needs the secrets, which hostCommand does not get. It also works
        // while the computer is offline and is not entered in the order history.
        if (command == QLatin1String("device-token")) {
            QString name;
            if (!r.json.is_object() || !optionalText(r.json, "deviceName", name))
                return DevServer::fail(400, QStringLiteral("Invalid device name."));
            // The token leaves the server in this answer only. The record kept below describes it
            // by session, device and expiry but does not contain it, so it cannot be read again
            // later.
            const QString token = QStringLiteral("hubtok-") + DevStore::randomToken(24);
            const QDateTime expires = dev.store().now().addDays(90);
            // A new token replaces the Hub's current one.
            std::vector<Json>& held = secrets->deviceTokens[*user + QLatin1Char('\n') + parts[0]];
            held.clear();
            held.push_back(Json{{"sessionId", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                {"deviceId", s(parts[0])},
                                {"deviceName", s(name.isEmpty() ? jsonText(*host, "name") : name)},
                                {"expiresAt", s(expires.toString(Qt::ISODate))}});
            return DevServer::ok(Json{{"deviceToken", s(token)}});
        }
        return hostCommand(account, *host, command, r.json, dev, *user);
    });

    dev.backend().route("GET", "/AiProvider/hosts/*", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QStringList parts = hostPathSegments(r);
        // The wildcard route also catches other paths below a host, so the form is checked
        // exactly: an id followed by "device-token".
        if (parts.size() != 2 || parts[1] != QLatin1String("device-token"))
            return DevServer::fail(404, QStringLiteral("Not found"));
        if (!hostOf(aiAccount(dev, *user), parts[0]))
            return DevServer::fail(404, QStringLiteral("Unknown computer."));
        Json tokens = Json::array();
        // The lookup creates an empty entry for a host without tokens, which gives an empty list
        // and not an error.
        for (const Json& t : secrets->deviceTokens[*user + QLatin1Char('\n') + parts[0]])
            tokens.push_back(t);
        return DevServer::ok(Json{{"tokens", tokens}});
    });

    dev.backend().route("DELETE", "/AiProvider/hosts/*", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QStringList parts = hostPathSegments(r);
        if (parts.size() != 2 || parts[1] != QLatin1String("device-token"))
            return DevServer::fail(404, QStringLiteral("Not found"));
        if (!hostOf(aiAccount(dev, *user), parts[0]))
            return DevServer::fail(404, QStringLiteral("Unknown computer."));
        // Erasing what is not there does nothing, so revoking twice gives the same answer both
        // times.
        secrets->deviceTokens.erase(*user + QLatin1Char('\n') + parts[0]);
        return DevServer::ok(Json{{"revoked", true}});
    });

    dev.backend().route("GET", "/AiProvider/hf-token", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const auto it = secrets->hfTokens.find(*user);
        if (it == secrets->hfTokens.end())
            return DevServer::ok(
                Json{{"hasUserToken", false}, {"userTokenMasked", ""}, {"source", "none"}, {"token", ""}});
        // The owner gets the token itself back beside its masked form, so the client can both use
        // it and display it.
        return DevServer::ok(Json{{"hasUserToken", true},
                                  {"userTokenMasked", s(maskedKey(it->second))},
                                  {"source", "user"},
                                  {"token", s(it->second)}});
    });

    dev.backend().route("PUT", "/AiProvider/hf-token", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        QString token;
        if (!r.json.is_object() || !optionalText(r.json, "token", token))
            return DevServer::fail(400, QStringLiteral("Invalid token."));
        // Trimmed before the test, so a token of blanks alone clears the stored one, just as an
        // empty, null or missing token does.
        token = token.trimmed();
        if (token.isEmpty())
            secrets->hfTokens.erase(*user);
        else
            secrets->hfTokens[*user] = token;
        return DevServer::ok(Json{{"saved", true}});
    });

    // The service shares no model-hub token here.
    dev.backend().route("GET", "/AiProvider/default-hf-token", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::fail(404, QStringLiteral("No shared model-hub token is configured."));
    });

    dev.backend().route("GET", "/AiProvider/voice", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(aiAccount(dev, *user)["voice"]);
    });

    dev.backend().route("PUT", "/AiProvider/voice", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Built from nothing, so the request replaces the whole profile: a voice or host that is
        // left out becomes empty and does not keep its old value.
        Json voice = Json::object();
        for (const char* key :
             {"sttProvider", "sttHostDeviceId", "ttsProvider", "ttsHostDeviceId", "voice", "language"}) {
            QString value;
            if (!r.json.is_object() || !optionalText(r.json, key, value))
                return DevServer::fail(400, QStringLiteral("Invalid voice profile."));
            voice[key] = s(value);
        }
        // An empty provider would leave speech without a source, so it is set to the managed one;
        // host and voice may stay empty.
        for (const char* key : {"sttProvider", "ttsProvider"}) {
            if (jsonText(voice, key).isEmpty())
                voice[key] = "managed";
        }
        if (jsonText(voice, "language").isEmpty())
            voice["language"] = "auto";
        // The account is fetched only now, after each field has passed, so a refused profile
        // changes nothing.
        aiAccount(dev, *user)["voice"] = voice;
        return DevServer::ok(voice);
    });

    dev.backend().route("GET", "/AiProvider/sttLanguages", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        Json& account = aiAccount(dev, *user);
        Json* host = hostOf(account, queryText(r, QStringLiteral("host")));
        // An unknown computer and one without Whisper both answer 200 with an empty list, so the
        // client needs no error path: Desk gives four entries, Kitchen Hub none.
        if (!host || !backendOf(*host, QStringLiteral("whisper")))
            return DevServer::ok(Json{{"languages", Json::array()}});
        return DevServer::ok(Json{{"languages", Json::array({"auto", "en", "de", "fa"})}});
    });

    dev.backend().route("GET", "/AiProvider/voices", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Depends on the computer alone and not on its engines, so Kitchen Hub lists voices too.
        if (!hostOf(aiAccount(dev, *user), queryText(r, QStringLiteral("host"))))
            return DevServer::ok(Json{{"voices", Json::array()}});
        return DevServer::ok(
            Json{{"voices", Json::array({"en-GB-SoniaNeural", "en-US-AriaNeural", "de-DE-KatjaNeural"})}});
    });

    dev.backend().route("POST", "/AiProvider/sttLanguage/install", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        QString host, language;
        if (!r.json.is_object() || !optionalText(r.json, "host", host) || !optionalText(r.json, "language", language) ||
            language.trimmed().isEmpty())
            return DevServer::fail(400, QStringLiteral("Name a computer and a language."));
        // The computer has to be one in the account's list; the language only has to be non-blank.
        if (!hostOf(aiAccount(dev, *user), host))
            return DevServer::fail(404, QStringLiteral("Unknown computer."));
        return DevServer::ok(Json{{"accepted", true}});
    });

    dev.backend().route("GET", "/AiProvider/credits", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(creditsAnswer(aiAccount(dev, *user)));
    });

    dev.backend().route("GET", "/AiProvider/credits/packs", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        Json list = Json::array();
        for (const DemoPack& p : kDemoPacks)
            list.push_back(Json{{"Id", p.id},
                                {"Name", p.name},
                                {"Credits", p.credits},
                                {"GbpMinor", p.gbp},
                                {"UsdMinor", p.usd},
                                {"EurMinor", p.eur},
                                {"Highlighted", p.highlighted}});
        return DevServer::ok(list);
    });

    dev.backend().route("POST", "/AiProvider/credits/purchase", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        QString packId, currency, method, key;
        // The method is compared exactly, and an absent one is empty, so anything but "wallet"
        // ends here before a wallet is looked at.
        if (!r.json.is_object() || !optionalText(r.json, "packId", packId) ||
            !optionalText(r.json, "currency", currency) || !optionalText(r.json, "paymentMethod", method) ||
            !optionalText(r.json, "idempotencyKey", key) || method != QLatin1String("wallet"))
            return DevServer::fail(400, QStringLiteral("Invalid purchase."));
        const DemoPack* pack = nullptr;
        for (const DemoPack& p : kDemoPacks) {
            if (packId == QLatin1String(p.id))
                pack = &p;
        }
        if (!pack)
            return DevServer::fail(400, QStringLiteral("Unknown pack."));
        // The currency may come in lower case; from here on the upper-case code is used for the
        // price, the wallet search and the answer.
        const QString code = currency.toUpper();
        if (code != QLatin1String("GBP") && code != QLatin1String("USD") && code != QLatin1String("EUR"))
            return DevServer::fail(400, QStringLiteral("That currency is not offered."));
        // The wallet's area exists before the account is taken, so that
        // neither reference moves under the other.
        walletsOf(dev, *user);
        Json& account = aiAccount(dev, *user);
        Json& wallets = walletsOf(dev, *user);
        // The same key is the same purchase: answered again, charged once.
        if (!key.isEmpty() && account["purchases"].contains(s(key)))
            return DevServer::ok(account["purchases"][s(key)]);
        // The last case may stand for pounds without a test because other currencies were refused
        // above.
        const qint64 price = code == QLatin1String("USD") ? pack->usd
            : code == QLatin1String("EUR")                ? pack->eur
                                                          : pack->gbp;
        Json* wallet = nullptr;
        for (Json& w : wallets) {
            if (w.is_object() && jsonText(w, "currencyIso") == code)
                wallet = &w;
        }
        // No wallet in that currency counts as a balance of 0, and both cases give the same
        // answer. A balance equal to the price is enough.
        const qint64 balance = wallet ? wallet->value("amountMinor", qint64(0)) : 0;
        if (!wallet || balance < price)
            return DevServer::fail(400, QStringLiteral("Insufficient funds in your %1 wallet.").arg(code));
        (*wallet)["amountMinor"] = balance - price;
        // Follows the debit with no way out in between, so money and credits change together. With
        // 1000 in the pound wallet, the 100-credit pack leaves 1000 - 399 = 601 and adds 100
        // credits.
        account["credits"]["purchased"] = account["credits"].value("purchased", 0) + pack->credits;
        const Json result{
            {"paid", true}, {"credits", pack->credits}, {"walletBalanceMinor", balance - price}, {"currency", s(code)}};
        // The complete answer is kept, so a repeated request sees the balance as it was after the
        // purchase, not as it is now. Failed attempts are not kept: the same key can succeed after
        // a top-up. Without a key, each request is a new purchase.
        if (!key.isEmpty())
            account["purchases"][s(key)] = result;
        dev.log(QStringLiteral("[devserver] %1 bought %2 AI credits").arg(*user).arg(pack->credits));
        return DevServer::ok(result);
    });

    dev.backend().route("GET", "/AiProvider/byo-usage", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(Json{{"providers", aiAccount(dev, *user)["usage"]}});
    });

    dev.backend().route("POST", "/AiProvider/share", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        QString scope;
        // An absent scope leaves the text empty and is refused as well; the client has to choose,
        // and nothing is shared by default.
        if (!r.json.is_object() || !optionalText(r.json, "scope", scope) ||
            (scope != QLatin1String("public") && scope != QLatin1String("users")))
            return DevServer::fail(400, QStringLiteral("Choose who may use it."));
        Json emails = Json::array();
        if (r.json.contains("emails")) {
            const Json& given = r.json["emails"];
            if (!given.is_array() || given.size() > static_cast<size_t>(kMaxEmails))
                return DevServer::fail(400, QStringLiteral("Invalid e-mail list."));
            for (const Json& e : given) {
                if (!e.is_string() || !QString::fromStdString(e.get<std::string>()).contains(QLatin1Char('@')))
                    return DevServer::fail(400, QStringLiteral("Invalid e-mail address."));
                emails.push_back(QString::fromStdString(e.get<std::string>()).trimmed().toLower().toStdString());
            }
        }
        // A share for named people with no names would reach nobody. A public one may carry
        // addresses, but they are not needed for it to be seen.
        if (scope == QLatin1String("users") && emails.empty())
            return DevServer::fail(400, QStringLiteral("Name the people to share with."));
        // Shares whatever provider is configured right now. Name and model are copied, so changing
        // the configuration later does not change the share.
        const Json config = configAnswer(aiAccount(dev, *user));
        const DevUser* owner = dev.store().findById(*user);
        // The user's record may be missing or lack a first name; the display name below is built
        // on this text, so it must not be empty.
        const QString ownerName = owner && !owner->firstName.isEmpty() ? owner->firstName : QStringLiteral("Someone");
        const QString provider = jsonText(config, "provider");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        aiShares(dev).push_back(
            Json{{"id", s(id)},
                 {"ownerUserId", s(*user)},
                 {"ownerName", s(ownerName)},
                 {"kind", provider == QLatin1String("local") ? "host" : "byo"},
                 {"providerName", config["providerName"]},
                 {"model", config["model"]},
                 {"displayName", s(ownerName + QStringLiteral("'s ") + jsonText(config, "providerName"))},
                 {"scope", s(scope)},
                 {"emails", emails},
                 {"online", true}});
        return DevServer::ok(Json{{"id", s(id)}});
    });

    dev.backend().route("DELETE", "/AiProvider/share/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        QByteArray raw = r.rawPath;
        // The query is cut before the last slash is searched, since a query may contain one
        // itself.
        if (raw.indexOf('?') >= 0)
            raw.truncate(raw.indexOf('?'));
        // The id is decoded after it has been cut out, so an encoded slash in it does not move the
        // cut.
        const QString id = QUrl::fromPercentEncoding(raw.mid(raw.lastIndexOf('/') + 1));
        // Called for its effect: it creates the areas and seeds the demo shares before a reference
        // to the list is taken.
        aiAccount(dev, *user);
        Json& all = aiShares(dev);
        for (auto it = all.begin(); it != all.end(); ++it) {
            // Id and owner both have to match. Somebody else's share gives the same 404 as an
            // unknown id, so the answer does not tell whether it exists.
            if (jsonText(*it, "id") == id && jsonText(*it, "ownerUserId") == *user) {
                // Erasing invalidates the loop's iterators, so the handler returns at once.
                all.erase(it);
                return DevServer::ok(Json{{"removed", true}});
            }
        }
        return DevServer::fail(404, QStringLiteral("Share not found."));
    });

    dev.backend().route("GET", "/AiProvider/shared", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Makes the account if this is its first request; without it the demo account would not
        // yet see the share seeded for it.
        aiAccount(dev, *user);
        const DevUser* me = dev.store().findById(*user);
        const std::string email = me ? s(me->email.toLower()) : std::string();
        Json list = Json::array();
        for (const Json& share : aiShares(dev)) {
            // The caller's own shares are left out even when public; they have their own route.
            if (jsonText(share, "ownerUserId") == *user)
                continue;
            bool named = false;
            for (const Json& e : share.value("emails", Json::array()))
                named = named || (e.is_string() && e.get<std::string>() == email);
            // Either condition is enough, and each share is added at most once even if it is
            // public and also names the caller.
            if (jsonText(share, "scope") == QLatin1String("public") || named)
                list.push_back(shareView(share));
        }
        return DevServer::ok(list);
    });

    dev.backend().route("GET", "/AiProvider/shares/mine", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // As for the shared list, this seeds the demo account's own share before the list is read.
        aiAccount(dev, *user);
        Json list = Json::array();
        for (const Json& share : aiShares(dev)) {
            if (jsonText(share, "ownerUserId") == *user)
                list.push_back(shareView(share));
        }
        return DevServer::ok(list);
    });

    // The providers of the caller's chain, all healthy, and OpenAI, which
    // the first read of a run finds paused after three failed answers; it
    // resumes 90 s later and stays healthy from then on.
    dev.backend().route("GET", "/AiProvider/health", [&dev, secrets](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const Json& account = aiAccount(dev, *user);
        const QDateTime now = dev.store().now();
        // try_emplace stores the time only when the user has no entry and otherwise gives back the
        // existing one; plain assignment would restart the pause with each read.
        const QDateTime pausedAt = secrets->openAiPausedAt.try_emplace(*user, now).first->second;
        const QDateTime resumes = pausedAt.addSecs(kOpenAiPauseSecs);
        const auto healthy = [](const std::string& provider) {
            return Json{{"provider", provider}, {"healthy", true}, {"consecutiveFailures", 0}, {"openUntil", nullptr}};
        };
        Json providers = Json::array();
        for (const Json& hop : account["chain"]["chain"]) {
            const std::string provider = hop.value("provider", std::string("casoru"));
            // These two are appended below whatever the chain holds, so they are skipped here to
            // appear once. A hop that names no provider counts as the managed AI and is skipped
            // too.
            if (provider != "openai" && provider != "casoru")
                providers.push_back(healthy(provider));
        }
        // With a first read at 10:00:00 the pause ends at 10:01:30, and a read at exactly that
        // moment already finds OpenAI healthy. The comparison uses the store's clock for both
        // times.
        if (now < resumes)
            providers.push_back(Json{{"provider", "openai"},
                                     {"healthy", false},
                                     {"consecutiveFailures", 3},
                                     {"openUntil", s(resumes.toUTC().toString(Qt::ISODateWithMs))}});
        else
            providers.push_back(healthy("openai"));
        providers.push_back(healthy("casoru"));
        return DevServer::ok(Json{{"providers", providers}});
    });
}

}  // namespace ai_provider_routes

// Both sets of routes work on the same account record through aiAccount and share nothing else;
// the tokens belong to the second set alone.
CASORU_DEVSERVER_ROUTES(ai_provider_routes::install);
CASORU_DEVSERVER_ROUTES(ai_provider_routes::installAccount);

}  // namespace casoru::devserver
