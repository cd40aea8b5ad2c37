// The connections screen against the fake backend: the cached record and the
// load with its 15 s limit, the allow-search switch, the row and search
// actions, the other saved accounts, the "For me" tab, the camera alert
// recipients and the share-cameras dialog; then its real view in two designs
// and both brightnesses.
#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/features/connections/presentation/connections_screen_state.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/unread_service.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds one user record in the server's shape. The e-mail is a Json value so that a test can pass
// nullptr for a person without one; the last name and picture stay null.
Json person(const char* id, const char* first, Json email)
{
    return Json{{"userId", id}, {"email", email}, {"firstName", first}, {"lastName", nullptr}, {"pictureUrl", nullptr}};
}

// Wraps a user in a connection entry. An empty status is allowed: Mia's row c1 has one and is
// still shown as "Connected".
Json row(const char* connectionId, const char* status, Json user)
{
    return Json{{"connectionId", connectionId}, {"status", status}, {"user", std::move(user)}};
}

// Fixture with a small server state: one connected person, one outgoing and one incoming request,
// three cameras and two shares. Most routes capture this and read the members when a request
// arrives, so a test changes an answer by assigning a member before the next call, without
// registering the route again.
class Connections : public AccountFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below register their routes on the
        // backend it provides.
        AccountFixture::SetUp();
        // The three lists use the same keys as the type query parameter, so the list route can
        // pick its answer by name. Noor has no e-mail, which tests a subtitle made of the status
        // alone.
        lists = Json{{"connected", Json::array({row("c1", "", person("m1", "Mia", "mia@x.test"))})},
                     {"outgoing", Json::array({row("c2", "Pending", person("n1", "Noor", nullptr))})},
                     {"incoming", Json::array({row("c3", "Pending", person("l1", "Leo", "leo@x.test"))})}};
        backend->route("GET", "/connections/list", [this](const RecordedRequest& r) {
            FakeResponse a =
                FakeResponse::envelope(Json{{"data", lists[r.query.queryItemValue("type").toStdString()]}});
            // One hold is shared by the three list requests, so a single load with a hold set
            // raises waiting() to 3. Without a hold the answer goes out at once.
            return listHold ? a.heldBy(listHold) : a;
        });
        // Both the failure flag and the value are read per request, which lets one test fail a
        // load and then retry successfully on the same state object.
        backend->route("GET", "/Setting/get", [this](const RecordedRequest&) {
            return visibilityFails ? FakeResponse::json(500, Json{{"success", false}})
                                   : FakeResponse::envelope(Json{{"AllowSearch", allowSearch}});
        });
        backend->route("PUT", "/Setting/update-allow-search-option", FakeResponse::envelope(nullptr));
        // The query text is ignored here: what comes back is whatever the test put in hits. Tests
        // check the text sent through the recorded request instead.
        backend->route("GET", "/connections/search", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"data", hits}});
        });
        // The exact path first: the first matching route answers.
        backend->route("POST", "/connections/request", [this](const RecordedRequest&) {
            return requestFails ? FakeResponse::json(409, Json{{"success", false}}) : FakeResponse::envelope(nullptr);
        });
        // The wildcard answers accept and similar actions on a connection id. It would also match
        // /connections/request, so it has to stay below that route or requestFails would have no
        // effect.
        backend->route("POST", "/connections/*", FakeResponse::envelope(nullptr));
        backend->route("DELETE", "/connections/*", FakeResponse::envelope(nullptr));
        // The ids differ in form on purpose: lower case, a capital letter and a local_ prefix. The
        // recipients test relies on this to check how stored ids are matched to listed cameras.
        cameras = Json::array({{{"cameraId", "cam1"}, {"name", "Front Door"}, {"cameraType", "iot"}},
                               {{"cameraId", "Cam2"}, {"name", "Garden"}, {"cameraType", "ip"}},
                               {{"cameraId", "local_W1"}, {"name", "Office Webcam"}, {"cameraType", "local"}}});
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras", cameras}});
        });
        // The first share belongs to somebody else, so the code has to look for m1 rather than
        // take the first entry. The id plug1 is in no camera list; it stands for a shared device
        // that the dialog cannot show but must not lose.
        shares = Json::array({{{"sharedUserId", "someone"}, {"deviceIds", Json::array({"cam1"})}},
                              {{"sharedUserId", "m1"}, {"deviceIds", Json::array({"cam1", "plug1", "Cam2"})}}});
        backend->route("GET", "/Sharing/my-shares",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(shares); });
        backend->route("PUT", "/Sharing/share", FakeResponse::envelope(nullptr));
        backend->route("DELETE", "/Sharing/share", FakeResponse::envelope(nullptr));
        // Both services are singletons that outlive a test. Without these resets, request counts
        // and events from an earlier test would carry into the next one.
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
    }

    // Reads one role of every row as text, in row order. Booleans become "true" or "false", and a
    // role that a row lacks becomes an empty string, so expected values are written as strings
    // throughout.
    static QStringList names(const RowListModel* model, const char* role = "name")
    {
        QStringList out;
        for (const QVariantMap& r : model->rows())
            out << r.value(role).toString();
        return out;
    }
    // The requests of one method whose path starts with prefix.
    QList<RecordedRequest> calls(const char* method, const QString& prefix) const
    {
        // The result keeps the order of the recorded requests. The prefix "/connections/c" selects
        // actions on ids such as c1 or c3 and leaves out /connections/request.
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->requests()) {
            if (r.method == QLatin1String(method) && r.path.startsWith(prefix))
                out << r;
        }
        return out;
    }
    // Returns a state whose first load has finished. Tests that look at the screen in the middle
    // of a load call load() themselves, because this helper waits for the end.
    std::unique_ptr<ConnectionsScreenState> loaded()
    {
        auto s = std::make_unique<ConnectionsScreenState>();
        runSync(s->loadNow());
        return s;
    }
    // The key ends in the user id, u1, which is the signed-in user in these tests. It must match
    // the key the screen uses, or the record would not be found.
    void cache(const Json& record) { runSync(AppDataCache::instance().writeJson("connections:u1", record)); }
    // Empty while there is no record, so callers test the optional before they look inside.
    std::optional<Json> cached() { return runSync(AppDataCache::instance().readJson("connections:u1")); }
    // Stores the alert configuration as JSON text in the preferences, where the "For me" neighbour
    // tab for camera alerts reads it; no request is involved.
    static void storeRecipients(const Json& cameraEntries)
    {
        PreferencesStore::instance().setString("ai_detection_config",
                                               QString::fromStdString(Json{{"cameras", cameraEntries}}.dump()));
    }
    static Json recipientsOf(const char* cameraId, Json users)
    {
        return Json{{"cameraId", cameraId}, {"selectedLabels", Json::array()}, {"notificationUsers", std::move(users)}};
    }
    static Json recipient(const char* id, bool email, bool sms, bool push)
    {
        return Json{{"userId", id}, {"userName", id}, {"email", email}, {"sms", sms}, {"push", push}};
    }
    // Writes the account list and the active id as two separate entries. The screen reads them
    // while loading, so this has to run before the load whose suggestions are checked.
    void saveAccounts(const QList<SavedAccount>& accounts, const QString& active)
    {
        Json list = Json::array();
        for (const SavedAccount& a : accounts)
            list.push_back(a.toJson());
        runSync(SecureStore::instance().write(AccountStore::accountsKey, QString::fromStdString(list.dump())));
        runSync(SecureStore::instance().write(AccountStore::activeKey, active));
    }
    static SavedAccount account(const char* id, const char* email, const char* name = "")
    {
        SavedAccount a;
        a.userId = id;
        a.email = email;
        a.displayName = name;
        return a;
    }

    // Keyed by "connected", "outgoing" and "incoming". Tests also compare the cached record
    // against these values.
    Json lists;
    // Empty by default, so a search finds nobody until a test fills it.
    Json hits = Json::array();
    Json cameras;
    // The answer of /Sharing/my-shares, with one entry per person shared with.
    Json shares;
    bool allowSearch = true;
    bool visibilityFails = false;
    bool requestFails = false;
    // Null means that lists are answered immediately. Set it before the load starts, and reset it
    // afterwards if later loads must not wait.
    std::shared_ptr<FakeHold> listHold;
};

