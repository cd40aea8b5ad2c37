// Reminders: reading the server's rows, the UTC/local conversion (the test
// program runs in Europe/Paris, one hour ahead of UTC in winter), the
// upcoming/past split, the request bodies and paths, and the screen through
// its real view with the date and time picker.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/design_system/date_time_picker_state.h"
#include "app/features/misc/data/reminder_api.h"
#include "app/features/misc/domain/reminder_rules.h"
#include "app/features/misc/presentation/reminders_screen_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Keep the Z in the input: Qt reads ISO text without a zone as local time, and toUTC would then
// shift it by the Paris offset.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Builds a wall-clock time in the process's zone: in Paris, 9:00 on 15 January 2025 is the same
// moment as 08:00 UTC.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Title is left out altogether when none is given, not sent as null, so rows can exercise the
// default title.
Json row(const char* id, const char* at, const char* title = nullptr, bool processed = false)
{
    Json r{{"Id", id}, {"AtUtc", at}, {"Processed", processed}};
    if (title)
        r["Title"] = title;
    return r;
}

TEST(ReminderRead, LenientRowsAndListShapes)
{
    // A numeric Id is read as text, and capitalised and lower-case keys may be mixed in one row.
    // Missing title and type get their defaults.
    const Reminder a = Reminder::fromJson(Json{{"Id", 42}, {"AtUtc", "2025-01-15T08:00:00Z"}, {"note", "x"}});
    EXPECT_EQ(a.id, "42");
    EXPECT_EQ(a.title, "Reminder");
    EXPECT_EQ(a.note, "x");
    EXPECT_EQ(a.type, "reminder");
    EXPECT_FALSE(a.processed);
    const Reminder b = Reminder::fromJson(Json{{"id", "b"}, {"title", "T"}, {"processed", "true"}, {"Type", "x"}});
    EXPECT_EQ(b.title, "T");
    EXPECT_FALSE(b.processed) << "only the JSON true counts";
    EXPECT_EQ(b.type, "x");
    EXPECT_TRUE(Reminder::fromJson(Json{{"Processed", true}}).processed);

    // The bare number and the row without an id are dropped one by one and do not fail the list:
    // four entries give two, and id 2 moves to index 1.
    const Json rows = Json::array({row("1", "x"), 5, Json{{"Title", "no id"}}, row("2", "y")});
    for (const char* key : {"value", "data", "Data"}) {
        const QList<Reminder> list = Reminder::listFrom(Json{{key, rows}});
        ASSERT_EQ(list.size(), 2) << key;
        EXPECT_EQ(list[1].id, "2");
    }
    // An unknown wrapper key gives an empty list, not a failure.
    EXPECT_TRUE(Reminder::listFrom(Json{{"items", rows}}).isEmpty());
    EXPECT_TRUE(Reminder::listFrom(Json::object()).isEmpty());
}

TEST(ReminderTime, ZonedTextsAreConvertedAndBareOnesKeepTheirDigits)
{
    // The expected texts hold only in this zone, so a run under another one stops here instead of
    // failing case by case.
    ASSERT_EQ(qgetenv("TZ"), "Europe/Paris");
    struct Case {
        const char* in;
        const char* shown;  // empty: does not parse
    };
    // Winter adds one hour and summer two: 22:30Z on 1 July becomes 00:30 on 2 July. An explicit
    // offset goes through UTC first, so 08:05+03:00 is 05:05Z and shows as 06:05. Seven fraction
    // digits must parse as well, and a year below 1000 keeps its leading zero.
    for (const Case& c :
         {Case{"2025-01-15T08:00:00Z", "2025-01-15 09:00"}, Case{"2025-01-15T08:00:00.1234567Z", "2025-01-15 09:00"},
          Case{"2025-01-15T08:00:00", "2025-01-15 08:00"}, Case{"2025-01-15T08:05:00+03:00", "2025-01-15 06:05"},
          Case{"2025-07-01T22:30:00Z", "2025-07-02 00:30"}, Case{"0999-03-07T09:05:00", "0999-03-07 09:05"},
          Case{"tomorrow", ""}, Case{"", ""}}) {
        const std::optional<QDateTime> t = reminders::parseUtc(QString::fromLatin1(c.in));
        if (*c.shown == 0) {
            EXPECT_FALSE(t) << c.in;
            continue;
        }
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(reminders::display(*t), QString::fromLatin1(c.shown)) << c.in;
    }
}

