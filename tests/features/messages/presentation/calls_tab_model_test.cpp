// The calls tab: how records of one call merge into a row and which record
// it shows, the screen's copy that store updates never clear, the previews
// of the conversation list, the pull that reveals search and reloads, the
// group delete and its notices, and placing a call that is logged only once
// the engine took it; the list drawn in the messages screen offscreen.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/features/messages/presentation/calls_tab_model.h"
#include "app/observability/message_service.h"
#include "app/services/call_history_store.h"
#include "tests/features/messages/presentation/messages_screen_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// A fixed start in UTC keeps the records independent of the day and the time zone the tests run
// in.
const QDateTime kBase(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

// An incoming voice call that ended, with no duration and no e-mail. Tests change just the field
// whose effect they check, so any difference in the result comes from that field.
CallHistoryLog call(const QString& id, qint64 offsetMs, const QString& peer = QStringLiteral("p1"), bool video = false)
{
    CallHistoryLog log;
    log.id = id;
    log.peerId = peer;
    log.peerLabel = QStringLiteral("Mia Chen");
    log.isVideo = video;
    log.outcome = QStringLiteral("ended");
    log.startedAt = kBase.addMSecs(offsetMs);
    return log;
}

// Keeps the order of the logs, so comparing with a list checks the sorting as well as the
// contents.
QStringList idsOf(const QList<CallHistoryLog>& logs)
{
    QStringList out;
    for (const CallHistoryLog& log : logs)
        out << log.id;
    return out;
}

TEST(CallsTabRules, RecordsOfOneCallMergeAndTheBetterOneIsShown)
{
    // 4.000 s apart is one call; a millisecond more is two (times carry milliseconds).
    EXPECT_EQ(CallsTabModel::removeDuplicates({call("a", 0), call("b", 4000)}).size(), 1);
    EXPECT_EQ(CallsTabModel::removeDuplicates({call("a", 0), call("b", 4001)}).size(), 2);
    // Another direction or another peer never merges.
    CallHistoryLog outgoing = call("c", 1000);
    outgoing.outgoing = true;
    // All three start within one second of each other, so time alone would merge them.
    EXPECT_EQ(CallsTabModel::removeDuplicates({call("a", 0), outgoing, call("d", 500, "p2")}).size(), 3);

    // Voice and video 1 s apart: the video one.
    EXPECT_EQ(idsOf(CallsTabModel::removeDuplicates({call("voice", 0), call("video", 1000, "p1", true)})),
              QStringList{"video"});
    // The e-mail beats a longer call.
    CallHistoryLog mailed = call("mailed", 0);
    mailed.peerEmail = "mia@casoru.test";
    CallHistoryLog longer = call("longer", 2000);
    longer.duration = 300;
    // The longer call comes first in the list, starts 2 s later and has a duration, and still
    // loses. The e-mail therefore weighs more than duration, start time and position.
    EXPECT_EQ(idsOf(CallsTabModel::removeDuplicates({longer, mailed})), QStringList{"mailed"});
    // Equal records: the later start, the candidate on a tie.
    EXPECT_EQ(CallsTabModel::prefer(call("k", 1000), call("c", 0)).id, "k");
    // The first argument is the record kept so far and the second the candidate. With equal starts
    // the candidate replaces it.
    EXPECT_EQ(CallsTabModel::prefer(call("k", 0), call("c", 0)).id, "c");

    // A repeated id shows the preferred of its records.
    CallHistoryLog again = call("a", 0, "p1", true);
    // The result is sorted newest first: "z" at one minute takes index 0 and the merged "a" index
    // 1. The repeated "a" is the video record, which is preferred over the voice one.
    EXPECT_TRUE(CallsTabModel::removeDuplicates({call("a", 0), call("z", 60000), again})[1].isVideo);
    // Rows the merge cannot place stay, each its own row.
    CallHistoryLog noPeer = call("n1", 0, QString());
    CallHistoryLog noPeer2 = call("n2", 100, QString());
    // With a peer, the 100 ms between them would be well within the merge window.
    EXPECT_EQ(CallsTabModel::removeDuplicates({noPeer, noPeer2}).size(), 2);
}

TEST(CallsTabRules, PreviewsAndSubtitles)
{
    CallHistoryLog missedIn = call("a", 0);
    missedIn.outcome = "missed";
    CallHistoryLog missedOut = missedIn;
    // The word "Missed" is kept for incoming calls; an outgoing call nobody answered reads as
    // "Outgoing".
    missedOut.outgoing = true;
    CallHistoryLog declined = call("c", 0);
    declined.outcome = "declined";
    EXPECT_EQ(CallsTabModel::previewText(missedIn), "Missed Voice call");
    EXPECT_EQ(CallsTabModel::previewText(missedOut), "Outgoing Voice call");
    EXPECT_EQ(CallsTabModel::previewText(declined), "Incoming Voice call");
    CallHistoryLog video = call("v", 0, "p1", true);
    // The preview compares the outcome with its case, so capitals do not count as missed here.
    video.outcome = "MISSED";
    EXPECT_EQ(CallsTabModel::previewText(video), "Incoming Video call");

    // Under a minute the suffix has seconds alone, and from 60 on minutes and seconds. Minutes do
    // not roll over into hours: 3725 s is 62 * 60 + 5, so "62m 5s". A duration of zero looks like
    // one that is absent.
    const struct {
        std::optional<qint64> seconds;
        const char* suffix;
    } cases[] = {{59, " • 59s"}, {60, " • 1m 0s"}, {0, ""}, {std::nullopt, ""}, {3725, " • 62m 5s"}};
    for (const auto& c : cases) {
        CallHistoryLog log = call("d", 0);
        log.duration = c.seconds;
        const QString text = CallsTabModel::subtitle(log);
        // The expected text goes through local time just as the subtitle does, so the test holds
        // in any time zone.
        const QDateTime local = log.startedAt.toLocalTime();
        EXPECT_EQ(text, QLocale().toString(local.date(), "MMM d") + " • " + local.toString("HH:mm") + c.suffix);
    }
}

// Runs the calls tab inside the messages screen against a fake call log server, and records the
// notices the user would see.
class CallsTabTest : public MessagesScreenFixture {
protected:
    void SetUp() override
    {
        MessagesScreenFixture::SetUp();
        // Month names and number formats follow the default locale, which is shared by the whole
        // process. TearDown() sets the C locale again for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Reads serverItems at the time of each request, so a test can change the list and reload
        // without setting the route again.
        backend->route("GET", "/Call/logs", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"items", serverItems}});
        });
        backend->route("POST", "/Call/logs", [](const RecordedRequest& r) { return FakeResponse::envelope(r.json); });
        // The service is one instance for the process, so a notice left by an earlier test is
        // cleared before this one starts to listen.
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(&noticeHost_);
        // The signal also comes when a notice goes away. Recording only while one is visible keeps
        // those changes out of the list. noticeHost_ is the receiver, which lets TearDown() cut
        // the connection by it.
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost_, [this] {
            if (MessageService::instance()->isVisible())
                shownNotices << MessageService::instance()->text();
        });
    }
    void TearDown() override
    {
        // The service outlives the fixture, so its pointer to noticeHost_ is taken back before
        // that object is destroyed.
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &noticeHost_, nullptr);
        MessagesScreenFixture::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    // One record as the server sends it: an incoming call that was missed, with no call type and
    // no duration. A negative offset places it before kBase.
    static Json item(const QString& id, qint64 offsetMs, const QString& peer = QStringLiteral("p1"))
    {
        return Json{{"id", id.toStdString()},
                    {"peerUserId", peer.toStdString()},
                    {"peerFirstName", "Mia"},
                    {"peerLastName", "Chen"},
                    {"direction", "incoming"},
                    {"outcome", "missed"},
                    {"startedAt", toIsoUtc(kBase.addMSecs(offsetMs)).toStdString()}};
    }
    // n calls with n peers, a minute apart.
    void serveCalls(int n)
    {
        // "c0" from "p0" is the newest and each next call a minute older. Different peers keep
        // them from merging, so n records give n rows.
        serverItems = Json::array();
        for (int i = 0; i < n; ++i)
            serverItems.push_back(item(QStringLiteral("c%1").arg(i), -i * 60000LL, QStringLiteral("p%1").arg(i)));
    }
    QString lastNotice() const { return shownNotices.isEmpty() ? QString() : shownNotices.last(); }
    // Counts the loads of the history alone; the logs sent by POST are not included.
    int logRequests() const { return int(backend->requestsTo("GET", "/Call/logs").size()); }
    CallsTabModel& tab() { return screen->callsTab(); }

    Json serverItems = Json::array();
    QStringList shownNotices;