TEST_F(Connections, CachedListsPaintFirstThenTheServerReplacesThemAndTheRecordIsRewritten)
{
    // This older record has no outgoing or incoming list and stores the switch as the text "Off".
    // It must still be usable, so missing lists and textual switch values are both accepted.
    cache(Json{{"connected", Json::array({row("old", "Accepted", person("o1", "Olga", "olga@x.test"))})},
               {"allowSearch", "Off"}});
    listHold = std::make_shared<FakeHold>();
    allowSearch = true;
    auto s = std::make_unique<ConnectionsScreenState>();
    // load() returns while the work goes on, which is what allows the checks between the cached
    // paint and the server's answer.
    s->load();
    // Both conditions are needed: the cached row is on screen, and all three list requests have
    // reached the backend. Only then do the checks below describe the state before any list has
    // arrived.
    ASSERT_TRUE(eventually([&] { return s->connectedRows().size() == 1 && listHold->waiting() == 3; }));
    EXPECT_EQ(names(s->rowsOf(0)), QStringList{"Olga"});
    EXPECT_FALSE(s->allowSearch()) << "the cached switch";
    EXPECT_FALSE(s->showSpinner()) << "cached rows stand instead of a spinner";
    EXPECT_TRUE(s->loading());
    listHold->release();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    EXPECT_EQ(s->errorText(), "");
    EXPECT_EQ(names(s->rowsOf(0)), QStringList{"Mia"});
    // The subtitle joins the e-mail and the status, and the empty status of c1 reads as
    // "Connected". Noor's row below has no e-mail, so the separator is dropped as well.
    EXPECT_EQ(names(s->rowsOf(0), "subtitle"), QStringList{QStringLiteral("mia@x.test \u00b7 Connected")});
    EXPECT_EQ(names(s->rowsOf(1), "subtitle"), QStringList{"Pending"});
    EXPECT_EQ(s->incomingCount(), 1);
    // The load also passes the number of incoming requests to the shared unread service, so badges
    // outside this screen agree with it.
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 1);
    EXPECT_TRUE(s->allowSearch());
    EXPECT_EQ(backend->requestsTo("GET", "/Setting/get")[0].rawPath, "/Setting/get?userId=u1");

    // The record keeps the row format the caller lookup reads, null fields included.
    ASSERT_TRUE(eventually([&] { return cached() && cached()->contains("incoming"); }));
    // Waiting for "incoming" proves the rewrite, since the seeded record lacked that key.
    // Comparing the dumps checks null fields and value types too: the switch is now the boolean
    // true, not the text "Off".
    EXPECT_EQ(cached()->dump(),
              Json({{"connected", lists["connected"]},
                    {"outgoing", lists["outgoing"]},
                    {"incoming", lists["incoming"]},
                    {"allowSearch", true}})
                  .dump());
}

