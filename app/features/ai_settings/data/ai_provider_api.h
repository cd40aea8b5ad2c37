#pragma once
// The client of the backend's AI provider API ("/AiProvider/..."): the
// user's choice of AI, the catalog of provider kinds, the connection test
// and the fallback chain; the user's computers with their engines and
// models, hub device tokens and the model-hub token; voice, credits,
// own-key usage, sharing and provider health. Every operation sends one
// request through ApiClient and lets its ApiException, and a JsonTypeError
// of a malformed answer, reach the caller unless it says otherwise; request
// bodies keep the backend's key order. Ids of computers and shares travel
// as one encoded path segment or a query value; an empty, "." or ".." id
// fails with ApiException(400) before anything is sent. Token answers never
// enter the offline response cache.
//
//   AiProviderConfig c = co_await AiProviderApi::getConfig();
//   AiProviderApi::TestOptions t;  t.prompt = QStringLiteral("Say hello.");
//   AiTestResult r = co_await AiProviderApi::test(QStringLiteral("openai"), QStringLiteral("gpt-4o"), t);
//
// Saving the configuration goes through AiConfigSave (domain), which also
// tells the chat routing that its copy is stale.

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

// The optional keys of a configuration save; each is sent only when
// given, an empty text as an empty text.
struct AiSaveConfigOptions {
    std::optional<QString> baseUrl;
    std::optional<QString> model;
    std::optional<QString> apiKey;  // only to store or replace the key
    std::optional<QString> hostDeviceId;
    std::optional<QString> backend;
    std::optional<bool> keepModelLoaded;
    std::optional<QString> sharedProviderId;
};

// The optional keys of a test.
struct AiTestOptions {
    std::optional<QString> baseUrl;
    std::optional<QString> apiKey;
    std::optional<QString> hostDeviceId;
    std::optional<QString> backend;
    std::optional<QString> prompt;  // sent only when not empty
    bool withSkills = false;        // sent only when set
};

class AiProviderApi {
public:
    using SaveConfigOptions = AiSaveConfigOptions;
    using TestOptions = AiTestOptions;

    // GET "/AiProvider/config"; an answer without data is the default choice.
    static QCoro::Task<AiProviderConfig> getConfig();
    // PUT "/AiProvider/config" with provider, baseUrl, model, apiKey,
    // useDeviceControl, hostDeviceId, backend, keepModelLoaded and
    // sharedProviderId in that order. Answers the success flag.
    static QCoro::Task<bool> saveConfig(QString provider, bool useDeviceControl, SaveConfigOptions options = {});
    // GET "/AiProvider/catalog": a list answer (bare, "value" or "items").
    static QCoro::Task<QList<AiProviderInfo>> catalog();
    // POST "/AiProvider/test". A provider that fails is an answer with ok
    // false, not an exception.
    static QCoro::Task<AiTestResult> test(QString provider, std::optional<QString> model = std::nullopt,
                                          TestOptions options = {});
    // GET and PUT "/AiProvider/chain".
    static QCoro::Task<AiChain> getChain();
    static QCoro::Task<bool> saveChain(AiChain chain);

    // --- the user's computers (AI hosts) ---------------------------------------
    // GET "/AiProvider/hosts", bounded at 20 s in all (the answer is
    // abandoned at the bound). Never fails: a failure is reported under
    // "AiProviderApi.hosts" and answers the signed-in user's last good list
    // (none before the first).
    static QCoro::Task<QList<AiHost>> hosts();
    static constexpr qint64 kHostsBoundMs = 20000;
    // Forgets every kept host list (an account's release step).
    static void clearHostsCache();

    // Orders relayed to a computer; true when the backend accepts them (the
    // computer reports its progress over the chat-room hub).
    static QCoro::Task<bool> keepLoaded(QString hostId, QString backend, QString model, bool enabled);
    static QCoro::Task<bool> pullModel(QString hostId, QString backend, QString model);
    static QCoro::Task<bool> deleteModel(QString hostId, QString backend, QString model);
    static QCoro::Task<bool> installBackend(QString hostId, QString backend);
    // "model" is sent only when not empty.
    static QCoro::Task<bool> installAndRun(QString hostId, QString backend, QString model);
    // Starts the sign-in of the command-line agent "claude-cli".
    static QCoro::Task<bool> loginBackend(QString hostId);

