// The new-conversation and new-call dialogs against the fake backend: the
// filter over first and last name, contacts counted as connections by
// e-mail, the notices for the others, the user search with its results and
// the connection request, and racing searches; then both dialogs opened by
// the messages page's plus button on the offscreen platform.

#include "app/features/messages/presentation/new_conversation_dialog_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/observability/message_service.h"
#include "tests/features/messages/presentation/messages_screen_fixture.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using Dialog = NewConversationDialogState;

// A contact without an address or number holds std::nullopt there, not an empty string. The phone
// defaults to that, so the two-argument form builds a contact with no phone.
Contact contact(const QString& name, std::optional<QString> email, std::optional<QString> phone = std::nullopt)
{
    Contact c;
    c.name = name;
    c.email = std::move(email);
    c.phone = std::move(phone);
    return c;
}

// Runs the dialog state on its own, without QML. Each test starts signed in, with two connections
// and three contacts already set, and with every visible notice collected in shown.
class NewConversationDialogTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        // The message service is one shared instance, so a notice left by an earlier test is
        // dismissed before recording starts.
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&host_);
        // host_ is the context object, so the connection ends with it at the latest. The signal
        // can also come when no notice is on show, and the visibility check keeps those changes
        // out of shown.
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            if (MessageService::instance()->isVisible())
                shown << MessageService::instance()->text();
        });
        // The rows are told apart by what they lack. Bo has no status and an empty last name.
        // Contact 0 equals Ann's e-mail only once spaces and case are ignored, contact 1 has just
        // a phone, and contact 2 has no name, e-mail or phone. Tests address contacts by these
        // indexes, so the order matters.
        dialog.setPeople({Json{{"userId", "c1"},
                               {"email", "ann@x.com"},
                               {"firstName", "Ann"},
                               {"lastName", "Smith"},
                               {"status", "Connected"}},
                          Json{{"userId", "c2"}, {"email", "bo@x.com"}, {"firstName", "Bo"}, {"lastName", ""}}},
                         {contact("Annie", QStringLiteral(" Ann@X.com ")), contact("Xu", std::nullopt, "+4400"),
                          contact("", std::nullopt)});
    }
    void TearDown() override
    {
        // Disconnected before the dismissal, so the change it makes no longer reaches a lambda
        // that writes to this fixture.
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        MessageService::instance()->dismiss();
        ApiFixture::TearDown();
    }
    // Keeps the row order, so comparing the result with a list checks the sequence as well as the
    // content.
    QStringList labels(const QVariantList& rows)
    {
        QStringList out;
        for (const QVariant& r : rows)
            out << r.toMap().value("label").toString();
        return out;
    }

    Dialog dialog;
    QStringList shown;

private:
    // Declared last and therefore destroyed first: the recording connection is gone before shown
    // is.
    QObject host_;
};

TEST_F(NewConversationDialogTest, TheFilterMatchesFirstAndLastNameAndSpacesListEverybody)
{
    // The query spans both names: "ann smi" is found in "Ann Smith" only when first and last name
    // are joined by a space. "Annie" does not contain it, so the contact list is empty.
    dialog.setQuery("ann smi");
    EXPECT_EQ(labels(dialog.connectionRows()), QStringList({"Ann Smith"}));
    EXPECT_TRUE(dialog.contactRows().isEmpty());
    // A query of spaces counts as no filter. The full lists also show the fallbacks: Bo without a
    // trailing space, and "Unnamed contact" for the empty name.
    dialog.setQuery("   ");
    EXPECT_EQ(labels(dialog.connectionRows()), QStringList({"Ann Smith", "Bo"}));
    EXPECT_EQ(labels(dialog.contactRows()), QStringList({"Annie", "Xu", "Unnamed contact"}));
    // The phone takes part in the filter: "+44" is in "+4400", while neither the name Xu nor the
    // other contacts contain it.
    dialog.setQuery("+44");
    EXPECT_EQ(labels(dialog.contactRows()), QStringList({"Xu"}));
    dialog.setQuery("nobody");
    EXPECT_TRUE(dialog.connectionRows().isEmpty());
}

