// The sharing page's load against the fake backend: the sixteen sources with
// one failing or malformed, the plugs' sockets, the people's socket
// expansion and saved ids, the cached record painted first and rewritten,
// the connections kept on failure, and the usage figures.
#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/core/row_list_model.h"
#include "tests/features/sharing/sharing_fixture.h"

using namespace casoru;
using namespace casoru::testing;

// The failing hub costs h1 and nothing else: the Hub group in the invite form test has it, the ids
// here do not. The load still ends with an empty errorText, because a failed source is logged
// rather than shown to the user.
TEST_F(Sharing, AFailingSourceCostsOnlyItsOwnFamily)
{
    // Set before loaded(), since that call runs the whole load.
    failing << "/Hub/getByUserId";
    // Must exist before the load starts, or the line about the failed source is written with
    // nobody capturing it.
    ScopedDebugCapture log;
    auto s = loaded();
    EXPECT_FALSE(s->loading());
    EXPECT_EQ(s->errorText(), "");
    // Lists compare in order, so this pins the order of the families as well as the members. The
    // sockets s1, s2 and k1 follow the cameras as devices of their own, and Mia's g9 sits among
    // the user's devices.
    EXPECT_EQ(ids(s->devices()),
              (QStringList{"p1", "p2", "p3", "t-7", "c1", "c2", "s1", "s2", "k1", "i1", "f1", "gas1", "sm1", "cu1",
                           "g9", "w1", "d1", "b1"}));
    const QStringList failed = log.matching("[Sharing] a source failed, degrading gracefully: ");
    // Exactly one line, although p3's socket request fails as well: a failed completion is not
    // reported under this prefix. The assertion is fatal because failed[0] is read next.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].endsWith("ApiException(500): hub store down")) << failed[0].toStdString();

    // Every request at once, the cameras' with the user; sockets only for the
    // plugs that came without them.
    for (const char* path : kSharingPaths)
        EXPECT_EQ(backend->requestsTo("GET", path).size(), 1) << path;
    EXPECT_EQ(backend->requestsTo("GET", "/cameras")[0].rawPath, "/cameras?userId=u1");
    QStringList asked;
    for (const RecordedRequest& r : backend->requestsTo("GET", "/socket/getByExtensionId")) {
        EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
        asked << r.query.queryItemValue("extensionId");
    }
    // Sorted so that the check does not depend on which plug was asked first.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"p2", "p3"}));

    // The plug's sockets as entries of their own, with the plug's owner.
    const std::initializer_list<std::pair<const char*, const char*>> socketEntries{
        {"s1", "Desk - A"}, {"s2", "Desk - s2"}, {"k1", "Lamp plug - Left"}};
    // An entry's name is the plug's name, a dash and the socket's name, with the socket's id
    // standing in that last place for "Desk - s2".
    for (const auto& [id, name] : socketEntries) {
        const DeviceItem* d = byId(*s, id);
        // byId gives a null pointer for an id that is not in the list, so this has to stop the
        // test before d is read.
        ASSERT_TRUE(d) << id;
        EXPECT_EQ(d->deviceName, name);
        EXPECT_EQ(d->ownerUserId, "u1");
        EXPECT_EQ(d->type, "socket");
    }
    EXPECT_TRUE(byId(*s, "p3")->sockets.isEmpty()) << "a failed completion keeps the plug as it was";
    EXPECT_EQ(byId(*s, "c1")->cameraType, "ip");
    EXPECT_EQ(byId(*s, "c1")->ownerUserId, "u1") << "a camera without owner is the signed-in user's";
    EXPECT_EQ(byId(*s, "c2")->cameraType, "iot");
    // The name shown here is the device's own id, while the IR device below gets a general label.
    EXPECT_EQ(byId(*s, "t-7")->deviceName, "t-7");
    EXPECT_EQ(byId(*s, "i1")->deviceName, "IR Device");
    EXPECT_EQ(byId(*s, "g9")->ownerUserId, "mia");
    EXPECT_EQ(s->ownerMap(), (QMap<QString, QString>{{"mia", "mia@x.test"}}));
    EXPECT_EQ(s->accessibleIds(), QStringList{"g9"});
    ASSERT_EQ(s->connections().size(), 1);
    EXPECT_EQ(s->connections()[0].user.userId, "mia");

    // Nothing ticked; the view's rows follow the lists.
    ASSERT_EQ(s->inviteSelection().size(), s->devices().size());
    // Each device has an entry from the start, Mia's g9 included, with the value false rather than
    // no entry.
    for (const auto& [id, ticked] : s->inviteSelection())
        EXPECT_FALSE(ticked) << id.toStdString();
    EXPECT_EQ(s->deviceRows()->count(), s->devices().size());
    // Row 6 is s1 in the id list above (p1, p2, p3, t-7, c1, c2, s1), so the view's rows keep the
    // order of devices().
    EXPECT_EQ(s->deviceRows()->get(6).value("deviceName").toString(), "Desk - A");
    EXPECT_EQ(s->connectionRows()->get(0).value("name").toString(), "Mia");
}