private:
    QObject noticeHost_;
};

TEST_F(CallsTabTest, TheScreensCopyFollowsTheStoreWithoutLosingRows)
{
    cacheConversations(2);
    // "c1" and "c2" are 2 s apart and share a row, while "c3" lies an hour earlier and keeps its
    // own.
    serverItems = Json::array({item("c1", 0), item("c2", 2000), item("c3", -3600000, "p1")});
    start();
    ASSERT_TRUE(waitUntil([&] { return tab().callLogs().size() == 3; }));
    // Two records 2 s apart are one row.
    EXPECT_EQ(tab().count(), 2);
    // A call sets the preview and keeps the count of unread messages.
    screen->conversations().setUnreadCount("p1", 3);
    // Goes through the store and not the tab, so the preview can change only if the screen follows
    // the store's updates.
    CallHistoryStore::instance().recordMissed("m1", false, "p1", "Mia Chen", kBase.addSecs(60));
    EXPECT_EQ(screen->conversations().unreadCount("p1"), 3);
    const Json* row = screen->conversations().conversationOf("p1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value("lastMessage", ""), "Missed Voice call");
    // An empty update, or one that lacks rows, clears nothing.
    CallHistoryStore::instance().reset();
    // The three records from the server and "m1" are still in the screen's copy, although the
    // store itself is now empty.
    EXPECT_EQ(tab().callLogs().size(), 4);
    serverItems = Json::array({item("c1", 0)});
    runSync(tab().loadStoredCallHistory());
    // The server sent "c1" alone, yet the other rows stay. The order is newest first: "m1" at 60
    // s, "c2" at 2 s, "c1" at 0 and "c3" an hour before.
    EXPECT_EQ(idsOf(tab().callLogs()), (QStringList{"m1", "c2", "c1", "c3"}));
}

TEST_F(CallsTabTest, APullRevealsSearchAtThirtyTwoPixelsAndReloadsAtNinety)
{
    serveCalls(9);
    start();
    ASSERT_TRUE(waitUntil([&] { return tab().count() == 9; }));
    const int before = logRequests();
    // With nine rows even a long pull does nothing; the same gesture works from ten rows on, as
    // the next part shows.
    tab().handleOverscroll(200);
    settle();
    EXPECT_FALSE(tab().searchVisible());
    EXPECT_EQ(logRequests(), before);

    serveCalls(10);
    runSync(tab().loadStoredCallHistory());
    ASSERT_EQ(tab().count(), 10);
    const int loaded = logRequests();
    // One pixel under the limit first, then the limit itself, to pin down that 32 is included.
    tab().handleOverscroll(31);
    EXPECT_FALSE(tab().searchVisible());
    tab().handleOverscroll(32);
    EXPECT_TRUE(tab().searchVisible());
    settle();
    // Revealing the search is not yet a reload; that takes the pull to 90.
    EXPECT_EQ(logRequests(), loaded);
    tab().handleOverscroll(90);
    // Also waits for the refresh to end, so that the search below works on a list that no longer
    // changes.
    ASSERT_TRUE(waitUntil([&] { return logRequests() == loaded + 1 && !tab().isRefreshing(); }));

    // The search keeps rows by name or e-mail.
    tab().setSearchQuery("  MIA ");
    // The query is trimmed and compared without case, so "  MIA " finds all ten rows of Mia Chen.
    EXPECT_EQ(tab().count(), 10);
    tab().setSearchQuery("nobody");
    EXPECT_EQ(tab().count(), 0);
}

TEST_F(CallsTabTest, DeletingARowsGroupCountsWhatTheServerDeleted)
{
    // The three "g" records lie within 2 s and form one row; "other" is ten minutes older and
    // forms the second.
    serverItems = Json::array({item("g1", 0), item("g2", 1000), item("g3", 2000), item("other", -600000)});
    start();
    ASSERT_TRUE(waitUntil([&] { return tab().callLogs().size() == 4; }));
    ASSERT_EQ(tab().count(), 2);
    // The second argument is the success flag of the envelope. It is false for "g2", so one delete
    // of the group fails while the other two succeed.
    backend->route("DELETE", "/Call/logs/*",
                   [](const RecordedRequest& r) { return FakeResponse::envelope(nullptr, !r.path.endsWith("g2")); });
    runSync(tab().deleteGroup(tab().rows()[0]));
    // The group is deleted record by record, with a request for each id.
    EXPECT_EQ(backend->requestsTo("DELETE", "/Call/logs/g1").size(), 1);
    EXPECT_EQ(lastNotice(), "Deleted 2 of 3 call logs");
    EXPECT_EQ(idsOf(tab().callLogs()), (QStringList{"g2", "other"}));
    // Still two rows, because "g2" alone keeps the group's row alive.
    EXPECT_EQ(tab().count(), 2);

    backend->route("DELETE", "/Call/logs/*", FakeResponse::envelope(nullptr, false));
    // Row 1 is now "other", a single record, so the notice speaks of one log without a count. The
    // failed delete leaves the row in place for the next try.
    runSync(tab().deleteGroup(tab().rows()[1]));
    EXPECT_EQ(lastNotice(), "Failed to delete call log");
    backend->route("DELETE", "/Call/logs/*", FakeResponse::envelope(true));
    runSync(tab().deleteGroup(tab().rows()[1]));
    EXPECT_EQ(lastNotice(), "Call log deleted");
    EXPECT_EQ(idsOf(tab().callLogs()), QStringList{"g2"});
}

TEST_F(CallsTabTest, ThePendingLogGoesOutUnwaitedBeforeTheCallAndStaysWhenTheStartIsRefused)
{
    cacheConversations(1);
    start();
    screen->conversations().ensureConversationEntry(Json{{"userId", "p0"}});
    // The screen's first load has gone out before the count is taken.
    ASSERT_TRUE(waitUntil([&] { return logRequests() > 0; }));
    settle();
    // The log's answer is held: the call is placed all the same.
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/Call/logs", FakeResponse::envelope(Json::object()).heldBy(hold));
    // Taken before the call, so that the delayed reload can be told from the earlier ones.
    const int loads = logRequests();
    spawnGuarded(tab().placeCall("p0", false));
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/Call/logs").size() == 1; }));
    EXPECT_EQ(calls->startedCalls_.size(), 1u) << "the start does not wait for the log";
    // The log's request is still unanswered at this point, while the engine already has the call.
    // Together the two checks show that neither waits for the other's answer.
    EXPECT_EQ(hold->waiting(), 1);
    const RecordedRequest post = backend->requestsTo("POST", "/Call/logs")[0];
    // Checks the order of the first five keys as sent; what follows them is left open.
    EXPECT_EQ(post.jsonKeys().mid(0, 5), (QStringList{"PeerUserId", "Direction", "CallType", "Outcome", "StartedAt"}));
    EXPECT_EQ(post.json["PeerUserId"], "p0");
    EXPECT_EQ(post.json["Direction"], "outgoing");
    EXPECT_EQ(post.json["CallType"], "voice");
    EXPECT_EQ(post.json["Outcome"], "pending");
    EXPECT_TRUE(QString::fromStdString(post.json["StartedAt"].get<std::string>()).endsWith("Z"));
    // Half a second on, the history reloads.
    clock.advance(499);
    settle();
    // At 499 ms nothing has gone out. The next millisecond completes the half second and triggers
    // the reload. The fixture's clock is advanced by hand, so the test does not depend on real
    // time.
    EXPECT_EQ(logRequests(), loads);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return logRequests() == loads + 1; }));
    // Lets the held answer go, so the first call's log request does not stay open for the rest of
    // the test.
    hold->release();

    // The engine refuses the next one ("already on a call"): its log went out first.
    calls->refuseCalls_ = true;
    spawnGuarded(tab().placeCall("p0", true));
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/Call/logs").size() == 2; }));
    EXPECT_EQ(backend->requestsTo("POST", "/Call/logs")[1].json["CallType"], "video");
    // The fake engine also records the start it refuses, so the count rises to 2.
    EXPECT_EQ(calls->startedCalls_.size(), 2u);
    // A start that fails outright shows why, and its log went out too.
    calls->refuseCalls_ = false;
    calls->failCalls_ = QStringLiteral("Call failed to start");
    // Runs the whole call, including its failure, so the notice can be read right after it.
    runSync(tab().placeCall("p0", false));
    EXPECT_EQ(lastNotice(), "Failed to start call: Call failed to start");
    // The log is sent without being awaited, so its arrival at the server needs a wait even though
    // placeCall() has returned.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/Call/logs").size() == 3; }));
}

