#include "app/local_ai/local_ai_runtime.h"

#include <QStringList>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

constexpr const char* kRegistryMigrationFlag = "local_ai_migration_v3_clear_014_keys";

// The install registry of an earlier model runtime; its files are gone, so
// entries under these keys would only claim models that are not there.
QStringList legacyRegistryKeys()
{
    return {QStringLiteral("installed_models"),           QStringLiteral("installed_loras"),
            QStringLiteral("installed_embedding_models"), QStringLiteral("installed_tokenizers"),
            QStringLiteral("installed_model_file_name"),  QStringLiteral("installed_lora_file_name"),
            QStringLiteral("embedding_model_file"),       QStringLiteral("embedding_tokenizer_file")};
}

void clearLegacyInstallRegistry()
{
    auto& prefs = PreferencesStore::instance();
    const QString flag = QString::fromLatin1(kRegistryMigrationFlag);
    if (prefs.getBool(flag).value_or(false))
        return;
    prefs.removeKeys(legacyRegistryKeys());
    const QStringList modelKeys = prefs.keysWithPrefix(QStringLiteral("model_"));
    prefs.removeKeys(modelKeys);
    prefs.setBool(flag, true);
    debugPrint(QStringLiteral("LocalAI: cleared install registry (migration v3, %1 0.14.x entries + legacy keys).")
                   .arg(modelKeys.size()));
}

}  // namespace

QCoro::Task<> ensureLocalAiInitialized()
{
    co_await ServiceRegistry::current().get<LocalAiRuntime>().ensureInitialized();
}

QCoro::Task<> LocalAiRuntime::initialize()
{
    LocalAiPathProvider::install();
    clearLegacyInstallRegistry();
    // Reading the token moves one left in the preferences by an older version.
    HfTokenStorage tokens;
    const std::optional<QString> token = co_await tokens.read();
    Q_UNUSED(token);
    // No on-device model runtime is installed with this build; its own
    // start-up step has nothing to load.
    debugPrint(QStringLiteral("LocalAI: runtime initialised."));
}

QCoro::Task<> LocalAiRuntime::ensureInitialized()
{
    if (done_)
        co_return;
    if (running_) {
        co_await Join{this};
        if (failure_)
            std::rethrow_exception(failure_);
        co_return;
    }
    running_ = true;
    failure_ = nullptr;
    ++runs_;
    std::exception_ptr failure;
    try {
        co_await initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    running_ = false;
    done_ = !failure;
    failure_ = failure;
    std::vector<std::coroutine_handle<>> waiting;
    waiting.swap(waiting_);
    for (std::coroutine_handle<> h : waiting)
        h.resume();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace casoru
