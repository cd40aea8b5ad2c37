// The message schedules screen's state against the fake backend over TLS on
// loopback, local time one hour ahead of UTC: the route's recipient and its
// e-mail, the form's checks in their order, what a schedule sends, the list
// after adds and deletes, and loads that fail.

#include "app/features/messages/presentation/schedules/message_schedules_screen_state.h"

#include <gtest/gtest.h>

#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

Json schedule(const char* id, const char* when, const char* text = "hi")
{
    return Json{{"id", id}, {"recipientUserId", "u7"}, {"text", text}, {"whenUtc", when}, {"status", "Pending"}};
}

Json connection(const char* userId, const char* email)
{
    return Json{{"connectionId", std::string("c-") + userId},
                {"status", "Accepted"},
                {"user", Json{{"userId", userId}, {"email", email}, {"firstName", "Zed"}}}};
}

// Holds one screen state against routes that succeed by default: one schedule, one connection u7,
// and a post and a delete that are accepted. Tests replace single routes to change the outcome.
class SchedulesScreen : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        // Fixes the present at 08:00 UTC, which is 09:00 local time, so the picker limits can be
        // compared with exact values.
        clock = std::make_unique<VirtualClock>(QDateTime::fromString("2026-12-01T08:00:00Z", Qt::ISODate));
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            const int serial = MessageService::instance()->serial();
            // The signal may come more than once for the same notice. Comparing serials records
            // each notice once, so tests can compare the whole list.
            if (MessageService::instance()->isVisible() && serial != lastSerial_) {
                lastSerial_ = serial;
                notices << MessageService::instance()->text();
            }
        });
        serve(Json::array({schedule("s1", "2026-12-14T08:30:00.000Z")}));
        backend->route("GET", "/connections/list",
                       FakeResponse::envelope(Json{{"data", Json::array({connection("u7", "zed@x.com")})}}));
        backend->route("POST", "/messages/schedule", FakeResponse::envelope(Json{{"id", "s2"}}));
        backend->route("DELETE", "/messages/schedule", FakeResponse::envelope(nullptr));
    }
    void TearDown() override
    {
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        clock.reset();
        ApiFixture::TearDown();
    }
    // Replaces the answer for later loads; rows the state has already read stay as they are until
    // it loads again.
    void serve(const Json& rows) { backend->route("GET", "/messages/schedule", FakeResponse::envelope(rows)); }
    // The screen opened with those route arguments, its first load done.
    void openWith(const QVariant& arguments)
    {
        st.open(arguments);
        // A failed wait returns from this helper only, not from the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !st.loading(); }));
    }
    QStringList titles() const
    {
        QStringList out;
        for (const QVariant& row : st.scheduleRows())
            out << row.toMap().value("title").toString();
        return out;
    }

    std::unique_ptr<VirtualClock> clock;
    MessageSchedulesScreenState st;
    QStringList notices;

private:
    QObject host_;
    int lastSerial_ = -1;
};

TEST_F(SchedulesScreen, TheRouteRecipientShowsAsItsEmailElseAsItsId)
{
    // The state counts as loading even before open is called, so the wait in openWith cannot pass
    // before the first load has run.
    EXPECT_TRUE(st.loading());
    openWith(QVariantMap{{"recipient", "u7"}, {"text", "Happy birthday"}});
    EXPECT_EQ(st.recipientText(), "zed@x.com");
    EXPECT_EQ(st.messageText(), "Happy birthday");
    // Stored as 08:30 UTC and shown an hour later as local time, 09:30.
    EXPECT_EQ(titles(), QStringList({"2026-12-14 09:30:00.000"}));
    const auto lookups = backend->requestsTo("GET", "/connections/list");
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_EQ(lookups[0].query.queryItemValue("type"), "connected");

    struct Case {
        const char* name;
        FakeResponse connections;
        const char* shown;
    };
    // The lookup accepts a bare array as well as a list under "Data". If u7 is not in the list, or
    // the lookup fails, the recipient falls back to "User u7" and loading still ends.
    const Case cases[] = {
        {"bare list", FakeResponse::json(200, Json::array({connection("u7", "bare@x.com")})), "bare@x.com"},
        {"Data", FakeResponse::envelope(Json{{"Data", Json::array({connection("u7", "big@x.com")})}}), "big@x.com"},
        {"someone else", FakeResponse::envelope(Json{{"data", Json::array({connection("u8", "o@x.com")})}}), "User u7"},
        {"lookup fails", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}), "User u7"},
    };
    for (const Case& c : cases) {
        MessageSchedulesScreenState other;
        backend->route("GET", "/connections/list", c.connections);
        other.open(QVariantMap{{"recipient", "u7"}});
        ASSERT_TRUE(waitUntil([&] { return !other.loading(); })) << c.name;
        EXPECT_EQ(other.recipientText(), c.shown) << c.name;
    }
}

