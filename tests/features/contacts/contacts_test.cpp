// The address book: reading contacts and their pages, the requests as sent,
// and the contacts screen through its real view against the fake backend
// (cache first, load failures, the contact dialog, deletion and the
// connection sheet), in two designs and both brightnesses.
#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/contacts/data/contacts_service.h"
#include "app/features/contacts/presentation/contacts_screen_state.h"
#include "app/shared/models/device_models.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds one contact as the server would send it. A null e-mail or phone leaves its key out
// entirely, while an empty string keeps the key, so a test can tell a missing field from a blank
// one.
Json contact(const char* id, const char* name, Json email = nullptr, Json phone = nullptr)
{
    Json c{{"id", id}, {"name", name}};
    if (!email.is_null())
        c["email"] = email;
    if (!phone.is_null())
        c["phone"] = phone;
    return c;
}

TEST(ContactRead, TextFormsMissingNameAndCachedShape)
{
    // Numbers in text fields become text, so 7 reads as "7". A missing name reads as an empty
    // string, but a missing e-mail stays unset.
    const Contact c = Contact::fromMap(Json{{"id", 7}, {"phone", 447700900}, {"label", "work"}, {"extra", 1}});
    EXPECT_EQ(c.id, "7");
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.phone, "447700900");
    EXPECT_FALSE(c.email);
    // The comparison is on dumped text, so the order of the keys counts as well as their values.
    // Unset fields are written as null, and the unknown "extra" is dropped.
    EXPECT_EQ(
        c.toMap().dump(),
        R"({"id":"7","userId":null,"name":"","email":null,"phone":"447700900","resourceName":null,"label":"work","createdDate":null})");
    EXPECT_EQ(Contact::fromMap(c.toMap()), c);

    // Missing keys are tolerated and give zero and an empty list; only keys of the wrong type,
    // further down, throw.
    const ContactsPage empty = ContactsService::readPage(Json{{"other", 1}});
    EXPECT_EQ(empty.total, 0);
    EXPECT_TRUE(empty.contacts.isEmpty());
    // The total is taken from the answer and not counted from the items: 2 stays 2 although one
    // contact came with it.
    const ContactsPage page =
        ContactsService::readPage(Json{{"total", 2}, {"items", Json::array({contact("a", "A")})}});
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.contacts.size(), 1);
    // A numeric string, a fraction and an object in place of the list are each refused rather than
    // converted, which the load failure test below relies on for its first case.
    for (const Json& bad : {Json{{"total", "2"}}, Json{{"total", 2.5}}, Json{{"items", Json::object()}}})
        EXPECT_THROW(ContactsService::readPage(bad), JsonTypeError) << bad.dump();

    // Blank fields are trimmed but still sent as empty strings.
    EXPECT_EQ(ContactsService::body(" Ann ", "", "  ").dump(), R"({"name":"Ann","email":"","phone":""})");
}