TEST_F(CallsTabTest, ACallEndingReloadsOnceWithinSevenHundredMilliseconds)
{
    start();
    // The screen's first load has gone out before the count is taken.
    ASSERT_TRUE(waitUntil([&] { return logRequests() > 0; }));
    settle();
    const int loads = logRequests();
    // Two requests in a row must share one timer, as one call can end with several events.
    tab().scheduleRefresh();
    tab().scheduleRefresh();
    clock.advance(699);
    settle();
    EXPECT_EQ(logRequests(), loads);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return logRequests() == loads + 1; }));
    // Gives a second reload the chance to show up before the count is checked once more.
    settle();
    EXPECT_EQ(logRequests(), loads + 1);
}

TEST_F(CallsTabTest, TheSecondaryClickOpensWhereItWentDown)
{
    start();
    tab().secondaryPressed(40, 120);
    // Taking the position also clears it, so one press cannot open a second menu at the old place.
    EXPECT_EQ(tab().takeMenuPosition(), QPointF(40, 120));
    EXPECT_FALSE(tab().hasMenuPosition());
    tab().secondaryPressed(5, 5);
    tab().secondaryCancelled();
    EXPECT_FALSE(tab().hasMenuPosition());
    // With nothing pending the answer is the point 0, 0. hasMenuPosition() is what tells this from
    // a real press in the corner.
    EXPECT_EQ(tab().takeMenuPosition(), QPointF());
}

