#pragma once
// The records of the backend's AI provider API and the rules every one of
// its readers follows. These readers are stricter than the lenient ones of
// json_read.h, because the answers are the backend's own and a misread
// flag would change who answers the user's chats:
//   - a key is looked up in the spellings a record names, in that order, and
//     nowhere else (the configuration and the chain hops: camelCase only);
//     null counts as absent;
//   - a flag is set only by the JSON value true (1, "true" and "yes" are
//     false); a flag that defaults to true is true only when absent;
//   - a text read from a value that is not text is that value's compact
//     JSON text (5 gives "5", 5.0 gives "5.0");
//   - a list that must be a list and is not fails the read with
//     JsonTypeError, so a caller never acts on half a record.
//
//   const AiChain chain = AiChain::fromJson(answer.dataOrEmpty());
//   ApiRequestOptions o; o.body = chain.toJson();

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

namespace aiprovider {

using Json = nlohmann::ordered_json;
using Keys = std::initializer_list<const char*>;

// The first of keys (spelt exactly so) that holds a value other than null.
const Json* entry(const Json& map, Keys keys);
// The text form of the first present key.
std::optional<QString> text(const Json& map, Keys keys);
QString textOr(const Json& map, Keys keys, const QString& fallback = {});
// Set only by exactly true; `whenAbsent` when no key is present.
bool flag(const Json& map, Keys keys, bool whenAbsent = false);
// The texts of a list (each element in its text form, nulls skipped); empty
// when absent; JsonTypeError when present and not a list.
QStringList texts(const Json& map, Keys keys);
// The list under the first present key; empty when absent; JsonTypeError
// when present and not a list.
Json requiredList(const Json& map, Keys keys);
// A list answer: the data's "value" entry, else its "items" entry; anything
// but a list is an empty list. Only the objects in it are kept.
QList<Json> listAnswer(const Json& data);
// The objects of the list under the first present key; absent or not a
// list: none.
QList<Json> objectsUnder(const Json& map, Keys keys);

}  // namespace aiprovider

// The user's current choice of AI, as the backend keeps it.
struct AiProviderConfig {
    QString provider = QStringLiteral("casoru");
    QString providerName;
    QString baseUrl;
    QString model;
    bool hasApiKey = false;
    QString apiKeyMasked;  // for display only; the key itself stays with the backend
    bool useDeviceControl = true;
    bool managed = false;
    QString hostDeviceId;  // "local": the AI host computer
    QString backend;       // "local": the engine on that computer
    bool keepModelLoaded = false;
    QString sharedProviderId;  // "shared": the share

    // camelCase keys only. JsonTypeError when map is not an object.
    static AiProviderConfig fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiProviderConfig&) const = default;
};

// One provider kind the backend offers.
struct AiProviderInfo {
    QString id;
    QString displayName;
    QString kind = QStringLiteral("openai");  // the API family
    bool managed = false;
    bool requiresApiKey = true;
    bool requiresBaseUrl = false;
    QString defaultBaseUrl;
    QString defaultModel;
    QStringList suggestedModels;
    QString hint;

    // camelCase, then PascalCase. JsonTypeError when "suggestedModels" is
    // present and not a list.
    static AiProviderInfo fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiProviderInfo&) const = default;
};

// The outcome of trying a provider: its sample answer, or its error.
struct AiTestResult {
    bool ok = false;
    QString message;

    static AiTestResult fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiTestResult&) const = default;
};

// One provider of the fallback chain.
struct AiChainHop {
    QString provider = QStringLiteral("casoru");
    std::optional<QString> baseUrl;
    std::optional<QString> model;
    std::optional<QString> hostDeviceId;
    std::optional<QString> backend;
    std::optional<QString> sharedProviderId;
    bool hasApiKey = false;
    bool keepModelLoaded = false;

    static constexpr const char* kStoredKey = "__set__";

    // camelCase keys only.
    static AiChainHop fromJson(const nlohmann::ordered_json& map);
    // The hop as the backend takes it back: the key it already holds is
    // named by a placeholder, never sent, and "keepModelLoaded" is always there.
    nlohmann::ordered_json toJson() const;
    bool operator==(const AiChainHop&) const = default;
};

// The providers tried in turn, first hop first, and whether the managed AI
// is left out after the last one.
struct AiChain {
    QList<AiChainHop> chain;
    bool disableManagedFallback = false;

    // JsonTypeError when the chain is present and not a list.
    static AiChain fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AiChain&) const = default;
};

// --- the user's computers, their engines and the model-hub token -----------

// What a speech engine on a host can do.
struct AiHostCaps {
    bool stt = false;
    bool tts = false;

    static AiHostCaps fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiHostCaps&) const = default;
};

// One engine on one of the user's computers.
struct AiHostBackend {
    QString id;                               // "ollama", "lmstudio", "whisper", ...
    QString kind = QStringLiteral("engine");  // also "cli", "stt", "tts"
    QString status;                           // as the host reports it ("running", "installed", ...)
    QStringList models;
    std::optional<AiHostCaps> caps;

    // Speaks: its caps say so, or, without caps, it is "edge-tts".
    bool isTts() const;
    // Listens: its caps say so, or, without caps, it is "whisper".
    bool isStt() const;

    // PascalCase, then camelCase. JsonTypeError when "Models" is present
    // and not a list.
    static AiHostBackend fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiHostBackend&) const = default;
};

