// Access beyond direct shares: how invitations, homes, requests, emergency
// grants and transfers read from the server's JSON, the requests the two
// access clients send, and the states of the screens and sheets that show
// them, against the fake backend.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/features/sharing/data/access_records.h"
#include "app/features/sharing/data/advanced_access_api.h"
#include "app/features/sharing/data/sharing_access_api.h"
#include "app/features/sharing/presentation/access_requests_screen_state.h"
#include "app/features/sharing/presentation/access_sheet_states.h"
#include "app/features/sharing/presentation/connected_user_picker_state.h"
#include "app/features/sharing/presentation/home_family_screen_state.h"
#include "app/features/sharing/presentation/invitation_accept_screen_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Takes raw text, not a built object, so a case can feed the readers differently cased keys,
// nulls, numbers and lists just as a reply would carry them.
Json parsed(const char* text)
{
    return Json::parse(text);
}

// Reads a table of replies through AccessRequest::fromMap and compares three fields for each row.
// The JSON is streamed into every expectation in the loop, so a failure names the row it came
// from.
TEST(AccessRecords, RequestsReadTheirLevelStatusAndBestPersonLabel)
{
    struct Case {
        const char* json;
        const char* access;
        const char* status;
        const char* requester;
    };
    // The level is trimmed and lower-cased first, so " VIEW " reads as view. A missing or empty
    // level also reads as view, while another word such as "admin" reads as control. An empty
    // status counts as a missing one and becomes pending. The person is looked for as email, then
    // name, then user id; empty and null values are passed over, and the number 42 becomes the
    // text "42".
    for (const Case& c : {
             Case{R"({"requestedAccess":" VIEW ","status":"approved","requesterEmail":"a@x.com"})", "view", "approved",
                  "a@x.com"},
             Case{R"({"requestedAccess":"admin"})", "control", "pending", ""},
             Case{R"({"RequestedAccess":"Control","Status":""})", "control", "pending", ""},
             Case{R"({})", "view", "pending", ""},
             Case{R"({"requestedAccess":""})", "view", "pending", ""},
             Case{R"({"requesterEmail":"","requesterName":"Leo Park","requesterUserId":"u9"})", "view", "pending",
                  "Leo Park"},
             Case{R"({"requesterEmail":null,"RequesterUserId":"u9"})", "view", "pending", "u9"},
             Case{R"({"requesterUserId":42})", "view", "pending", "42"},
         }) {
        const AccessRequest r = AccessRequest::fromMap(parsed(c.json));
        EXPECT_EQ(r.requestedAccess, c.access) << c.json;
        EXPECT_EQ(r.status, c.status) << c.json;
        // The field is named for an email but holds whichever label was found: "Leo Park" when the
        // email is empty, "u9" when there is just an id.
        EXPECT_EQ(r.requesterEmail, c.requester) << c.json;
    }
    // Spaces and capitals around the status do not matter to isPending, so " Pending " still
    // counts as open.
    EXPECT_TRUE(AccessRequest::fromMap(parsed(R"({"status":" Pending "})")).isPending());
    EXPECT_FALSE(AccessRequest::fromMap(parsed(R"({"status":"approved"})")).isPending());
    // An empty id does not end the search: the reader goes on to RequestId and takes r7. Times
    // behave differently, as the emergency grant further down shows, where the first key present
    // decides even if it is unreadable.
    EXPECT_EQ(AccessRequest::fromMap(parsed(R"({"id":"","RequestId":"r7"})")).id, "r7");
}

