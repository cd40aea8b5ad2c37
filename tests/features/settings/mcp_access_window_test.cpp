// The MCP access screen in the real root window: opened from the account
// page, its three sections, and what each switch sends.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::RecordedRequest;

// Fixture that scripts each answer the screen needs before the window opens, so the rows on show
// are known in advance. The tests reach a row by its object name, tap one of its switches and
// compare the body of the PUT that follows. Routing the same method and path again replaces the
// answer, which is how the failure tests swap one reply and keep the rest.
class McpAccessInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Neither row has an "enabled" key. The first tap on the messages "read" switch sends
        // enabled=false, so a listed resource starts out readable. "devices" also lacks both write
        // flags, which makes it the row without an "Act".
        backend->route(
            "GET", "/mcp-access/resources",
            FakeResponse::envelope(Json{{"resources",
                                         Json::array({Json{{"resource", "messages"},
                                                           {"label", "Messages"},
                                                           {"description", "Read and send messages"},
                                                           {"supportsWrite", true},
                                                           {"canWrite", true}},
                                                      Json{{"resource", "devices"}, {"label", "Devices"}}})}}));
        // d2 has no name, so its row must fall back to the id as its title.
        backend->route("GET", "/shareabledevices/my-devices",
                       FakeResponse::envelope(Json{{"devices",
                                                    Json::array({Json{{"id", "d1"}, {"name", "Plug"}},
                                                                 Json{{"id", "d2"}, {"type", "sensor"}}})}}));
        // Only d1 is eligible, which makes d2 the own device whose switches start off.
        backend->route("GET", "/mcp-access/eligible-devices",
                       FakeResponse::envelope(Json{{"devices", Json::array({Json{{"deviceId", "d1"}}})}}));
        // The share carries only the device id. The title "Plug" expected for its row occurs only
        // in the my-devices answer above.
        backend->route("GET", "/mcp-access/my-shares",
                       FakeResponse::envelope(Json{
                           {"shares",
                            Json::array({Json{
                                {"sharedUserId", "u2"}, {"sharedEmail", "mia@casoru.test"}, {"deviceId", "d1"}}})}}));
        // The saves answer with no data, so a switch position checked after a save cannot have
        // come from the reply.
        for (const char* path : {"/mcp-access/resource", "/mcp-access/own", "/mcp-access/share"})
            backend->route("PUT", path, FakeResponse::envelope(nullptr));
    }

    // Null means that the sign-in or the screen change failed, so callers assert on the result
    // before they look for rows.
    QQuickItem* openScreen()
    {
        if (!openSignedIn())
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("McpAccessScreen"));
        if (!window().waitFor([&] { return topIs("McpAccessScreen"); }, 4000))
            return nullptr;
        QQuickItem* page = window().topScreen();
        window().waitFor([&] {
            QQuickItem* c = find(page, "mcpContent");
            return c && c->isVisible();
        });
        window().waitForPagesShown();
        // The rows settle in place before a switch is tapped.
        window().waitFor([] { return false; }, 300);
        return page;
    }

    // The switch of one row ("read", "act", "mcp" or "write").
    QQuickItem* switchOf(QQuickItem* page, const QString& row, const char* which)
    {
        // The names "read", "mcp" and "switch" repeat from row to row, so the search narrows step
        // by step: "resource:messages", then "act" inside it, then "switch" inside that.
        return find(find(find(page, row), QString::fromLatin1(which)), "switch");
    }

    // A null switch reads as off, so a false result alone does not prove that the switch exists.
    bool isOn(QQuickItem* s) { return s && s->property("value").toBool(); }

    // The count is the total sent to this path since the test began, not since the last tap, so
    // successive taps pass 1, 2, 3. It must match exactly: a tap that sends twice fails here. With
    // nothing sent, an empty Json comes back and the caller's comparison fails too.
    Json awaitBody(const char* path, int count)
    {
        EXPECT_TRUE(window().waitFor([&] { return backend->requestsTo("PUT", path).size() == count; }, 4000))
            << path << " " << count;
        const QList<RecordedRequest> sent = backend->requestsTo("PUT", path);
        return sent.isEmpty() ? Json() : sent.last().json;
    }
};