// One of the user's computers that serves its AI engines (an AI host).
struct AiHost {
    QString deviceId;
    QString name;
    QString os;
    bool online = true;
    QList<AiHostBackend> backends;
    QStringList loadedModels;

    // A model without a tag matches the same name with any tag, and the
    // other way round; two tags of one name do not match.
    bool isModelLoaded(const QString& model) const;

    // PascalCase, then camelCase. JsonTypeError when "Backends" or
    // "LoadedModels" is present and not a list.
    static AiHost fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiHost&) const = default;
};

// A device token minted for a host (the token itself is never listed).
struct HubDeviceTokenInfo {
    QString sessionId;
    QString deviceId;
    QString deviceName;
    std::optional<QDateTime> expiresAt;

    static HubDeviceTokenInfo fromJson(const nlohmann::ordered_json& map);
    bool operator==(const HubDeviceTokenInfo&) const = default;
};

// The answer of minting: the credential, shown to the user once.
struct HubDeviceTokenMint {
    QString deviceToken;

    static HubDeviceTokenMint fromJson(const nlohmann::ordered_json& map);
};

// The user's token for the public model hub (camelCase keys only).
struct HfTokenInfo {
    bool hasUserToken = false;
    QString userTokenMasked;
    QString source = QStringLiteral("none");  // "user" or "default" when a token is in force
    QString token;                            // the token in force; a secret, kept in memory only

    static HfTokenInfo fromJson(const nlohmann::ordered_json& map);
};

// --- voice, credits, usage, sharing and health ------------------------------

// Who listens and who speaks (camelCase keys only).
struct VoiceProfile {
    QString sttProvider = QStringLiteral("managed");
    QString sttHostDeviceId;
    QString ttsProvider = QStringLiteral("managed");
    QString ttsHostDeviceId;
    QString voice;
    QString language = QStringLiteral("auto");

    // At least one side runs on one of the user's computers.
    bool usesBridge() const;

    static VoiceProfile fromJson(const nlohmann::ordered_json& map);
    // "voice" and "language" always; a host id only when not empty.
    nlohmann::ordered_json toJson() const;
    bool operator==(const VoiceProfile&) const = default;
};

// The AI credit balance.
struct AiCredits {
    QString planKey = QStringLiteral("free");
    qint64 monthlyTotal = 0;
    qint64 monthlyRemaining = 0;
    qint64 purchased = 0;
    qint64 totalRemaining = 0;

    static AiCredits fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiCredits&) const = default;
};

// A pack of credits bought from the wallet; prices in minor units.
struct AiCreditPack {
    QString id;
    QString name;
    qint64 credits = 0;
    qint64 gbpMinor = 0;
    qint64 usdMinor = 0;
    qint64 eurMinor = 0;
    bool highlighted = false;

    // "USD" and "EUR" (any letter case) have their own price; every other
    // currency pays the pound price.
    qint64 priceMinorFor(const QString& currency) const;

    static AiCreditPack fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiCreditPack&) const = default;
};

struct AiPackPurchaseResult {
    bool paid = false;
    qint64 credits = 0;
    qint64 walletBalanceMinor = 0;
    QString currency;
    std::optional<QString> error;    // "insufficient_funds" or "error"
    std::optional<QString> message;  // the server's reason for a refusal

    bool insufficientFunds() const { return error == QLatin1String("insufficient_funds"); }
    bool operator==(const AiPackPurchaseResult&) const = default;
};

// Tokens spent through one of the user's own provider keys.
struct AiByoUsageItem {
    QString provider;  // lower case
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;
    qint64 chatRoomCount = 0;

    static AiByoUsageItem fromJson(const nlohmann::ordered_json& map);
    bool operator==(const AiByoUsageItem&) const = default;
};

struct AiByoUsage {
    QList<AiByoUsageItem> providers;

    // The first item of that provider, in any letter case.
    std::optional<AiByoUsageItem> forProvider(const QString& id) const;
    static AiByoUsage fromJson(const nlohmann::ordered_json& map);
};

// A provider shared with the user or by the user (camelCase keys only).
struct SharedProvider {
    QString id;
    QString ownerName;
    QString kind = QStringLiteral("byo");  // "host": a shared computer
    QString providerName;
    QString model;
    QString displayName;
    QString scope = QStringLiteral("public");
    bool online = false;

    static SharedProvider fromJson(const nlohmann::ordered_json& map);
    bool operator==(const SharedProvider&) const = default;
};

// How the backend finds one provider of the chain.
struct ProviderHealthState {
    QString provider;
    bool healthy = true;
    qint64 consecutiveFailures = 0;
    std::optional<QDateTime> openUntil;  // skipped until then

    static ProviderHealthState fromJson(const nlohmann::ordered_json& map);
    bool operator==(const ProviderHealthState&) const = default;
};

struct AiProviderHealth {
    QList<ProviderHealthState> providers;

    // The providers the backend reports unhealthy, in answer order.
    QList<ProviderHealthState> coolingDown() const;
    static AiProviderHealth fromJson(const nlohmann::ordered_json& map);
};

// The whole-number reader: the first key form, else the second, in its text
// form parsed as a whole number; absent, a number with a decimal point
// (12.5, also 12.0) or anything unparsable gives 0.
qint64 _ci(const nlohmann::ordered_json& map, const char* first, const char* second);
// The time reader: a present, non-empty value in its text form read as
// ISO-8601 (without an offset: UTC), in UTC; none when absent, empty or
// unreadable.
std::optional<QDateTime> _dt(const nlohmann::ordered_json& map, const char* first, const char* second);

}  // namespace casoru
