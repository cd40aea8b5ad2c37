// The edge AI route in the real root window with on-device AI derived on
// from an earlier runtime's keys: the local AI hub shows, the local AI
// initialises once however often the route opens, and the earlier runtime's
// install registry is gone.
#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

class EdgeAiInTheWindow : public casoru::testing::WindowTest {};

TEST_F(EdgeAiInTheWindow, TheHubInitialisesTheLocalAiOnceAndClearsStaleModelKeys)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    prefs().setString("model_x", "stale");
    ScopedDebugCapture debug;
    // Start-up loads the switch before anything of the local AI runs.
    EXPECT_TRUE(casoru::testing::runSync(OnDeviceAiGate::instance().ensureLoaded()));
    ASSERT_TRUE(openSignedIn());
    auto& runtime = ServiceRegistry::current().get<LocalAiRuntime>();
    for (int i = 0; i < 3; ++i) {
        QQuickItem* screen = push("/dashboard/edge-ai", {}, "EdgeAiScreen");
        ASSERT_NE(screen, nullptr);
        QQuickItem* hub = nullptr;
        ASSERT_TRUE(window().waitFor([&] { return (hub = find(screen, "LocalAiHomePage")) && hub->isVisible(); }));
        EXPECT_FALSE(find(screen, "edgeAiPrompt")->isVisible());
        ASSERT_TRUE(window().waitFor([&] { return runtime.isInitialized(); }));
        if (i == 0) {
            window().waitForPagesShown();
            casoru::testing::saveWindowShots(window(), "local_ai_hub_");
        }
        window().navigator()->pop();
        ASSERT_TRUE(window().waitFor([&] { return !topIs("EdgeAiScreen"); }));
    }
    EXPECT_EQ(runtime.runCount(), 1);
    EXPECT_EQ(debug.matching("LocalAI: runtime initialised.").size(), 1);
    EXPECT_FALSE(prefs().contains("model_x"));
    EXPECT_EQ(prefs().getBool("local_ai_migration_v3_clear_014_keys"), true);
}

}  // namespace
}  // namespace casoru
