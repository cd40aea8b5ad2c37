// The open chat's timeline rows through the real screen state: what is
// left out, the order, date headers in local calendar days, the status
// marks, call rows of the chat, and live changes arriving as row inserts
// and updates rather than resets.

#include "app/features/messages/presentation/message_timeline_model.h"

#include "app/features/messages/domain/shown_text.h"
#include "app/features/messages/presentation/call_log_text.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/features/messages/presentation/live_messages_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using TimelineModel = MessageTimelineModel;

// Reads the open chat's model by role name, the way a view's delegate would, so the tests depend
// on role names rather than role numbers. The state comes from start(), and a chat has to be open
// before its rows are read.
class TimelineTest : public LiveMessagesTest {
protected:
    TimelineModel& timeline() { return screen->timeline(); }
    QVariant value(int row, const char* role)
    {
        // Looks the role number up backwards from its name. QHash::key() gives 0 for a name it
        // doesn't hold, which is Qt::DisplayRole, so a role renamed in the model shows up here as
        // a wrong or empty value and not as an error.
        const int r = timeline().roleNames().key(role);
        return timeline().data(timeline().index(row), r);
    }
    static Json message(const char* id, const char* from, const char* body, const char* at)
    {
        // The receiver follows from the sender: "U1" writes to "P1", anyone else writes to "U1".
        // The std::string makes the comparison one of text; two const char* would be compared by
        // address.
        return Json{{"id", id},
                    {"from", from},
                    {"to", std::string(from) == "U1" ? "P1" : "U1"},
                    {"body", body},
                    {"timestamp", at}};
    }
};

TEST_F(TimelineTest, RowsLeaveOutDeletedAndRepeatedMessagesAndStandNewestFirstWithTheirDays)
{
    start();
    open("P1");
    // With now at 09:00 on May 2, the two kept messages lie only twenty minutes apart but on both
    // sides of midnight, at 23:50 and 00:10, so each belongs to a day of its own.
    clock.setNow(QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC));
    thread().insertOrUpdateMessage(message("m1", "P1", "late yesterday", "2024-05-01T23:50:00Z"));
    thread().insertOrUpdateMessage(message("m2", "U1", "early today", "2024-05-02T00:10:00Z"));
    Json gone = message("m3", "P1", "gone", "2024-05-02T00:20:00Z");
    // The mark is set before the first insert, so this message never had a row. Three messages go
    // in and two rows come out.
    gone["isDeleted"] = true;
    thread().insertOrUpdateMessage(gone);
    settle();
    // Rows follow the days of the computer's zone; this test reads them in UTC.
    ASSERT_EQ(timeline().rowCount(), 2);
    EXPECT_EQ(value(0, "body").toString(), "early today");
    EXPECT_TRUE(value(0, "mine").toBool());
    EXPECT_EQ(value(1, "body").toString(), "late yesterday");
    EXPECT_FALSE(value(1, "mine").toBool());
    const QDateTime now = clock.now();
    // The expected text comes from the same formatting rule, so this checks which time the row
    // hands to it. The wording itself is checked in DateHeadersCountCalendarDaysInTheLocalZone.
    EXPECT_EQ(value(0, "dateHeader").toString(),
              TimelineModel::formatDateHeader(QDateTime(QDate(2024, 5, 2), QTime(0, 10), Qt::UTC), now));
    EXPECT_FALSE(value(1, "dateHeader").toString().isEmpty());
    // Incoming rows carry no mark; own rows always one.
    EXPECT_EQ(value(1, "statusMark").toString(), "");
    // The message has no send status and no read or delivered flag, so the mark falls back to
    // "sent".
    EXPECT_EQ(value(0, "statusMark").toString(), "sent");
}

