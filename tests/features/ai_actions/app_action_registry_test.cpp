// The action table as the registry reads it, every way a request can fail
// with its exact text, the executors against the fake backend and the
// navigator, who asked (a person or a model), and the model's action tool.
#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/design_system/app_theme.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/client_action_bridge.h"
#include "app/features/ai_actions/domain/ko_ui_actions.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/platform/preferences_store.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signed in as u1 with one page open and the two server endpoints answering. Tests that need a
// refusal replace a route, and those that count requests read them from the backend.
class AppActionsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        // The one page the tests start from: depth 1 means nothing was opened, depth 2 means one
        // page was, and go_back at depth 1 has nothing to pop.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        // The wildcard answers for the setting paths used below, so a test can tell them apart by
        // the recorded path.
        backend->route("PUT", "/Setting/*", FakeResponse::envelope(Json{{"ok", true}}));
        backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json{{"saved", true}}));
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
    }

    // Blocks until the action has ended. A person's request that opens a page ends when that page
    // closes, so those go through start() instead.
    static ClientActionResult perform(const char* name, Json args = Json::object(),
                                      ActionOrigin origin = ActionOrigin::user)
    {
        return runSync(AppActionRegistry::instance().perform(QString::fromUtf8(name), std::move(args), origin));
    }

    // Starts a request that may wait for a page to close; `result` is set when it ends.
    static void start(const char* name, Json args, ActionOrigin origin,
                      std::shared_ptr<std::optional<ClientActionResult>> result)
    {
        // The name becomes a QString and the args are moved in, because start() returns while the
        // request is still waiting. The shared result stays empty until then, which is how a test
        // sees that it waits.
        spawnGuarded([name = QString::fromUtf8(name), args = std::move(args), origin, result]() -> QCoro::Task<> {
            const ClientActionResult r = co_await AppActionRegistry::instance().perform(name, args, origin);
            *result = r;
        });
    }
};

TEST(KoUiActions, TheTableHoldsItsThirteenRowsInOrder)
{
    const KoActionTable& table = koUiActionsByName();
    QStringList names;
    for (const KoAction& a : table)
        names << a.name;
    // The order matters as well as the names: the model's tool lists the actions and their enum in
    // this same order.
    EXPECT_EQ(names,
              (QStringList{"set_theme_mode", "set_design", "navigate", "switch_tab", "go_back", "scroll", "scroll_to",
                           "toggle_setting", "set_voice_engine", "set_ai_provider", "answer_call", "end_call",
                           "start_call"}));
    // Names match exactly. A different case or a leading blank finds nothing, and nothing found is
    // a null pointer.
    EXPECT_EQ(table.find(u"Set_Theme_Mode"), nullptr);
    EXPECT_EQ(table.find(u" set_theme_mode"), nullptr);
    // Three groups read off the rows: actions that need confirmation, with their scope, actions
    // whose one target is the app, and those offered on the support surface. A row whose targets
    // hold "app" and something else does not count as app-only.
    QStringList sensitive, appOnly, support;
    for (const KoAction& a : table) {
        if (a.risk == KoActionRisk::sensitive)
            sensitive << a.name + QLatin1Char('/') + a.scope;
        if (a.targets == QStringList{QStringLiteral("app")})
            appOnly << a.name;
        if (a.offeredOn(u"support"))
            support << a.name;
    }
    EXPECT_EQ(sensitive, QStringList{QStringLiteral("start_call/calls")});
    EXPECT_EQ(appOnly, QStringList{QStringLiteral("set_voice_engine")});
    EXPECT_EQ(support, (QStringList{"set_theme_mode", "set_design"}));
    const KoAction* toggle = table.find(u"toggle_setting");
    // Stops the test here, as the next lines would otherwise go through a null pointer.
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->params.size(), 2);
    // Row 1 is the value to set: required, and a plain boolean with no list of allowed values, so
    // its kind is what gets checked.
    EXPECT_TRUE(toggle->params[1].required);
    EXPECT_EQ(toggle->params[1].type, "boolean");
    EXPECT_FALSE(toggle->params[1].enumValues.has_value());
}