TEST_F(Connections, FailedLoadsShowTheOneTextAndKeepTheLists)
{
    // First visit: a spinner while nothing is there.
    listHold = std::make_shared<FakeHold>();
    // This first state stays alive with its three requests held, which is why the second load
    // below waits for a count of 6 and not 3.
    auto first = std::make_unique<ConnectionsScreenState>();
    first->load();
    ASSERT_TRUE(eventually([&] { return listHold->waiting() == 3; }));
    EXPECT_TRUE(first->showSpinner());

    // Lists slower than 15 s fail the load, even with cached rows on screen.
    cache(Json{{"connected", Json::array({row("old", "", person("o1", "Olga", nullptr))})}});
    // A second state plays a later visit, now with a cached record, so the row shown and the
    // timeout can be checked together.
    auto slow = std::make_unique<ConnectionsScreenState>();
    slow->load();
    ASSERT_TRUE(eventually([&] { return slow->connectedRows().size() == 1 && listHold->waiting() == 6; }));
    // Moves the test clock by the whole limit, so the timeout is reached without a real wait of 15
    // s.
    clock.advance(ConnectionsScreenState::kLoadLimitMs);
    ASSERT_TRUE(eventually([&] { return !slow->loading(); }));
    EXPECT_EQ(slow->errorText(), "Unable to load connections. Please check your connection and try again.");
    EXPECT_EQ(names(slow->rowsOf(0)), QStringList{"Olga"});
    listHold->release();
    // Dropping the hold after its release lets the loads below get their lists at once.
    listHold.reset();

    // A failed visibility read fails the load although the lists arrived.
    visibilityFails = true;
    auto s = loaded();
    EXPECT_EQ(s->errorText(), "Unable to load connections. Please check your connection and try again.");
    // The load is all or nothing: Mia's list arrived, but the failed visibility read keeps it from
    // being applied. Olga comes from the cached record, which the failed loads have left
    // untouched.
    EXPECT_EQ(names(s->rowsOf(0)), QStringList{"Olga"}) << "the lists are not applied";
    EXPECT_FALSE(s->switchEnabled()) << "no user id was learned";

    // Retry after the server recovers.
    visibilityFails = false;
    // The retry runs on the same state object, so it also proves that an earlier error is cleared
    // and that the old rows are replaced.
    runSync(s->loadNow());
    EXPECT_EQ(s->errorText(), "");
    EXPECT_EQ(names(s->rowsOf(0)), QStringList{"Mia"});
}

TEST_F(Connections, AnUnreadableRecordCountsAsAbsentAndIsOverwritten)
{
    // The first row is well formed, but the second has a text where the user object belongs. One
    // bad row is enough to reject the record as a whole, instead of keeping the good part.
    cache(Json{{"connected", Json::array({row("c9", "", person("x", "X", nullptr)), Json{{"user", "text"}}})},
               {"allowSearch", false}});
    auto s = std::make_unique<ConnectionsScreenState>();
    s->load();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    EXPECT_EQ(s->errorText(), "");
    EXPECT_EQ(names(s->rowsOf(0)), QStringList{"Mia"});
    // The id changes from c9 to c1 when the record is overwritten. The write may finish after
    // loading ends, hence the wait.
    ASSERT_TRUE(eventually([&] { return cached() && (*cached())["connected"][0]["connectionId"] == "c1"; }));

    struct Case {
        Json value;
        // An empty optional means that the value is not a recognised switch position, which is
        // different from false.
        std::optional<bool> read;
    };
    // Text is matched without regard to case, and 1 counts as true. Other values, such as 2,
    // "maybe" or null, are not forced into a position but read as unknown.
    for (const Case& c : {Case{true, true}, Case{"YES", true}, Case{1, true}, Case{"0", false}, Case{"off", false},
                          Case{"maybe", std::nullopt}, Case{nullptr, std::nullopt}, Case{2, std::nullopt}})
        EXPECT_EQ(ConnectionsScreenState::parseBoolCached(&c.value), c.read) << c.value.dump();
}

TEST_F(Connections, TheVisibilitySwitch)
{
    auto s = std::make_unique<ConnectionsScreenState>();
    // Called before any load on purpose: the user id needed for the query is learned by a
    // successful load, so the toggle must end without a request.
    runSync(s->toggleAllowSearchNow(false));
    EXPECT_TRUE(backend->requestsTo("PUT", "/Setting/update-allow-search-option").isEmpty())
        << "no user id before the first load";
    runSync(s->loadNow());
    ASSERT_TRUE(s->switchEnabled());
    runSync(s->toggleAllowSearchNow(false));
    const auto puts = backend->requestsTo("PUT", "/Setting/update-allow-search-option");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].rawPath, "/Setting/update-allow-search-option?userId=u1");
    EXPECT_EQ(puts[0].body, R"({"AllowSearch":false})");
    EXPECT_EQ(shown.last(), "Visibility updated");
    EXPECT_FALSE(s->allowSearch());

    // Registering the same method and path again puts the failing answer in force for the rest of
    // the test.
    backend->route("PUT", "/Setting/update-allow-search-option", FakeResponse::json(500, Json{{"success", false}}));
    runSync(s->toggleAllowSearchNow(true));
    EXPECT_EQ(shown.last(), "Failed to update visibility");
    // After a failure the switch is set to the opposite of what was asked: true was asked for, so
    // it shows false, which is also the last position the server accepted.
    EXPECT_FALSE(s->allowSearch()) << "the opposite of the asked position";
    // The switch must be usable again after a failure, or the user could not try a second time.
    EXPECT_TRUE(s->switchEnabled());
}

