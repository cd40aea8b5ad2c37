// The model hub token: the read order (own token, run-time default, none),
// trimming, the move of a token an older version left in the preferences,
// and a secure store that fails.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <iostream>
#include <memory>

#include "app/local_ai/hf_token_storage.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/core_fixture.h"
#include "tests/support/private_session_bus.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class HubToken : public casoru::testing::CoreFixture {
protected:
    std::optional<QString> read() { return runSync(tokens.read()); }
    HfTokenStorage tokens;
};

TEST_F(HubToken, TheOwnTokenComesFirstThenTheRunTimeDefault)
{
    runSync(tokens.write(" abc "));
    EXPECT_EQ(secure().data().value("local_ai_hf_token"), "abc");
    EXPECT_EQ(read(), "abc");
    HfTokenStorage::setRemoteDefault(" backend ");
    EXPECT_EQ(read(), "abc");

    secure().data()["local_ai_hf_token"] = "   ";
    EXPECT_EQ(read(), "backend");
    EXPECT_FALSE(runSync(tokens.hasOverride()));
    HfTokenStorage::setRemoteDefault("");
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_FALSE(runSync(tokens.isSet()));

    runSync(tokens.clear());
    EXPECT_FALSE(secure().data().contains("local_ai_hf_token"));
    HfTokenStorage::setRemoteDefault("t");
    EXPECT_TRUE(runSync(tokens.isSet()));
    EXPECT_FALSE(runSync(tokens.hasOverride()));
    // Nothing of it reached the preferences.
    EXPECT_TRUE(prefs().keys().filter("token").isEmpty());
}

// Each test is a run of its own: the move is tried once per run.
TEST_F(HubToken, ALegacyPreferenceMovesToAnEmptySecureStore)
{
    prefs().setString("local_ai_hf_token", " old ");
    EXPECT_EQ(read(), "old");
    EXPECT_EQ(secure().data().value("local_ai_hf_token"), "old");
    EXPECT_FALSE(prefs().contains("local_ai_hf_token"));

    // Later in the same run an old preference is no longer looked at.
    prefs().setString("local_ai_hf_token", "stray");
    EXPECT_TRUE(runSync(tokens.hasOverride()));
    EXPECT_EQ(prefs().getString("local_ai_hf_token"), "stray");
}

TEST_F(HubToken, ALegacyPreferenceGivesWayToAnOwnToken)
{
    secure().data()["local_ai_hf_token"] = "mine";
    prefs().setString("local_ai_hf_token", " old ");
    EXPECT_TRUE(runSync(tokens.hasOverride()));
    EXPECT_EQ(secure().data().value("local_ai_hf_token"), "mine");
    EXPECT_FALSE(prefs().contains("local_ai_hf_token"));
}

TEST_F(HubToken, AFailingSecureStoreFailsToTheCallerAndLosesNothing)
{
    prefs().setString("local_ai_hf_token", "legacy");
    secure().setFailing(true);
    EXPECT_THROW(runSync(tokens.write("new")), SecureStoreError);
    EXPECT_THROW(runSync(tokens.clear()), SecureStoreError);
    EXPECT_THROW(runSync(tokens.read()), SecureStoreError);
    // The old token was not copied, so it stays for the next run.
    EXPECT_EQ(prefs().getString("local_ai_hf_token"), "legacy");
    secure().setFailing(false);
    runSync(tokens.write("new"));
    EXPECT_EQ(read(), "new");
}

// The Secret Service itself, with no keyring daemon on the session bus.
TEST(HubToken_Child, WithoutAKeyringWriteAndClearFailWithItsText)
{
    CASORU_CHILD_ONLY();
    SecureStore::setInstance(std::make_unique<SecretServiceStore>());
    HfTokenStorage tokens;
    for (const char* step : {"write", "clear"}) {
        QString text;
        try {
            if (QLatin1String(step) == QLatin1String("write"))
                runSync(tokens.write("abc"));
            else
                runSync(tokens.clear());
        } catch (const SecureStoreError& e) {
            text = QString::fromUtf8(e.what());
        }
        EXPECT_FALSE(text.isEmpty()) << step << " did not fail";
        std::cout << step << ": " << text.toStdString() << std::endl;
    }
    EXPECT_FALSE(PreferencesStore::instance().contains("local_ai_hf_token"));
}

TEST(HubTokenKeyring, ASessionWithoutAKeyringFailsToTheCaller)
{
    casoru::testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    QTemporaryDir root;
    const casoru::testing::ChildResult r =
        casoru::testing::runSelf("HubToken_Child.WithoutAKeyringWriteAndClearFailWithItsText", bus.environment(),
                                 {{"CASORU_TEST_APP_ROOT", root.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("write: ")) << r.output.toStdString();
}

}  // namespace
}  // namespace casoru