TEST_F(SchedulesScreen, TheFormChecksItsFieldsInOrderAndSendsNothingUntilTheyHold)
{
    struct Case {
        QVariant arguments;
        const char* message;
        const char* when;
        const char* notice;
    };
    // Rows that break several checks show the order. The third has a blank message and no date,
    // yet only the message is reported. The last two have text in the date field that is no valid
    // moment: one in another format, one with month 13.
    const Case cases[] = {
        {QVariant(), "hello", "2026-12-14T09:30", "Select a recipient from Messages"},
        {QVariantMap{{"recipient", ""}, {"text", ""}}, "hello", "2026-12-14T09:30", "Select a recipient from Messages"},
        {QVariantMap{{"recipient", "u7"}}, "   ", "", "Enter a message"},
        {QVariantMap{{"recipient", "u7"}}, "hello", "  ", "Select date/time"},
        {QVariantMap{{"recipient", "u7"}}, "hello", "14/12/2026 9:30", "Invalid date/time"},
        {QVariantMap{{"recipient", "u7"}}, "hello", "2026-13-01T09:30", "Invalid date/time"},
    };
    for (const Case& c : cases) {
        MessageSchedulesScreenState form;
        form.open(c.arguments);
        ASSERT_TRUE(waitUntil([&] { return !form.loading(); }));
        if (!c.arguments.isValid()) {
            EXPECT_EQ(form.recipientText(), "Select from Messages");
        }
        form.setMessageText(c.message);
        form.setWhenText(c.when);
        // Cleared after loading, so the comparison sees just what add reports.
        notices.clear();
        runSync(form.add());
        EXPECT_EQ(notices, QStringList({c.notice})) << c.notice << " for " << c.when;
    }
    // Counted after the whole loop, so no case may have sent anything.
    EXPECT_TRUE(backend->requestsTo("POST", "/messages/schedule").isEmpty());
}

TEST_F(SchedulesScreen, AScheduleSendsTheLocalMomentInUtcThenClearsTheFormAndReloads)
{
    openWith(QVariantMap{{"recipient", "u7"}});
    // The picker writes local time without a zone. With local time an hour ahead, 09:30 is sent as
    // 08:30 UTC, and the message loses its outer spaces.
    st.pickWhen("2026-12-14", 9, 30);
    EXPECT_EQ(st.whenText(), "2026-12-14T09:30");
    st.setMessageText("  cake at four  ");
    // The new list is served before add runs, because add reads the list again after the post. The
    // two GETs counted below are the first load and that reload.
    serve(
        Json::array({schedule("s1", "2026-12-14T08:30:00.000Z"), schedule("s2", "2026-12-14T08:30:00.000Z", "cake")}));
    runSync(st.add());
    const auto posts = backend->requestsTo("POST", "/messages/schedule");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].json,
              (Json{{"recipientUserId", "u7"}, {"text", "cake at four"}, {"whenUtc", "2026-12-14T08:30:00.000Z"}}));
    EXPECT_EQ(st.messageText(), "");
    EXPECT_EQ(st.whenText(), "");
    EXPECT_EQ(st.schedules().size(), 2);
    EXPECT_EQ(backend->requestsTo("GET", "/messages/schedule").size(), 2);
    EXPECT_TRUE(notices.isEmpty());

    // A zone in the text is kept.
    st.setMessageText("x");
    // The "Z" marks the text as UTC already, so 09:30 is sent as it stands and not moved to 08:30.
    st.setWhenText("2026-12-14T09:30:00Z");
    runSync(st.add());
    EXPECT_EQ(backend->requestsTo("POST", "/messages/schedule").at(1).json["whenUtc"], "2026-12-14T09:30:00.000Z");
}

