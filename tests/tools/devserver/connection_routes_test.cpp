// The local backend's connection, search, moderation, contacts and notice
// routes answer the application's own clients: the demo account's
// connection, its waiting request and the badge it lights, the search over
// the server's users, requests accepted by the other account, blocking and
// the address book.
#include <gtest/gtest.h>

#include "app/features/contacts/data/contacts_service.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/face_detection_notification_service.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/connections_api.h"
#include "app/shared/services/moderation_api.h"
#include "app/shared/services/unread_service.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Calls the application's own service classes, each run to its end with runSync, against a
// DevServer in the test process, and compares their results with the server's store. The
// connection calls take no user id: the account is the one signed in, so signInAs is how a test
// changes sides. ConnectionNotificationService and UnreadService are shared instances, reset
// before and after each test. Within a test the steps build on each other, as later counts depend
// on the requests, blocks and contacts made earlier.
class DevServerPeople : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        signInAs(demo.userId);
        // These instances outlive the fixture, so a badge count left by one test would otherwise
        // show up in the next.
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
    }
    void TearDown() override
    {
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
        ApiFixture::TearDown();
    }
    // Clears the stored sign-in before writing the new one, so the calls that follow act for this
    // user alone. It can be called again in the middle of a test.
    void signInAs(const QString& userId)
    {
        AuthStorage::resetForTest();
        const devserver::IssuedTokens t = server.store().createSession(userId, "dev-test", "Test");
        signIn(userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerPeople, MiaRingsUnderHerNameAndFace)
{
    const QList<ConnectionListItem> connected = runSync(ConnectionsApi::list("connected"));
    ASSERT_EQ(connected.size(), 1);
    const QString mia = connected[0].user.userId;
    // The id is passed in capitals with two trailing blanks, so "ab1" would arrive as "AB1  "; the
    // resolver must still find the same person.
    const ResolvedCaller caller = runSync(CallerIdentityResolver::instance().resolve(mia.toUpper() + "  "));
    EXPECT_EQ(caller.name, "Mia Chen");
    // Fatal, because the optional picture address is dereferenced below.
    ASSERT_TRUE(caller.hasAvatar());
    EXPECT_TRUE(caller.pictureUrl->startsWith(server.baseUrl() + "/media/pictures/"))
        << caller.pictureUrl->toStdString();
    // The address serves her picture, a JPEG.
    const devserver::DevUser* stored = server.store().findById(mia);
    ASSERT_NE(stored, nullptr);
    // Every JPEG begins with the bytes FF D8.
    EXPECT_TRUE(stored->picture.startsWith("\xFF\xD8")) << stored->picture.size();
    // Cutting off the base address leaves the path, "/media/pictures/...", by which the store
    // looks a picture up. Comparing pointers shows that it is the very same stored user.
    EXPECT_EQ(server.store().findByPictureUrl(caller.pictureUrl->mid(server.baseUrl().size())), stored);
}

TEST_F(DevServerPeople, ConnectionsRequestsAndTheBadge)
{
    // The one waiting request, Leo Park's, must give a count of 1 and also raise the flag for a
    // new event.
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 1);
    EXPECT_TRUE(ConnectionNotificationService::instance().hasNewConnectionEvent());

    const QList<ConnectionListItem> connected = runSync(ConnectionsApi::list("connected"));
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0].user.displayName(), "Mia Chen");
    const QList<ConnectionListItem> incoming = runSync(ConnectionsApi::list("incoming"));
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming[0].user.displayName(), "Leo Park");
    EXPECT_TRUE(runSync(ConnectionsApi::list("outgoing")).isEmpty());

    // The search finds people by phone (with its "+"), handle or name.
    const QList<ConnectionSearchResult> byPhone = runSync(ConnectionsApi::search("+441234"));
    ASSERT_EQ(byPhone.size(), 1);
    EXPECT_EQ(byPhone[0].displayName(), "Noor Haddad");
    // An absent status means that there is no connection or request between the two accounts.
    EXPECT_FALSE(byPhone[0].status);
    const QList<ConnectionSearchResult> byHandle = runSync(ConnectionsApi::search("@leo"));
    ASSERT_EQ(byHandle.size(), 1);
    EXPECT_EQ(byHandle[0].status, "Incoming");
    // The search result carries the id of the waiting request, the same one that accept takes
    // below.
    EXPECT_EQ(byHandle[0].connectionId, incoming[0].connectionId);

    runSync(ConnectionsApi::request("noor@casoru.test"));
    EXPECT_EQ(runSync(ConnectionsApi::search("Noor"))[0].status, "Outgoing");
    // A second request to the same person is refused while the first is pending, and so is one to
    // an address without an account.
    EXPECT_THROW(runSync(ConnectionsApi::request("noor@casoru.test")), ApiException);
    EXPECT_THROW(runSync(ConnectionsApi::request("nobody@casoru.test")), ApiException);
    runSync(ConnectionsApi::accept(incoming[0].connectionId));
    // Mia Chen from the start and now Leo Park.
    EXPECT_EQ(runSync(ConnectionsApi::list("connected")).size(), 2);
    EXPECT_TRUE(runSync(ConnectionsApi::list("incoming")).isEmpty());

    // The other side sees the request and accepts it.
    const QString noor = server.store().findByLogin("noor@casoru.test")->id;
    signInAs(noor);
    const QList<ConnectionListItem> waiting = runSync(ConnectionsApi::list("incoming"));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].user.displayName(), "Demo User");
    // The connection keeps its id when it is accepted, so the same value serves to remove it.
    runSync(ConnectionsApi::accept(waiting[0].connectionId));
    runSync(ConnectionsApi::remove(waiting[0].connectionId));
    EXPECT_TRUE(runSync(ConnectionsApi::list("connected")).isEmpty());
}