// Gives each test a small server-side address book. The GET answer is built from the members
// below, while POST and PUT echo the body they got with an id added, so edits show up in the
// screen state without changing the stored rows.
class Contacts : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Three shapes of contact: complete with a numeric phone, name only, and one whose e-mail
        // is blank and whose id holds a slash that has to survive being put in a path.
        rows = Json::array(
            {contact("c1", "Ann Lee", "ann@x", 447700900), contact("c2", "Bo"), contact("a/b", "Cy", "", "+44 1")});
        // The handler reads the rows and the delay when a request arrives, so a test may change
        // either after SetUp and the next load sees it.
        backend->route("GET", "/contacts", [this](const RecordedRequest&) {
            FakeResponse r = FakeResponse::envelope(Json{{"total", static_cast<int>(rows.size())}, {"items", rows}});
            r.delayMs = delayMs;
            return r;
        });
        backend->route("POST", "/contacts", [](const RecordedRequest& r) {
            Json made = r.json;
            made["id"] = "new1";
            return FakeResponse::envelope(made);
        });
        backend->route("PUT", "/contacts/*", [](const RecordedRequest& r) {
            Json stored = r.json;
            // Cuts off "/contacts/", which is 10 characters long, so the decoded path
            // "/contacts/a/b" yields the id "a/b". The state needs that id in the answer to find
            // the row to update.
            stored["id"] = r.path.mid(10).toStdString();
            return FakeResponse::envelope(stored);
        });
        backend->route("DELETE", "/contacts/*", FakeResponse::envelope(nullptr));
        // The hook captures this fixture, so the earlier one has to be put back before the fixture
        // goes away. The old hook is kept for that purpose.
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        // Restored before the base teardown, so that nothing reported from then on is written into
        // this fixture's list.
        setErrorGuardHook(previousHook);
        AccountFixture::TearDown();
    }
    // Reads the names from the row model that the view displays, in display order, so the
    // expectations cover order as well as content.
    static QStringList names(const ContactsScreenState& s)
    {
        QStringList out;
        for (const QVariantMap& r : s.contactRows()->rows())
            out << r.value("name").toString();
        return out;
    }
    // Returns a state whose first load has already run to its end, whether it succeeded or failed.
    std::unique_ptr<ContactsScreenState> loaded()
    {
        auto s = std::make_unique<ContactsScreenState>();
        runSync(s->loadNow());
        return s;
    }
    // Writes the cache entry of user "u1", the same user id the requests carry. Items go in as
    // given, so a test can also store malformed ones.
    void cache(const Json& items)
    {
        runSync(AppDataCache::instance().writeJson("contacts:u1", Json{{"items", items}}));
    }
    // Empty when nothing has been stored for this user.
    std::optional<Json> cached() { return runSync(AppDataCache::instance().readJson("contacts:u1")); }

    Json rows;
    // Delay of the GET answer in milliseconds. Tests raise it to look at the screen while a load
    // is still running.
    int delayMs = 0;
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

TEST_F(Contacts, LoadShowsRowsAndRewritesTheCache)
{
    auto s = loaded();
    EXPECT_FALSE(s->loading());
    ASSERT_EQ(backend->requestsTo("GET", "/contacts").size(), 1);
    EXPECT_EQ(backend->requestsTo("GET", "/contacts")[0].rawPath, "/contacts?userId=u1");
    EXPECT_EQ(names(*s), (QStringList{"Ann Lee", "Bo", "Cy"}));
    const QList<QVariantMap>& r = s->contactRows()->rows();
    // The separator appears only between two filled fields: the second row has neither and shows
    // nothing, and the third has a blank e-mail and shows the bare phone.
    EXPECT_EQ(r[0].value("details").toString(), QStringLiteral("ann@x \u2022 447700900"));
    EXPECT_EQ(r[1].value("details").toString(), "");
    EXPECT_EQ(r[2].value("details").toString(), "+44 1");
    // The load's end does not have to mean that the cache has been written, so the entry is polled
    // for.
    ASSERT_TRUE(eventually([&] { return cached().has_value(); }));
    const Json doc = *cached();
    ASSERT_EQ(doc["items"].size(), 3u);
    // The cache holds the contact in its own map form, not the raw answer: the phone sent as the
    // number 447700900 is stored as text, and absent fields are stored as null.
    EXPECT_EQ(doc["items"][0].dump(), Contact::fromMap(rows[0]).toMap().dump());
    EXPECT_TRUE(shown.isEmpty());
}