TEST_F(AppActionsTest, EveryBadRequestEndsInItsOwnText)
{
    struct Case {
        const char* name;
        Json args;
        const char* error;
    };
    // The texts also fix the order of the checks. "scroll" with just a speed reports the missing
    // direction, not the unknown speed. "start_call" without a target reports the missing arg, and
    // asks for confirmation once the args are valid. "answer_call" passes validation and then
    // fails for lack of an executor.
    const Case cases[] = {
        {"foo", Json::object(), "unknown action: foo"},
        {"start_call", Json::object(), "start_call: missing required arg \"target\""},
        {"start_call", Json{{"target", "mom"}}, "start_call requires user confirmation"},
        {"answer_call", Json::object(), "no executor wired for \"answer_call\""},
        {"switch_tab", Json{{"tab", "ai"}}, "no executor wired for \"switch_tab\""},
        {"set_theme_mode", Json{{"mode", "sepia"}}, "set_theme_mode.mode: \"sepia\" not in [light, dark, system]"},
        // The list check comes first, and a value that is not text shows as its JSON.
        {"set_theme_mode", Json{{"mode", 42}}, "set_theme_mode.mode: \"42\" not in [light, dark, system]"},
        {"set_theme_mode", Json{{"mode", {{"a", 1}}}},
         "set_theme_mode.mode: \"{\"a\":1}\" not in [light, dark, system]"},
        {"toggle_setting", Json{{"key", "saveLog"}, {"value", "true"}}, "toggle_setting.value: expected boolean"},
        {"scroll_to", Json{{"section", 7}}, "scroll_to.section: expected string"},
        {"scroll", Json{{"direction", "down"}, {"speed", 1}}, "scroll: unknown arg \"speed\""},
        {"scroll", Json{{"speed", 1}}, "scroll: missing required arg \"direction\""},
        // A present null counts as given, then fails on its kind.
        {"toggle_setting", Json{{"key", "saveLog"}, {"value", nullptr}}, "toggle_setting.value: expected boolean"},
    };
    for (const Case& c : cases) {
        const ClientActionResult r = perform(c.name, c.args);
        EXPECT_FALSE(r.ok) << c.name;
        // A failure carries an error and no value, so a caller may tell the two apart by either
        // field.
        EXPECT_FALSE(r.value.has_value());
        EXPECT_EQ(r.error.value_or(QString()).toStdString(), c.error) << c.args.dump();
    }
    // No case above may have reached the server: a bad request has to stop before an executor
    // runs.
    EXPECT_TRUE(backend->requests().isEmpty());
    // Called directly, validation throws. what() carries the class name in front, while message()
    // leaves it out and has the form that perform() reports as its error.
    try {
        AppActionRegistry::validateArgs(QStringLiteral("go_back"), Json{{"x", 1}});
        // Reached when nothing was thrown, so a silent pass shows as a failure.
        ADD_FAILURE() << "no failure";
    } catch (const ActionValidationError& e) {
        EXPECT_STREQ(e.what(), "ActionValidationError: go_back: unknown arg \"x\"");
        EXPECT_EQ(e.message(), "go_back: unknown arg \"x\"");
    }
}

TEST_F(AppActionsTest, ThemeAndDesignAnswerWhatWasBefore)
{
    // Sets a known mode first, since the answer reports the mode that was there before the change:
    // dark here, with light then stored in the preferences.
    AppTheme::setMode(ThemeMode::dark);
    const ClientActionResult mode = perform("set_theme_mode", Json{{"mode", "light"}});
    ASSERT_TRUE(mode.ok) << mode.error.value_or(QString()).toStdString();
    EXPECT_EQ(mode.toCompactJson(), R"({"ok":true,"value":{"previous":"dark"}})");
    EXPECT_EQ(PreferencesStore::instance().getString(AppTheme::kModeKey), "light");

    // A design and a palette are in place before the switch. The answer names the previous design,
    // and the palette has to come out as the default of frost, whatever had been chosen before.
    AppTheme::setDesign(CasoruDesign::horizon, true);
    AppTheme::setPalette(CasoruPalette::tidal);
    const ClientActionResult design = perform("set_design", Json{{"design", "frost"}});
    ASSERT_TRUE(design.ok);
    EXPECT_EQ(design.value->dump(), R"({"previous":"horizon"})");
    EXPECT_EQ(AppTheme::instance().design(), CasoruDesign::frost);
    EXPECT_EQ(AppTheme::instance().palette(), CasoruDesignMeta::defaultPalette(CasoruDesign::frost));
}