TEST(AccessRecords, InvitationsReadTheirDefaultsDevicesAndExpiry)
{
    // An expiry that is no time leaves the field unset and does not make the whole invitation
    // fail. The other fields missing here show the defaults: channel link, level control and no
    // devices. Note that a missing level means control for an invitation but view for an access
    // request.
    const Invitation bare = Invitation::fromMap(parsed(R"({"token":"t1","expiresAt":"next tuesday"})"));
    EXPECT_EQ(bare.channel, "link");
    EXPECT_EQ(bare.proposedAccessLevel, "control");
    EXPECT_FALSE(bare.expiresAt.has_value());
    EXPECT_TRUE(bare.resourceRefs.isEmpty());
    // The reply has no link, so deepLink builds the app's own from the token.
    EXPECT_EQ(bare.deepLink(), "casoru://invite/t1");

    // Mixes capitalised and plain key spellings in one reply, since both have to be understood. In
    // the device list the number 7 becomes "7" and the null is dropped, so three entries give two
    // ids.
    const Invitation full = Invitation::fromMap(parsed(
        R"({"Id":"i1","link":"https://casoru.test/i/1","proposedAccessLevel":"View","Channel":"qr",
            "DeviceIds":["d1",7,null],"ExpiresAt":"2027-03-01T10:00:00+02:00"})"));
    EXPECT_EQ(full.id, "i1");
    EXPECT_EQ(full.proposedAccessLevel, "view");
    EXPECT_EQ(full.channel, "qr");
    EXPECT_EQ(full.resourceRefs, (QStringList{"d1", "7"}));
    ASSERT_TRUE(full.expiresAt.has_value());
    // The offset is applied, not discarded: 10:00 at +02:00 is 08:00 in UTC. The text form carries
    // milliseconds, hence the .000.
    EXPECT_EQ(toIsoUtc(*full.expiresAt), "2027-03-01T08:00:00.000Z");
    // A link sent by the server comes back unchanged; nothing is built from a token here.
    EXPECT_EQ(full.deepLink(), "https://casoru.test/i/1");

    // The first list key present wins; a list key holding something else names no device.
    EXPECT_EQ(Invitation::fromMap(parsed(R"({"resourceRefs":["r1"],"deviceIds":["d1"]})")).resourceRefs,
              QStringList{"r1"});
    EXPECT_TRUE(Invitation::fromMap(parsed(R"({"resourceRefs":"d1"})")).resourceRefs.isEmpty());
    // The app's own link keeps the token one segment.
    EXPECT_EQ(Invitation::fromMap(parsed(R"({"token":"a/b"})")).deepLink(), "casoru://invite/a%2Fb");
}

TEST(AccessRecords, TransfersGrantsAndHomesFallBackAsTheServerOmits)
{
    // A transfer without a status is open, so the default has to satisfy isPending too. The other
    // fields take the next best key: TransferId for the id, DeviceName for the resource and toName
    // where no email is given. With no sender key at all, fromEmail stays empty.
    const OwnershipTransfer t =
        OwnershipTransfer::fromMap(parsed(R"({"TransferId":"t1","DeviceName":"Lamp","toName":"Mia"})"));
    EXPECT_EQ(t.status, "pending");
    EXPECT_TRUE(t.isPending());
    EXPECT_EQ(t.id, "t1");
    EXPECT_EQ(t.resourceName, "Lamp");
    EXPECT_EQ(t.toEmail, "Mia");
    EXPECT_EQ(t.fromEmail, "");

    // Both userId and GranteeUserId are present, and the grantee's own key wins, giving u3 and not
    // u2. With no email in the reply, that id also serves as the label in granteeEmail. The
    // deviceId fills in for a missing resource id.
    const EmergencyGrant g = EmergencyGrant::fromMap(parsed(
        R"({"deviceId":"d1","userId":"u2","GranteeUserId":"u3","expiresAtUtc":"bad","ExpiresAt":"2027-01-01T00:00:00Z"})"));
    EXPECT_EQ(g.resourceId, "d1");
    EXPECT_EQ(g.granteeUserId, "u3");
    EXPECT_EQ(g.granteeEmail, "u3");
    // The first key that is there decides, even when its text is no time.
    EXPECT_FALSE(g.expiresAt.has_value());

    // The id may come as homeId; the name is found under its capitalised key.
    const Home h = Home::fromMap(parsed(R"({"homeId":"h1","Name":"Demo Home","role":"owner"})"));
    EXPECT_EQ(h.id, "h1");
    EXPECT_EQ(h.name, "Demo Home");
    EXPECT_EQ(h.role, "owner");
    // A reply that is a list and not an object gives an empty Home and does not throw. The word
    // "Home" seen on the screen for a nameless entry is added later, by the screen state, so the
    // record itself must stay empty.
    EXPECT_EQ(Home::fromMap(parsed("[1,2]")).name, "");
}