// Covers three ways to fail: a successful answer that cannot be read, an error whose message
// speaks of the network, and any other server error. Only the second gets the network notice.
TEST_F(Contacts, LoadFailuresSayWhyAndKeepTheCachedList)
{
    struct Case {
        FakeResponse answer;
        const char* notice;
    };
    for (const Case& c :
         {Case{FakeResponse::envelope(Json{{"total", "3"}, {"items", rows}}), "Failed to load contacts"},
          Case{FakeResponse::json(502, Json{{"success", false}, {"message", "Network unreachable"}}),
               "Network not connected"},
          Case{FakeResponse::json(500, Json{{"success", false}, {"message", "db down"}}), "Failed to load contacts"}}) {
        // The 5 is not a contact and is skipped when the cache is read, so one name shows. It also
        // acts as a marker: had the failed load written its list back, the count checked below
        // would no longer be 2.
        cache(Json::array({contact("k1", "Kept"), 5}));
        // Replaces the route set up by the fixture, or by the previous round of this loop.
        backend->route("GET", "/contacts", c.answer);
        shown.clear();
        auto s = loaded();
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.notice)});
        EXPECT_EQ(names(*s), QStringList{"Kept"});
        EXPECT_FALSE(s->loading());
        EXPECT_EQ((*cached())["items"].size(), 2u) << "a failed load leaves the cache alone";
    }
    // A failed load ends in a notice and is not also passed on to the error guard.
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(Contacts, AddEditAndDeleteChangeOnlyTheirRows)
{
    auto s = loaded();
    s->openNewContact();
    EXPECT_TRUE(s->dialogOpen());
    EXPECT_EQ(s->dialogTitle(), "Add Contact");
    // Saving without typing anything is allowed; the blank contact is sent and the dialog closes.
    runSync(s->saveDialogNow());
    EXPECT_FALSE(s->dialogOpen());
    const auto posts = backend->requestsTo("POST", "/contacts");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, R"({"name":"","email":"","phone":""})");
    EXPECT_EQ(posts[0].query.queryItemValue("userId"), "u1");
    EXPECT_EQ(names(*s), (QStringList{"", "Ann Lee", "Bo", "Cy"}));

    // The new row stands first and moves the others down by one, so Cy, third in the original
    // list, is now at index 3.
    s->openEdit(3);
    EXPECT_EQ(s->dialogTitle(), "Edit Contact");
    EXPECT_EQ(s->name(), "Cy");
    EXPECT_EQ(s->phone(), "+44 1");
    s->setName("  Cyd ");
    runSync(s->saveDialogNow());
    // Requests are looked up by decoded path, while the raw path shows the slash in the id sent as
    // %2F. Left as a plain slash it would split the id into two path segments.
    const auto puts = backend->requestsTo("PUT", "/contacts/a/b");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].rawPath, "/contacts/a%2Fb?userId=u1");
    EXPECT_EQ(puts[0].body, R"({"name":"Cyd","email":"","phone":"+44 1"})");
    EXPECT_EQ(names(*s), (QStringList{"", "Ann Lee", "Bo", "Cyd"}));

    EXPECT_EQ(s->deleteQuestion(2), "Delete Bo?");
    runSync(s->removeNow(2));
    ASSERT_EQ(backend->requestsTo("DELETE", "/contacts/c2").size(), 1);
    EXPECT_EQ(names(*s), (QStringList{"", "Ann Lee", "Cyd"}));

    // An answer for an id no row has changes nothing.
    backend->route("PUT", "/contacts/*", FakeResponse::envelope(contact("zz", "Other")));
    // Row 1 is Ann Lee with id "c1", yet the answer speaks of "zz". Rows are matched by the id in
    // the answer, so she keeps her name and no row called Other appears.
    s->openEdit(1);
    runSync(s->saveDialogNow());
    EXPECT_EQ(names(*s), (QStringList{"", "Ann Lee", "Cyd"}));

    // A failed delete leaves the list and reaches the error guard.
    backend->route("DELETE", "/contacts/*", FakeResponse::json(500, Json{{"success", false}, {"message", "locked"}}));
    // Started without waiting, as a button would do it, so the failure has no caller to return to
    // and surfaces through the hook a little later.
    s->remove(1);
    ASSERT_TRUE(eventually([&] { return !uncaught.isEmpty(); }));
    EXPECT_TRUE(uncaught[0].contains("locked")) << uncaught[0].toStdString();
    EXPECT_EQ(names(*s), (QStringList{"", "Ann Lee", "Cyd"}));

    // Rows without an id are neither edited nor deleted on the server.
    rows = Json::array({Json{{"name", "No id"}}});
    runSync(s->loadNow());
    // Drops the GET just made by the reload, so that the check below counts only what the edit and
    // the delete send.
    backend->clearRequests();
    s->openEdit(0);
    runSync(s->saveDialogNow());
    runSync(s->removeNow(0));
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(names(*s), QStringList{"No id"});
    // Holds for the whole test: even the failed delete showed no notice, since it went to the
    // error guard instead.
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(Contacts, ConnectionSheetSearchesAndRequests)
{
    // The first hit has an e-mail and a status. The second has neither, and its account name is
    // padded with spaces, which brings out the fallbacks checked below.
    Json hits = Json::array({{{"email", "dee@x"}, {"firstName", "Dee"}, {"status", "Outgoing"}},
                             {{"phone", "+441234"}, {"accountName", " eve "}}});
    // Captures the list by reference, so the handler answers with whatever it holds at the time of
    // the request.
    backend->route("GET", "/connections/search", [&](const RecordedRequest&) {
        return FakeResponse::envelope(Json{{"data", hits}});
    });
    backend->route("POST", "/connections/request", FakeResponse::envelope(nullptr));
    auto s = loaded();
    s->openSheet();
    EXPECT_TRUE(s->sheetOpen());
    s->setSearchText("   ");
    EXPECT_FALSE(s->canSearch());
    // Both ways of starting a search have to ignore blank text by themselves, not only through the
    // disabled button.
    s->search();
    s->submitSearch();
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/search").isEmpty());

    s->setSearchText(" +441234 ");
    EXPECT_TRUE(s->canSearch());
    EXPECT_EQ(s->searchLabel(), "Search");
    runSync(s->searchNow());
    ASSERT_EQ(backend->requestsTo("GET", "/connections/search").size(), 1);
    // The text is trimmed and its plus sign sent as %2B, because a bare plus in a query is
    // commonly read as a space and the number would not match.
    EXPECT_EQ(backend->requestsTo("GET", "/connections/search")[0].rawPath, "/connections/search?q=%2B441234");
    const QList<QVariantMap>& r = s->resultRows()->rows();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].value("name").toString(), "Dee");
    EXPECT_EQ(r[0].value("initial").toString(), "D");
    EXPECT_EQ(r[0].value("relation").toString(), QStringLiteral("\u2022 Outgoing"));
    // Without a first name the trimmed account name is shown with "@" in front. The initial is the
    // first character of that shown name, hence "@" and not "e".
    EXPECT_EQ(r[1].value("name").toString(), "@eve");
    EXPECT_EQ(r[1].value("initial").toString(), "@");
    EXPECT_EQ(r[1].value("relation").toString(), QStringLiteral("\u2022 None"));
    EXPECT_FALSE(r[1].value("hasEmail").toBool());
    EXPECT_FALSE(s->noResults());

    // A failed search keeps the earlier results.
    backend->route("GET", "/connections/search", FakeResponse::json(500, Json{{"success", false}}));
    // The busy flag has to drop on failure too, or the sheet would stay in its searching state.
    runSync(s->searchNow());
    EXPECT_EQ(shown.last(), "Search failed");
    EXPECT_EQ(s->resultRows()->count(), 2);
    EXPECT_FALSE(s->searching());

    // A refused request keeps the sheet open for another try.
    backend->route("POST", "/connections/request", FakeResponse::json(400, Json{{"success", false}}));
    runSync(s->requestConnectionNow(0));
    EXPECT_EQ(shown.last(), "Failed to send request");
    EXPECT_TRUE(s->sheetOpen());
    EXPECT_FALSE(s->requesting());
    runSync(s->requestConnectionNow(1));  // no e-mail: nothing is sent
    // The one request counted is the refused one for the first hit.
    EXPECT_EQ(backend->requestsTo("POST", "/connections/request").size(), 1);

    backend->route("POST", "/connections/request", FakeResponse::envelope(nullptr));
    // Success closes the sheet and clears both text and results, so the next opening starts blank.
    runSync(s->requestConnectionNow(0));
    EXPECT_EQ(backend->requestsTo("POST", "/connections/request").last().body, R"({"targetEmail":"dee@x"})");
    EXPECT_EQ(shown.last(), "Request sent");
    EXPECT_FALSE(s->sheetOpen());
    EXPECT_EQ(s->searchText(), "");
    EXPECT_EQ(s->resultRows()->count(), 0);
    EXPECT_EQ(names(*s), (QStringList{"Ann Lee", "Bo", "Cy"})) << "the address book does not change";

    // Nothing found.
    hits = Json::array();
    backend->route("GET", "/connections/search", [&](const RecordedRequest&) {
        return FakeResponse::envelope(Json{{"data", hits}});
    });
    s->openSheet();
    s->setSearchText("zed");
    runSync(s->searchNow());
    EXPECT_TRUE(s->noResults());
}