TEST(ReminderTime, SplitAtNowCountsEqualAsPastAndKeepsServerOrderOnTies)
{
    const qint64 now = utc("2025-01-15T08:00:00Z").toMSecsSinceEpoch();
    QList<Reminder> list;
    // The rows arrive out of time order on purpose, with tieA ahead of tieB, so the result shows
    // both the sorting and what happens to equal times.
    for (const Json& j : {row("late", "2025-01-15T10:00:00Z"), row("now", "2025-01-15T08:00:00Z"),
                          row("tieA", "2025-01-15T09:00:00Z"), row("tieB", "2025-01-15T09:00:00Z"),
                          row("old", "2025-01-14T08:00:00Z"), row("bad", "??"), row("older", "2025-01-13T08:00:00Z")})
        list << Reminder::fromJson(j);
    const reminders::Split s = reminders::split(list, now);
    QStringList up, past;
    for (const Reminder& r : s.upcoming)
        up << r.id;
    for (const Reminder& r : s.past)
        past << r.id;
    // Upcoming runs from the soonest to the latest, and the two rows at 09:00Z stay in the order
    // they came.
    EXPECT_EQ(up, (QStringList{"tieA", "tieB", "late"}));
    // Past runs from the newest back. The row exactly at 08:00Z is already past, and the one whose
    // time cannot be read goes last instead of being lost.
    EXPECT_EQ(past, (QStringList{"now", "old", "older", "bad"}));
}

TEST(ReminderBody, KeysInOrderUtcTimeAndEmptyTexts)
{
    // The title is trimmed, and a note of blanks becomes JSON null. 9:00 in Paris in January is
    // sent as 08:00Z.
    const Json b = reminders::body("u1", "  Call mum ", "   ", local(2025, 1, 15, 9, 0), false);
    // Comparing the dumped text checks the key order too, which lookups by key would miss.
    EXPECT_EQ(
        b.dump(),
        R"({"UserId":"u1","Title":"Call mum","Note":null,"AtUtc":"2025-01-15T08:00:00.000Z","Type":"reminder","Processed":false})");
    // A blank title is replaced by the default. In July Paris is two hours ahead, so 9:30 is sent
    // as 07:30Z.
    const Json c = reminders::body("u1", " ", " hi ", local(2025, 7, 1, 9, 30), true);
    EXPECT_EQ(c["Title"], "Reminder");
    EXPECT_EQ(c["Note"], "hi");
    EXPECT_EQ(c["AtUtc"], "2025-07-01T07:30:00.000Z");
    EXPECT_EQ(c["Processed"], true);
}

TEST(ReminderPaths, IdsAreOneSegment)
{
    // Slash, question mark and hash are percent-encoded; left bare, they would split the path or
    // start a query or fragment.
    EXPECT_EQ(ReminderApi::itemPath("a/b?c#d"), "/Reminder/a%2Fb%3Fc%23d");
    // Two dots contain nothing to encode, yet as a path segment they mean the parent, so such an
    // id gets an empty path, as does an empty id.
    EXPECT_EQ(ReminderApi::itemPath(".."), "");
    EXPECT_EQ(ReminderApi::itemPath(""), "");
}