TEST_F(NewConversationDialogTest, AContactWithAConnectionsEmailOpensOrCallsThatPerson)
{
    QSignalSpy selected(&dialog, &Dialog::selected);
    QSignalSpy calls(&dialog, &Dialog::callRequested);
    dialog.selectContactAt(0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toMap().value("userId"), "c1");
    dialog.callContactAt(0, true);
    ASSERT_EQ(calls.count(), 1);
    EXPECT_EQ(calls[0][0].toMap().value("userId"), "c1");
    // The second signal argument carries the video flag given to callContactAt.
    EXPECT_TRUE(calls[0][1].toBool());
    EXPECT_EQ(dialog.contactRows()[0].toMap().value("voiceTip"), "Voice call");
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(NewConversationDialogTest, AContactWhoIsNoConnectionGetsANoticeAndNothingElse)
{
    QSignalSpy selected(&dialog, &Dialog::selected);
    QSignalSpy calls(&dialog, &Dialog::callRequested);
    // Selecting and calling word their notices differently, and the nameless contact is called
    // "This contact" in place of an empty name. The order of the three calls is the order expected
    // in shown.
    dialog.selectContactAt(1);
    dialog.callContactAt(1, false);
    dialog.callContactAt(2, true);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(calls.count(), 0);
    EXPECT_EQ(shown,
              QStringList({"Contact Xu is not a connected user.", "Xu is not a connected user yet.",
                           "This contact is not a connected user yet."}));
    const QVariantMap xu = dialog.contactRows()[1].toMap();
    // With a phone, the call subtitle puts it before the bullet; with neither phone nor e-mail
    // just the last part remains. The nameless contact takes its initial from "Unnamed contact",
    // hence "U".
    EXPECT_EQ(xu.value("callSubtitle"), "+4400 • Not on CaSORU");
    EXPECT_EQ(xu.value("voiceTip"), "Contact not connected");
    EXPECT_EQ(dialog.contactRows()[2].toMap().value("callSubtitle"), "Not on CaSORU");
    EXPECT_EQ(dialog.contactRows()[2].toMap().value("initial"), "U");
}

TEST_F(NewConversationDialogTest, TheUserSearchFillsResultsAndConnectSendsTheRequest)
{
    // The answer depends on the query as it arrives. " none " gives the empty list only if the
    // dialog trims it first; sent with its spaces, it would bring back the two people.
    backend->route("GET", "/connections/search", [](const RecordedRequest& r) {
        if (r.query.queryItemValue("q") == "none")
            return FakeResponse::envelope(Json{{"data", Json::array()}});
        // Zoe has an e-mail and no phone, Pat a phone and no e-mail, which is what the canConnect
        // checks below rely on. Neither has a status.
        return FakeResponse::envelope(Json{{"data",
                                            Json::array({Json{{"email", "zoe@x.com"}, {"firstName", "Zoe"}},
                                                         Json{{"phone", "+4411"}, {"firstName", "Pat"}}})}});
    });
    backend->route("POST", "/connections/request", FakeResponse::envelope(Json::object()));
    EXPECT_FALSE(dialog.canSearch());
    dialog.setSearchText("  ");
    EXPECT_FALSE(dialog.canSearch());
    dialog.setSearchText(" none ");
    EXPECT_TRUE(dialog.canSearch());
    runSync(dialog.search());
    // An empty result still counts as a finished search, which lets the dialog tell "nobody found"
    // from "not searched yet".
    EXPECT_TRUE(dialog.hasSearched());
    EXPECT_TRUE(dialog.searchResultRows().isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/connections/search")[0].query.queryItemValue("q"), "none");

    dialog.setSearchText("zo");
    runSync(dialog.search());
    const QVariantList rows = dialog.searchResultRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].toMap().value("canConnect").toBool());
    // The request names its target by e-mail, so Pat, who has only a phone, cannot be connected
    // from here. The missing status is shown as "None".
    EXPECT_FALSE(rows[1].toMap().value("canConnect").toBool());
    EXPECT_EQ(rows[1].toMap().value("status"), "• None");

    // The spy is set up after the searches, so the single close counted below belongs to the
    // connection request.
    QSignalSpy closes(&dialog, &Dialog::closeRequested);
    runSync(dialog.sendConnectionRequest("zoe@x.com"));
    const auto posts = backend->requestsTo("POST", "/connections/request");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].json, (Json{{"targetEmail", "zoe@x.com"}}));
    EXPECT_EQ(shown.last(), "Request sent");
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(NewConversationDialogTest, OfTwoSearchesOnlyTheLaterIsShown)
{
    // The route keeps its own shared pointer to the hold, so both the test and the handler can use
    // it for as long as either needs it.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/connections/search", [hold](const RecordedRequest& r) {
        const QString q = r.query.queryItemValue("q");
        // Each answer echoes its query as the e-mail, so the result row tells which search filled
        // it.
        FakeResponse answer = FakeResponse::envelope(Json{{"data", Json::array({Json{{"email", q.toStdString()}}})}});
        return q == "first" ? answer.heldBy(hold) : answer;
    });
    dialog.setSearchText("first");
    // The task is kept rather than run to its end, because its answer stays held until the test
    // releases it.
    QCoro::Task<> first = dialog.search();
    // The first request must have reached the backend before the second begins. Otherwise the test
    // could not be sure that the older answer is the one that comes last.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(dialog.searching());
    // Enter on an emptied field starts nothing and leaves the running search alone.
    dialog.setSearchText("  ");
    runSync(dialog.search());
    EXPECT_TRUE(dialog.searching());
    dialog.setSearchText("second");
    runSync(dialog.search());
    // The later search clears the flag when it ends, although the first one is still waiting for
    // its answer.
    EXPECT_FALSE(dialog.searching());
    // Now the stale answer arrives. The first task is run to its end before the checks, so a late
    // overwrite with "first" would have happened by then and would show.
    hold->release();
    runSync(std::move(first));
    ASSERT_EQ(dialog.results().size(), 1);
    EXPECT_EQ(dialog.results()[0].email, "second");
    EXPECT_FALSE(dialog.searching());
}