TEST_F(Connections, ActionsReloadAndSearchAgain)
{
    // Four cases in order: an incoming request with an id, one with an empty id, an unknown status
    // without an e-mail, and an outgoing request with an id. The expected lists below follow this
    // order.
    hits = Json::array({{{"email", "leo@x.test"}, {"firstName", "Leo"}, {"status", "Incoming"}, {"connectionId", "c3"}},
                        {{"email", "ivy@x.test"}, {"firstName", "Ivy"}, {"status", "Incoming"}, {"connectionId", ""}},
                        {{"accountName", " zed "}, {"status", "Blocked?"}},
                        {{"email", "ann@x.test"},
                         {"accountName", "ann"},
                         {"firstName", "Ann"},
                         {"status", "Outgoing"},
                         {"connectionId", "c7"}}});
    auto s = loaded();
    // The spaces around the text must not reach the server: " leo " is sent as q=leo.
    s->setSearchText(" leo ");
    runSync(s->searchNow());
    ASSERT_EQ(backend->requestsTo("GET", "/connections/search")[0].rawPath, "/connections/search?q=leo");
    // The status and the id decide the buttons together. Leo can be accepted or declined, Ivy has
    // no id and so gets none, the unknown status falls back to connect, and Ann's request can be
    // cancelled.
    EXPECT_EQ(names(s->resultRows(), "actions"), (QStringList{"acceptDecline", "", "connect", "cancel"}));
    EXPECT_EQ(names(s->resultRows(), "handle"), (QStringList{"", "", "", "@ann"}))
        << "a handle that is the shown name is not repeated";
    // A status the screen does not know is shown as it came, after a bullet, rather than hidden.
    EXPECT_EQ(names(s->resultRows(), "relation")[2], QStringLiteral("\u2022 Blocked?"));

    // A hit without a connection id has nothing to act on; one without an e-mail cannot connect.
    runSync(s->hitActionNow(1, "accept"));
    runSync(s->hitActionNow(2, "connect"));
    EXPECT_TRUE(calls("POST", "/connections/c").isEmpty());
    EXPECT_FALSE(s->resultRows()->get(2).value("hasEmail").toBool());

    // Clears the requests of the first load and search, so the counts below belong to the accept
    // action alone.
    backend->clearRequests();
    // The index is a row of the incoming list, so 0 means Leo's request, c3.
    runSync(s->acceptNow(0));
    EXPECT_EQ(shown.last(), "Request accepted");
    ASSERT_EQ(calls("POST", "/connections/c").size(), 1);
    EXPECT_EQ(calls("POST", "/connections/c")[0].path, "/connections/c3/accept");
    // Three requests make one complete reload, one per list.
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 3) << "the lists reload";
    ASSERT_EQ(backend->requestsTo("GET", "/connections/search").size(), 1) << "the search runs again";
    EXPECT_FALSE(s->busy());

    // Emptying the field hides the results; a failed action says so and reloads nothing.
    s->setSearchText("  ");
    EXPECT_FALSE(s->searched());
    EXPECT_EQ(s->resultRows()->count(), 0);
    backend->route("DELETE", "/connections/*", FakeResponse::json(404, Json{{"success", false}}));
    backend->clearRequests();
    // The first argument is the tab and the second the row: tab 1 is the outgoing list, and its
    // row 0 is c2.
    runSync(s->removeNow(1, 0));
    EXPECT_EQ(calls("DELETE", "/connections/")[0].path, "/connections/c2");
    EXPECT_EQ(shown.last(), "Failed to remove connection");
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/list").isEmpty());

    // One action at a time.
    auto hold = std::make_shared<FakeHold>();
    backend->route("DELETE", "/connections/*", FakeResponse::envelope(nullptr).heldBy(hold));
    // removeAt starts the removal without waiting for it, unlike the removeNow call above, so the
    // held request keeps the screen busy during the next steps.
    s->removeAt(0, 0);
    // Without this wait the second action could run before the first request has reached the
    // backend, and the check would prove less.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(s->busy());
    runSync(s->acceptNow(0));
    // The accept was dropped and not queued. The requests were cleared before the failed removal,
    // so the earlier accept of c3 does not count here.
    EXPECT_TRUE(calls("POST", "/connections/c").isEmpty());
    hold->release();
    ASSERT_TRUE(eventually([&] { return !s->busy(); }));
    EXPECT_EQ(shown.last(), "Connection removed");
}