TEST_F(CallsTabTest, TheCallsListInTheScreen)
{
    // Ten rows, the least with which the pull below has any effect.
    serveCalls(10);
    ASSERT_NE(openPage({900, 640}), nullptr);
    // The page brings its own screen state, so the checks use that one and not the fixture's
    // tab().
    Screen* st = pageState();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(waitUntil([&] { return st->callsTab().count() == 10; }));
    harness().tap(QmlHarness::find(find("viewModeFooter"), "viewMode:calls"));
    harness().settle();
    EXPECT_TRUE(shown("callsList"));
    EXPECT_FALSE(shown("callsEmpty"));
    EXPECT_EQ(textOf(find("callRow:0"), "callRowName"), "Mia Chen");
    screenshots(QStringLiteral("calls_list_"));

    // A real pull: the search shows, then the history reloads.
    QQuickItem* list = find("callsList");
    const int loads = logRequests();
    // Starts 20 px below the top edge, halfway across, so that the whole way down is left for the
    // pull.
    const QPoint from = list->mapToScene(QPointF(list->width() / 2, 20)).toPoint();
    QTest::mousePress(&harness().window(), Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 400; dy += 10) {
        QTest::mouseMove(&harness().window(), from + QPoint(0, dy), 10);
        // Settling after each step lets the list follow the pointer, so the overscroll grows
        // gradually as with a real drag.
        harness().settle();
    }
    QTest::mouseRelease(&harness().window(), Qt::LeftButton, {}, from + QPoint(0, 400));
    EXPECT_TRUE(waitUntil([&] { return shown("callsSearchBox"); }));
    EXPECT_TRUE(waitUntil([&] { return logRequests() > loads; }));
    harness().settle();
    screenshots(QStringLiteral("calls_search_"));

    // A row's tap, once the list came to rest, offers voice or video.
    ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
    harness().tap(find("callRow:0"));
    // Looks through all dialogs of that name under the page, because finding one is not enough: it
    // may exist without being open.
    const auto dialogOpen = [&] {
        for (QObject* o : page()->findChildren<QObject*>(QStringLiteral("CallTypeDialog"))) {
            if (o->property("opened").toBool())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(dialogOpen));
    // Searched from the window's root, because an open Qt Quick popup is drawn in the window's
    // overlay and not among the page's own items.
    EXPECT_EQ(QmlHarness::find(harness().window().contentItem(), "callTypeTitle")->property("text").toString(),
              "Call Mia Chen");
    harness().settle();
    screenshots(QStringLiteral("call_type_dialog_"));
    QQuickItem* video = QmlHarness::find(harness().window().contentItem(), "callTypeVideo");
    ASSERT_NE(video, nullptr);
    harness().tap(video);
    ASSERT_TRUE(waitUntil([&] { return !calls->startedCalls_.empty(); }));
    // Row 0 is the newest call, the one with "p0", and true stands for video.
    EXPECT_EQ(calls->startedCalls_.front(), std::make_pair(QStringLiteral("p0"), true));
}

TEST(CallLogBubble, OneBubbleDrawnOffscreen)
{
    DesignFixture design;
    QmlHarness harness;
    QQuickItem* bubble = harness.show(R"(import QtQuick
import Casoru.Features
CallLogMessage {
    width: 360
    call: ({incoming: true, isVideo: false, outcome: "MISSED", title: "Voice Call", status: "Missed",
            when: "3:07 PM", duration: "", answered: false, titleMissed: false})
})",
                                      {400, 120});
    ASSERT_NE(bubble, nullptr);
    harness.settle();
    QQuickItem* title = QmlHarness::find(bubble, "callTitle");
    QQuickItem* status = QmlHarness::find(bubble, "callStatus");
    ASSERT_TRUE(title && status);
    // Capitals: "Missed" in red, the title in the normal text colour.
    EXPECT_NE(title->property("color").value<QColor>(), status->property("color").value<QColor>());
    // The bullet leads in the time. The empty duration adds neither text nor a second bullet.
    EXPECT_EQ(QmlHarness::find(bubble, "callDetails")->property("text").toString(), " • 3:07 PM");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        harness.settle();
        harness.saveScreenshot(QStringLiteral("call_log_bubble_") + QString::fromLatin1(name));
    }
}