TEST(AccessRecords, LevelsTargetsAndSharedReaders)
{
    // The label is "View only" when the trimmed, lower-cased level is view, and "Full control" for
    // everything else tried here. An empty level therefore reads as full control in this function,
    // although AccessRequest::fromMap turns an empty level into view before a label is asked for.
    EXPECT_EQ(RequestedAccess::label("view"), "View only");
    EXPECT_EQ(RequestedAccess::label(" View"), "View only");
    EXPECT_EQ(RequestedAccess::label("control"), "Full control");
    EXPECT_EQ(RequestedAccess::label(""), "Full control");

    // The first value is the user id and the second the email. The label prefers the email and
    // falls back on the id, while isReady needs just one of the two, so a person known by email
    // alone can be a target.
    EXPECT_EQ((PickedTarget{"u1", "a@x.com"}).label(), "a@x.com");
    EXPECT_EQ((PickedTarget{"u1", ""}).label(), "u1");
    EXPECT_FALSE(PickedTarget{}.isReady());
    EXPECT_TRUE((PickedTarget{"", "a@x.com"}).isReady());

    const Json inner = parsed(R"({"token":"t"})");
    // asMap opens one wrapper, under data or value in either case, when it holds an object. With
    // {"data":[1],"token":"t"} the data is a list, so the outer map is returned whole and its
    // token is kept. A top-level list has no fields to offer and becomes an empty object, which
    // the record readers can take without a special case.
    EXPECT_EQ(accessjson::asMap(parsed(R"({"data":{"token":"t"}})")), inner);
    EXPECT_EQ(accessjson::asMap(parsed(R"({"Value":{"token":"t"}})")), inner);
    EXPECT_EQ(accessjson::asMap(inner), inner);
    EXPECT_EQ(accessjson::asMap(parsed(R"({"data":[1],"token":"t"})")), parsed(R"({"data":[1],"token":"t"})"));
    EXPECT_EQ(accessjson::asMap(parsed("[1]")), Json::object());

    // Five entries give two rows, because the number, the text and the null are dropped and just
    // the objects are kept.
    EXPECT_EQ(accessjson::asList(parsed(R"({"items":[{"a":1},2,"x",null,{"b":2}]})")).size(), 2);
    EXPECT_EQ(accessjson::asList(parsed(R"({"value":[{"a":1}]})")).size(), 1);
    // A data key that is present decides the outcome even when it holds an object: items is not
    // tried after it, so the result is empty and not one row.
    EXPECT_TRUE(accessjson::asList(parsed(R"({"data":{"a":1},"items":[{"a":1}]})")).isEmpty());
    // A bare list has no named key to look under, so this reader returns no rows for it.
    EXPECT_TRUE(accessjson::asList(parsed(R"([{"a":1}])")).isEmpty());
}

// Adds nothing to AccountFixture, which supplies the fake backend; deriving from it gives the
// client tests a suite name of their own.
class AccessApi : public AccountFixture {};