TEST_F(Connections, OtherSavedAccountsAreOfferedUntilDismissed)
{
    // u1 is the active account. The address of u2 equals Mia's once spaces and case are ignored,
    // u4 has no address, and u5 matches Leo's pending request in the same way. That leaves u3 and
    // u6 to be offered.
    saveAccounts({account("u1", "me@x.test"), account("u2", "  MIA@X.test ", "Mia's other"),
                  account("u3", "zoe@x.test", "Zoe"), account("u4", ""), account("u5", "leo@X.TEST"),
                  account("u6", "work@x.test")},
                 "u1");
    auto s = loaded();
    EXPECT_EQ(names(s->suggestionRows(), "userId"), (QStringList{"u3", "u6"}));
    // The line uses the display name where there is one; u6 below has none and is named by its
    // e-mail address.
    EXPECT_EQ(s->suggestionRows()->get(0).value("line").toString(),
              "Connect to Zoe to share devices between your accounts.");
    EXPECT_EQ(s->suggestionRows()->get(1).value("line").toString(),
              "Connect to work@x.test to share devices between your accounts.");

    s->dismissSuggestion(0);
    EXPECT_EQ(names(s->suggestionRows(), "userId"), QStringList{"u6"});
    runSync(s->loadNow());
    EXPECT_EQ(names(s->suggestionRows(), "userId"), QStringList{"u6"}) << "dismissed while the screen is open";
    // Dismissals live in the state object and are not stored, so a fresh state offers u3 again.
    // The temporary state lives until the end of the whole expression, long enough for its rows to
    // be read.
    EXPECT_EQ(names(loaded()->suggestionRows(), "userId"), (QStringList{"u3", "u6"})) << "a new visit offers it again";

    // Connect: the suggestion goes at once; a refused request brings it back with the reload.
    requestFails = true;
    backend->clearRequests();
    // Index 0 is now u6, because u3 was dismissed in this state. Indexes refer to the suggestions
    // currently shown, not to the saved account list.
    runSync(s->connectSuggestionNow(0));
    EXPECT_EQ(backend->requestsTo("POST", "/connections/request")[0].body, R"({"targetEmail":"work@x.test"})");
    EXPECT_EQ(shown.last(), "Failed to send request");
    // The lists are loaded again even though the request was refused, unlike a failed removal,
    // which reloads nothing. This reload is what restores the suggestion.
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 3);
    // Only u6 returns: hiding a suggestion while connecting is temporary, whereas the dismissal of
    // u3 still holds.
    EXPECT_EQ(names(s->suggestionRows(), "userId"), QStringList{"u6"});
}

TEST_F(Connections, SettlingOnForMeMarksTheRequestsViewed)
{
    auto s = loaded();
    // The flag is raised by the load itself, because the incoming list holds one request.
    EXPECT_TRUE(s->newRequestEvent());
    UnreadService::instance().setIncomingConnCount(0);  // looked at elsewhere
    s->setCurrentTab(1);
    // Neither the count falling to 0 elsewhere nor a visit to the outgoing tab clears the flag. It
    // goes when tab 2, the incoming list, is selected.
    EXPECT_TRUE(s->newRequestEvent());
    s->setCurrentTab(2);
    EXPECT_FALSE(s->newRequestEvent());
}

TEST_F(Connections, RecipientsByCameraWithTheCameraListsOwnIds)
{
    // Each entry tests one rule: cam1 lists m1 twice, "gone" matches no camera, "local_Cam2" has a
    // prefix the listed id lacks, "w1" lacks the prefix and the capital of "local_W1", and "quiet"
    // has no recipients.
    storeRecipients(
        Json::array({recipientsOf("cam1",
                                  Json::array({recipient("m1", true, false, true), recipient("m1", false, true, false),
                                               recipient("l1", false, false, false)})),
                     recipientsOf("gone", Json::array({recipient("m1", true, false, false)})),
                     recipientsOf("local_Cam2", Json::array({recipient("l1", false, false, true)})),
                     recipientsOf("w1", Json::array({recipient("m1", false, false, true)})),
                     recipientsOf("quiet", Json::array())}));
    auto s = std::make_unique<ConnectionsScreenState>();
    // Runs without an earlier list load, so this path has to find the user id for the camera
    // request on its own.
    runSync(s->loadAIConnectionsNow());
    EXPECT_FALSE(s->cameraLoading());
    EXPECT_EQ(backend->requestsTo("GET", "/cameras")[0].rawPath, "/cameras?userId=u1");
    RowListModel* rows = s->aiCameraRows();
    // Rows follow the order of the stored configuration. The unmatched id is kept as "Unknown
    // Camera", the ids differing in prefix or case find Garden and Office Webcam, and the camera
    // without recipients is left out.
    EXPECT_EQ(names(rows), (QStringList{"Front Door", "Unknown Camera", "Garden", "Office Webcam"}));
    EXPECT_EQ(names(rows, "subtitle"),
              (QStringList{"2 person(s) configured for notifications", "1 person(s) configured for notifications",
                           "1 person(s) configured for notifications", "1 person(s) configured for notifications"}));
    // Whether a row is local follows the listed camera and not the stored id: "local_Cam2"
    // resolves to Cam2 and gives false, while "w1" resolves to local_W1 and gives true.
    EXPECT_EQ(names(rows, "local"), (QStringList{"false", "false", "false", "true"}));
    const QVariantList front = rows->get(0).value("recipients").toList();
    // Three entries become two people, since m1 appears twice. Leo counts although all his
    // channels are off.
    ASSERT_EQ(front.size(), 2);
    EXPECT_EQ(front[0].toMap().value("userId").toString(), "m1");
    // The replacement is complete, not a merge: e-mail and push were on in the first entry and are
    // gone, leaving the SMS switch of the second.
    EXPECT_EQ(front[0].toMap().value("channels").toStringList(), QStringList{"SMS"})
        << "a later entry of one recipient replaces the earlier one's switches";
    EXPECT_TRUE(front[1].toMap().value("channels").toStringList().isEmpty());

    // A failed camera list keeps what was shown.
    backend->route("GET", "/cameras", FakeResponse::json(500, Json{{"success", false}}));
    storeRecipients(Json::array());
    runSync(s->loadAIConnectionsNow());
    // The stored configuration is now empty, so a rebuild would have removed all four rows. They
    // remain because the failure stops the update before it reaches the rows.
    EXPECT_EQ(rows->count(), 4);
    EXPECT_FALSE(s->cameraLoading());
}

