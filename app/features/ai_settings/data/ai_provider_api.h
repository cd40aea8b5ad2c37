#pragma once
// The client of the backend's AI provider API ("/AiProvider/..."): the
// user's choice of AI, the catalog of provider kinds, the connection test
// and the fallback chain. Every operation sends one request through
// ApiClient and lets its ApiException, and a JsonTypeError of a malformed
// answer, reach the caller; request bodies keep the backend's key order.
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

    // The readers of the answers, for their tests and the fuzz target.
    static QList<AiProviderInfo> readCatalog(const nlohmann::ordered_json& data);
    static nlohmann::ordered_json saveConfigBody(const QString& provider, bool useDeviceControl,
                                                 const SaveConfigOptions& options);
    static nlohmann::ordered_json testBody(const QString& provider, const std::optional<QString>& model,
                                           const TestOptions& options);
};

}  // namespace casoru