TEST_F(AccessApi, ATokenTravelsAsOneEncodedSegmentAndADotSegmentSendsNothing)
{
    backend->route("GET", "/invitations/*", FakeResponse::envelope(Json{{"token", "x"}}));
    // The reply carries token x, not the one asked for, which proves that the record is filled
    // from the response and not from the argument.
    const Invitation inv = runSync(SharingAccessApi::previewInvitation(QStringLiteral("a/b c")));
    EXPECT_EQ(inv.token, "x");
    ASSERT_EQ(backend->requests().size(), 1);
    // The raw path is compared because a decoded one could not tell a slash inside the token from
    // a separator. "a/b c" has to leave as a%2Fb%20c, one segment.
    EXPECT_EQ(backend->requests()[0].rawPath, "/invitations/a%2Fb%20c");

    // Percent-encoding does not help with these: dots are plain characters in a URL, and a path
    // such as /invitations/../decline resolves to /decline. An empty token would leave no segment
    // at all. Both calls therefore throw std::invalid_argument before anything is sent.
    for (const QString& token : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        EXPECT_THROW(runSync(SharingAccessApi::previewInvitation(token)), std::invalid_argument);
        EXPECT_THROW(runSync(SharingAccessApi::declineInvitation(token)), std::invalid_argument);
    }
    // Still the one request from the preview above; the six refused calls added none.
    EXPECT_EQ(backend->requests().size(), 1);

    // The decline is answered with null data, so the call must succeed without expecting a record
    // back. The token goes into the middle of the path here, encoded the same way, and the request
    // carries no body.
    backend->route("POST", "/invitations/*", FakeResponse::envelope(nullptr));
    runSync(SharingAccessApi::declineInvitation(QStringLiteral("t 1")));
    ASSERT_EQ(backend->requests().size(), 2);
    EXPECT_EQ(backend->requests()[1].method, "POST");
    EXPECT_EQ(backend->requests()[1].rawPath, "/invitations/t%201/decline");
    EXPECT_TRUE(backend->requests()[1].body.isEmpty());
}

TEST_F(AccessApi, APreviewWrappedInDataReadsLikeAnUnwrappedOne)
{
    const Json invitation{{"token", "t1"}, {"code", "1234"}, {"deviceIds", Json::array({"d1"})}};
    backend->route("GET", "/invitations/t1", FakeResponse::envelope(invitation));
    const Invitation plain = runSync(SharingAccessApi::previewInvitation(QStringLiteral("t1")));
    // Routing the same method and path again replaces the earlier answer, so the second read gets
    // the wrapped form. The invitation now sits one data level deeper, and the fields must come
    // out the same as before.
    backend->route("GET", "/invitations/t1", FakeResponse::envelope(Json{{"data", invitation}}));
    const Invitation wrapped = runSync(SharingAccessApi::previewInvitation(QStringLiteral("t1")));
    for (const Invitation* i : {&plain, &wrapped}) {
        EXPECT_EQ(i->token, "t1");
        EXPECT_EQ(i->code, "1234");
        EXPECT_EQ(i->resourceRefs, QStringList{"d1"});
    }
}

TEST_F(AccessApi, LevelAndExpiryWritesSendThePersonTheyHaveAndBothBounds)
{
    backend->route("PUT", "/Sharing/access-level", FakeResponse::envelope(nullptr));
    backend->route("PUT", "/Sharing/expiry", FakeResponse::envelope(nullptr));

    // The level is normalised before it is sent, so " VIEW" travels as view. An empty id or email
    // is left out of the body, not sent as an empty text. Comparing the entire JSON below makes an
    // extra key fail as surely as a missing one.
    runSync(SharingAccessApi::setAccessLevel("d1", " VIEW", "u2", ""));
    runSync(SharingAccessApi::setAccessLevel("d1", "control", "", "b@x.com"));
    // Open bounds are sent as keys with null, not omitted. That is how a window is removed: the
    // access controls sheet makes the same kind of call when it turns access permanent.
    runSync(SharingAccessApi::setExpiry("d1", "u2", "", std::nullopt, std::nullopt));
    // The trailing Z makes this a UTC time, so the texts expected below do not depend on the
    // machine's time zone. Two days later gives 2027-03-03T09:00:00.000Z.
    const QDateTime from = QDateTime::fromString("2027-03-01T09:00:00Z", Qt::ISODate);
    runSync(SharingAccessApi::setExpiry("d1", "u2", "c@x.com", from, from.addDays(2)));

    const QList<RecordedRequest> levels = backend->requestsTo("PUT", "/Sharing/access-level");
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[0].json, (Json{{"sharedUserId", "u2"}, {"deviceId", "d1"}, {"accessLevel", "view"}}));
    EXPECT_EQ(levels[1].json, (Json{{"sharedEmail", "b@x.com"}, {"deviceId", "d1"}, {"accessLevel", "control"}}));

    const QList<RecordedRequest> windows = backend->requestsTo("PUT", "/Sharing/expiry");
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].json,
              (Json{{"sharedUserId", "u2"}, {"deviceId", "d1"}, {"validFromUtc", nullptr}, {"expiresAtUtc", nullptr}}));
    EXPECT_EQ(windows[1].json,
              (Json{{"sharedUserId", "u2"},
                    {"sharedEmail", "c@x.com"},
                    {"deviceId", "d1"},
                    {"validFromUtc", "2027-03-01T09:00:00.000Z"},
                    {"expiresAtUtc", "2027-03-03T09:00:00.000Z"}}));

    // Without a person or a device nothing is sent.
    EXPECT_THROW(runSync(SharingAccessApi::setAccessLevel("d1", "view", "", "")), std::invalid_argument);
    EXPECT_THROW(runSync(SharingAccessApi::setExpiry("", "u2", "", std::nullopt, std::nullopt)), std::invalid_argument);
    // Two level writes and two expiry writes; the calls that threw left no trace on the backend.
    EXPECT_EQ(backend->requests().size(), 4);
}