TEST_F(Connections, SharingKeepsWhatIsNotAListedCamera)
{
    auto s = loaded();
    // The index is a row of the connected list. The call reads the cameras and the shares and then
    // opens the dialog.
    runSync(s->shareNow(0));
    ASSERT_TRUE(s->shareOpen());
    EXPECT_EQ(s->shareTitle(), "Share Cameras with Mia");
    EXPECT_EQ(names(s->shareCameraRows(), "ticked"), (QStringList{"true", "true", "false"}));
    EXPECT_EQ(names(s->shareCameraRows(), "typeLabel"), (QStringList{"iot", "ip", "Local Camera"}));
    // Shared ids that match no listed camera are set aside here. The user cannot see or untick
    // them, and saving must send them back, because the request carries the full list of devices.
    EXPECT_EQ(s->keptDeviceIds(), QStringList{"plug1"});
    EXPECT_TRUE(s->shareCanSave());
    runSync(s->saveShareNow());
    EXPECT_FALSE(s->shareOpen());
    ASSERT_EQ(backend->requestsTo("PUT", "/Sharing/share").size(), 1);
    // Kept ids come first, followed by the ticked cameras in the order of the camera list: plug1,
    // then cam1 and Cam2.
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/share")[0].body,
              R"({"sharedUserId":"m1","deviceIds":["plug1","cam1","Cam2"]})");
    EXPECT_EQ(shown.last(), "Camera access updated for Mia");
    // One read opened the dialog and the second followed the save.
    EXPECT_EQ(backend->requestsTo("GET", "/cameras").size(), 2) << "the camera data reloads after the save";

    // Nothing else shared and every camera unticked: everything is revoked.
    shares = Json::array({{{"sharedUserId", "m1"}, {"deviceIds", Json::array({"cam1"})}}});
    runSync(s->shareNow(0));
    // With the one shared camera unticked and no other device kept, the list to send would be
    // empty. That case is sent as a DELETE for the person, not as a PUT with an empty list.
    s->setCameraTicked(0, false);
    runSync(s->saveShareNow());
    ASSERT_EQ(backend->requestsTo("DELETE", "/Sharing/share").size(), 1);
    EXPECT_EQ(backend->requestsTo("DELETE", "/Sharing/share")[0].body, R"({"sharedUserId":"m1"})");
    EXPECT_EQ(shown.last(), "All access revoked from Mia");

    // A failed save says why.
    backend->route("PUT", "/Sharing/share",
                   FakeResponse::json(403, Json{{"success", false}, {"message", "not yours"}}));
    runSync(s->shareNow(0));
    s->setCameraTicked(2, true);
    runSync(s->saveShareNow());
    // The text joins the screen's own words with the status code and the message from the server's
    // answer.
    EXPECT_EQ(shown.last(), "Failed to update camera sharing: ApiException(403): not yours");
    EXPECT_FALSE(s->busy());
}

TEST_F(Connections, UnknownSharesOpenTheDialogWithoutSave)
{
    auto s = loaded();
    // Three ways in which the shares can be unknown: a server error, an object where a list is
    // expected, and a device list that is a plain text. Each must count as unread, not as "nothing
    // shared", since a save would then overwrite devices the user never saw.
    for (const FakeResponse& broken :
         {FakeResponse::json(500, Json{{"success", false}}),
          FakeResponse::envelope(Json{{"data", Json{{"sharedUserId", "m1"}}}}),
          FakeResponse::envelope(Json::array({{{"sharedUserId", "m1"}, {"deviceIds", "plug1"}}}))}) {
        backend->route("GET", "/Sharing/my-shares", broken);
        runSync(s->shareNow(0));
        ASSERT_TRUE(s->shareOpen());
        EXPECT_TRUE(s->sharesUnread());
        // All boxes are empty because nothing is known, which is why sharesUnread() is needed to
        // tell this apart from a person with no shares.
        EXPECT_EQ(names(s->shareCameraRows(), "ticked"), (QStringList{"false", "false", "false"}));
        EXPECT_FALSE(s->shareCanSave());
        // Ticking a camera and calling save directly goes past the disabled button, so this checks
        // that the save itself refuses too.
        s->setCameraTicked(0, true);
        runSync(s->saveShareNow());
        // The refused save leaves the dialog to be closed here, so that each round starts from a
        // closed one.
        s->closeShare();
    }
    EXPECT_TRUE(backend->requestsTo("PUT", "/Sharing/share").isEmpty()) << "no save can drop the plug";
    EXPECT_TRUE(backend->requestsTo("DELETE", "/Sharing/share").isEmpty());

    // Without cameras there is no dialog.
    cameras = Json::array();
    runSync(s->shareNow(0));
    EXPECT_FALSE(s->shareOpen());
    EXPECT_EQ(shown.last(), "No cameras available to share");
}

