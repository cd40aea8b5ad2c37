// The local backend's call log, read by the application's own history: the
// demo account's calls with Mia Chen (one of them logged twice), a new log
// from the caller's side, a delete by the id as one segment, and nothing of
// another account's.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/features/messages/presentation/calls_tab_model.h"
#include "app/services/call_history_store.h"
#include "app/services/calls/call_api.h"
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

}  // namespace
