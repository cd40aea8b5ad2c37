// The local backend's call log, read by the application's own history: the
// demo account's calls with Mia Chen (one of them logged twice), a new log
// from the caller's side, a delete by the id as one segment, and nothing of
// another account's; the call hub's signals settle each call's entries.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/features/messages/presentation/calls_tab_model.h"
#include "app/services/call_history_store.h"
#include "app/services/calls/call_api.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerCallLogs : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerCallLogs, TheDemoHistoryNewLogsAndDeletes)
{
    CallHistoryStore store;
    runSync(store.refresh());
    ASSERT_EQ(store.logs().size(), 4);
    const CallHistoryLog& newest = store.logs().first();
    EXPECT_EQ(newest.peerLabel, "Mia Chen");
    EXPECT_EQ(newest.outcome, "missed");
    EXPECT_FALSE(newest.outgoing);
    EXPECT_TRUE(store.logs()[1].isVideo);
    EXPECT_EQ(store.logs()[1].duration, 754);
    // The pair 2 s apart is one row, the record with the e-mail.
    const QList<CallHistoryLog> rows = messages::CallsTabModel::removeDuplicates(store.logs());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].peerEmail, "mia@casoru.test");

    CallLogCreateRequest request;
    request.peerUserId = newest.peerId;
    request.callType = "video";
    request.startedAt = QDateTime::currentDateTimeUtc();
    const CallLogDto created = runSync(CallApi::createCallLog(request));
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.peerFirstName, "Mia");
    runSync(store.refresh());
    ASSERT_EQ(store.logs().size(), 5);
    EXPECT_EQ(store.logs().first().outcome, "pending");
    EXPECT_TRUE(store.logs().first().outgoing);

    EXPECT_TRUE(runSync(store.deleteCallLog(created.id)));
    EXPECT_FALSE(runSync(store.deleteCallLog("no/such..id")));
    runSync(store.refresh());
    EXPECT_EQ(store.logs().size(), 4);

    // Another account has a history of its own.
    devserver::DevUser other;
    other.email = "other@casoru.test";
    other.firstName = "Oli";
    const std::optional<devserver::DevUser> added = server.store().addUser(other, "Passw0rd!x");
    ASSERT_TRUE(added);
    const devserver::IssuedTokens t = server.store().createSession(added->id, "dev-test-2", "Test");
    signIn(added->id, t.token, t.refreshToken);
    CallHistoryStore theirs;
    runSync(theirs.refresh());
    EXPECT_TRUE(theirs.logs().isEmpty());
}