TEST_F(AppActionsTest, ASettingGoesToTheServerForTheSignedInUser)
{
    const ClientActionResult r = perform("toggle_setting", Json{{"key", "saveLog"}, {"value", false}});
    ASSERT_TRUE(r.ok) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.value->dump(), R"({"key":"saveLog","value":false})");
    const auto puts = backend->requestsTo("PUT", "/Setting/update-save-log-option");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].query.queryItemValue("userId"), "u1");
    // The body spells the key SaveLog, while trackUserLocation in a later test goes out unchanged.
    // The body key therefore cannot be built from the action's key by one rule.
    EXPECT_EQ(puts[0].json.dump(), R"({"SaveLog":false})");

    // The server's refusal is the executor's failure.
    backend->route("PUT", "/Setting/*", [](const RecordedRequest& r) {
        // Refuses the push setting alone with a 500 and accepts the others, so the failure below
        // is tied to the path that allowPush is sent to.
        return r.path.endsWith("push-notification-option")
            ? FakeResponse::json(500, Json{{"success", false}, {"message", "down"}})
            : FakeResponse::envelope(Json{{"ok", true}});
    });
    const ClientActionResult refused = perform("toggle_setting", Json{{"key", "allowPush"}, {"value", true}});
    EXPECT_FALSE(refused.ok);
    // Just the start is compared, because the rest of the text comes from the failed request.
    EXPECT_TRUE(refused.error->startsWith("toggle_setting failed: ")) << refused.error->toStdString();

    // Signed out, the executor has no user id to send. It must fail before making a request, and
    // the log is cleared first so that an empty list speaks for this one call.
    runSync(AuthStorage::clear());
    backend->clearRequests();
    const ClientActionResult out = perform("toggle_setting", Json{{"key", "saveLog"}, {"value", true}});
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error->startsWith("toggle_setting failed: ")) << out.error->toStdString();
    EXPECT_TRUE(out.error->contains("not signed in"));
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(AppActionsTest, WhoAnswersTheAiIsSavedOrSentToTheSettings)
{
    // A kept configuration, so that the clearing shows as a fresh fetch.
    ASSERT_FALSE(runSync(AiChatRouting::instance().prefersLocal()));
    const ClientActionResult hub = perform("set_ai_provider", Json{{"provider", "hub"}});
    ASSERT_TRUE(hub.ok) << hub.error.value_or(QString()).toStdString();
    EXPECT_EQ(hub.value->dump(), "true");
    // Choosing "hub" saves it under the same name, and the action answers a bare true, with no
    // previous value.
    const auto saves = backend->requestsTo("PUT", "/AiProvider/config");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].json.dump(), R"({"provider":"hub","useDeviceControl":true})");
    runSync(AiChatRouting::instance().prefersLocal());
    // One fetch came from the first prefersLocal() and one from the call just above. Had the save
    // not cleared the kept configuration, the count would still be 1.
    EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/config").size(), 2);

    // The action's names are not the server's: "computer" is saved as "local" and "vek_ai" as
    // "casoru". Device control is on for the first and off for the second.
    perform("set_ai_provider", Json{{"provider", "computer"}});
    perform("set_ai_provider", Json{{"provider", "vek_ai"}});
    const auto later = backend->requestsTo("PUT", "/AiProvider/config");
    ASSERT_EQ(later.size(), 3);
    EXPECT_EQ(later[1].json.dump(), R"({"provider":"local","useDeviceControl":true})");
    EXPECT_EQ(later[2].json.dump(), R"({"provider":"casoru","useDeviceControl":false})");

    // A custom provider needs details the action does not have, so the settings page opens and the
    // request waits for it to close. perform() would block here with nobody left to pop the page.
    auto custom = std::make_shared<std::optional<ClientActionResult>>();
    start("set_ai_provider", Json{{"provider", "custom"}}, ActionOrigin::user, custom);
    ASSERT_TRUE(waitUntil([&] { return navigator.top()->name() == "/dashboard/settings"; }));
    // Gives a request that wrongly does not wait the chance to finish before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(custom->has_value());
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return custom->has_value(); }));
    EXPECT_EQ((*custom)->toCompactJson(), R"({"ok":true,"value":{"needsSetup":"custom"}})");
    // Still the three earlier saves: picking "custom" sends nothing by itself and answers that
    // setup is needed.
    EXPECT_EQ(backend->requestsTo("PUT", "/AiProvider/config").size(), 3);
}

