// What an AI assistant may use through the MCP server: how the four lists
// read from the server's JSON, and how the screen's state loads them, joins
// them and saves each switch, against the fake backend.
#include <gtest/gtest.h>

#include "app/features/settings/data/mcp_access_api.h"
#include "app/features/settings/presentation/mcp_access_screen_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Tests two layers against one fake server: McpAccessApi, which turns replies into lists and
// switches into PUT bodies, and McpAccessScreenState, which joins those lists into rows and sends
// the writes. routeAll gives both a common starting point, and a test then replaces single routes
// to bring about a failure or an odd reply. Toggles return before their write is done, so settled
// has to come before a look at the final requests or rows.
class McpAccess : public AccountFixture {
protected:
    // The four reads: two resources, two own devices (d1 eligible), and two
    // shares of one person.
    void routeAll()
    {
        // "devices" leaves out its flags, so it takes the defaults: enabled, but without write
        // support.
        backend->route(
            "GET", "/mcp-access/resources",
            FakeResponse::envelope(Json{
                {"resources",
                 Json::array(
                     {Json{
                          {"resource", "messages"}, {"label", "Messages"}, {"supportsWrite", true}, {"canWrite", true}},
                      Json{{"resource", "devices"}, {"label", "Devices"}}})}}));
        backend->route("GET", "/shareabledevices/my-devices",
                       FakeResponse::envelope(Json{{"devices",
                                                    Json::array({Json{{"id", "d1"}, {"name", "Plug"}},
                                                                 Json{{"id", "d2"}, {"name", "Sensor"}}})}}));
        // d1 names no source, which counts as the user's own. d2 is marked as shared, although the
        // same id is also among the user's devices.
        backend->route("GET", "/mcp-access/eligible-devices",
                       FakeResponse::envelope(
                           Json{{"devices",
                                 Json::array({Json{{"deviceId", "d1"}, {"canWrite", true}},
                                              Json{{"deviceId", "d2"}, {"canWrite", true}, {"source", "shared"}}})}}));
        // Covers the cases of the join: an empty address followed by a real one for u2, a device
        // (d9) that is not among the user's own, and a person (u3) without any address.
        backend->route(
            "GET", "/mcp-access/my-shares",
            FakeResponse::envelope(Json{
                {"shares",
                 Json::array(
                     {Json{{"sharedUserId", "u2"}, {"sharedEmail", ""}, {"deviceId", "d1"}},
                      Json{
                          {"sharedUserId", "u2"}, {"sharedEmail", "a@x.com"}, {"deviceId", "d9"}, {"mcpEnabled", true}},
                      Json{{"sharedUserId", "u3"}, {"deviceId", "d2"}}})}}));
        // A success without data is all the three writes need.
        for (const char* path : {"/mcp-access/resource", "/mcp-access/own", "/mcp-access/share"})
            backend->route("PUT", path, FakeResponse::envelope(nullptr));
    }

    bool settled(const McpAccessScreenState& s)
    {
        // True once no write is queued or under way, false if that takes more than five seconds.
        return waitUntil([&] { return !s.writing(); }, 5000);
    }

    // Needs at least one PUT to this path, as the last element of an empty list must not be read.
    // Call it after the write has been sent.
    Json lastBody(const char* path) { return backend->requestsTo("PUT", path).last().json; }
};

