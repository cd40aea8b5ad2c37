// The user's AI provider: the configuration (GET and PUT
// "/AiProvider/config"), the catalog of provider kinds, the connection test
// and the fallback chain, each only for the caller's own account. Every
// account starts on the free managed AI; the demo account also holds a key
// for Gemini and has Gemini as its first fallback. Keys are never kept
// here: a save keeps only whether a key was given and its last characters,
// which is all the application is ever shown.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::RecordedRequest;

constexpr int kMaxChainHops = 16;
constexpr qsizetype kMaxTextLength = 512;

std::string s(const QString& text)
{
    return text.toStdString();
}

struct CatalogEntry {
    const char* id;
    const char* displayName;
    const char* kind;
    bool managed;
    bool requiresApiKey;
    bool requiresBaseUrl;
    const char* defaultBaseUrl;
    const char* defaultModel;
    std::vector<const char*> suggested;
    const char* hint;
};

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

// What is shown of a key: its last four characters.
QString maskedKey(const QString& key)
{
    return QStringLiteral("\u2022\u2022\u2022\u2022") + key.right(4);
}

// The caller's AI records: {"config": {...}, "keys": {provider: masked},
// "chain": {...}}, made on first use.
Json& aiAccount(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["aiProvider"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = s(userId);
    if (!all.contains(key)) {
        Json account{{"config",
                      {{"provider", "casoru"},
                       {"baseUrl", ""},
                       {"model", ""},
                       {"useDeviceControl", true},
                       {"hostDeviceId", ""},
                       {"backend", ""},
                       {"keepModelLoaded", false},
                       {"sharedProviderId", ""}}},
                     {"keys", Json::object()},
                     {"chain", {{"chain", Json::array()}, {"disableManagedFallback", false}}}};
        if (userId == dev.store().demoUserId) {
            account["keys"]["gemini"] = s(maskedKey(QStringLiteral("demo-gemini-key-7f3a")));
            account["chain"]["chain"].push_back(Json{{"provider", "gemini"}, {"model", "gemini-1.5-flash"}});
        }
        all[key] = account;
    }
    return all[key];
}

QString jsonText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString providerNameOf(const Json& config)
{
    const QString provider = jsonText(config, "provider");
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
    const Json& c = account["config"];
    const QString provider = jsonText(c, "provider");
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
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return out.size() <= kMaxTextLength;
}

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
    if (e->requiresApiKey && apiKey.isEmpty() && !account["keys"].contains(s(provider)))
        return QStringLiteral("An API key is required for ") + QString::fromLatin1(e->displayName) +
            QStringLiteral(".");
    if (provider == QLatin1String("local") && hostDeviceId.size() > kMaxTextLength)
        return QStringLiteral("Unknown computer.");
    if (provider == QLatin1String("shared") && sharedProviderId.trimmed().isEmpty())
        return QStringLiteral("Choose a shared provider.");
    return {};
}