TEST_F(AccessApi, ListReadsTakeObjectRowsAndLetFailuresPass)
{
    // The rows come under items here and as a plain list in the next route, and both forms must be
    // read. The stray 5 is dropped, which leaves one home out of two entries.
    backend->route("GET", "/homes",
                   FakeResponse::envelope(Json{{"items", Json::array({Json{{"id", "h1"}, {"name", "A"}}, 5})}}));
    backend->route("GET", "/access/requests/incoming",
                   FakeResponse::envelope(Json::array({Json{{"id", "r1"}}, Json{{"id", "r2"}}})));
    backend->route("GET", "/ownership/incoming", FakeResponse::json(500, {{"success", false}, {"message", "Boom"}}));

    const QList<Home> homes = runSync(SharingAccessApi::myHomes());
    ASSERT_EQ(homes.size(), 1);
    EXPECT_EQ(homes[0].name, "A");
    const QList<AccessRequest> asked = runSync(AdvancedAccessApi::incomingRequests());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].id, "r2");
    // A try block is used because the status and message of the exception are checked as well as
    // its type. Without ADD_FAILURE, a call that returned normally would skip the catch and let
    // the test pass.
    try {
        runSync(AdvancedAccessApi::incomingTransfers());
        ADD_FAILURE() << "a refused read must fail";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Boom");
    }
}

class AccessScreens : public AccountFixture {
protected:
    // Gives each of the five sources exactly one row, so a list's size alone tells whether its
    // source was read. A test that wants another answer from one of them must route it after this
    // call, since the later route wins. The rows leave out different keys on purpose of the
    // fallbacks: no status, no resource name, or a name in place of an email.
    void routeAllFive()
    {
        backend->route("GET", "/access/requests/incoming",
                       FakeResponse::envelope(Json::array(
                           {Json{{"resourceName", "Lamp"}, {"requesterName", "Leo"}, {"requestedAccess", "view"}}})));
        backend->route("GET", "/access/requests/outgoing",
                       FakeResponse::envelope(Json::array({Json{{"deviceId", "d9"}, {"status", "declined"}}})));
        backend->route("GET", "/ownership/incoming",
                       FakeResponse::envelope(Json::array({Json{{"deviceName", "Fan"}, {"fromEmail", "m@x.com"}}})));
        backend->route("GET", "/ownership/outgoing",
                       FakeResponse::envelope(Json::array({Json{{"deviceName", "Curtain"}}})));
        backend->route("GET", "/access/emergency/active",
                       FakeResponse::envelope(Json::array(
                           {Json{{"resourceName", "Flame"}, {"granteeEmail", "mia@x.com"}, {"reason", "Away"}}})));
    }
};