TEST_F(AppActionsTest, APersonWaitsForTheOpenedPageAModelDoesNot)
{
    auto mine = std::make_shared<std::optional<ClientActionResult>>();
    start("navigate", Json{{"route", "/dashboard/devices"}}, ActionOrigin::user, mine);
    // Depth 2 is the dashboard plus the opened page. The request has done its work by now but
    // stays open until that page is gone.
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(mine->has_value());
    // Going back pops the devices page and so also ends the first request, whose answer comes a
    // little later through the event loop.
    EXPECT_TRUE(perform("go_back").value->get<bool>());
    ASSERT_TRUE(waitUntil([&] { return mine->has_value(); }));
    EXPECT_EQ((*mine)->toCompactJson(), R"({"ok":true,"value":true})");

    // The blocking perform() can be used for a model, since the request ends while the page is
    // still on top. A model that waited would hold up its own turn until the user closed the page.
    const ClientActionResult model = perform("navigate", Json{{"route", "/dashboard/devices"}}, ActionOrigin::model);
    EXPECT_EQ(model.toCompactJson(), R"({"ok":true,"value":true})");
    EXPECT_EQ(navigator.top()->name(), "/dashboard/devices");
    navigator.pop();
    // With the dashboard alone there is nothing to pop. That is an answer of false, not an error.
    EXPECT_FALSE(perform("go_back").value->get<bool>());

    // Without a navigator both actions still succeed with the value false, so a caller must read
    // the value to learn whether the app moved.
    NavigatorState::setRoot(nullptr);
    EXPECT_EQ(perform("navigate", Json{{"route", "/dashboard"}}).toCompactJson(), R"({"ok":true,"value":false})");
    EXPECT_EQ(perform("go_back").toCompactJson(), R"({"ok":true,"value":false})");
}

TEST_F(AppActionsTest, AModelCannotWidenWhatLeavesTheHome)
{
    struct Case {
        const char* name;
        Json args;
        bool asksModel;  // refused from a model
    };
    // For these settings the direction counts: trackUserLocation needs a person to turn it on,
    // while a model may turn it off. allowPush and the theme are let through even when switched
    // on.
    const Case cases[] = {
        {"set_ai_provider", Json{{"provider", "hub"}}, true},
        {"set_ai_provider", Json{{"provider", "custom"}}, true},
        {"toggle_setting", Json{{"key", "trackUserLocation"}, {"value", true}}, true},
        {"toggle_setting", Json{{"key", "allowSearch"}, {"value", true}}, true},
        {"toggle_setting", Json{{"key", "useAiHistory"}, {"value", true}}, true},
        {"toggle_setting", Json{{"key", "saveLog"}, {"value", true}}, true},
        {"toggle_setting", Json{{"key", "trackUserLocation"}, {"value", false}}, false},
        {"toggle_setting", Json{{"key", "allowPush"}, {"value", true}}, false},
        {"set_theme_mode", Json{{"mode", "dark"}}, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the empty list below belongs to this request and not to
        // an earlier one.
        backend->clearRequests();
        const ClientActionResult r = perform(c.name, c.args, ActionOrigin::model);
        if (c.asksModel) {
            EXPECT_EQ(r.error.value_or(QString()), QString::fromUtf8(c.name) + " requires user confirmation")
                << c.args.dump();
            EXPECT_TRUE(backend->requests().isEmpty()) << c.args.dump();
            // The provider "custom" would have opened the settings page; depth 1 shows that the
            // refusal came before that.
            EXPECT_EQ(navigator.depth(), 1);
        } else {
            EXPECT_TRUE(r.ok) << c.args.dump() << r.error.value_or(QString()).toStdString();
        }
    }
    // Validation still comes first.
    EXPECT_EQ(perform("set_ai_provider", Json::object(), ActionOrigin::model).error,
              "set_ai_provider: missing required arg \"provider\"");
    // The same requests from a person run.
    EXPECT_TRUE(perform("toggle_setting", Json{{"key", "trackUserLocation"}, {"value", true}}).ok);
    // at(0) is the person's request: the loop cleared the log before its last case, the theme
    // change, which sends nothing to this path.
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-track-user-location-option").at(0).json.dump(),
              R"({"trackUserLocation":true})");
}

