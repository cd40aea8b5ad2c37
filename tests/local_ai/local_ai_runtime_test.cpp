// The local AI initialisation: it runs once, clears the install registry of
// an earlier runtime once per installation, moves a legacy hub token, and a
// failed run leaves the next call to try again. The model files' folder
// follows it; nothing else does.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

const QStringList kLegacyRegistryKeys{"installed_models",     "installed_loras",           "installed_embedding_models",
                                      "installed_tokenizers", "installed_model_file_name", "installed_lora_file_name",
                                      "embedding_model_file", "embedding_tokenizer_file"};

class LocalAiInit : public casoru::testing::CoreFixture {
protected:
    LocalAiRuntime& runtime() { return ServiceRegistry::current().get<LocalAiRuntime>(); }
    ScopedDebugCapture debug;
};

TEST_F(LocalAiInit, TheFirstRunClearsTheOldInstallRegistryOnce)
{
    for (const QString& key : kLegacyRegistryKeys)
        prefs().setString(key, "x");
    prefs().setString("model_a", "1");
    prefs().setInt("model_b", 2);
    prefs().setString("local_ai_active_model_chat", "gemma");
    prefs().setString("local_ai_hf_token", "legacy-token");

    runSync(ensureLocalAiInitialized());
    runSync(ensureLocalAiInitialized());
    // No other part of the application keeps keys beginning "model_": the
    // whole prefix belongs to the earlier runtime.
    EXPECT_EQ(prefs().keys(), (QStringList{"local_ai_active_model_chat", "local_ai_migration_v3_clear_014_keys"}));
    EXPECT_EQ(prefs().getBool("local_ai_migration_v3_clear_014_keys"), true);
    EXPECT_EQ(debug.matching("LocalAI: cleared install registry").size(), 1);
    EXPECT_TRUE(debug.contains("LocalAI: cleared install registry (migration v3, 2 0.14.x entries + legacy keys)."));
    EXPECT_EQ(debug.matching("LocalAI: runtime initialised.").size(), 1);
    EXPECT_EQ(runtime().runCount(), 1);
    EXPECT_EQ(secure().data().value("local_ai_hf_token"), "legacy-token");
    EXPECT_FALSE(debug.contains("legacy-token"));
}

TEST_F(LocalAiInit, ALaterInstallationRunRemovesNothing)
{
    // The flag of an earlier run of this installation.
    prefs().setBool("local_ai_migration_v3_clear_014_keys", true);
    prefs().setString("model_new", "kept");
    prefs().setString("installed_models", "kept");
    runSync(ensureLocalAiInitialized());
    EXPECT_EQ(prefs().getString("model_new"), "kept");
    EXPECT_EQ(prefs().getString("installed_models"), "kept");
    EXPECT_FALSE(debug.contains("cleared install registry"));
    EXPECT_TRUE(debug.contains("LocalAI: runtime initialised."));
}

TEST_F(LocalAiInit, AFailedRunIsTriedAgainByTheNextCall)
{
    prefs().setString("model_a", "1");
    {
        // Another writer holds the preferences file: the registry cannot be cleared.
        SQLite::Database other(prefs().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_THROW(runSync(ensureLocalAiInitialized()), PreferencesError);
        other.exec("ROLLBACK");
    }
    EXPECT_FALSE(runtime().isInitialized());
    EXPECT_FALSE(debug.contains("LocalAI: runtime initialised."));
    runSync(ensureLocalAiInitialized());
    EXPECT_TRUE(runtime().isInitialized());
    EXPECT_EQ(runtime().runCount(), 2);
    EXPECT_FALSE(prefs().contains("model_a"));
}

TEST_F(LocalAiInit, AFailingSecureStoreFailsTheRunToo)
{
    secure().setFailing(true);
    EXPECT_THROW(runSync(ensureLocalAiInitialized()), SecureStoreError);
    secure().setFailing(false);
    runSync(ensureLocalAiInitialized());
    EXPECT_TRUE(runtime().isInitialized());
}

TEST_F(LocalAiInit, OnlyTheModelFilesMoveToTheCacheFolder)
{
    EXPECT_EQ(LocalAiPathProvider::modelFilesDir(), AppPaths::documentsDir());
    runSync(ensureLocalAiInitialized());
    EXPECT_TRUE(LocalAiPathProvider::isInstalled());
    EXPECT_EQ(LocalAiPathProvider::modelFilesDir(), AppPaths::cacheDir());
    // Chat downloads and other documents stay where they were.
    EXPECT_EQ(AppPaths::documentsDir(), root() + "/documents");
    EXPECT_EQ(LocalAiPathProvider::realDocumentsPath(), AppPaths::documentsDir());
}

}  // namespace
}  // namespace casoru