TEST(DateTimePicker, RangeStartsTodayAndAPastInitialMovesToIt)
{
    // The clock stands at 8:00 in Paris on 15 January, and the picker takes that day as its first
    // date.
    VirtualClock clock(utc("2025-01-15T07:00:00Z"));
    DateTimePickerState p;
    // Only the date is moved up to today; the time of day, 18:45, is kept even though the day
    // changes.
    p.begin(local(2024, 12, 1, 18, 45));
    EXPECT_EQ(p.step(), DateTimePickerState::DateStep);
    EXPECT_EQ(p.firstDate(), QDate(2025, 1, 15));
    EXPECT_EQ(p.lastDate(), QDate(2025, 1, 15).addDays(3650));
    EXPECT_EQ(p.selectedDate(), QDate(2025, 1, 15));
    EXPECT_EQ(p.hour(), 18);
    EXPECT_EQ(p.minute(), 45);
    EXPECT_FALSE(p.canGoBack());
    // Months count from 0, so 0 is January. Going back from the first allowed month does nothing.
    p.previousMonth();
    EXPECT_EQ(p.month(), 0);
    // One day before the range and one day after it are both ignored, leaving the selection on the
    // 15th.
    p.selectDay(QDate(2025, 1, 14));
    p.selectDay(p.lastDate().addDays(1));
    EXPECT_EQ(p.selectedDate(), QDate(2025, 1, 15));
    // Selecting a day also turns the calendar to its month, here index 2, March.
    p.selectDay(QDate(2025, 3, 2));
    EXPECT_EQ(p.month(), 2);
    EXPECT_EQ(p.monthTitle(), "March 2025");

    QSignalSpy picked(&p, &DateTimePickerState::picked);
    QSignalSpy cancelled(&p, &DateTimePickerState::cancelled);
    // The order matters: confirming the day leads to the time step, and confirming the time emits
    // picked with both parts joined.
    p.confirmDay();
    p.setHour(7);
    p.setMinute(5);
    p.confirmTime();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toDateTime(), local(2025, 3, 2, 7, 5));

    // Cancelling the time step drops the picked day with it.
    p.begin(local(2025, 2, 1, 10, 0));
    p.selectDay(QDate(2025, 2, 3));
    p.confirmDay();
    p.cancel();
    // The one signal is still that of the first round; cancelling emits cancelled and no second
    // picked.
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(p.step(), DateTimePickerState::Idle);
}

// The backend serves the rows member, a state loads and splits it at the virtual clock's time, and
// the cases then read the models and the recorded requests. Errors that nobody caught are gathered
// in uncaught.
class Reminders : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        clock.setNow(utc("2025-01-15T07:00:00Z"));  // 08:00 in Paris
        // The list, create, edit and delete requests carry the signed-in user's id, so this comes
        // before the first load.
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        // The rows cover the awkward inputs: up2 is listed before the earlier up1, and up1 has a
        // bare time that is read as 10:00 in Paris. p1 is due exactly now, and p2 has lower-case
        // keys and no title.
        rows = Json::array({row("up2", "2025-01-16T08:00:00Z", "Dentist"), row("up1", "2025-01-15T10:00:00", "Call"),
                            row("p1", "2025-01-15T07:00:00Z", "Due now", true),
                            Json{{"id", "p2"}, {"atUtc", "2025-01-10T12:00:00Z"}, {"note", "no title"}}});
        // The handler reads rows anew on each request, so a row pushed after SetUp appears in the
        // next load.
        backend->route("GET", "/Reminder/list", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"value", rows}});
        });
        // The call hands back the hook that was installed before, which TearDown needs to put
        // back.
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        // The installed hook captures this fixture, so it has to be gone before the fixture is
        // destroyed.
        setErrorGuardHook(previousHook);
        AccountFixture::TearDown();
    }

    // The first load has ended when this returns, so callers can read the models at once; it also
    // accounts for the first list request in their counts.
    std::unique_ptr<RemindersScreenState> loaded()
    {
        auto s = std::make_unique<RemindersScreenState>();
        runSync(s->loadNow());
        return s;
    }
    static QStringList ids(RowListModel* m)
    {
        QStringList out;
        for (const QVariantMap& r : m->rows())
            out << r.value("reminderId").toString();
        return out;
    }

    Json rows;
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