// Adds what is needed to drive the real page: finding items outside it, typing through key events
// and taking screenshots in each look.
class ContactsView : public Contacts {
protected:
    // Climbs to the topmost parent before searching, so dialogs and sheets are found even when
    // they are not children of the page. The result is null when no such item exists.
    QQuickItem* anywhere(const QString& name)
    {
        QQuickItem* top = harness().window().contentItem();
        while (top->parentItem())
            top = top->parentItem();
        return find(top, name);
    }
    // Key events go to the window and from there to the focused item, so the field's inner editor
    // must take focus first. Existing text is not cleared, and only Latin-1 characters can be
    // typed. A failed assertion here leaves this helper but not the calling test.
    void typeInto(QQuickItem* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        auto* editor = field->property("editor").value<QQuickItem*>();
        ASSERT_NE(editor, nullptr);
        editor->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(&harness().window(), c.toLatin1());
        harness().settle();
    }
    // Saves one picture per look, such as "contacts_tidal_light". The last look, dark horizon,
    // stays in force afterwards, so the steps that follow a call run in it.
    void shoot(const QString& name)
    {
        for (auto [d, p, mode, look] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(name + QLatin1Char('_') + QString::fromLatin1(look));
        }
    }
};

TEST_F(ContactsView, CachedRowsFirstThenTheDialogsAndTheSheet)
{
    casoru::testing::DesignFixture design;
    cache(Json::array({contact("k1", "Cached Kim", "kim@x")}));
    // Long enough for the cached row to be seen and checked before the server's list replaces it.
    delayMs = 600;
    QQuickItem* page = open(QStringLiteral("ContactsScreen"), {900, 700});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ContactsScreenState*>();
    ASSERT_NE(st, nullptr);

    // The cached list stands while the slow answer is on its way.
    ASSERT_TRUE(eventually([&] { return find(page, "contactRow:0") != nullptr; }));
    EXPECT_TRUE(st->loading());
    EXPECT_EQ(find(find(page, "contactRow:0"), "contactName")->property("text").toString(), "Cached Kim");
    // The spinner is for an empty list only; while cached rows are showing it stays hidden
    // although the load is still running.
    EXPECT_FALSE(find(page, "contactsSpinner")->isVisible());
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    // Looked up again, because the item found earlier belonged to the cached row and may have been
    // replaced with the list.
    QQuickItem* first = find(page, "contactRow:0");
    EXPECT_EQ(find(first, "contactName")->property("text").toString(), "Ann Lee");
    EXPECT_EQ(find(first, "contactDetails")->property("text").toString(), QStringLiteral("ann@x \u2022 447700900"));
    EXPECT_EQ(find(page, "dashboardScaffold")->property("title").toString(), "Contacts");
    shoot("contacts");

    // Add: two choices, then an empty contact is still sent.
    harness().tap(find(page, "addContact"));
    QQuickItem* choices = anywhere("addChoiceTitle");
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->property("text").toString(), "Add to contacts");
    shoot("contacts_add_choice");
    harness().tap(anywhere("choiceContact"));
    ASSERT_TRUE(st->dialogOpen());
    EXPECT_EQ(anywhere("contactDialogTitle")->property("text").toString(), "Add Contact");
    shoot("contacts_dialog");
    harness().tap(anywhere("contactSave"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/contacts").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("POST", "/contacts")[0].body, R"({"name":"","email":"","phone":""})");
    // Three loaded contacts and the new one.
    ASSERT_TRUE(eventually([&] { return st->contacts().size() == 4; }));

    // Delete asks first.
    harness().settle();
    // The new contact took the first place, so Bo has moved from row 1 to row 2.
    harness().tap(find(find(page, "contactRow:2"), "contactDelete"));
    QQuickItem* question = anywhere("dialogText");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->property("text").toString(), "Delete Bo?");
    EXPECT_TRUE(backend->requestsTo("DELETE", "/contacts/c2").isEmpty());
    harness().tap(anywhere("dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return st->contacts().size() == 3; }));

    // The connection sheet: no search with only spaces, then a hit to connect.
    backend->route("GET", "/connections/search",
                   FakeResponse::envelope(Json{
                       {"data", Json::array({{{"email", "dee@x"}, {"firstName", "Dee"}}, {{"phone", "+441234"}}})}}));
    backend->route("POST", "/connections/request", FakeResponse::envelope(nullptr));
    harness().settle();
    harness().tap(find(page, "addContact"));
    harness().tap(anywhere("choiceConnection"));
    ASSERT_TRUE(st->sheetOpen());
    harness().settle();
    typeInto(anywhere("connectionSearchField"), "   ");
    EXPECT_TRUE(anywhere("connectionSearch")->property("disabled").toBool());
    typeInto(anywhere("connectionSearchField"), "+441234");
    // The second text was typed after the three spaces. The field keeps them, and they are trimmed
    // only when the search is sent.
    EXPECT_EQ(st->searchText(), "   +441234");
    EXPECT_FALSE(anywhere("connectionSearch")->property("disabled").toBool());
    harness().tap(anywhere("connectionSearch"));
    ASSERT_TRUE(eventually([&] { return anywhere("connectionHit:1") != nullptr; }));
    EXPECT_EQ(backend->requestsTo("GET", "/connections/search").at(0).rawPath, "/connections/search?q=%2B441234");
    harness().settle();
    EXPECT_EQ(find(anywhere("connectionHit:0"), "hitName")->property("text").toString(), "Dee");
    // This hit has only a phone, and a request needs an e-mail as its target, so its button is
    // disabled.
    EXPECT_TRUE(find(anywhere("connectionHit:1"), "hitConnect")->property("disabled").toBool());
    // The sheet grows with its results.
    QQuickItem* results = anywhere("connectionResults");
    ASSERT_TRUE(results->isVisible());
    // Taken in scene coordinates so that it can be compared with the window height of 700 given
    // when the page was opened; a sheet that grew too far would end below it.
    const QRectF area = results->mapRectToScene(QRectF(0, 0, results->width(), results->height()));
    EXPECT_LE(area.bottom(), 700.0);
    shoot("contacts_connection_sheet");
    harness().tap(find(anywhere("connectionHit:0"), "hitConnect"));
    ASSERT_TRUE(eventually([&] { return !st->sheetOpen(); }));
    EXPECT_EQ(shown.last(), "Request sent");
    // The state reports the sheet as closed before its item has to be gone, so either a missing or
    // a hidden title counts.
    ASSERT_TRUE(eventually([&] {
        QQuickItem* sheet = anywhere("sheetTitle");
        return sheet == nullptr || !sheet->isVisible();
    }));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

// The counterpart to the test above: nothing was cached, so the list stays hidden and the spinner
// stands in until the delayed answer arrives.
TEST_F(ContactsView, AnEmptyCacheShowsOnlyTheSpinnerUntilTheAnswer)
{
    casoru::testing::DesignFixture design;
    delayMs = 400;
    QQuickItem* page = open(QStringLiteral("ContactsScreen"), {900, 700});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ContactsScreenState*>();
    EXPECT_TRUE(find(page, "contactsSpinner")->isVisible());
    EXPECT_FALSE(find(page, "contactsList")->isVisible());
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_FALSE(find(page, "contactsSpinner")->isVisible());
    EXPECT_TRUE(find(page, "contactsList")->isVisible());
    // Index 2 is the last of the three contacts, so its presence shows that the whole list was
    // laid out.
    EXPECT_NE(find(page, "contactRow:2"), nullptr);
}

}  // namespace