TEST_F(NewConversationDialogTest, AFailedSearchOrRequestSaysSoAndKeepsTheDialog)
{
    backend->route("GET", "/connections/search", FakeResponse::json(500, Json{{"success", false}, {"message", "x"}}));
    backend->route("POST", "/connections/request", FakeResponse::json(500, Json{{"success", false}, {"message", "x"}}));
    // A failed request must leave the dialog open for another try, so no close may be asked for,
    // and both busy flags have to drop again.
    QSignalSpy closes(&dialog, &Dialog::closeRequested);
    dialog.setSearchText("zo");
    runSync(dialog.search());
    EXPECT_FALSE(dialog.searching());
    runSync(dialog.sendConnectionRequest("zoe@x.com"));
    EXPECT_FALSE(dialog.sendingRequest());
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(shown.contains("Search failed"));
    EXPECT_TRUE(shown.contains("Failed to send request"));
}

}  // namespace

// --- the dialogs on the messages page -------------------------------------------

namespace {

// Drives the real page in a window. The backend's people repeat the pattern above: Annie's e-mail
// matches connection a1, while Xu has only a phone.
class NewConversationPageTest : public MessagesScreenFixture {
protected:
    void SetUp() override
    {
        MessagesScreenFixture::SetUp();
        // The routes are set before a test opens the page, because the page loads its connections
        // and contacts as it starts. The two lists arrive in different shapes, one under "data"
        // and the other under "items".
        backend->route("GET", "/connections/list",
                       FakeResponse::envelope(Json{{"data",
                                                    Json::array({
                                                        person("a1", "ann@x.com", "Ann", "Smith"),
                                                        person("b2", "bo@x.com", "Bo", ""),
                                                    })}}));
        backend->route("GET", "/contacts",
                       FakeResponse::envelope(Json{{"total", 2},
                                                   {"items",
                                                    Json::array({
                                                        Json{{"name", "Annie"}, {"email", " Ann@X.com "}},
                                                        Json{{"name", "Xu"}, {"phone", "+4400"}},
                                                    })}}));
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            if (MessageService::instance()->isVisible())
                notices << MessageService::instance()->text();
        });
    }
    void TearDown() override
    {
        // The service outlives the fixture, so it must let go of host_ before that member is
        // destroyed.
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        MessagesScreenFixture::TearDown();
    }
    static Json person(const char* id, const char* email, const char* first, const char* last)
    {
        // std::string is needed for the joining, since two char pointers cannot be added. For "a1"
        // the connection id is "c-a1", distinct from the user id that chats and calls use.
        return Json{{"connectionId", std::string("c-") + id},
                    {"status", "Accepted"},
                    {"user", Json{{"userId", id}, {"email", email}, {"firstName", first}, {"lastName", last}}}};
    }
    // The page with its people loaded, then the plus button's dialog.
    QQuickItem* openDialog(const char* name)
    {
        // Plain EXPECT is used here because the ASSERT macros return without a value and do not
        // compile in a function that returns a pointer. The null state is therefore checked by
        // hand.
        EXPECT_NE(openPage({1000, 720}), nullptr);
        Screen* st = pageState();
        EXPECT_NE(st, nullptr);
        if (!st)
            return nullptr;
        // The two sizes mirror the rows served in SetUp. A person added or removed there needs the
        // same change here, or this wait runs out.
        EXPECT_TRUE(waitUntil([&] {
            return !st->isInitializing() && st->conversations().connections().size() == 2 &&
                st->conversations().userContacts().size() == 2;
        }));
        harness().settle();
        // One plus button serves both dialogs, and the view mode decides which one it opens. The
        // mode is therefore switched and settled before the tap.
        if (QString::fromLatin1(name) == "NewCallDialog")
            st->selectViewMode(QStringLiteral("calls"));
        harness().settle();
        harness().tap(find("plusButton"));
        return overlay("contactsSearch");
    }
    QQuickItem* overlay(const char* name)
    {
        // The search starts at the window's content item and not at the page, because an open
        // popup's items are placed in the window's overlay.
        return QmlHarness::find(harness().window().contentItem(), QString::fromLatin1(name));
    }
    // The open dialog of that name (made on the page for each opening), or null.
    QObject* dialog(const char* name)
    {
        // An instance that has closed may still be among the page's children, so the name alone is
        // not enough and the opened property decides.
        for (QObject* o : page()->findChildren<QObject*>(QString::fromLatin1(name))) {
            if (o->property("opened").toBool())
                return o;
        }
        return nullptr;
    }
    void filter(const QString& text)
    {
        QQuickItem* input = QmlHarness::find(overlay("contactsSearch"), QStringLiteral("searchInput"));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(input, nullptr);
        input->setProperty("text", text);
        harness().settle();
    }
    // Walks rows named prefix plus index, such as "contactRow:0", until one is not found. A hidden
    // row is skipped without ending the walk, so filtered rows do not cut the list short, but the
    // indexes must have no gaps.
    QStringList shownLabels(const char* rowPrefix, const char* labelName)
    {
        QStringList out;
        for (int i = 0;; ++i) {
            QQuickItem* row = overlay((QByteArray(rowPrefix) + QByteArray::number(i)).constData());
            if (!row)
                return out;
            if (row->isVisible())
                out << textOf(row, labelName);
        }
    }
    QStringList notices;