TEST_F(Reminders, LoadSplitsAtNowAndShowsPastOnRequest)
{
    auto s = loaded();
    EXPECT_FALSE(s->loading());
    ASSERT_EQ(backend->requestsTo("GET", "/Reminder/list").size(), 1);
    EXPECT_EQ(backend->requestsTo("GET", "/Reminder/list").at(0).query.queryItemValue("userId"), "u1");
    EXPECT_EQ(ids(s->upcoming()), (QStringList{"up1", "up2"}));
    // Past rows are held back until loadPast is called, while hasPast already tells that there are
    // some.
    EXPECT_TRUE(s->past()->rows().isEmpty());
    EXPECT_TRUE(s->hasPast());
    // The bare time keeps its digits, while the 08:00Z of the next row is shown one hour later.
    EXPECT_EQ(s->upcoming()->rows()[0].value("at").toString(), "At: 2025-01-15 10:00");
    EXPECT_EQ(s->upcoming()->rows()[1].value("at").toString(), "At: 2025-01-16 09:00");
    s->loadPast();
    EXPECT_EQ(ids(s->past()), (QStringList{"p1", "p2"}));
    EXPECT_EQ(s->past()->rows()[1].value("title").toString(), "Reminder");

    // Time passes with the page open: the due reminder moves to the past.
    clock.advance(3 * 3600 * 1000);
    // Three hours after 07:00Z it is 10:00Z, beyond up1 at 09:00Z. The list changes without a call
    // to loadNow.
    EXPECT_EQ(ids(s->upcoming()), (QStringList{"up2"}));

    // A failed load shows the empty list, without a notice of its own.
    backend->route("GET", "/Reminder/list", FakeResponse::json(500, Json{{"success", false}}));
    // The route now fails, so the rows of the earlier load must not remain either.
    runSync(s->loadNow());
    EXPECT_EQ(s->upcoming()->count(), 0);
    EXPECT_FALSE(s->hasPast());
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(Reminders, CreateSendsUtcAndEditKeepsProcessed)
{
    backend->route("POST", "/Reminder", FakeResponse::envelope(nullptr));
    backend->route("PUT", "/Reminder/*", FakeResponse::envelope(nullptr));
    auto s = loaded();
    s->openNew();
    // A new reminder starts half an hour from now: 8:00 in Paris gives 8:30.
    EXPECT_EQ(s->chosenTime(), local(2025, 1, 15, 8, 30));
    EXPECT_EQ(s->dialogTitle(), "New Reminder");
    EXPECT_EQ(s->confirmLabel(), "Create");
    s->editTitle(" Pills ");
    s->setNote("   ");
    s->setChosenTime(local(2025, 1, 20, 9, 0));
    EXPECT_EQ(s->whenText(), "When: 2025-01-20 09:00");
    runSync(s->saveNow());
    const auto posts = backend->requestsTo("POST", "/Reminder");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].query.queryItemValue("userId"), "u1");
    EXPECT_EQ(posts[0].jsonKeys(), (QStringList{"UserId", "Title", "Note", "AtUtc", "Type", "Processed"}));
    EXPECT_EQ(posts[0].json["AtUtc"], "2025-01-20T08:00:00.000Z");
    EXPECT_TRUE(posts[0].json["Note"].is_null());
    EXPECT_EQ(posts[0].json["Processed"], false);
    EXPECT_FALSE(s->dialogOpen());
    EXPECT_EQ(s->title(), "");
    // One request from the first load and one more from the reload after the save.
    EXPECT_EQ(backend->requestsTo("GET", "/Reminder/list").size(), 2);

    // p1 is past and loadPast was not called, so a reminder can be edited by id without being in a
    // shown list.
    s->openEdit("p1");
    EXPECT_EQ(s->dialogTitle(), "Edit Reminder");
    EXPECT_EQ(s->title(), "Due now");
    EXPECT_EQ(s->chosenTime(), local(2025, 1, 15, 8, 0));
    runSync(s->saveNow());
    const auto puts = backend->requestsTo("PUT", "/Reminder/p1");
    ASSERT_EQ(puts.size(), 1);
    // The dialog is saved unchanged, so true can only come from the loaded row; a new reminder
    // sends false.
    EXPECT_EQ(puts[0].json["Processed"], true);
    // The stored 07:00Z was offered as 8:00 local time and goes back as the same moment.
    EXPECT_EQ(puts[0].json["AtUtc"], "2025-01-15T07:00:00.000Z");
    EXPECT_EQ(puts[0].query.queryItemValue("userId"), "u1");
}

TEST_F(Reminders, TitleRequiredAndNoUserKeepTheDialogOpen)
{
    auto s = loaded();
    s->openNew();
    s->editTitle("  ");
    // A title of blanks counts as empty, so the save stops at the check and the dialog stays open.
    runSync(s->saveNow());
    EXPECT_EQ(s->titleError(), "Title is required");
    EXPECT_TRUE(s->dialogOpen());
    // Typing clears the error at once, without another save.
    s->editTitle("x");
    EXPECT_EQ(s->titleError(), "");

    // Nobody signed in: nothing is sent and the dialog says why.
    AuthStorage::resetForTest();
    runSync(api_deps::clearSession());
    // A second state is built after the session is cleared, so its load and its save both run
    // without a user.
    auto anon = loaded();
    anon->openNew();
    anon->editTitle("Pills");
    runSync(anon->saveNow());
    EXPECT_TRUE(anon->dialogOpen());
    EXPECT_FALSE(anon->dialogError().isEmpty());
    EXPECT_TRUE(backend->requestsTo("POST", "/Reminder").isEmpty());
}