TEST_F(Connections, ASharesReadNeverMakesUpIdsNorComesFromTheCache)
{
    auto s = loaded();
    // Entries without an id name no device and are not sent back.
    shares = Json::array({{{"sharedUserId", "m1"}, {"deviceIds", Json::array({nullptr, "cam1", "", "plug1"})}}});
    runSync(s->shareNow(0));
    ASSERT_TRUE(s->shareOpen());
    EXPECT_FALSE(s->sharesUnread());
    runSync(s->saveShareNow());
    // From null, cam1, an empty text and plug1, two ids remain. plug1 is kept as an unlisted
    // device and cam1 is a ticked camera, which gives the order below.
    ASSERT_EQ(backend->requestsTo("PUT", "/Sharing/share").size(), 1);
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/share")[0].body,
              R"({"sharedUserId":"m1","deviceIds":["plug1","cam1"]})");

    // The network fails: the earlier answer must not stand in for the read.
    FakeResponse dropped = FakeResponse::envelope(Json::object());
    // The connection closes instead of answering, so this is a network failure and not an error
    // status. An earlier read of the same path succeeded, so an old answer could exist to fall
    // back on.
    dropped.close = true;
    backend->route("GET", "/Sharing/my-shares", dropped);
    runSync(s->shareNow(0));
    ASSERT_TRUE(s->shareOpen());
    EXPECT_TRUE(s->sharesUnread());
    EXPECT_FALSE(s->shareCanSave());
    s->setCameraTicked(0, false);
    runSync(s->saveShareNow());
    // The count is still 1, from the first save in this test, so the attempt after the failed read
    // sent nothing.
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/share").size(), 1);
    EXPECT_TRUE(backend->requestsTo("DELETE", "/Sharing/share").isEmpty());
}

// Adds the real view to the same fake server, so these tests drive the screen through taps and
// keys and check what its items show.
class ConnectionsView : public Connections {
protected:
    // Dialog items are looked up from the topmost item of the window rather than from the page,
    // since a dialog need not be a child of the page that opened it.
    QQuickItem* anywhere(const QString& name)
    {
        QQuickItem* top = harness().window().contentItem();
        while (top->parentItem())
            top = top->parentItem();
        return find(top, name);
    }
    void shoot(const QString& name)
    {
        // Each combination adds its own suffix, so "connections" is saved as
        // "connections_tidal_light" and so on. The last one, horizon in dark, stays in force for
        // the steps that follow a call.
        for (auto [d, p, mode, look] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // Lets the view finish applying the new look before the picture is taken.
            harness().settle();
            harness().saveScreenshot(name + QLatin1Char('_') + QString::fromLatin1(look));
        }
    }
};