TEST_F(McpAccess, ListsReadUnderTheirKeyOrValueWithTheirDefaults)
{
    // Of these five entries two survive: the number, the string and the object without a resource
    // are dropped. "Resource" and "SupportsWrite" show that a key may also start with a capital.
    const Json resources = Json::array({Json{{"resource", "messages"}}, 3, "x",
                                        Json{{"Resource", "sharing"}, {"enabled", "true"}, {"SupportsWrite", true}},
                                        Json{{"label", "no key"}}});
    // The same list is read in both shapes, under its own key and as the bare data of the reply.
    for (const Json& data : {Json{{"resources", resources}}, resources}) {
        backend->route("GET", "/mcp-access/resources", FakeResponse::envelope(data));
        const QList<ResourceAccess> list = runSync(McpAccessApi::resources());
        ASSERT_EQ(list.size(), 2) << data.dump();
        EXPECT_EQ(list[0].resource, "messages");
        // Without the fields, reading is on while write access and support for it are off, so
        // write access is never assumed.
        EXPECT_TRUE(list[0].enabled);
        EXPECT_FALSE(list[0].canWrite);
        EXPECT_FALSE(list[0].supportsWrite);
        EXPECT_EQ(list[1].resource, "sharing");
        EXPECT_FALSE(list[1].enabled) << "only the boolean true counts";
        EXPECT_TRUE(list[1].supportsWrite);
    }

    backend->route(
        "GET", "/mcp-access/my-shares",
        FakeResponse::envelope(
            Json{{"shares",
                  Json::array(
                      {Json{{"sharedUserId", "u2"}}, Json{{"deviceId", "d1"}},
                       Json{{"SharedUserId", "u2"}, {"DeviceId", "d1"}, {"McpEnabled", true}, {"mcpCanWrite", 1}}})}}));
    // A share needs both its person and its device, so only the third entry is kept. Its
    // mcpCanWrite is the number 1, which does not count as true.
    const QList<ShareMcpRow> shares = runSync(McpAccessApi::myShares());
    ASSERT_EQ(shares.size(), 1);
    EXPECT_EQ(shares[0].deviceId, "d1");
    EXPECT_TRUE(shares[0].mcpEnabled);
    EXPECT_FALSE(shares[0].mcpCanWrite);

    backend->route(
        "GET", "/shareabledevices/my-devices",
        FakeResponse::envelope(Json{{"devices", Json::array({Json{{"Id", "d7"}}, Json{{"name", "no id"}}})}}));
    const QList<OwnedDevice> devices = runSync(McpAccessApi::myDevices());
    ASSERT_EQ(devices.size(), 1);
    // A device without a name shows its id, and one without an id is left out.
    EXPECT_EQ(devices[0].name, "d7");
    EXPECT_EQ(devices[0].type, "device");

    backend->route("GET", "/mcp-access/eligible-devices",
                   FakeResponse::envelope(Json{{"devices", Json{{"deviceId", "d1"}}}, {"value", 5}}));
    // An object where the array should be, next to a "value" that is a number, gives an empty list
    // rather than an exception.
    EXPECT_TRUE(runSync(McpAccessApi::eligibleDevices()).isEmpty());
    backend->route("GET", "/mcp-access/eligible-devices",
                   FakeResponse::envelope(Json::array({Json{{"DeviceId", "d1"}, {"ownerUserId", "u1"}}})));
    const QList<EligibleDevice> eligible = runSync(McpAccessApi::eligibleDevices());
    ASSERT_EQ(eligible.size(), 1);
    // The source falls back to "own", which is why d1 in routeAll counts as the user's own device.
    EXPECT_EQ(eligible[0].source, "own");
}

TEST_F(McpAccess, WritesSendTheirBodies)
{
    routeAll();
    // The two flags are enabled and then write access, in that order for all three setters.
    runSync(McpAccessApi::setResourceMcp("messages", true, false));
    runSync(McpAccessApi::setOwnMcp("d2", false, false));
    runSync(McpAccessApi::setShareMcp("u2", "d1", true, true));
    EXPECT_EQ(lastBody("/mcp-access/resource"),
              (Json{{"resource", "messages"}, {"enabled", true}, {"canWrite", false}}));
    EXPECT_EQ(lastBody("/mcp-access/own"), (Json{{"deviceId", "d2"}, {"enabled", false}, {"canWrite", false}}));
    EXPECT_EQ(lastBody("/mcp-access/share"),
              (Json{{"sharedUserId", "u2"}, {"deviceId", "d1"}, {"enabled", true}, {"canWrite", true}}));

    // Replaces the successful reply from routeAll, so the same call as before now has to throw.
    backend->route("PUT", "/mcp-access/own", FakeResponse::json(500, {{"success", false}, {"message", "No"}}));
    EXPECT_THROW(runSync(McpAccessApi::setOwnMcp("d2", true, false)), ApiException);
}