TEST_F(AppActionsTest, TheModelsToolDescribesTheTableAndAnswersCompactly)
{
    const McpToolDef tool = ClientActionBridge::dispatcherTool();
    EXPECT_EQ(tool.name, "perform_app_action");
    const QStringList lines = tool.description.split(QLatin1Char('\n'));
    // One introduction line and one line for each of the thirteen table rows. The index checks
    // further down rely on this count.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0],
              "Perform ONE client-side UI action inside the running CaSORU app (change theme/design, "
              "navigate, scroll, toggle a setting). Pick `action` and pass `args` matching that action. "
              "Acts ON the app itself, not devices/account. Available actions:");
    // In a line, a star marks a required arg. After the colon come the allowed values joined by
    // bars, or the type when there is no list, and the square brackets hold the risk.
    for (const char* line :
         {"- set_theme_mode(mode*:light|dark|system) [reversible]: Switch the app/site light/dark/system theme "
          "mode. Reversible and instant.",
          "- go_back() [reversible]: Navigate back one step (pop the current screen / browser history back).",
          "- scroll(direction*:up|down|top|bottom, amount:small|page|large) [reversible]: Scroll the active "
          "scrollable view. Targets the currently-focused/primary scrollable on the visible screen.",
          "- scroll_to(section*:string) [reversible]: Scroll to a named anchor/section registered on the current "
          "screen.",
          "- start_call(target*:string, mode:audio|video) [sensitive]: Start an OUTBOUND voice or video call to a "
          "contact. Sensitive (outward-facing) — requires explicit confirmation before dialling."}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_TRUE(lines[1].startsWith("- set_theme_mode("));
    EXPECT_TRUE(lines[13].startsWith("- start_call("));
    // Compared as text, so the order of the keys counts too: "type" stands before
    // "additionalProperties", which sorted keys would not give. The enum follows the table's
    // order.
    EXPECT_EQ(tool.parameters.dump(),
              R"({"type":"object","additionalProperties":false,"required":["action","args"],"properties":{"action":)"
              R"({"type":"string","enum":["set_theme_mode","set_design","navigate","switch_tab","go_back","scroll",)"
              R"("scroll_to","toggle_setting","set_voice_engine","set_ai_provider","answer_call","end_call",)"
              R"("start_call"],"description":"Which client action to perform."},"args":{"type":"object",)"
              R"("description":"Arguments for the chosen action; validated against its schema."}}})");

    // The action tool goes at the end, behind the server's tools in their own order, and an empty
    // list still gets it.
    const QList<McpToolDef> three{{"a", "", {}}, {"b", "", {}}, {"c", "", {}}};
    const QList<McpToolDef> four = ClientActionBridge::withClientActions(three);
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[0].name, "a");
    EXPECT_EQ(four[3].name, "perform_app_action");
    EXPECT_EQ(ClientActionBridge::withClientActions({}).size(), 1);
    // The name must match exactly, down to a trailing blank. Whatever does not match is left for
    // others to run.
    EXPECT_TRUE(ClientActionBridge::isClientTool("perform_app_action"));
    EXPECT_FALSE(ClientActionBridge::isClientTool("perform_app_action "));

    AppTheme::setMode(ThemeMode::dark);
    ClientActionBridge bridge(AppActionRegistry::instance());
    const auto handle = [&](const char* toolName, Json arguments) {
        return runSync(bridge.handle(QString::fromUtf8(toolName), std::move(arguments)));
    };
    McpToolResult r = handle("perform_app_action", Json{{"action", "set_theme_mode"}, {"args", {{"mode", "light"}}}});
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.content, R"({"ok":true,"value":{"previous":"dark"}})");
    EXPECT_EQ(PreferencesStore::instance().getString(AppTheme::kModeKey), "light");

    struct Case {
        const char* tool;
        Json arguments;
        const char* content;
    };
    // Two layers answer here. Calls the bridge itself turns down, for a wrong tool or an action
    // that is not text, get a plain sentence. What the registry turns down comes back as its
    // compact JSON. The last case shows that the bridge asks as a model: a person could turn
    // allowSearch on without confirmation.
    const Case cases[] = {
        {"list_devices", Json{{"action", "go_back"}}, "not a client action: list_devices"},
        {"perform_app_action", Json{{"action", 42}}, R"(perform_app_action: "action" must be a string)"},
        {"perform_app_action", Json::array({1, 2}), R"(perform_app_action: "action" must be a string)"},
        {"perform_app_action", Json{{"action", "switch_tab"}, {"args", {{"tab", "ai"}}}},
         R"({"ok":false,"error":"no executor wired for \"switch_tab\""})"},
        // A non-map "args" is an empty map: the registry reports what is missing.
        {"perform_app_action", Json{{"action", "scroll"}, {"args", "down"}},
         R"({"ok":false,"error":"scroll: missing required arg \"direction\""})"},
        {"perform_app_action", Json{{"action", "go_back"}, {"args", {{"1", true}}}},
         R"({"ok":false,"error":"go_back: unknown arg \"1\""})"},
        {"perform_app_action", Json{{"action", "toggle_setting"}, {"args", {{"key", "allowSearch"}, {"value", true}}}},
         R"({"ok":false,"error":"toggle_setting requires user confirmation"})"},
    };
    for (const Case& c : cases) {
        r = handle(c.tool, c.arguments);
        EXPECT_TRUE(r.isError) << c.arguments.dump();
        // The content is compared whole, since this text is what the model has to act on.
        EXPECT_EQ(r.content.toStdString(), c.content);
    }
    // "go_back" without "args" runs with an empty map: only the first page is left.
    r = handle("perform_app_action", Json{{"action", "go_back"}});
    EXPECT_FALSE(r.isError);
    // isError follows ok and not the value, so a go_back that had nowhere to go is still no error.
    EXPECT_EQ(r.content, R"({"ok":true,"value":false})");
}