TEST_F(TimelineTest, ALiveMessageAndAnEditMoveOnlyTheirRows)
{
    start();
    open("P1");
    thread().insertOrUpdateMessage(message("m1", "P1", "first", "2024-05-01T10:00:00Z"));
    settle();
    ASSERT_EQ(timeline().rowCount(), 1);
    // The spies start after the first row stands, so opening the chat and inserting m1 don't
    // count.
    QSignalSpy resets(&timeline(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&timeline(), &QAbstractItemModel::rowsInserted);
    QSignalSpy updates(&timeline(), &QAbstractItemModel::dataChanged);
    QSignalSpy removals(&timeline(), &QAbstractItemModel::rowsRemoved);

    thread().insertOrUpdateMessage(message("m2", "P1", "second", "2024-05-01T10:01:00Z"));
    // No settle() stands between the insert and this check, so the model has to signal within the
    // call itself. The assertion also stops the test before at(0) reads from an empty list.
    ASSERT_EQ(inserts.count(), 1);
    // rowsInserted carries parent, first and last. First and last both 0 mean exactly one row, at
    // the newest end.
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 0);
    EXPECT_EQ(value(0, "body").toString(), "second");

    // The edit keeps m1's id and timestamp, so it updates the row in place. That row is now 1,
    // because m2 went in above it.
    Json edited = message("m1", "P1", "first, edited", "2024-05-01T10:00:00Z");
    edited["isEdited"] = true;
    thread().insertOrUpdateMessage(edited);
    // Only a lower bound, and last() below takes the newest report, so a data change reported
    // along with the insert of m2 doesn't disturb the check.
    ASSERT_GE(updates.count(), 1);
    EXPECT_EQ(updates.last().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(value(1, "body").toString(), "first, edited");
    // Incoming edits carry no "Edited" label.
    EXPECT_FALSE(value(1, "edited").toBool());

    // A message the peer deleted leaves the timeline as one row.
    thread().updateFirstMessage([](const Json& m) { return m.value("id", "") == "m2"; },
                                [](Json& m) { m["isDeleted"] = true; });
    // The removal too is expected before any settling. The two checks at the end cover the whole
    // test: one insert for m2 and no reset at any step.
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(timeline().rowCount(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

// Live messages and changes are placed row by row; what they leave is what
// reading the whole thread again gives, down to every role of every row.
TEST_F(TimelineTest, RowByRowChangesLeaveWhatAFullReadingGives)
{
    start();
    open("P1");
    clock.setNow(QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC));
    // Reads every role of every row into maps keyed by role name. A role added to the model later
    // is compared too, without a change here.
    const auto snapshot = [&] {
        std::vector<QVariantMap> rows;
        const auto names = timeline().roleNames();
        for (int r = 0; r < timeline().rowCount(); ++r) {
            QVariantMap row;
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                row.insert(QString::fromLatin1(it.value()), timeline().data(timeline().index(r), it.key()));
            rows.push_back(row);
        }
        return rows;
    };
    // Just the row keys, which for these messages equal their ids, so the order can be checked on
    // its own.
    const auto keys = [&] {
        QStringList out;
        for (int r = 0; r < timeline().rowCount(); ++r)
            out << value(r, "key").toString();
        return out;
    };
    // The reply names the quoted message by id and sender and carries no text. The preview
    // therefore has to be taken from m2's own record, and must follow when m2 is edited later.
    Json quoting = message("q1", "U1", "about that", "2024-05-02T08:02:00Z");
    quoting["reply"] = Json{{"id", "m2"}, {"from", "P1"}};
    Json pinned = message("m4", "P1", "pin me", "2024-05-02T08:03:00Z");
    pinned["isPinned"] = true;
    Json edit = message("m2", "P1", "second, edited", "2024-05-02T08:01:00Z");
    edit["isEdited"] = true;
    // The order of the steps matters: q1 comes in while m2 still has its first text, and the edit
    // comes after it. By time the messages run m0 21:00, m1 22:00, then m2 08:01, q1 08:02 and m4
    // 08:03 on the next day, which gives the expected order when read backwards.
    const std::vector<Json> steps = {
        message("m1", "P1", "yesterday", "2024-05-01T22:00:00Z"),
        message("m2", "P1", "second", "2024-05-02T08:01:00Z"),
        quoting,
        pinned,
        // Older than the newest row: placed by time among the others.
        message("m0", "P1", "late arrival", "2024-05-01T21:00:00Z"),
        edit,
        // The same message again changes nothing.
        message("m1", "P1", "yesterday", "2024-05-01T22:00:00Z"),
    };
    for (const Json& step : steps)
        thread().insertOrUpdateMessage(step);
    settle();
    EXPECT_EQ(keys(), (QStringList{"m4", "q1", "m2", "m1", "m0"}));
    // Row 1 is q1. Its preview shows the edited text although q1 itself was not sent again, so an
    // edit also has to reach the rows that quote the message.
    EXPECT_EQ(value(1, "reply").toMap().value("preview").toString(), "second, edited");
    EXPECT_EQ(timeline().pinned().value("text").toString(), "pin me");
    EXPECT_EQ(timeline().rowOfMessage("m2"), 2);

    // Taken before refresh(), so it holds what the single steps left behind.
    const std::vector<QVariantMap> live = snapshot();
    QSignalSpy changes(&timeline(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&timeline(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&timeline(), &QAbstractItemModel::rowsRemoved);
    timeline().refresh();
    // Equal contents are not enough: the zero counts below also require that a full reading which
    // finds nothing new sends no signal, so a view has nothing to redraw.
    EXPECT_EQ(snapshot(), live);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(removals.count(), 0);
}

// A megabyte of text is laid out as its first few thousand characters; the
// record keeps all of it for copying and forwarding.
TEST_F(TimelineTest, AHugeTextShowsItsStartElidedAndTheRecordKeepsItAll)
{
    start();
    open("P1");
    // 1 << 20 is 1,048,576 characters. There is no zero byte among them, so passing the text on as
    // a C string keeps its whole length.
    const std::string huge(1 << 20, 'x');
    thread().insertOrUpdateMessage(message("big", "P1", huge.c_str(), "2024-05-01T10:00:00Z"));
    settle();
    ASSERT_EQ(timeline().rowCount(), 1);
    const QString body = value(0, "body").toString();
    // The one extra is the ellipsis, a single UTF-16 unit, so the body is the limit plus one and
    // not plus three.
    EXPECT_EQ(body.size(), kShownTextChars + 1);
    EXPECT_TRUE(body.endsWith(QChar(0x2026)));
    // recordAt() gives the stored message and not the shown text. Anything that needs the full
    // body has to read it from there, since the "body" role is already cut.
    EXPECT_EQ(timeline().recordAt(0)["body"].get<std::string>().size(), huge.size());
}

TEST(ShownText, CutsLongTextsWithoutSplittingACharacter)
{
    // Four bytes in UTF-8. QString sizes and limits count UTF-16 units, so this one character uses
    // up two of the limit.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const struct {
        QString text;
        qsizetype limit;
        // Ten units at a limit of 10 stay whole, eleven become ten and an ellipsis. In the emoji
        // case a cut after 5 units would fall between the two halves of the pair, so it moves back
        // to 4 and leaves "abcd" and the ellipsis. An empty text stays empty and gets no ellipsis.
        QString shown;
    } cases[] = {
        {QStringLiteral("short"), 10, QStringLiteral("short")},
        {QStringLiteral("exactly10!"), 10, QStringLiteral("exactly10!")},
        {QStringLiteral("abcdefghijk"), 10, QStringLiteral("abcdefghij") + QChar(0x2026)},
        {QStringLiteral("abcd") + emoji + QStringLiteral("efgh"), 5, QStringLiteral("abcd") + QChar(0x2026)},
        {QString(), 10, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownText(c.text, c.limit), c.shown) << c.text.toStdString();
}

TEST_F(TimelineTest, TheNewestPinnedMessageThatIsNotDeletedFeedsTheBanner)
{
    start();
    open("P1");
    Json a = message("m1", "P1", "pinned first", "2024-05-01T10:00:00Z");
    a["isPinned"] = true;
    a["pinnedAt"] = "2024-05-01T12:00:00Z";
    // Sent an hour before m1 but pinned an hour after it. The two orders disagree on purpose, so
    // the banner can only pass by going by pinnedAt and not by the message's own time.
    Json b = message("m2", "P1", "pinned later", "2024-05-01T09:00:00Z");
    b["isPinned"] = true;
    b["pinnedAt"] = "2024-05-01T13:00:00Z";
    thread().insertOrUpdateMessage(a);
    thread().insertOrUpdateMessage(b);
    EXPECT_EQ(timeline().pinned().value("text").toString(), "pinned later");
    thread().updateFirstMessage([](const Json& m) { return m.value("id", "") == "m2"; },
                                [](Json& m) { m["isDeleted"] = true; });
    // Deleting the pinned message makes the banner fall back to the next one still pinned, m1,
    // without it being pinned again.
    EXPECT_EQ(timeline().pinned().value("text").toString(), "pinned first");
}

TEST_F(TimelineTest, CallRowsOfTheChatJoinByIdEmailOrName)
{
    start();
    // Opened with name and email as well as the id, because the call below can be matched by its
    // email alone.
    runSync(screen->openChat(Json{{"userId", "P1"}, {"displayName", "Mia"}, {"email", "mia@casoru.test"}}));
    settle();
    thread().insertOrUpdateMessage(message("m1", "P1", "hi", "2024-05-01T10:00:00Z"));
    timeline().setCallLogs({Json{{"id", "c1"},
                                 {"peerId", "other-id"},
                                 {"peerEmail", "MIA@casoru.test"},
                                 {"startedAt", "2024-05-01T11:00:00Z"},
                                 {"outgoing", true}},
                            Json{{"id", "c2"}, {"peerId", "P9"}, {"startedAt", "2024-05-01T12:00:00Z"}}});
    // One message and one of the two calls. c1 joins by its email, whatever the case of its
    // letters and although its peerId is another; c2 has a foreign peerId and nothing else to
    // match, so it stays out.
    ASSERT_EQ(timeline().rowCount(), 2);
    // Calls and messages share one order by time: the call at 11:00 stands above the message at
    // 10:00.
    EXPECT_EQ(value(0, "kind").toString(), "call");
    EXPECT_EQ(value(1, "kind").toString(), "message");
    const QVariantMap call = value(0, "call").toMap();
    EXPECT_EQ(call.value("title").toString(), "Voice Call");
    EXPECT_FALSE(call.value("incoming").toBool());
}

TEST(TimelineRules, CallRowsBelongByAnyOfTheChatsIdentities)
{
    // The chat's display name is not part of this record. It is passed separately, as the third
    // argument of callBelongsTo().
    const Json chat{{"userId", "P1"}, {"email", "mia@casoru.test"}};
    struct Case {
        Json call;
        QString name;
        // One match is enough, by id, by email or by label against the chat's name, the last two
        // regardless of case. An empty label against an empty name is no match; otherwise each
        // call without a label would join each chat without a name.
        bool belongs;
    } cases[] = {
        {Json{{"peerId", "P1"}}, "", true},
        {Json{{"peerId", "x"}, {"peerEmail", "Mia@Casoru.test"}}, "", true},
        {Json{{"peerLabel", "mia chen"}}, "Mia Chen", true},
        {Json{{"peerId", "P2"}, {"peerLabel", ""}}, "", false},
        {Json{{"peerLabel", ""}}, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimelineModel::callBelongsTo(c.call, chat, c.name), c.belongs) << c.call.dump();
    // The same rule for ids: an empty peerId does not match a chat that has no userId.
    EXPECT_FALSE(TimelineModel::callBelongsTo(Json{{"peerId", ""}}, Json::object(), ""));
}

TEST(TimelineRules, DateHeadersCountCalendarDaysInTheLocalZone)
{
    const QTimeZone berlin("Europe/Berlin");
    auto local = [&](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin); };
    // Half past midnight, so a message of 23:50 is only 40 minutes old and still has to read
    // "Yesterday". Headers compare dates, not elapsed hours.
    const QDateTime now = local(2024, 5, 2, 0, 30);
    EXPECT_EQ(TimelineModel::formatDateHeader(local(2024, 5, 2, 0, 10), now, berlin), "Today");
    EXPECT_EQ(TimelineModel::formatDateHeader(local(2024, 5, 1, 23, 50), now, berlin), "Yesterday");
    // 22:15 UTC is already the next day in Berlin.
    EXPECT_EQ(TimelineModel::formatDateHeader(QDateTime(QDate(2024, 5, 1), QTime(22, 15), Qt::UTC), now, berlin),
              "Today");
    // The day after the clock went forward had 23 hours; its day before is still "Yesterday".
    EXPECT_EQ(TimelineModel::formatDateHeader(local(2024, 3, 31, 0, 10), local(2024, 4, 1, 0, 30), berlin),
              "Yesterday");
    // From 23:10 on March 30 to 00:30 on April 1 only 24 hours and 20 minutes pass, because March
    // 31 lost an hour. Counting elapsed days would give one and say "Yesterday"; the dates are two
    // apart, so the date is shown.
    EXPECT_EQ(TimelineModel::formatDateHeader(local(2024, 3, 30, 23, 10), local(2024, 4, 1, 0, 30), berlin),
              "March 30");
    // The year is added once it differs from the current one.
    EXPECT_EQ(TimelineModel::formatDateHeader(local(2023, 12, 3, 12, 0), now, berlin), "December 3, 2023");
}

TEST(TimelineRules, OwnMessagesShowTheirMarkIncomingOnesNone)
{
    struct Case {
        Json message;
        // The cases fix an order of precedence. "failed" wins over a read flag, and "queued" or
        // "pending" win over a delivered flag; after those, read counts before delivered, even
        // when isDelivered is false. "sending" and a message with no fields both give "sent".
        const char* mark;
    } cases[] = {
        {Json{{"sendStatus", "failed"}, {"isRead", true}}, "failed"},
        {Json{{"sendStatus", "queued"}}, "queued"},
        {Json{{"sendStatus", "pending"}, {"isDelivered", true}}, "queued"},
        {Json{{"isRead", true}, {"isDelivered", false}}, "read"},
        {Json{{"isDelivered", true}}, "delivered"},
        {Json{{"sendStatus", "sending"}}, "sent"},
        {Json::object(), "sent"},
    };
    for (const Case& c : cases) {
        // The second argument tells whether the message is the user's own. Each case is run both
        // ways, so no status can bring out a mark on an incoming row.
        EXPECT_EQ(TimelineModel::statusMark(c.message, true), c.mark) << c.message.dump();
        EXPECT_EQ(TimelineModel::statusMark(c.message, false), "") << c.message.dump();
    }
}

TEST(TimelineRules, CallEntriesSayHowTheyEndedWhenAndHowLong)
{
    struct Status {
        const char* outcome;
        bool incoming;
        // Calls that didn't take place are named by their outcome, while "ended" and "connected"
        // are named by their direction. An unknown or empty outcome falls back to the plain
        // "Call".
        const char* text;
    } statuses[] = {
        {"missed", true, "Missed"},  {"declined", false, "Declined"},  {"cancelled", false, "Cancelled"},
        {"ended", true, "Incoming"}, {"connected", false, "Outgoing"}, {"pending", true, "Call"},
        {"", false, "Call"},
    };
    for (const Status& c : statuses)
        EXPECT_EQ(callLogStatus(c.outcome, c.incoming), c.text) << c.outcome;
    EXPECT_EQ(callLogTitle(true), "Video Call");

    // callLogWhen() takes no locale and uses the process-wide default, so it has to be fixed
    // before any expected text below holds.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A Friday. Three days back is therefore Tuesday, and 25 hours ahead is Saturday.
    const QDateTime now(QDate(2024, 5, 10), QTime(18, 0), Qt::LocalTime);
    struct When {
        QDateTime started;
        // Unlike the date headers, this counts whole spans of 24 hours. 23 hours back still gives
        // a time of day although it was the evening before, and 24 hours and one minute back gives
        // "Yesterday". Three days back gives the weekday, seven the date, and another year adds
        // the year.
        const char* text;
    } whens[] = {
        {now.addSecs(-3 * 3600), "3:00 PM"},
        {now.addSecs(600), "6:10 PM"},         // less than a day ahead is still today
        {now.addSecs(-23 * 3600), "7:00 PM"},  // yesterday evening, but within 24 hours
        {now.addSecs(-25 * 3600), "Yesterday"},
        {now.addSecs(25 * 3600), "Saturday"},  // tomorrow: a day ahead
        {now.addSecs(-86400 - 60), "Yesterday"},
        {now.addDays(-3), "Tuesday"},
        {now.addDays(-7), "May 3"},
        {QDateTime(QDate(2023, 12, 30), QTime(9, 0), Qt::LocalTime), "Dec 30, 2023"},
    };
    for (const When& c : whens)
        EXPECT_EQ(callLogWhen(c.started, now), c.text) << c.started.toString().toStdString();

    // No duration and a duration of zero both give an empty text rather than "0s".
    EXPECT_EQ(callLogDuration(std::nullopt), "");
    EXPECT_EQ(callLogDuration(0), "");
    EXPECT_EQ(callLogDuration(42), "42s");
    EXPECT_EQ(callLogDuration(75), "1m 15s");
    // From an hour upwards the seconds are dropped, not rounded: 7,509 seconds are 2 h 5 min 9 s
    // and read "2h 5m".
    EXPECT_EQ(callLogDuration(2 * 3600 + 5 * 60 + 9), "2h 5m");
    EXPECT_EQ(callLogDuration(59), "59s");
    EXPECT_EQ(callLogDuration(61), "1m 1s");
    EXPECT_EQ(callLogDuration(3725), "1h 2m");
    // Another locale names the days its own way.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(callLogWhen(now.addDays(-3), now), "Dienstag");
    // The default locale belongs to the whole process, so leaving the German one set would change
    // the texts in tests that run after this one.
    QLocale::setDefault(QLocale::c());

    // Green only for a call that ran; the title red only for "missed" as written.
    EXPECT_FALSE(callLogAnswered("connected", 0));
    EXPECT_FALSE(callLogAnswered("connected", std::nullopt));
    EXPECT_TRUE(callLogAnswered("connected", 1));
    EXPECT_TRUE(callLogAnswered("ended", 30));
    // The outcome is compared exactly as written here and for the red title, so capitals don't
    // count.
    EXPECT_FALSE(callLogAnswered("ENDED", 30));
    EXPECT_TRUE(callLogTitleMissed("missed"));
    EXPECT_FALSE(callLogTitleMissed("MISSED"));
    // The status word ignores case, so the same "MISSED" that leaves the title uncoloured still
    // reads "Missed".
    EXPECT_EQ(callLogStatus("MISSED", true), "Missed");
}

TEST(TimelineRules, TheEditBannerCutsAfterFiftyCharacters)
{
    const QString fifty(50, QLatin1Char('a'));
    EXPECT_EQ(TimelineModel::editBannerText(fifty), fifty);
    // The 51st character triggers the cut, and three plain dots follow the first fifty, making 53
    // in all. That differs from the single ellipsis character of shownText().
    EXPECT_EQ(TimelineModel::editBannerText(fifty + "b"), fifty + "...");
}

}  // namespace

// A window paged in from the chat cache: live changes still touch their own
// row, and going back to the newest end lets the paged rows go from the
// oldest end, never through a reset.
TEST_F(TimelineTest, InAPagedWindowALiveMessageAnEditAndADeleteEachMoveOneRow)
{
    start();
    const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    std::vector<Json> rows;
    // c0 is the newest, and each further one is a minute older, so the number in an id is also its
    // row as long as nothing is newer. These timestamps are numbers in milliseconds, where the
    // live messages carry text.
    for (int i = 0; i < 400; ++i)
        rows.push_back(Json{{"id", "c" + std::to_string(i)},
                            {"from", "P1"},
                            {"to", "U1"},
                            {"body", "cached " + std::to_string(i)},
                            {"timestamp", base - i * 60'000LL}});
    // Saved before the chat opens, so that opening it finds these rows in the cache.
    runSync(db().saveMessages("U1", "P1", rows));
    open("P1");
    ASSERT_EQ(timeline().rowCount(), 200);
    // The first value moves towards the older end: 990 of 1000 asks for older rows, and 0 further
    // down stands for the newest end.
    thread().handleMessageScroll(990, 600, 1000);
    // Paging runs on its own time, so "not loading" could also hold before it has begun. The row
    // count has to reach 300 as well.
    ASSERT_TRUE(waitUntil([&] { return !thread().isLoadingOlderMessages() && timeline().rowCount() == 300; }));
    EXPECT_EQ(value(299, "body").toString(), "cached 299");

    QSignalSpy resets(&timeline(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&timeline(), &QAbstractItemModel::rowsInserted);
    QSignalSpy updates(&timeline(), &QAbstractItemModel::dataChanged);
    QSignalSpy removals(&timeline(), &QAbstractItemModel::rowsRemoved);
    // Scrolled back: a live message is one row at the newest end.
    thread().insertOrUpdateMessage(message("live", "P1", "live one", "2024-05-01T11:00:00Z"));
    // Being scrolled back must not hold back or regroup the insert: one row at index 0, which
    // moves every cached row down by one.
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 0);
    EXPECT_EQ(timeline().rowCount(), 301);

    // An edit of a paged-in message changes that row alone.
    Json edited = thread().messages()[250];
    // The live message took index 0, so c249 is now at 250, in the thread's list as in the
    // timeline.
    ASSERT_EQ(edited["id"], "c249");
    edited["body"] = "edited long ago";
    thread().insertOrUpdateMessage(edited);
    // Exactly one report, whose first and last row are both 250, so neighbouring rows are not
    // redrawn.
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<QModelIndex>().row(), 250);
    EXPECT_EQ(updates.at(0).at(1).value<QModelIndex>().row(), 250);
    EXPECT_EQ(value(250, "body").toString(), "edited long ago");

    // A deleted one leaves as its row.
    thread().updateFirstMessage([](const Json& m) { return m.value("id", "") == "c10"; },
                                [](Json& m) { m["isDeleted"] = true; });
    ASSERT_EQ(removals.count(), 1);
    // c10 stands at row 11 because of the live message above it.
    EXPECT_EQ(removals.at(0).at(1).toInt(), 11);
    EXPECT_EQ(removals.at(0).at(2).toInt(), 11);
    EXPECT_EQ(timeline().rowCount(), 300);

    // At the newest end again: the rows beyond the window go from the oldest end.
    thread().handleMessageScroll(0, 600, 1000);
    EXPECT_EQ(int(thread().messages().size()), ChatThreadController::kWindowRows);
    // The second removal is one contiguous range that ends at 299, the oldest row, so the trim
    // costs a single signal however many rows go.
    ASSERT_EQ(removals.count(), 2);
    EXPECT_EQ(removals.at(1).at(2).toInt(), 299);
    // One less than the window: the thread still keeps the deleted c10 among its messages, and the
    // timeline leaves it out.
    EXPECT_EQ(timeline().rowCount(), ChatThreadController::kWindowRows - 1);
    EXPECT_EQ(value(0, "body").toString(), "live one");
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}
