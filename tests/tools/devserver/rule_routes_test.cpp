// The local backend's rule routes, used by the application's own rule
// screens: the demo flame detector's and sensor's rules (one in the older
// form), a save read back, the plugs' socket choices from both listings,
// and another account's devices refused.
#include <gtest/gtest.h>

#include "app/features/devices/presentation/detector_actions_screen_state.h"
#include "app/features/devices/presentation/temperature_actions_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Each test starts a server inside the test process, signs in as its demo account and drives the
// app's screen states against it through the API. Rules travel from the server's store into a
// screen state and back on save, and the tests then look at a newly made state or at the error
// text. The order in SetUp() matters: the account must exist before a session can be made for its
// id, and the session's tokens are what signIn() needs.
class DevServerRules : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    // Works for a state type that has readArguments(), start() and loading(), and passes the
    // arguments before the start. The ASSERT inside needs a void function and leaves only this
    // helper, so after a timeout the calling test still goes on to its next line.
    template <typename State>
    void settle(State& st, const QVariant& args)
    {
        st.readArguments(args);
        st.start();
        ASSERT_TRUE(waitUntil([&] { return !st.loading(); }));
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerRules, TheDemoRulesAreReadEditedAndSavedBack)
{
    const QString flameId = "demo-flame-" + demo.userId;
    DetectorActionsScreenState flame;
    settle(flame, QVariantMap{{"detector", "flame"}, {"deviceId", flameId}});
    EXPECT_EQ(flame.headerName(), "Kitchen flame sensor");
    ASSERT_EQ(flame.ruleCount(), 2);
    EXPECT_EQ(flame.ruleList()[0]["name"], "Kitchen fire");
    EXPECT_EQ(flame.account().phone, "+447700900123") << "the demo account can use SMS";
    ASSERT_EQ(flame.socketOptions().size(), 2);
    EXPECT_EQ(flame.socketOptions()[1].socketName, "Fan");

    // Removing the first of the two rules moves "Heat rising fast" from index 1 to index 0, where
    // the second state looks for it below.
    flame.removeRule(QString::fromStdString(flame.ruleList()[0]["id"].get<std::string>()));
    flame.setListEnabled(false);
    flame.save();
    ASSERT_TRUE(waitUntil([&] { return !flame.saving(); }));
    EXPECT_EQ(flame.error(), "");
    EXPECT_FALSE(flame.dirty());

    DetectorActionsScreenState again;
    // Clears the preferences kept under this prefix before the second load, so the rules checked
    // below can't come from there.
    PreferencesStore::instance().removeKeys(PreferencesStore::instance().keysWithPrefix("FlameDetectorRules:"));
    settle(again, QVariantMap{{"detector", "flame"}, {"deviceId", flameId}});
    ASSERT_EQ(again.ruleCount(), 1);
    EXPECT_EQ(again.ruleList()[0]["name"], "Heat rising fast");
    EXPECT_FALSE(again.listEnabled());

    // The sensor's older rule reads as humidity outside 30 to 60.
    TemperatureActionsScreenState sensor;
    // The start comes before the arguments here, the reverse of settle(), so the load has to
    // finish in this order as well.
    sensor.start();
    sensor.readArguments(QVariantMap{{"temperatureId", "demo-temp-" + demo.userId}});
    ASSERT_TRUE(waitUntil([&] { return !sensor.loading(); }));
    ASSERT_EQ(sensor.ruleCount(), 2);
    // The comparison is on text, so a renamed, extra or reordered key fails too. An "outside"
    // condition carries its bounds in min and max and leaves value null.
    EXPECT_EQ(sensor.ruleList()[1]["condition"].dump(),
              R"({"metric":"humidity","operator":"outside","value":null,"min":30,"max":60,"durationMin":10})");
    EXPECT_EQ(sensor.socketOptions().size(), 2);
}

TEST_F(DevServerRules, ThePlugsSecondListingAndAnotherAccountsDevices)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), demo.userId}};
    // This path and the later one differ only in the case of the first letter, yet they give
    // different rows: this one has no "sockets" key, the other has two sockets.
    const ApiResponse second = runSync(ApiClient::request(QStringLiteral("/Extension/getByUserId"), o));
    const Json rows = second.dataOrEmpty()["extensions"];
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0].contains("sockets"));
    const ApiResponse first = runSync(ApiClient::request(QStringLiteral("/extension/getByUserId"), o));
    EXPECT_EQ(first.dataOrEmpty()["extensions"][0]["sockets"].size(), 2) << "the regular listing keeps its sockets";

    const std::optional<devserver::DevUser> other = server.store().addUser(
        devserver::DevUser{.firstName = "O", .lastName = "T", .email = "other@casoru.test", .userName = "other"},
        "Passw0rd!x");
    ASSERT_TRUE(other.has_value());
    const devserver::IssuedTokens t = server.store().createSession(other->id, "dev-other", "Other");
    // From here requests carry the second account's tokens, while the device id below still
    // belongs to the demo account.
    signIn(other->id, t.token, t.refreshToken);
    DetectorActionsScreenState st;
    settle(st, QVariantMap{{"detector", "flame"}, {"deviceId", "demo-flame-" + demo.userId}});
    // The demo account reads two rules for this same id; the other account sees an empty list.
    EXPECT_EQ(st.ruleCount(), 0);
    // An empty read says nothing about writing, so a rule is added and saved as well.
    st.addRule();
    st.save();
    ASSERT_TRUE(waitUntil([&] { return !st.saving(); }));
    EXPECT_EQ(st.error(), "Failed to save rules");
}

}  // namespace