TEST_F(Reminders, DeleteEncodesTheIdAndAFailedSaveReachesTheErrorGuard)
{
    rows.push_back(row("a/b?c", "2025-02-01T08:00:00Z", "Odd id"));
    backend->route("DELETE", "/Reminder/*", FakeResponse::envelope(nullptr));
    auto s = loaded();
    runSync(s->removeNow("a/b?c"));
    // The lookup here uses the decoded path; rawPath below shows what was sent, with slash and
    // question mark encoded so that only the real query begins with a question mark.
    ASSERT_EQ(backend->requestsTo("DELETE", "/Reminder/a/b?c").size(), 1);
    EXPECT_TRUE(
        backend->requestsTo("DELETE", "/Reminder/a/b?c")[0].rawPath.startsWith("/Reminder/a%2Fb%3Fc?userId=u1"));
    EXPECT_EQ(s->busyId(), "");
    // A successful delete loads the list again.
    EXPECT_EQ(backend->requestsTo("GET", "/Reminder/list").size(), 2);

    backend->route("POST", "/Reminder", FakeResponse::json(500, Json{{"success", false}, {"message", "db down"}}));
    s->openNew();
    s->editTitle("Pills");
    // save() does not hand its failure to the caller: it arrives later at the hook set in SetUp,
    // hence the wait.
    s->save();
    ASSERT_TRUE(eventually([&] { return !uncaught.isEmpty(); }));
    EXPECT_TRUE(uncaught[0].contains("db down")) << uncaught[0].toStdString();
    // The dialog stays open with the typed title, so nothing has to be entered again, and the
    // cleared busy id leaves the form usable.
    EXPECT_TRUE(s->dialogOpen());
    EXPECT_EQ(s->title(), "Pills");
    EXPECT_EQ(s->busyId(), "");
    EXPECT_TRUE(s->dialogError().contains("ApiException(500): db down"));

    // A failed delete clears the busy id and does not reload.
    backend->route("DELETE", "/Reminder/*", FakeResponse::json(404, Json{{"success", false}}));
    s->remove("up1");
    // The first message is that of the failed save, so the failed delete makes two.
    ASSERT_TRUE(eventually([&] { return uncaught.size() == 2; }));
    EXPECT_EQ(s->busyId(), "");
    // The count has not moved since the successful delete: neither the failed save nor the failed
    // delete loads the list.
    EXPECT_EQ(backend->requestsTo("GET", "/Reminder/list").size(), 2);
}

class RemindersView : public Reminders {
protected:
    QQuickItem* inWindow(const QString& name) { return find(harness().window().contentItem(), name); }
    // Dialogs and pickers may sit beside the window's content item instead of inside it. The
    // content is searched first, then the children of its parent; without a parent, or without a
    // match, the result is null.
    QQuickItem* overlayItem(const QString& name)
    {
        QQuickItem* found = inWindow(name);
        if (found)
            return found;
        const auto overlays = harness().window().contentItem()->parentItem()
            ? harness().window().contentItem()->parentItem()->childItems()
            : QList<QQuickItem*>{};
        for (QQuickItem* item : overlays) {
            // The assignment inside the condition is intended: it keeps the match for the return.
            if ((found = find(item, name)))
                return found;
        }
        return nullptr;
    }
};