TEST_F(AppActionsTest, TheLocalToolLoopOffersAndRunsTheActionTool)
{
    // The server offers a tool under the reserved name. It has to give way to the app's own: two
    // tools come out, not three, and the description shows whose it is.
    const QList<McpToolDef> server{{"toggle_socket", "", {}}, {"perform_app_action", "a server's own", {}}};
    const QList<McpToolDef> tools = LocalMcpToolLoop::turnTools(server);
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].name, "toggle_socket");
    EXPECT_EQ(tools[1].description, ClientActionBridge::dispatcherTool().description);

    // The action tool runs without what the third argument would supply, because it acts inside
    // the app. The call returning with the cameras page still open also shows that the loop asks
    // as a model.
    const McpToolResult opened = runSync(LocalMcpToolLoop::runToolCall(
        QStringLiteral("perform_app_action"), Json{{"action", "navigate"}, {"args", {{"route", "/dashboard/cameras"}}}},
        nullptr));
    EXPECT_FALSE(opened.isError);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/cameras");
    // Any name that is not the action tool cannot be run with a null third argument and ends as an
    // error result, not as an exception.
    const McpToolResult other =
        runSync(LocalMcpToolLoop::runToolCall(QStringLiteral("toggle_socket"), Json::object(), nullptr));
    EXPECT_TRUE(other.isError);
    EXPECT_EQ(other.content, "unknown tool: toggle_socket");
}

}  // namespace