TEST_F(AccessScreens, AFailingSourceIsAnEmptyListAndNeverAnError)
{
    routeAllFive();
    // Has to follow routeAllFive, or the good answer would replace this one.
    backend->route("GET", "/ownership/outgoing", FakeResponse::json(500, {{"success", false}, {"message", "Down"}}));
    AccessRequestsScreenState state;
    // Runs the load to its end, so the lists and the loading flag can be checked straight after
    // without waiting.
    runSync(state.loadNow());
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.error(), "");
    EXPECT_EQ(state.incomingRequests().size(), 1);
    EXPECT_EQ(state.outgoingRequests().size(), 1);
    EXPECT_EQ(state.incomingTransfers().size(), 1);
    EXPECT_TRUE(state.outgoingTransfers().isEmpty());
    EXPECT_EQ(state.activeEmergency().size(), 1);
    // All five were asked for.
    EXPECT_EQ(backend->requests().size(), 5);

    // The model rows hold display values, not the raw record. The requester had just a name, so
    // person is "Leo", and the missing status makes the row pending.
    const QVariantMap request = state.incomingRequestsModel()->get(0);
    EXPECT_EQ(request["title"].toString(), "Lamp");
    EXPECT_EQ(request["person"].toString(), "Leo");
    EXPECT_EQ(request["access"].toString(), "View only");
    EXPECT_TRUE(request["pending"].toBool());
    const QVariantMap sent = state.outgoingRequestsModel()->get(0);
    // Without a resource name the device id becomes the title. The status is shown capitalised,
    // and since it is declined the row is no longer pending.
    EXPECT_EQ(sent["title"].toString(), "d9");
    EXPECT_EQ(sent["status"].toString(), "Declined");
    EXPECT_FALSE(sent["pending"].toBool());

    // The tab decides what counts as empty, and survives a reload.
    state.setTab(QStringLiteral("sent"));
    // A tab name that is not known is ignored, and the previous choice stays.
    state.setTab(QStringLiteral("other"));
    EXPECT_EQ(state.tab(), "sent");
    // Empties the remaining outgoing source; outgoing transfers still answer with 500 and so count
    // as empty. The sent tab then has nothing, although the incoming lists and the emergency
    // grants still hold rows, which proves that tabEmpty looks at the chosen tab alone.
    backend->route("GET", "/access/requests/outgoing", FakeResponse::envelope(Json::array()));
    runSync(state.loadNow());
    EXPECT_EQ(state.tab(), "sent");
    EXPECT_TRUE(state.tabEmpty());
}

TEST_F(AccessScreens, HomesShowWithTheirRolesAndAFailureShowsTheServersMessage)
{
    // The second home has an id and nothing else. The screen state fills in "Home" for its name
    // and "Member" for its role, and capitalises the role the first one has.
    backend->route("GET", "/homes",
                   FakeResponse::envelope(Json::array(
                       {Json{{"id", "h1"}, {"name", "Demo Home"}, {"role", "owner"}}, Json{{"id", "h2"}}})));
    HomeFamilyScreenState state;
    runSync(state.loadNow());
    ASSERT_EQ(state.homes().size(), 2);
    EXPECT_EQ(state.homesModel()->get(0)["name"].toString(), "Demo Home");
    EXPECT_EQ(state.homesModel()->get(0)["role"].toString(), "Owner");
    EXPECT_EQ(state.homesModel()->get(1)["name"].toString(), "Home");
    EXPECT_EQ(state.homesModel()->get(1)["role"].toString(), "Member");
    EXPECT_EQ(state.error(), "");

    // Unlike the requests screen, which turns a failed source into an empty list, this screen has
    // a single source and shows the server's message. Loading must end on this path too.
    backend->route("GET", "/homes", FakeResponse::json(503, {{"success", false}, {"message", "Homes are resting"}}));
    runSync(state.loadNow());
    EXPECT_EQ(state.error(), "Homes are resting");
    EXPECT_FALSE(state.loading());
}