TEST_F(McpAccess, TheScreenJoinsOwnDevicesEligibilityAndPeople)
{
    routeAll();
    McpAccessScreenState state;
    runSync(state.loadNow());
    ASSERT_FALSE(state.loading());
    EXPECT_EQ(state.error(), "");
    ASSERT_EQ(state.ownRows().size(), 2);
    // d1 is eligible as an own device, so both switches follow the server's entry.
    EXPECT_TRUE(state.ownRows()[0].enabled);
    EXPECT_TRUE(state.ownRows()[0].canWrite);
    // Eligible only as someone else's device: not this own device's switch,
    // and no write access the user did not give.
    EXPECT_FALSE(state.ownRows()[1].enabled);
    EXPECT_FALSE(state.ownRows()[1].canWrite);

    RowListModel* people = state.peopleModel();
    // Three shares become two people, because the two of u2 are joined by the user id.
    ASSERT_EQ(people->count(), 2);
    // The first share of u2 has an empty address, so the title has to come from the second.
    EXPECT_EQ(people->get(0)["title"].toString(), "Shared with a@x.com");
    EXPECT_EQ(people->get(0)["countText"].toString(), "2 devices");
    const QVariantList devices = people->get(0)["devices"].toList();
    ASSERT_EQ(devices.size(), 2);
    // Titles are looked up among the user's own devices: d1 is "Plug" there, while d9 is not
    // listed and shows its id.
    EXPECT_EQ(devices[0].toMap()["title"].toString(), "Plug");
    EXPECT_EQ(devices[1].toMap()["title"].toString(), "d9");
    // Without an address the user id stands in, and a single device is counted in the singular.
    EXPECT_EQ(people->get(1)["title"].toString(), "Shared with u3");
    EXPECT_EQ(people->get(1)["countText"].toString(), "1 device");
}

TEST_F(McpAccess, AFailedReadShowsTheErrorAndALaterLoadRecovers)
{
    routeAll();
    // Replaces one of the four good routes, so this has to follow routeAll. One failed read is
    // enough for the error.
    backend->route("GET", "/mcp-access/my-shares", FakeResponse::json(500, {{"success", false}}));
    McpAccessScreenState state;
    runSync(state.loadNow());
    EXPECT_EQ(state.error(), "Could not load MCP device access.");
    EXPECT_FALSE(state.loading());
    // The same state loads again, which shows that the error of the first load is cleared and not
    // kept.
    routeAll();
    runSync(state.loadNow());
    EXPECT_EQ(state.error(), "");
    EXPECT_EQ(state.resourceRows().size(), 2);
}

TEST_F(McpAccess, SwitchesSendOnlyTheWriteAccessTheUserChose)
{
    routeAll();
    McpAccessScreenState state;
    runSync(state.loadNow());

    // The second argument picks the switch, false for Read and true for Act; the third is its new
    // value. "messages" starts with both on, so turning Read off has to take write access along in
    // the same request.
    state.toggleResource("messages", false, false);
    ASSERT_TRUE(settled(state));
    EXPECT_EQ(lastBody("/mcp-access/resource"),
              (Json{{"resource", "messages"}, {"enabled", false}, {"canWrite", false}}));
    EXPECT_FALSE(state.resourceRows()[0].canWrite);
    // Act stays off while Read is off, and Read on does not bring it back.
    state.toggleResource("messages", true, true);
    state.toggleResource("messages", false, true);
    ASSERT_TRUE(settled(state));
    // Three toggles have led to two requests, as the Act toggle made while Read was off sent
    // nothing.
    EXPECT_EQ(backend->requestsTo("PUT", "/mcp-access/resource").size(), 2);
    EXPECT_EQ(lastBody("/mcp-access/resource"),
              (Json{{"resource", "messages"}, {"enabled", true}, {"canWrite", false}}));
    // A resource without an act permission takes none.
    state.toggleResource("devices", true, true);
    EXPECT_EQ(backend->requestsTo("PUT", "/mcp-access/resource").size(), 2);

    state.toggleOwn("d2", false, true);
    ASSERT_TRUE(settled(state));
    // The server's entry for d2 says canWrite, but as a shared device. Turning the own device on
    // therefore sends no write access.
    EXPECT_EQ(lastBody("/mcp-access/own"), (Json{{"deviceId", "d2"}, {"enabled", true}, {"canWrite", false}}));
    // Two toggles without a wait between them. Each request carries the pair as it stood at its
    // own toggle, first on with write and then both off, and they arrive in that order.
    state.toggleOwn("d2", true, true);
    state.toggleOwn("d2", false, false);
    ASSERT_TRUE(settled(state));
    const QList<RecordedRequest> own = backend->requestsTo("PUT", "/mcp-access/own");
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own[1].json, (Json{{"deviceId", "d2"}, {"enabled", true}, {"canWrite", true}}));
    EXPECT_EQ(own[2].json, (Json{{"deviceId", "d2"}, {"enabled", false}, {"canWrite", false}}));

    state.toggleShare("u2", "d1", false, true);
    ASSERT_TRUE(settled(state));
    EXPECT_EQ(lastBody("/mcp-access/share"),
              (Json{{"sharedUserId", "u2"}, {"deviceId", "d1"}, {"enabled", true}, {"canWrite", false}}));
}