TEST_F(RemindersView, ListPickerAndDeleteThroughTheWindow)
{
    casoru::testing::DesignFixture design;
    backend->route("DELETE", "/Reminder/*", FakeResponse::envelope(nullptr));
    QQuickItem* page = open(QStringLiteral("RemindersScreen"), {1000, 760});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<RemindersScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();

    QQuickItem* card = find(page, "reminderCard:up1");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find(card, "reminderAt")->property("text").toString(), "At: 2025-01-15 10:00");
    // These items exist from the start and are only hidden, so the test asks for visibility, not
    // for null.
    EXPECT_FALSE(find(page, "noUpcoming")->isVisible());
    EXPECT_FALSE(find(page, "pastHeading")->isVisible());
    // One tap reveals the past section and hides the button that opened it.
    harness().tap(find(page, "loadPast"));
    EXPECT_TRUE(find(page, "pastHeading")->isVisible());
    EXPECT_EQ(find(page, "pastHeading")->property("text").toString(), "Past Reminders");
    EXPECT_FALSE(find(page, "loadPast")->isVisible());
    QQuickItem* processed = find(page, "reminderCard:p1");
    ASSERT_NE(processed, nullptr);
    EXPECT_TRUE(find(processed, "reminderProcessed")->isVisible());

    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("reminders_") + name);
    }

    // The dialog, then a day and a time from the picker.
    harness().tap(find(page, "addReminder"));
    ASSERT_TRUE(st->dialogOpen());
    QQuickItem* dialogTitle = overlayItem("reminderDialogTitle");
    ASSERT_NE(dialogTitle, nullptr);
    EXPECT_EQ(dialogTitle->property("text").toString(), "New Reminder");
    harness().tap(overlayItem("pickDateTime"));
    QQuickItem* day = overlayItem("pickerDay:2025-01-22");
    ASSERT_NE(day, nullptr);
    // The day before today is drawn although it cannot be chosen; checking that it exists makes
    // the tap on it below a real one.
    ASSERT_NE(overlayItem("pickerDay:2025-01-14"), nullptr);
    harness().tap(overlayItem("pickerDay:2025-01-14"));  // before today: not selectable
    harness().tap(day);
    harness().saveScreenshot("reminders_picker_day");
    harness().tap(overlayItem("pickerConfirm"));
    QQuickItem* hour = overlayItem("pickerHour");
    ASSERT_NE(hour, nullptr);
    ASSERT_TRUE(hour->isVisible());
    // Hours and minutes are listed from 0 in steps of one, so index 9 is hour 9 and index 15 is
    // minute 15.
    hour->setProperty("currentIndex", 9);
    overlayItem("pickerMinute")->setProperty("currentIndex", 15);
    harness().settle();
    harness().saveScreenshot("reminders_picker_time");
    harness().tap(overlayItem("pickerConfirm"));
    // The 22nd comes from the day step and 9:15 from the time step, which shows that the earlier
    // tap on the 14th did not stick.
    EXPECT_EQ(st->chosenTime(), local(2025, 1, 22, 9, 15));
    EXPECT_EQ(overlayItem("reminderWhen")->property("text").toString(), "When: 2025-01-22 09:15");

    // Cancelling at the time step keeps the moment as it was.
    harness().tap(overlayItem("pickDateTime"));
    harness().tap(overlayItem("pickerDay:2025-01-25"));
    harness().tap(overlayItem("pickerConfirm"));
    harness().tap(overlayItem("pickerCancel"));
    EXPECT_EQ(st->chosenTime(), local(2025, 1, 22, 9, 15));

    // An empty title is refused in the dialog.
    harness().tap(overlayItem("reminderSave"));
    // The reminder was opened without a title; the chosen time alone is not enough to save.
    EXPECT_EQ(overlayItem("reminderTitleField")->property("errorText").toString(), "Title is required");
    harness().saveScreenshot("reminders_dialog_error");
    harness().tap(overlayItem("reminderCancel"));
    EXPECT_FALSE(st->dialogOpen());

    // Delete asks first.
    harness().tap(find(find(page, "reminderCard:up2"), "reminderDelete"));
    // The tap on delete only opens this question; the request must not exist until dialogConfirm
    // is tapped.
    QQuickItem* question = overlayItem("dialogText");
    ASSERT_NE(question, nullptr);
    // The escapes are the curly quotation marks around the reminder's title.
    EXPECT_EQ(question->property("text").toString(), "Delete \u201CDentist\u201D? This cannot be undone.");
    EXPECT_TRUE(backend->requestsTo("DELETE", "/Reminder/up2").isEmpty());
    harness().tap(overlayItem("dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("DELETE", "/Reminder/up2").size() == 1; }));
}

TEST_F(RemindersView, EditDevicePlaceholderPage)
{
    casoru::testing::DesignFixture design;
    // The page is opened by its type name alone and needs no reminder data; only its fixed text
    // and title are checked.
    QQuickItem* page = open(QStringLiteral("EditDeviceScreen"), {800, 600});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(find(page, "editDeviceText")->property("text").toString(), "Edit device page to be implemented.");
    EXPECT_EQ(find(page, "dashboardScaffold")->property("title").toString(), "Edit Device");
}

}  // namespace