TEST_F(AccessScreens, AnInvitationThatCannotBeAddressedIsNoLongerValid)
{
    // The server's refusal reaches the screen in its own words, and no invitation is kept.
    backend->route("GET", "/invitations/*", FakeResponse::json(410, {{"success", false}, {"message", "Expired"}}));
    InvitationAcceptScreenState refused;
    refused.setToken(QStringLiteral("t1"));
    runSync(refused.loadNow());
    EXPECT_EQ(refused.error(), "Expired");
    EXPECT_FALSE(refused.hasInvitation());

    // This token is refused by the client before any request, so there is no server message to
    // show and the state supplies a fixed sentence. The count of one below belongs to the first
    // screen.
    InvitationAcceptScreenState dots;
    dots.setToken(QStringLiteral(".."));
    runSync(dots.loadNow());
    EXPECT_EQ(dots.error(), "This invitation is no longer valid.");
    EXPECT_FALSE(dots.loading());
    EXPECT_EQ(backend->requests().size(), 1);
}

TEST_F(AccessScreens, ThePickerOffersOnlyPeopleWithAUserId)
{
    // Of three connections, one has a user id, one has none and one has an empty one; the last two
    // must both be left out. The rows lie under a data key inside the envelope's own payload.
    backend->route("GET", "/connections/list",
                   FakeResponse::envelope(Json{
                       {"data",
                        Json::array({Json{{"connectionId", "c1"}, {"user", {{"userId", "u2"}, {"email", "mia@x.com"}}}},
                                     Json{{"connectionId", "c2"}, {"user", {{"email", "ghost@x.com"}}}},
                                     Json{{"connectionId", "c3"}, {"user", {{"userId", ""}}}}})}}));
    ConnectedUserPickerState picker;
    QStringList picked;
    // Records each signal as id and email joined by a bar, so one list comparison covers the
    // values and how often it fired.
    QObject::connect(&picker, &ConnectedUserPickerState::picked,
                     [&](const QString& id, const QString& email) { picked << id + "|" + email; });
    runSync(picker.loadNow());
    EXPECT_FALSE(picker.loading());
    ASSERT_EQ(picker.connectionsModel()->count(), 1);
    EXPECT_EQ(picker.connectionsModel()->get(0)["userId"].toString(), "u2");
    picker.pick(0);
    // The index counts the rows on offer, not the connections received. One row is left, so index
    // 1 is past the end and must emit nothing, even though the server sent a second connection.
    picker.pick(1);
    EXPECT_EQ(picked, QStringList{"u2|mia@x.com"});
    // The filter travels in the query, so the server is asked for connected people alone.
    EXPECT_EQ(backend->requests()[0].query.queryItemValue("type"), "connected");

    // A failed read offers nobody and says nothing.
    backend->route("GET", "/connections/list", FakeResponse::json(500, {{"success", false}}));
    // A fresh state, so rows loaded by the first picker cannot stand in for a failed read.
    ConnectedUserPickerState failed;
    runSync(failed.loadNow());
    EXPECT_FALSE(failed.loading());
    EXPECT_EQ(failed.connectionsModel()->count(), 0);
    // The list collects the messages shown to the user, and neither picker may have added one.
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(AccessScreens, ASheetForAKnownPersonStartsWithThem)
{
    // An email alone makes the sheet ready, with the user id left empty. Being ready does not
    // imply consent: the acknowledgement starts off and has to be switched separately.
    AccessTargetSheetState byEmail;
    byEmail.setPresetEmail(QStringLiteral("mia@x.com"));
    EXPECT_TRUE(byEmail.preset());
    EXPECT_TRUE(byEmail.targetReady());
    EXPECT_EQ(byEmail.targetLabel(), "mia@x.com");
    EXPECT_EQ(byEmail.target().userId, "");
    EXPECT_FALSE(byEmail.acknowledged());
    byEmail.toggleAcknowledged();
    EXPECT_TRUE(byEmail.acknowledged());

    AccessTargetSheetState open;
    EXPECT_FALSE(open.preset());
    EXPECT_FALSE(open.targetReady());
    // Picking by id with no email is enough, and the label then falls back on the id.
    open.setTarget(QStringLiteral("u3"), QString());
    EXPECT_EQ(open.targetLabel(), "u3");
}

TEST_F(AccessScreens, AccessControlsWriteEachChangeAndPutBackAFailedLevel)
{
    AccessControlsSheetState sheet;
    sheet.setProperty("userId", QStringLiteral("u2"));
    // Four references become two rows. The second d1 is dropped and the first kept, with its level
    // control; the one without an id is dropped as well. Device d2 has no name, so its id takes
    // that place, and its "View" is lower-cased. Row 0 is therefore the lamp and row 1 is d2 in
    // all that follows.
    sheet.setRefs(QList<AccessDeviceRef>{
        {"d1", "Lamp", "control"}, {"d1", "Lamp again", "view"}, {"", "x", "view"}, {"d2", "", "View"}});
    ASSERT_EQ(sheet.rows().size(), 2);
    EXPECT_EQ(sheet.rows()[1].ref.deviceName, "d2");
    EXPECT_EQ(sheet.rows()[1].ref.level, "view");

    backend->route("PUT", "/Sharing/access-level",
                   FakeResponse::json(403, {{"success", false}, {"message", "Not your device"}}));
    // The write is refused with 403, so the row must end at control again, with busy cleared so
    // that it can be tried once more. The server's message is the first one shown.
    runSync(sheet.setLevelNow(0, QStringLiteral("view")));
    EXPECT_EQ(sheet.rows()[0].ref.level, "control");
    EXPECT_FALSE(sheet.rows()[0].busy);
    EXPECT_EQ(shown.value(0), "Not your device");

    backend->route("PUT", "/Sharing/access-level", FakeResponse::envelope(nullptr));
    // The same change goes through this time. It is not skipped as a repeat, because the failed
    // attempt put the old level back.
    runSync(sheet.setLevelNow(0, QStringLiteral("view")));
    EXPECT_EQ(sheet.rows()[0].ref.level, "view");
    EXPECT_EQ(shown.value(1), "Access set to View only.");
    // The level it already has is not sent again.
    runSync(sheet.setLevelNow(0, QStringLiteral("view")));
    // Two writes in all: the refused one and the accepted one. The third call asked for the level
    // already set.
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/access-level").size(), 2);

    backend->route("PUT", "/Sharing/expiry", FakeResponse::envelope(nullptr));
    const QDateTime from = QDateTime::fromString("2027-03-01T09:00:00Z", Qt::ISODate);
    runSync(sheet.setWindowNow(1, from, from.addDays(1)));
    // The expected text is taken from windowText itself, so this checks that the bounds reached
    // the right row, not how they are worded.
    EXPECT_EQ(sheet.devicesModel()->get(1)["hasWindow"].toBool(), true);
    EXPECT_EQ(sheet.devicesModel()->get(1)["windowText"].toString(),
              AccessControlsSheetState::windowText(from, from.addDays(1)));
    // An end before the start is refused without a request.
    runSync(sheet.setWindowNow(1, from, from.addSecs(-60)));
    // The refused window ends at 08:59 for a start at 09:00, and the count stays at the one write
    // made before it.
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/expiry").size(), 1);
    // Leaving both bounds out is a valid request, unlike a reversed pair: it is sent, and the row
    // goes back to "Always".
    runSync(sheet.setWindowNow(1, std::nullopt, std::nullopt));
    EXPECT_EQ(sheet.devicesModel()->get(1)["windowText"].toString(), "Always");
    EXPECT_EQ(shown.last(), "Access is now permanent.");
    EXPECT_EQ(backend->requestsTo("PUT", "/Sharing/expiry").last().json["expiresAtUtc"], nullptr);
}

}  // namespace