    // The hub's device tokens. "deviceName" is sent only when not empty.
    static QCoro::Task<HubDeviceTokenMint> mintHubDeviceToken(QString hostId, QString deviceName);
    static QCoro::Task<QList<HubDeviceTokenInfo>> listHubDeviceTokens(QString hostId);
    static QCoro::Task<bool> revokeHubDeviceToken(QString hostId);

    // The model-hub token: the user's own ("" removes it) and the service's
    // shared one, which is "" on any failure and kept in memory only.
    static QCoro::Task<HfTokenInfo> getHfToken();
    static QCoro::Task<bool> setHfToken(QString token);
    static QCoro::Task<QString> getDefaultHfToken();

    // --- voice --------------------------------------------------------------
    static QCoro::Task<VoiceProfile> getVoiceProfile();
    static QCoro::Task<bool> saveVoiceProfile(VoiceProfile profile);
    // The speech languages and voices a computer offers.
    static QCoro::Task<QStringList> sttLanguages(QString hostId);
    static QCoro::Task<QStringList> voices(QString hostId);
    static QCoro::Task<bool> installSttLanguage(QString hostId, QString language);

    // --- credits and own-key usage -------------------------------------------
    static QCoro::Task<AiCredits> getCredits();
    static QCoro::Task<QList<AiCreditPack>> getPacks();
    // Pays from the wallet. A refusal is a result with paid false: a 400
    // about funds is "insufficient_funds", any other refusal "error".
    static QCoro::Task<AiPackPurchaseResult> purchasePack(QString currency, QString idempotencyKey, QString packId);
    static QCoro::Task<AiByoUsage> getByoUsage();

    // --- sharing --------------------------------------------------------------
    // Shares the saved configuration: scope "public" (anyone) or "users"
    // (only emails). Answers the new share's id.
    static QCoro::Task<std::optional<QString>> share(std::optional<QStringList> emails, QString scope);
    static QCoro::Task<bool> unshare(QString shareId);
    static QCoro::Task<QList<SharedProvider>> sharedWithMe();
    static QCoro::Task<QList<SharedProvider>> myShares();

    // --- health ---------------------------------------------------------------
    // Never fails: any failure is a health without providers.
    static QCoro::Task<AiProviderHealth> getProviderHealth();

    // The readers of the answers, for their tests and the fuzz target.
    static QList<AiProviderInfo> readCatalog(const nlohmann::ordered_json& data);
    static QList<AiHost> readHosts(const nlohmann::ordered_json& data);
    static QList<HubDeviceTokenInfo> readHubDeviceTokens(const nlohmann::ordered_json& data);
    static QList<AiCreditPack> readPacks(const nlohmann::ordered_json& data);
    static QList<SharedProvider> readSharedList(const nlohmann::ordered_json& data);
    // The texts under the first of two keys; absent: none; JsonTypeError
    // when present and not a list.
    static QStringList readNamedTexts(const nlohmann::ordered_json& data, const char* first, const char* second);
    static AiPackPurchaseResult readPurchase(const nlohmann::ordered_json& data, const QString& currencySent);
    static nlohmann::ordered_json saveConfigBody(const QString& provider, bool useDeviceControl,
                                                 const SaveConfigOptions& options);
    static nlohmann::ordered_json testBody(const QString& provider, const std::optional<QString>& model,
                                           const TestOptions& options);

private:
    // A computer's or a share's id as it may travel: ApiException(400) for
    // one that would name another address ("", ".", "..").
    static QString checkedId(const QString& id, const QString& what);
    // "/AiProvider/hosts/<id, one encoded segment><suffix>".
    static QString hostPath(const QString& hostId, const char* suffix);
};

}  // namespace casoru