// Unlike a failing request, these answers arrive normally and break only when they are read. That
// must be caught for each source too, or one bad body would take the other families with it.
TEST_F(Sharing, AMalformedFamilyIsEmptyInsteadOfEndingTheLoad)
{
    answers["/Temperature/getByUserId"] = Json{{"temperatures", 5}};
    answers["/Sharing/my-shares"] = Json{{"items", 5}};
    ScopedDebugCapture log;
    auto s = loaded();
    EXPECT_EQ(s->errorText(), "");
    EXPECT_FALSE(byId(*s, "t-7"));
    EXPECT_TRUE(s->people().isEmpty());
    EXPECT_TRUE(byId(*s, "b1") && byId(*s, "c1") && byId(*s, "g9"));
    const QStringList failed = log.matching("[Sharing] a source failed, degrading gracefully: ");
    // Two broken sources give two lines, and the indexes below also fix their order: temperatures
    // before shares.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(failed[0].contains("/Temperature/getByUserId")) << failed[0].toStdString();
    EXPECT_TRUE(failed[1].contains("/Sharing/my-shares")) << failed[1].toStdString();
    // Polled, since the record may be written after loaded() has returned.
    ASSERT_TRUE(eventually([&] { return cached().has_value(); })) << "the load still reaches its end";
}

TEST_F(Sharing, APersonWithAWholePlugHoldsItsSocketsAndPeopleWithoutIdKeepTheirOwnSets)
{
    auto s = loaded();
    ASSERT_EQ(s->people().size(), 3);
    // The order counts: s2 stands before s1 here, although the device list has s1 first.
    EXPECT_EQ(s->people()[0].deviceIds, (QStringList{"p1", "s2", "s1"}));
    EXPECT_EQ(s->people()[0].deviceAccess.value("p1").accessLevel, "view");
    EXPECT_EQ(
        s->savedDeviceIds(),
        (QMap<QString, QStringList>{{"u2", {"p1", "s2", "s1"}}, {"ann@x.test", {"t-7"}}, {"bob@x.test", {"i1"}}}));
    EXPECT_EQ(s->peopleRows()->get(1).value("label").toString(), "Ann@X.test");
    // Both deviceIds and the saved ids carry u2's expanded sockets, so the expansion does not
    // count as an edit.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s->peopleRows()->get(i).value("edited").toBool()) << "nothing is edited after a load";
}