private:
    QObject host_;
};

TEST_F(NewConversationPageTest, TheDialogFiltersPeopleAndOpensTheChatOfAMatchedContact)
{
    ASSERT_NE(openDialog("NewConversationDialog"), nullptr);
    QObject* popup = dialog("NewConversationDialog");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->property("opened").toBool());
    EXPECT_EQ(popup->property("width").toReal(), 500);
    EXPECT_EQ(popup->property("height").toReal(), 600);
    EXPECT_EQ(shownLabels("connectionRow:", "personLabel"), QStringList({"Ann Smith", "Bo"}));
    EXPECT_EQ(shownLabels("contactRow:", "contactLabel"), QStringList({"Annie", "Xu"}));
    screenshots(QStringLiteral("new_conversation_dialog_"));

    filter(QStringLiteral("ann smi"));
    EXPECT_EQ(shownLabels("connectionRow:", "personLabel"), QStringList({"Ann Smith"}));
    // The count follows the filter: one of the two connections is left, and the contacts heading
    // goes because no contact matches.
    EXPECT_EQ(textOf(overlay("personPickerList"), "connectionsCount"), "1");
    EXPECT_FALSE(overlay("contactsHeading")->isVisible());
    filter(QStringLiteral("zzz"));
    EXPECT_TRUE(overlay("noMatchingConnections")->isVisible());
    // Besides checking that spaces clear the filter, this brings back the contact rows that the
    // taps below need.
    filter(QStringLiteral("   "));
    EXPECT_EQ(shownLabels("contactRow:", "contactLabel"), QStringList({"Annie", "Xu"}));

    // Xu has no e-mail: a notice, and the dialog stays.
    harness().tap(overlay("contactRow:1"));
    EXPECT_EQ(notices.last(), "Contact Xu is not a connected user.");
    EXPECT_TRUE(popup->property("opened").toBool());

    Screen* st = pageState();
    st->selectViewMode(QStringLiteral("messages"));
    harness().tap(overlay("contactRow:0"));
    ASSERT_TRUE(waitUntil([&] { return st->thread().chatOpen(); }));
    // The chat opens under the connection's user id, found through Annie's e-mail. Closing may
    // take a moment, so the end of the dialog is waited for.
    EXPECT_EQ(st->thread().activePeerId(), "a1");
    EXPECT_EQ(st->viewMode(), "messages");
    EXPECT_TRUE(waitUntil([&] { return dialog("NewConversationDialog") == nullptr; }));
}