TEST_F(McpAccessInTheWindow, ReadOffTurnsActOffAndEachSwitchSendsItsRow)
{
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    casoru::testing::saveWindowShots(window(), "mcp_access_");
    // "Act" has to start on, or the canWrite=false sent by the next tap would prove nothing.
    ASSERT_TRUE(isOn(switchOf(page, "resource:messages", "act")));
    // A resource without an act permission shows no "Act".
    EXPECT_FALSE(find(find(page, "resource:devices"), "act")->isVisible());

    // One tap on "read" sends both flags as false: a resource that may not be read may not be
    // acted on either.
    click(switchOf(page, "resource:messages", "read"));
    EXPECT_EQ(awaitBody("/mcp-access/resource", 1),
              (Json{{"resource", "messages"}, {"enabled", false}, {"canWrite", false}}));
    EXPECT_FALSE(isOn(switchOf(page, "resource:messages", "act")));
    // Without read permission "Act" stays in the row but is dimmed, unlike the devices row, where
    // it is hidden.
    EXPECT_LT(find(find(page, "resource:messages"), "act")->opacity(), 1.0);
    // Turning "read" on again does not restore "Act": canWrite stays false although it was true at
    // the start.
    click(switchOf(page, "resource:messages", "read"));
    EXPECT_EQ(awaitBody("/mcp-access/resource", 2),
              (Json{{"resource", "messages"}, {"enabled", true}, {"canWrite", false}}));

    // d2 is not one the AI may use: MCP and Write both start off.
    EXPECT_FALSE(isOn(switchOf(page, "own:d2", "mcp")));
    EXPECT_FALSE(isOn(switchOf(page, "own:d2", "write")));
    EXPECT_EQ(textOf(find(page, "own:d2"), "rowTitle"), "d2");
    // The three taps step d2 through enabled/canWrite as true/false, true/true and false/false.
    // Turning MCP off takes Write down with it in the same request.
    click(switchOf(page, "own:d2", "mcp"));
    EXPECT_EQ(awaitBody("/mcp-access/own", 1), (Json{{"deviceId", "d2"}, {"enabled", true}, {"canWrite", false}}));
    click(switchOf(page, "own:d2", "write"));
    EXPECT_EQ(awaitBody("/mcp-access/own", 2), (Json{{"deviceId", "d2"}, {"enabled", true}, {"canWrite", true}}));
    click(switchOf(page, "own:d2", "mcp"));
    EXPECT_EQ(awaitBody("/mcp-access/own", 3), (Json{{"deviceId", "d2"}, {"enabled", false}, {"canWrite", false}}));

    QQuickItem* person = find(page, "person:u2");
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(textOf(person, "personTitle"), "Shared with mia@casoru.test");
    EXPECT_EQ(textOf(person, "personCount"), "1 device");
    click(find(person, "personHeader"));
    // The device rows are used only once the header tap has opened them, hence the wait before the
    // first lookup.
    ASSERT_TRUE(window().waitFor([&] { return switchOf(person, "shared:d1", "mcp") != nullptr; }));
    EXPECT_EQ(textOf(find(person, "shared:d1"), "rowTitle"), "Plug");
    click(switchOf(person, "shared:d1", "mcp"));
    // A share is addressed by person and device together, unlike the own devices, which send the
    // device id alone.
    EXPECT_EQ(awaitBody("/mcp-access/share", 1),
              (Json{{"sharedUserId", "u2"}, {"deviceId", "d1"}, {"enabled", true}, {"canWrite", false}}));
}

TEST_F(McpAccessInTheWindow, AFailedActWriteFlipsBackWithANotice)
{
    // This replaces the PUT answer from SetUp before the window opens. The GET routes still
    // succeed, so the page loads normally and only the save fails.
    backend->route("PUT", "/mcp-access/resource", FakeResponse::json(500, {{"success", false}, {"message", "No"}}));
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    click(switchOf(page, "resource:messages", "act"));
    EXPECT_EQ(awaitBody("/mcp-access/resource", 1),
              (Json{{"resource", "messages"}, {"enabled", true}, {"canWrite", false}}));
    // "Act" was on before the tap, so the notice is awaited first. Otherwise the check below could
    // pass on the old position, before the failure had been handled.
    ASSERT_TRUE(window().waitFor([&] { return notices.contains("Save failed."); }, 4000))
        << notices.join("|").toStdString();
    EXPECT_TRUE(window().waitFor([&] { return isOn(switchOf(page, "resource:messages", "act")); }));
    EXPECT_TRUE(isOn(switchOf(page, "resource:messages", "read")));
}

TEST_F(McpAccessInTheWindow, AFailedFirstReadOffersRetry)
{
    backend->route("GET", "/mcp-access/resources", FakeResponse::json(500, {{"success", false}}));
    // openScreen() is not used here because it waits for mcpContent to become visible, and that
    // does not happen while the first read fails.
    ASSERT_TRUE(openSignedIn());
    window().navigator()->pushScreen(QStringLiteral("McpAccessScreen"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("McpAccessScreen"); }, 4000));
    QQuickItem* page = window().topScreen();
    ASSERT_TRUE(window().waitFor([&] { return find(page, "mcpError")->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "mcpErrorText"), "Could not load MCP device access.");
    casoru::testing::saveWindowShots(window(), "mcp_access_error_");
    // The route must be healthy before Retry is tapped. An empty resource list is enough for the
    // content to replace the error.
    backend->route("GET", "/mcp-access/resources", FakeResponse::envelope(Json{{"resources", Json::array()}}));
    click(find(page, "mcpRetry"));
    EXPECT_TRUE(window().waitFor([&] { return find(page, "mcpContent")->isVisible(); }, 4000));
    EXPECT_FALSE(find(page, "mcpError")->isVisible());
}

}  // namespace
}  // namespace casoru