TEST_F(SchedulesScreen, ThePostDecidesWhetherSchedulingFailed)
{
    openWith(QVariantMap{{"recipient", "u7"}});
    // Taken, but the list cannot be read again: the form empties, no failure is claimed.
    backend->route("GET", "/messages/schedule", FakeResponse::json(500, Json{{"success", false}, {"message", "x"}}));
    st.setMessageText("hello");
    st.setWhenText("2026-12-14T09:30");
    runSync(st.add());
    EXPECT_EQ(st.messageText(), "");
    EXPECT_FALSE(st.loading());
    // The failed reload keeps the rows read earlier instead of emptying the list.
    EXPECT_EQ(titles(), QStringList({"2026-12-14 09:30:00.000"}));
    EXPECT_FALSE(notices.contains("Failed to schedule"));

    // Refused: the form keeps what was typed.
    backend->route("POST", "/messages/schedule", FakeResponse::json(400, Json{{"success", false}, {"message", "No"}}));
    st.setMessageText("hello");
    st.setWhenText("2026-12-14T09:30");
    notices.clear();
    runSync(st.add());
    EXPECT_EQ(notices, QStringList({"Failed to schedule"}));
    // Both fields survive a refused post, so the user can try again without typing them anew.
    EXPECT_EQ(st.messageText(), "hello");
    EXPECT_EQ(st.whenText(), "2026-12-14T09:30");
}

TEST_F(SchedulesScreen, ADeleteReloadsAndAFailedOneChangesNothing)
{
    // The second row covers two edge cases: an id with a space, which must survive the query
    // string, and a time that cannot be parsed and is shown as it came.
    serve(Json::array({schedule("s1", "2026-12-14T08:30:00.000Z"), schedule("s 2", "someday")}));
    openWith(QVariant());
    EXPECT_EQ(titles(), QStringList({"2026-12-14 09:30:00.000", "someday"}));
    serve(Json::array({schedule("s1", "2026-12-14T08:30:00.000Z")}));
    runSync(st.remove("s 2"));
    const auto deletes = backend->requestsTo("DELETE", "/messages/schedule");
    ASSERT_EQ(deletes.size(), 1);
    // Fully decoded, so the comparison does not depend on how the space was encoded in the URL.
    EXPECT_EQ(deletes[0].query.queryItemValue("id", QUrl::FullyDecoded), "s 2");
    EXPECT_EQ(titles(), QStringList({"2026-12-14 09:30:00.000"}));

    backend->route("DELETE", "/messages/schedule", FakeResponse::json(404, Json{{"success", false}, {"message", "x"}}));
    notices.clear();
    runSync(st.remove("s1"));
    EXPECT_EQ(titles(), QStringList({"2026-12-14 09:30:00.000"}));
    // One GET from opening and one after the successful delete. The refused delete adds none.
    EXPECT_EQ(backend->requestsTo("GET", "/messages/schedule").size(), 2);
    EXPECT_FALSE(st.loading());
}

TEST_F(SchedulesScreen, AFailedFirstLoadEndsTheSpinnerAndReachesTheErrorGuard)
{
    QStringList guarded;
    // The hook is global and its lambda refers to the local guarded list, so the previous hook
    // must be restored before the test ends. That is why the wait below uses EXPECT: a failing
    // ASSERT would return early and leave the hook in place.
    const ErrorGuardHook previous =
        setErrorGuardHook([&](const UncaughtError& e) { guarded << e.where + QStringLiteral(": ") + e.message; });
    backend->route("GET", "/messages/schedule", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    st.open(QVariantMap{{"recipient", "u7"}});
    EXPECT_TRUE(waitUntil([&] { return !guarded.isEmpty(); }));
    setErrorGuardHook(previous);
    EXPECT_FALSE(st.loading());
    EXPECT_TRUE(st.schedules().isEmpty());
    // The recipient falls back to the id here although the connections route would answer with an
    // e-mail.
    EXPECT_EQ(st.recipientText(), "User u7");
    ASSERT_EQ(guarded.size(), 1);
    EXPECT_TRUE(guarded[0].startsWith("messageSchedules.load: ")) << guarded[0].toStdString();
}

TEST_F(SchedulesScreen, ThePickersRunFromTodayToAYearAheadAtTheCurrentTime)
{
    const QVariantMap limits = st.pickLimits();
    EXPECT_EQ(limits.value("firstDay"), "2026-12-01");
    EXPECT_EQ(limits.value("lastDay"), "2027-12-01");
    // The clock stands at 08:00 UTC, so the pickers start at local hour 9, and the last day is the
    // same date one year on.
    EXPECT_EQ(limits.value("hour"), 9);
    EXPECT_EQ(limits.value("minute"), 0);
    st.setWhenText("kept");
    // A day that cannot be parsed is ignored, so the text already in the field stays.
    st.pickWhen("not a day", 9, 30);
    EXPECT_EQ(st.whenText(), "kept");
}

}  // namespace