TEST_F(Sharing, TheCachedRecordPaintsBeforeAnyAnswerAndTheNextLoadRewritesIt)
{
    // old1, k0, leo and x1 are in this record but not in the answers of a full load, so each value
    // seen later tells which of the two it came from.
    cache(Json{{"devices",
                Json::array({{{"deviceId", "old1"},
                              {"deviceName", "Old plug"},
                              {"ownerUserId", "u1"},
                              {"type", "extension"},
                              {"controllerId", nullptr},
                              {"cameraType", nullptr},
                              {"sockets", Json::array()}}})},
               {"people",
                Json::array({{{"sharedUserId", "u2"},
                              {"sharedEmail", "mia@x.test"},
                              {"deviceIds", Json::array({"old1"})},
                              {"groups", Json::array()}}})},
               {"connections",
                Json::array({{{"connectionId", "k0"},
                              {"status", "Accepted"},
                              {"user", {{"userId", "leo"}, {"email", "leo@x.test"}}}}})},
               {"ownerMap", {{"leo", "leo@x.test"}}},
               {"accessibleIds", Json::array({"x1"})}});
    hold = std::make_shared<FakeHold>();
    connectionsFail = true;
    // Built by hand instead of through loaded(), because the test has to look at the state between
    // load() and the first answer.
    auto s = std::make_unique<SharingScreenState>();
    s->load();
    // Once this many requests are waiting, none has been answered, so whatever the state shows now
    // came from the record.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == kHeldAtOnce; }));
    EXPECT_FALSE(s->loading()) << "the cached lists stand instead of a spinner";
    EXPECT_EQ(ids(s->devices()), QStringList{"old1"});
    ASSERT_EQ(s->people().size(), 1);
    EXPECT_TRUE(s->people()[0].deviceAccess.isEmpty()) << "levels are not kept in the record";
    EXPECT_EQ(s->savedDeviceIds().value("u2"), QStringList{"old1"});
    EXPECT_EQ(s->connectionRows()->count(), 1);
    EXPECT_EQ(s->ownerMap().value("leo"), "leo@x.test");
    EXPECT_EQ(s->accessibleIds(), QStringList{"x1"});

    hold->release();
    ASSERT_TRUE(eventually([&] { return byId(*s, "b1") != nullptr; }));
    // The planted record already makes cached() true, with one device. Comparing the count with
    // the loaded list is what tells the rewritten record from the old one.
    ASSERT_TRUE(
        eventually([&] { return cached() && qsizetype((*cached())["devices"].size()) == s->devices().size(); }));
    EXPECT_FALSE(byId(*s, "old1"));
    ASSERT_EQ(s->connections().size(), 1);
    EXPECT_EQ(s->connections()[0].connectionId, "k0") << "a failed connections request keeps the cached ones";
    const Json record = *cached();
    // Compared as a whole object, so an additional key would fail too. Fields without a value are
    // written as null and an empty socket list as an array, the same layout as the record planted
    // above.
    EXPECT_EQ(record["devices"][6],
              Json({{"deviceId", "s1"},
                    {"deviceName", "Desk - A"},
                    {"ownerUserId", "u1"},
                    {"type", "socket"},
                    {"controllerId", nullptr},
                    {"cameraType", nullptr},
                    {"sockets", Json::array()}}));
    EXPECT_EQ(record["people"][0],
              Json({{"sharedUserId", "u2"},
                    {"sharedEmail", "mia@x.test"},
                    {"deviceIds", Json::array({"p1", "s2", "s1"})},
                    {"groups", Json::array()}}));
    // The kept connection is written back as well, so a failed request does not erase it from the
    // record.
    EXPECT_EQ(record["connections"][0]["connectionId"], "k0");
    // Replaced, not merged: leo and x1 from the old record are gone.
    EXPECT_EQ(record["ownerMap"], Json({{"mia", "mia@x.test"}}));
    EXPECT_EQ(record["accessibleIds"], Json::array({"g9"}));
}

TEST_F(Sharing, AnUnreadableRecordIsIgnoredAndRewritten)
{
    // The device has only an id, and ownerMap is a string where an object belongs. Nothing of the
    // record is shown, not even old1.
    cache(Json{{"devices", Json::array({{{"deviceId", "old1"}}})}, {"ownerMap", "not a map"}});
    hold = std::make_shared<FakeHold>();
    auto s = std::make_unique<SharingScreenState>();
    s->load();
    ASSERT_TRUE(eventually([&] { return hold->waiting() == kHeldAtOnce; }));
    EXPECT_TRUE(s->devices().isEmpty());
    EXPECT_TRUE(s->loading()) << "nothing to show yet";
    hold->release();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    // The planted record has a string here, so waiting for an object waits for the rewrite.
    ASSERT_TRUE(eventually([&] { return cached() && (*cached())["ownerMap"].is_object(); }));
    EXPECT_EQ((*cached())["devices"][0]["deviceId"], "p1");
}

TEST_F(Sharing, AScreenThatGoesMidLoadIsLeftAlone)
{
    hold = std::make_shared<FakeHold>();
    auto s = std::make_unique<SharingScreenState>();
    s->load();
    ASSERT_TRUE(eventually([&] { return hold->waiting() == kHeldAtOnce; }));
    // Destroys the state while its requests are still held; the release below then delivers
    // answers to a load whose screen is gone.
    s.reset();
    hold->release();
    // The condition is never true, so this uses up its whole time and gives a load that wrongly
    // went on the chance to show itself.
    waitUntil([] { return false; }, 300);
    // Socket completions and the connections request come after the first wave of answers, so
    // either one would mean that the load had continued.
    EXPECT_TRUE(backend->requestsTo("GET", "/socket/getByExtensionId").isEmpty());
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/list").isEmpty());
    EXPECT_FALSE(cached().has_value()) << "a load whose screen went writes no record";
}