TEST_F(McpAccess, AFailedWriteLeavesEachRowAsTheServerHoldsIt)
{
    routeAll();
    McpAccessScreenState state;
    runSync(state.loadNow());
    // Keeps the first reply back until release, so the rows can be checked while that write is
    // still under way.
    auto hold = std::make_shared<FakeHold>();
    int puts = 0;
    backend->route("PUT", "/mcp-access/own", [&](const RecordedRequest&) {
        // The first write fails, the second goes through.
        return ++puts == 1 ? FakeResponse::json(500, {{"success", false}}).heldBy(hold)
                           : FakeResponse::envelope(nullptr);
    });
    backend->route("PUT", "/mcp-access/resource", FakeResponse::json(500, {{"success", false}}));
    // d2: MCP on (fails), then Write on while the first is under way.
    state.toggleOwn("d2", false, true);
    state.toggleOwn("d2", true, true);
    // The row changes at the toggle, before any reply has come.
    EXPECT_TRUE(state.ownRows()[1].enabled);
    EXPECT_TRUE(state.ownRows()[1].canWrite);
    // Once the first write has reached the server and its reply is held, a count of one shows that
    // the second is queued.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    // In order: the second waits for the first.
    EXPECT_EQ(backend->requestsTo("PUT", "/mcp-access/own").size(), 1);
    // Another row's failure meanwhile touches only its own row.
    state.toggleResource("messages", true, false);
    // The first notice belongs to the resource write, as the reply for d2 is still held. The
    // failure turns write access on "messages" back on.
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }, 5000));
    EXPECT_TRUE(state.resourceRows()[0].canWrite);
    EXPECT_TRUE(state.ownRows()[1].enabled);

    // Lets the held 500 arrive; only then is the second write for d2 sent.
    hold->release();
    ASSERT_TRUE(settled(state));
    // One notice is for "messages" and one for the first write of d2. The second write of d2
    // succeeds and adds none.
    EXPECT_EQ(shown, (QStringList{"Save failed.", "Save failed."}));
    const QList<RecordedRequest> own = backend->requestsTo("PUT", "/mcp-access/own");
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[1].json, (Json{{"deviceId", "d2"}, {"enabled", true}, {"canWrite", true}}));
    // The later write went through with the whole pair: that is what the row shows.
    EXPECT_TRUE(state.ownRows()[1].enabled);
    EXPECT_TRUE(state.ownRows()[1].canWrite);

    // A lone failed write puts the row back as it was.
    backend->route("PUT", "/mcp-access/own", FakeResponse::json(500, {{"success", false}}));
    state.toggleOwn("d2", false, false);
    // The switch shows the new value at once, so this has to be read before settled lets the
    // failure in.
    EXPECT_FALSE(state.ownRows()[1].enabled);
    ASSERT_TRUE(settled(state));
    EXPECT_TRUE(state.ownRows()[1].enabled);
    // Turning MCP off had dropped write access too, so the failure has to restore both values and
    // not just the switch that was used.
    EXPECT_TRUE(state.ownRows()[1].canWrite);
}

}  // namespace