// Whether a candidate would answer: the managed AI and the hub always; a
// vendor with a key (typed now or held); a custom endpoint with its address;
// a computer once it is named.
QString unreachableReason(const Json& account, const Json& body)
{
    const QString provider = jsonText(body, "provider");
    const CatalogEntry* e = catalogEntry(provider);
    if (!e)
        return QStringLiteral("Unknown AI provider.");
    if (e->requiresBaseUrl && jsonText(body, "baseUrl").trimmed().isEmpty())
        return QStringLiteral("Could not reach the endpoint: no base URL.");
    if (e->requiresApiKey && jsonText(body, "apiKey").isEmpty() && !account["keys"].contains(s(provider)))
        return QStringLiteral("No API key for ") + QString::fromLatin1(e->displayName) + QStringLiteral(".");
    if (provider == QLatin1String("local") && jsonText(body, "hostDeviceId").trimmed().isEmpty())
        return QStringLiteral("Choose a computer first.");
    return {};
}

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
        QString baseUrl, model, apiKey, hostDeviceId, backend, sharedProviderId;
        bool useDeviceControl = true;
        bool keepModelLoaded = false;
        if (!optionalText(r.json, "baseUrl", baseUrl) || !optionalText(r.json, "model", model) ||
            !optionalText(r.json, "apiKey", apiKey) || !optionalText(r.json, "hostDeviceId", hostDeviceId) ||
            !optionalText(r.json, "backend", backend) || !optionalText(r.json, "sharedProviderId", sharedProviderId) ||
            !optionalFlag(r.json, "useDeviceControl", useDeviceControl) ||
            !optionalFlag(r.json, "keepModelLoaded", keepModelLoaded))
            return DevServer::fail(400, QStringLiteral("Invalid AI configuration."));
        Json& account = aiAccount(dev, *user);
        const QString refusal = refusalOf(account, provider, baseUrl, apiKey, hostDeviceId, sharedProviderId);
        if (!refusal.isEmpty())
            return DevServer::fail(400, refusal);
        if (!apiKey.isEmpty())
            account["keys"][s(provider)] = s(maskedKey(apiKey));
        account["config"] = Json{{"provider", s(provider)},
                                 {"baseUrl", s(baseUrl.trimmed())},
                                 {"model", s(model.trimmed())},
                                 {"useDeviceControl", useDeviceControl},
                                 {"hostDeviceId", s(hostDeviceId.trimmed())},
                                 {"backend", s(backend.trimmed())},
                                 {"keepModelLoaded", keepModelLoaded},
                                 {"sharedProviderId", s(sharedProviderId.trimmed())}};
        dev.log(QStringLiteral("[devserver] AI provider of %1 is now %2").arg(*user, provider));
        return DevServer::ok(configAnswer(account));
    });

    dev.backend().route("GET", "/AiProvider/catalog", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(catalogJson());
    });

    dev.backend().route("POST", "/AiProvider/test", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object() || !r.json.contains("provider") || !r.json["provider"].is_string())
            return DevServer::fail(400, QStringLiteral("A provider is required."));
        const QString reason = unreachableReason(aiAccount(dev, *user), r.json);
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
        if (!body.is_object() || !body.contains("chain") || !body["chain"].is_array() ||
            body["chain"].size() > kMaxChainHops)
            return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
        bool disable = false;
        if (!optionalFlag(body, "disableManagedFallback", disable))
            return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
        Json& account = aiAccount(dev, *user);
        Json hops = Json::array();
        Json keys = account["keys"];
        for (const Json& hop : body["chain"]) {
            if (!hop.is_object() || !hop.contains("provider") || !hop["provider"].is_string())
                return DevServer::fail(400, QStringLiteral("Every fallback needs a provider."));
            const QString provider = jsonText(hop, "provider");
            if (!catalogEntry(provider))
                return DevServer::fail(400, QStringLiteral("Unknown AI provider."));
            Json kept{{"provider", s(provider)}};
            for (const char* key : {"baseUrl", "model", "hostDeviceId", "backend", "sharedProviderId"}) {
                QString value;
                if (!optionalText(hop, key, value))
                    return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
                if (hop.contains(key) && hop[key].is_string())
                    kept[key] = s(value);
            }
            bool keep = false;
            if (!optionalFlag(hop, "keepModelLoaded", keep))
                return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
            kept["keepModelLoaded"] = keep;
            // The placeholder names the key already held; anything else is a new key.
            QString apiKey;
            if (!optionalText(hop, "apiKey", apiKey))
                return DevServer::fail(400, QStringLiteral("Invalid fallback chain."));
            if (!apiKey.isEmpty() && apiKey != QLatin1String("__set__"))
                keys[s(provider)] = s(maskedKey(apiKey));
            hops.push_back(kept);
        }
        account["keys"] = keys;
        account["chain"] = Json{{"chain", hops}, {"disableManagedFallback", disable}};
        return DevServer::ok(Json{{"saved", true}});
    });
}

}  // namespace

CASORU_DEVSERVER_ROUTES(install);

}  // namespace casoru::devserver