TEST_F(DevServerPeople, BlockingReportsContactsAndNotices)
{
    runSync(ConnectionsApi::list("connected"));  // meets the demo people
    const QString miaId = server.store().findByLogin("mia@casoru.test")->id;
    EXPECT_TRUE(runSync(ModerationApi::block(miaId)));
    QList<BlockedUser> blocked = runSync(ModerationApi::blocked());
    // The demo account starts with one blocked person, Spam Bot, who is listed ahead of the newly
    // blocked Mia.
    ASSERT_EQ(blocked.size(), 2);
    EXPECT_EQ(blocked[0].label(), "Spam Bot");
    EXPECT_EQ(blocked[1].label(), "Mia Chen");
    EXPECT_TRUE(runSync(ModerationApi::unblock(miaId)));
    // Uses the list read before Mia was unblocked, where index 0 is still Spam Bot.
    EXPECT_TRUE(runSync(ModerationApi::unblock(blocked[0].userId)));
    EXPECT_TRUE(runSync(ModerationApi::blocked()).isEmpty());
    // Unblocked once, the demo's blocked person stays unblocked.
    server.createDemoAccount();
    EXPECT_TRUE(runSync(ModerationApi::blocked()).isEmpty());
    EXPECT_TRUE(runSync(ModerationApi::report("ai", std::nullopt, "harmful", "", "an answer")));
    EXPECT_EQ(server.store().areas["reports"].size(), 1u);

    ContactsPage page = runSync(ContactsService::getContacts(demo.userId));
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.contacts.size(), 2);
    EXPECT_EQ(page.contacts[0].name, "Grandma Rose");
    // The blanks around the name are removed, so " Vet " is stored as "Vet".
    const Contact added = runSync(ContactsService::addContact(demo.userId, ContactsService::body(" Vet ", "", "+1")));
    ASSERT_TRUE(added.id);
    EXPECT_EQ(added.name, "Vet");
    const Contact edited =
        runSync(ContactsService::updateContact(demo.userId, *added.id, ContactsService::body("Vet", "v@x", "+1")));
    EXPECT_EQ(edited.email, "v@x");
    // The page was read before the addition, so index 1 is the second seeded contact. Two plus one
    // added minus one deleted leaves 2, with "Vet" moved up to index 1.
    runSync(ContactsService::deleteContact(demo.userId, *page.contacts[1].id));
    page = runSync(ContactsService::getContacts(demo.userId));
    ASSERT_EQ(page.contacts.size(), 2);
    EXPECT_EQ(page.contacts[1].name, "Vet");
    EXPECT_THROW(runSync(ContactsService::getContacts("someone-else")), ApiException);

    FaceDetectionNotificationService alerts;
    runSync(alerts.sendFaceDetectionNotification({.cameraName = "Porch",
                                                  .personName = "Mia",
                                                  .email = true,
                                                  .push = true,
                                                  .userId = demo.userId,
                                                  .confidence = 0.9}));
    const Json& notices = server.store().areas["notifications"];
    // Both channels were asked for, so there is one notice for each, push first. The confidence of
    // 0.9 appears in the text as 90%.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]["channel"], "push");
    EXPECT_EQ(notices[1]["message"], "Mia was detected on Porch (90%)");
}

}  // namespace