TEST_F(Sharing, UsageFigures)
{
    struct Case {
        Json data;
        int used;
        int limit;
        const char* plan;
    };
    // The rows run in order on one state, so a row may show what an earlier one left. Row three
    // resets the 3 and "pro" of row two to -1 and "free", since missing values fall back. The kept
    // rows hold a fraction and a string: the whole answer is dropped, and even "max" is not taken
    // over.
    const std::vector<Case> cases{
        {Json{{"planKey", "pro"}}, 0, -1, "free"},
        {Json{{"shares", {{"used", 3}, {"limit", 3}}}, {"planKey", "pro"}}, 3, 3, "pro"},
        {Json{{"Shares", {{"Used", 1}}}}, 1, -1, "free"},
        {Json{{"shares", {{"used", 2.5}, {"limit", 3}}}, {"planKey", "max"}}, 1, -1, "free"},  // kept
        {Json{{"shares", {{"used", "2"}}}}, 1, -1, "free"},                                    // kept
        {Json{{"shares", {{"limit", 5}}}, {"PlanKey", "team"}}, 0, 5, "team"},
    };
    auto s = std::make_unique<SharingScreenState>();
    for (const Case& c : cases) {
        usage = c.data;
        runSync(s->loadUsage());
        EXPECT_EQ(s->used(), c.used) << c.data.dump();
        EXPECT_EQ(s->limit(), c.limit) << c.data.dump();
        EXPECT_EQ(s->planKey(), c.plan) << c.data.dump();
    }
    // The last row left a limit of 5, which differs from the -1 of a missing limit, so a reset
    // would be noticed.
    backend->route("GET", "/Sharing/usage-stats", FakeResponse::json(500, Json{{"success", false}}));
    runSync(s->loadUsage());
    EXPECT_EQ(s->limit(), 5) << "a failure leaves the figures";
}

TEST_F(Sharing, TheInviteFormListsOnlyOwnedDevicesByKindAndAHubDeviceTwiceOnOneTick)
{
    auto s = loaded();
    const QVariantList groups = s->inviteGroups();
    QStringList titles;
    QMap<QString, QStringList> rowIds;
    for (const QVariant& g : groups) {
        const QVariantMap group = g.toMap();
        // Appended before the rows are read, because titles.last() is their key in the loop below.
        titles << group.value("title").toString();
        for (const QVariant& r : group.value("rows").toList())
            rowIds[titles.last()] << r.toMap().value("id").toString();
    }
    EXPECT_EQ(
        titles,
        (QStringList{"Hub", "Extensions", "Temperatures", "Cameras", "Safety Detectors", "Covers", "IR Devices"}));
    EXPECT_EQ(rowIds["Hub"], (QStringList{"h1", "i1"}));
    // p1's sockets under it; p3 came without sockets and its fetch failed.
    EXPECT_EQ(rowIds["Extensions"], (QStringList{"p1", "s1", "s2", "p2", "k1", "p3"}));
    EXPECT_EQ(rowIds["Covers"], (QStringList{"cu1", "w1", "d1", "b1"}));  // Mia's garage door is hers
    EXPECT_EQ(rowIds["IR Devices"], QStringList{"i1"});

    // i1 has a row under Hub and another under IR Devices, but the tick belongs to the device id,
    // so one call covers both. The states are those of Qt::CheckState: 0 unticked, 1 partly, 2
    // ticked.
    s->setInviteRow("device", "i1", "", true);
    EXPECT_EQ(s->inviteRowState("device", "i1", ""), 2);
    EXPECT_EQ(s->inviteRowState("device", "h1", ""), 0);  // a hub and its devices tick apart
    // The third argument names the plug. With s1 ticked and s2 not, p1 reads as partly ticked and
    // is itself left out of the selected ids.
    s->setInviteRow("socket", "s1", "p1", true);
    EXPECT_EQ(s->inviteRowState("plug", "p1", "p1"), 1);
    // In the order of the device list, not of the ticks: i1 was ticked first.
    EXPECT_EQ(s->selectedInviteDeviceIds(), (QStringList{"s1", "i1"}));
    // A socket named for a plug that is not loaded changes nothing.
    s->setInviteRow("socket", "s2", "gone", true);
    EXPECT_EQ(s->selectedInviteDeviceIds(), (QStringList{"s1", "i1"}));
    // A load starts the ticks again.
    runSync(s->loadData());
    EXPECT_TRUE(s->selectedInviteDeviceIds().isEmpty());
}
