/*
 * Checks two process-wide yes/no gates against a preferences store in a temporary directory. The
 * on-device gate takes its stored switch, or derives one from traces of earlier use and writes it
 * back; the consent gate takes a missing or malformed value as no and passes its answer on to the
 * cloud platform. Because gates, store and platform are singletons that remember state, a test has
 * to reset them before a changed preference or directory counts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/app_paths.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class Gates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is set before the store is dropped, so the next PreferencesStore::instance() is
        // created with the temporary directory in force.
        AppPaths::setTestRoot(dir.path());
        PreferencesStore::resetInstance();
        OnDeviceAiGate::instance().resetForTest();
        AnalyticsConsentGate::instance().resetForTest();
    }
    void TearDown() override
    {
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    QTemporaryDir dir;
};

TEST_F(Gates, StoredSwitchWins)
{
    prefs().setBool("on_device_ai_enabled", false);
    prefs().setString("model_llama", "x");  // would derive yes
    EXPECT_FALSE(runSync(OnDeviceAiGate::instance().ensureLoaded()));
    EXPECT_TRUE(OnDeviceAiGate::instance().isLoaded());
}

// Each case starts with no stored switch and at most one trace of use. The key "models" resembles
// the ones that count but must still derive no.
TEST_F(Gates, MissingSwitchIsDerivedOnceAndStored)
{
    struct Case {
        const char* key;  // a preference left by earlier on-device use, or none
        bool faces;
        bool want;
    };
    for (const Case& c : {Case{"model_phi", false, true}, Case{"local_ai_active_model_chat", false, true},
                          Case{nullptr, true, true}, Case{nullptr, false, false}, Case{"models", false, false}}) {
        // Each case has its own directory, so a switch stored by one cannot answer for the next.
        // The reset at the end of the pass drops the store before this directory is deleted.
        QTemporaryDir root;
        AppPaths::setTestRoot(root.path());
        PreferencesStore::resetInstance();
        OnDeviceAiGate::instance().resetForTest();
        if (c.key)
            prefs().setString(c.key, "1");
        if (c.faces) {
            // Opening for writing creates an empty file, so its mere presence is enough to derive
            // yes.
            QFile f(QDir(AppPaths::supportDir()).filePath("face_embeddings.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(runSync(OnDeviceAiGate::instance().ensureLoaded()), c.want) << (c.key ? c.key : "-") << c.faces;
        // Comparing with an engaged optional tells a stored false from nothing stored: a derived
        // no must be written too.
        EXPECT_EQ(prefs().getBool("on_device_ai_enabled"), std::optional<bool>(c.want));
        PreferencesStore::resetInstance();
    }
}

TEST_F(Gates, SetEnabledStoresAndNotifies)
{
    int changes = 0;
    QObject::connect(&OnDeviceAiGate::instance(), &OnDeviceAiGate::enabledChanged, [&] { ++changes; });
    runSync(OnDeviceAiGate::instance().setEnabled(true));
    // Repeating the same value must not signal again, so the count stays at 1.
    runSync(OnDeviceAiGate::instance().setEnabled(true));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs().getBool("on_device_ai_enabled"), std::optional<bool>(true));
    EXPECT_TRUE(runSync(OnDeviceAiGate::instance().ensureLoaded()));
    // The lambda refers to a local counter while the gate outlives the test, so a later signal
    // would write to a dead variable. The null arguments act as wildcards and remove all
    // connections from the gate.
    QObject::disconnect(&OnDeviceAiGate::instance(), nullptr, nullptr, nullptr);
}

TEST_F(Gates, AnalyticsConsentDefaultsToNoAndIsAppliedToThePlatform)
{
    EXPECT_FALSE(runSync(AnalyticsConsentGate::instance().ensureLoaded()));
    AnalyticsConsentGate::instance().resetForTest();
    prefs().setString("analytics_consent_enabled", "yes");  // not a yes/no value: no
    EXPECT_FALSE(runSync(AnalyticsConsentGate::instance().ensureLoaded()));
    AnalyticsConsentGate::instance().resetForTest();
    prefs().setBool("analytics_consent_enabled", true);
    // Starting from false means that the true seen afterwards can only come from
    // applyToFirebase(), which here has to load the stored value itself, as the gate has just been
    // reset.
    CloudPlatform::instance().setAnalyticsCollectionEnabled(false);
    runSync(AnalyticsConsentGate::instance().applyToFirebase());
    EXPECT_TRUE(CloudPlatform::instance().analyticsCollectionEnabled());
    CloudPlatform::instance().resetForTest();
}

}  // namespace
}  // namespace casoru