TEST_F(NewConversationPageTest, TheCallDialogCallsConnectionsAndNamesContactsWhoAreNot)
{
    // Capturing starts before the dialog opens, so the call's debug line is sure to be caught.
    ScopedDebugCapture log;
    ASSERT_NE(openDialog("NewCallDialog"), nullptr);
    QObject* popup = dialog("NewCallDialog");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(textOf(overlay("contactRow:1"), "contactSubtitle"), "+4400 • Not on CaSORU");
    EXPECT_EQ(textOf(overlay("contactRow:0"), "contactSubtitle"), "Ann@X.com");
    // Calls can be placed: no notice says otherwise.
    EXPECT_EQ(overlay("callsNotYet"), nullptr);
    screenshots(QStringLiteral("new_call_dialog_"));

    // The call button of an unconnected contact still reacts to a tap: it brings a notice and
    // leaves the dialog open.
    harness().tap(QmlHarness::find(overlay("contactRow:1"), QStringLiteral("voiceCallButton")));
    EXPECT_EQ(notices.last(), "Xu is not a connected user yet.");
    EXPECT_TRUE(popup->property("opened").toBool());

    harness().tap(QmlHarness::find(overlay("contactRow:0"), QStringLiteral("videoCallButton")));
    EXPECT_TRUE(waitUntil([&] { return dialog("NewCallDialog") == nullptr; }));
    EXPECT_TRUE(log.contains(QStringLiteral("a1 (video)")));
    // The call goes to the engine through the calls tab.
    ASSERT_TRUE(waitUntil([&] { return !calls->startedCalls_.empty(); }));
    // The pair holds the peer's user id and the video flag. Placing a call neither opens a chat
    // nor leaves the calls view.
    EXPECT_EQ(calls->startedCalls_.front(), std::make_pair(QStringLiteral("a1"), true));
    EXPECT_FALSE(pageState()->thread().chatOpen());
    EXPECT_EQ(pageState()->viewMode(), "calls");
}

}  // namespace