TEST_F(ConnectionsView, TabsSearchSuggestionsRecipientsAndTheShareDialog)
{
    casoru::testing::DesignFixture design;
    saveAccounts({account("u1", "me@x.test"), account("u3", "zoe@x.test", "Zoe")}, "u1");
    storeRecipients(Json::array({recipientsOf("cam1", Json::array({recipient("m1", true, false, true)})),
                                 recipientsOf("gone", Json::array({recipient("l1", false, true, false)}))}));
    // Set before the page opens, because opening it starts the load; otherwise the spinner could
    // be gone before it is checked.
    listHold = std::make_shared<FakeHold>();
    QQuickItem* page = open(QStringLiteral("ConnectionsScreen"), {1000, 760});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ConnectionsScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return listHold->waiting() == 3; }));
    harness().settle();
    EXPECT_TRUE(find(page, "connectionsSpinner")->isVisible());
    EXPECT_FALSE(find(page, "tabPages")->isVisible());
    listHold->release();
    // The end of loading is not enough: the row items are created by the view, so the first one is
    // awaited as well.
    ASSERT_TRUE(eventually([&] { return !st->loading() && find(page, "connectionRow:0:0") != nullptr; }));
    harness().settle();
    EXPECT_EQ(find(page, "dashboardScaffold")->property("title").toString(), "Connections");
    QQuickItem* mia = find(page, "connectionRow:0:0");
    EXPECT_EQ(find(mia, "connectionName")->property("text").toString(), "Mia");
    EXPECT_EQ(find(mia, "connectionSubtitle")->property("text").toString(),
              QStringLiteral("mia@x.test \u00b7 Connected"));
    QQuickItem* badge = find(find(page, "tab:2"), "forMeBadge");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("text").toString(), "1");
    // The badge item exists on other tabs too but is hidden there, so visibility is checked and
    // not existence.
    EXPECT_FALSE(find(find(page, "tab:0"), "forMeBadge")->isVisible());
    ASSERT_TRUE(eventually([&] { return find(page, "suggestion:0") != nullptr; }));
    harness().settle();
    EXPECT_EQ(find(find(page, "suggestion:0"), "suggestionLine")->property("text").toString(),
              "Connect to Zoe to share devices between your accounts.");
    shoot("connections");

    // The search: Enter in the field runs it.
    hits = Json::array({{{"email", "leo@x.test"}, {"firstName", "Leo"}, {"status", "Incoming"}, {"connectionId", ""}},
                        {{"email", "noor@x.test"}, {"firstName", "Noor"}}});
    auto* editor = find(page, "connectionsSearchField")->property("editor").value<QQuickItem*>();
    ASSERT_NE(editor, nullptr);
    // The key events are sent to the window, which passes them to the item with focus, so the
    // editor needs the focus first.
    editor->forceActiveFocus();
    for (const char c : std::string("leo"))
        QTest::keyClick(&harness().window(), c);
    QTest::keyClick(&harness().window(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return find(page, "searchHit:1") != nullptr; }));
    harness().settle();
    for (const char* name : {"hitAccept", "hitRemove", "hitConnect"})
        EXPECT_FALSE(find(find(page, "searchHit:0"), name)->isVisible()) << name;
    EXPECT_TRUE(find(find(page, "searchHit:1"), "hitConnect")->isVisible());
    shoot("connections_search");

    // "For me" and the AI tab.
    harness().tap(find(page, "tab:2"));
    EXPECT_EQ(st->currentTab(), 2);
    ASSERT_NE(find(page, "connectionRow:2:0"), nullptr);
    EXPECT_TRUE(find(find(page, "connectionRow:2:0"), "rowAccept")->isVisible());
    harness().tap(find(page, "tab:3"));
    ASSERT_TRUE(eventually([&] { return find(page, "aiCamera:1") != nullptr; }));
    harness().settle();
    EXPECT_EQ(find(find(page, "aiCamera:1"), "aiCameraName")->property("text").toString(), "Unknown Camera");
    // The recipients of a camera appear after a tap on its header.
    harness().tap(find(find(page, "aiCamera:0"), "aiCameraHeader"));
    ASSERT_NE(find(page, "recipient:m1"), nullptr);
    EXPECT_NE(find(find(page, "recipient:m1"), "channel:Email"), nullptr);
    EXPECT_NE(find(find(page, "recipient:m1"), "channel:Push"), nullptr);
    // A channel that is switched off has no item at all, so the lookup returns null rather than a
    // hidden item.
    EXPECT_EQ(find(find(page, "recipient:m1"), "channel:SMS"), nullptr);
    shoot("connections_ai");

    // Share with Mia: the dialog ticks what is shared, Save keeps the plug.
    harness().tap(find(page, "tab:0"));
    harness().tap(find(find(page, "connectionRow:0:0"), "rowShare"));
    ASSERT_TRUE(eventually([&] { return st->shareOpen(); }));
    harness().settle();
    EXPECT_EQ(anywhere("shareTitle")->property("text").toString(), "Share Cameras with Mia");
    EXPECT_TRUE(anywhere("shareTick")->property("checked").toBool());
    shoot("connections_share");
    // Adds the third camera, which m1 did not have, to the two ticked at opening; its id therefore
    // comes last in the body below.
    harness().tap(find(anywhere("shareCamera:2"), "shareTick"));
    harness().tap(anywhere("shareSave"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("PUT", "/Sharing/share").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/share")[0].body,
              R"({"sharedUserId":"m1","deviceIds":["plug1","cam1","Cam2","local_W1"]})");
    ASSERT_TRUE(eventually([&] { return shown.contains("Camera access updated for Mia"); }));
}

TEST_F(ConnectionsView, AFailedLoadOffersRetryAndAnEmptyAiTabExplains)
{
    casoru::testing::DesignFixture design;
    // Has to be set before the page opens, since the first load starts with it.
    visibilityFails = true;
    QQuickItem* page = open(QStringLiteral("ConnectionsScreen"), {1000, 760});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ConnectionsScreenState*>();
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_TRUE(find(page, "connectionsError")->isVisible());
    EXPECT_EQ(find(page, "connectionsErrorText")->property("text").toString(),
              "Unable to load connections. Please check your connection and try again.");
    // The switch is disabled by having no change action. An action may be absent as an invalid
    // value or as a null one, and either form is accepted.
    EXPECT_FALSE(find(page, "allowSearchSwitch")->property("changeAction").isValid() &&
                 !find(page, "allowSearchSwitch")->property("changeAction").isNull());
    shoot("connections_error");
    visibilityFails = false;
    // The retry uses the page's own button, and the wait covers both the end of loading and the
    // removal of the error text.
    harness().tap(find(page, "connectionsRetry"));
    ASSERT_TRUE(eventually([&] { return !st->loading() && st->errorText().isEmpty(); }));
    harness().settle();
    EXPECT_TRUE(find(page, "tabPages")->isVisible());
    harness().tap(find(page, "tab:3"));
    ASSERT_TRUE(eventually([&] { return !st->cameraLoading(); }));
    harness().settle();
    EXPECT_TRUE(find(page, "aiEmpty")->isVisible());
    EXPECT_EQ(find(page, "aiEmpty")->property("text").toString(),
              "No AI notification connections configured.\n\nGo to Cameras > AI Config to set up notification "
              "preferences for detected people.");
    shoot("connections_ai_empty");
}

}  // namespace