// The messages screen's calls view in the real root window, over the demo
// history: three rows (the pair merged), newest first, in red for the missed
// call and green for those that ran.
TEST_F(DevServerCallLogs, TheCallsViewOfTheRootWindowListsTheDemoHistory)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/messages"));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            page = QmlHarness::find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return page && page->isVisible();
        },
        4000));
    w.waitForPagesShown();
    // The calls mode, as the mode switch selects it.
    QObject* screenState = page->property("screenState").value<QObject*>();
    ASSERT_NE(screenState, nullptr);
    QMetaObject::invokeMethod(screenState, "selectViewMode", Q_ARG(QString, QStringLiteral("calls")));
    const auto row = [&](int i) { return QmlHarness::find(page, QStringLiteral("callRow:%1").arg(i)); };
    const bool listed = w.waitFor([&] { return row(2) && row(2)->isVisible(); }, 6000);
    QDir().mkpath(casoru::testing::buildPath("/screenshots"));
    w.window()->grabWindow().save(casoru::testing::buildPath("/screenshots/calls_root_window_wait.png"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(row(3), nullptr);
    const auto text = [&](int i, const char* name) {
        QQuickItem* item = QmlHarness::find(row(i), QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(text(0, "callRowName"), "Mia Chen");
    EXPECT_TRUE(text(1, "callRowSubtitle").endsWith(" • 12m 34s")) << text(1, "callRowSubtitle").toStdString();
    EXPECT_TRUE(text(2, "callRowSubtitle").endsWith(" • 1m 33s")) << text(2, "callRowSubtitle").toStdString();
    QQuickItem* missed = QmlHarness::find(row(0), QStringLiteral("callRowButton"));
    QQuickItem* ran = QmlHarness::find(row(1), QStringLiteral("callRowButton"));
    ASSERT_TRUE(missed && ran);
    EXPECT_NE(missed->property("iconColor").value<QColor>(), ran->property("iconColor").value<QColor>());
    const QString dir = casoru::testing::buildPath("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w.window()->grabWindow().save(dir + QStringLiteral("/calls_root_window.png")));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

// A call between two accounts over the call hub: the caller's "pending"
// entry takes the outcome and the time from the answer to the hang-up, and
// the callee gets an incoming entry with the same outcome.
TEST_F(DevServerCallLogs, TheCallHubSettlesTheCallersEntryAndGivesTheCalleeOne)
{
    CallHistoryStore store;
    runSync(store.refresh());  // brings Mia, the demo history's peer
    const devserver::DevUser* mia = server.store().findByLogin("mia@casoru.test");
    ASSERT_NE(mia, nullptr);
    const QString miaId = mia->id;
    const devserver::IssuedTokens miaTokens = server.store().createSession(miaId, "dev-test-mia", "Test");
    QDateTime now = QDateTime::currentDateTimeUtc();
    server.store().now = [&now] { return now; };

    const auto hubOf = [&](const QString& userId, const QString& token) {
        SignalRHubClient::Options o;
        o.url = QUrl(server.baseUrl() + "/CallHub?userId=" + userId);
        o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
        return std::make_unique<SignalRHubClient>(std::move(o));
    };
    std::unique_ptr<SignalRHubClient> me =
        hubOf(demo.userId, server.store().createSession(demo.userId, "d2", "T").token);
    std::unique_ptr<SignalRHubClient> her = hubOf(miaId, miaTokens.token);
    runSync(me->start());
    runSync(her->start());
    const Json videoOffer = {{"sdp", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP\r\nm=video 9 UDP\r\n"}}}};
    const Json voiceOffer = {{"sdp", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP\r\n"}}}};
    const auto send = [](SignalRHubClient& hub, const char* target, const QString& to, const Json& payload) {
        runSync(hub.invoke(target, Json::array({to.toStdString(), payload})));
    };

    struct Case {
        const char* name;
        bool video;
        bool answered;
        const char* endedBy;  // "SendHangUp" by the caller, "SendDecline" by the callee
        const char* callerOutcome;
        const char* calleeOutcome;
        std::optional<qint64> duration;
    };
    for (const Case& c : {Case{"answered, then hung up", true, true, "SendHangUp", "ended", "ended", 83},
                          Case{"hung up while ringing", false, false, "SendHangUp", "cancelled", "missed", {}},
                          Case{"declined", false, false, "SendDecline", "declined", "declined", {}}}) {
        SCOPED_TRACE(c.name);
        CallLogCreateRequest request;
        request.peerUserId = miaId;
        request.callType = c.video ? "video" : "voice";
        request.startedAt = now;
        const CallLogDto created = runSync(CallApi::createCallLog(request));
        send(*me, "SendOffer", miaId, c.video ? videoOffer : voiceOffer);
        now = now.addSecs(4);
        // The offer's resend while it rings opens nothing new.
        send(*me, "SendOffer", miaId, c.video ? videoOffer : voiceOffer);
        if (c.answered)
            send(*her, "SendAnswer", demo.userId, Json{{"sdp", {{"type", "answer"}, {"sdp", "v=0"}}}});
        now = now.addSecs(83);
        if (QLatin1String(c.endedBy) == QLatin1String("SendDecline"))
            send(*her, "SendDecline", demo.userId, Json::object());
        else
            send(*me, "SendHangUp", miaId, Json::object());

        runSync(store.refresh());
        const auto mine = std::find_if(store.logs().begin(), store.logs().end(),
                                       [&](const CallHistoryLog& l) { return l.id == created.id; });
        ASSERT_NE(mine, store.logs().end());
        EXPECT_EQ(mine->outcome, c.callerOutcome);
        EXPECT_EQ(mine->duration, c.duration);

        const Json& all = server.store().areas["callLogs"];
        const auto theirs = std::find_if(all.rbegin(), all.rend(), [&](const Json& row) {
            return row.value("ownerUserId", std::string()) == miaId.toStdString();
        });
        ASSERT_NE(theirs, all.rend());
        EXPECT_EQ(theirs->value("direction", std::string()), "incoming");
        EXPECT_EQ(theirs->value("peerUserId", std::string()), demo.userId.toStdString());
        EXPECT_EQ(theirs->value("callType", std::string()), c.video ? "video" : "voice");
        EXPECT_EQ(theirs->value("outcome", std::string()), c.calleeOutcome);
        now = now.addSecs(60);
    }
    // A signal of a group call (it names its room) leaves the history alone.
    const size_t before = server.store().areas["callLogs"].size();
    send(*me, "SendOffer", miaId, Json{{"roomId", "room-1"}, {"sdp", "v=0"}});
    send(*me, "SendHangUp", miaId, Json{{"roomId", "room-1"}});
    EXPECT_EQ(server.store().areas["callLogs"].size(), before);
    runSync(me->stop());
    runSync(her->stop());
}

}  // namespace