// The card grows to show its texts beside the call-back sign and, where the
// conversation is narrower, cuts them short before it: they never run under it.
TEST(CallLogBubble, TheDurationStaysClearOfTheCallBackSign)
{
    DesignFixture design;
    // At 420 the full line fits; at 270 it has to be shortened. Each width gets a harness and a
    // window of its own.
    for (const int width : {420, 270}) {
        QmlHarness harness;
        QQuickItem* bubble = harness.show(QStringLiteral(R"(import QtQuick
import Casoru.Features
CallLogMessage {
    width: %1
    call: ({incoming: false, isVideo: true, outcome: "ANSWERED", title: "Video Call", status: "Outgoing",
            when: "Dec 20, 10:42 AM", duration: "12m 5s", answered: true, titleMissed: false})
})")
                                              .arg(width)
                                              .toUtf8(),
                                          {width + 20, 120});
        ASSERT_NE(bubble, nullptr) << width;
        harness.settle();
        QQuickItem* details = QmlHarness::find(bubble, "callDetails");
        QQuickItem* callBack = QmlHarness::find(bubble, "callBack");
        ASSERT_TRUE(details && callBack);
        // The text and the sign may have different parents, so both edges are compared in scene
        // coordinates.
        const qreal detailsRight = details->mapToScene(QPointF(details->width(), 0)).x();
        // Without this a text squeezed to nothing would pass the next check.
        EXPECT_GT(details->width(), 40) << width;
        EXPECT_LE(detailsRight, callBack->mapToScene(QPointF(0, 0)).x()) << width;
        // With room for it the whole line shows; without, it is cut short.
        const bool whole = details->property("truncated").toBool() == false;
        // The line must be whole at 420 and cut at 270. This also proves that the narrow case
        // really puts the layout under pressure.
        EXPECT_EQ(whole, width == 420) << width;
        if (width == 420)
            harness.saveScreenshot(QStringLiteral("call_log_bubble_duration"));
    }
}

}  // namespace
