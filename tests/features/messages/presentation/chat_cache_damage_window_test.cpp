// A chat cache found damaged when the program starts, in the real root
// window: the window says so once at its bottom, the old file is kept aside,
// and the chats come back from the server into a fresh cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/main.h"
#include "app/platform/storage_recovery.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;

// Adds a message hub to the window fixture, because here the thread's content has to come from the
// server, and undoes in order what the test connects to the window and the hub.
class DamagedChatCacheInTheWindow : public casoru::testing::WindowTest {
protected:
    void TearDown() override
    {
        closeWindow();
        // An empty sink cuts the link from storage recovery to the window that has just been
        // closed.
        StorageRecovery::setSink({});
        // The client disconnects while the hub is still there to talk to, and the hub goes before
        // the base because it was built on the base's backend.
        casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
        hub.reset();
        WindowTest::TearDown();
    }
    // Null until the test creates it; resetting a null pointer does nothing, so TearDown also
    // works after an early failure.
    std::unique_ptr<FakeSignalRHub> hub;
};

// Plants the damage before the window opens, then checks three things in turn: the notice, the
// file kept aside, and the conversation and thread that are read again and stored again.
TEST_F(DamagedChatCacheInTheWindow, TheNextStartShowsTheNoticeAndTheChatsReload)
{
    // What a crash or a bad disk left where the cache was.
    const QString file = ChatLocalDb::defaultPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    // "-wal" and "-shm" are the files SQLite keeps beside a database. They go too, so that the
    // planted bytes are all that the start finds.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(file + suffix);
    {
        // The inner scope closes the file, which flushes it before the program opens the same
        // path. One byte value repeated 8192 times lacks the header SQLite requires, and the
        // length serves below to recognise the file again.
        QFile garbage(file);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, '\x5a'));
    }

    // Two minutes ago, shared by the conversation and its message so that the two agree.
    const std::string when = QDateTime::currentDateTimeUtc().addSecs(-120).toString(Qt::ISODate).toStdString();
    // Requests without a route of their own get an empty object, so the rest of the dashboard can
    // load without being part of this test.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations",
                                                Json::array({{{"userId", "p1"},
                                                              {"displayName", "Mia Chen"},
                                                              {"lastMessage", "Still here"},
                                                              {"lastAt", when}}})}}));
    hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/ConnectionsChatHub"));
    // These reads bring nothing, so the message that appears later can come only from
    // "GetMessages".
    for (const char* target : {"GetPresence", "GetMessagesSince", "GetMessagesBefore"})
        hub->onInvoke(target,
                      [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    // `when` is captured by value, as the handler is stored in the hub and runs later.
    hub->onInvoke("GetMessages", [when](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::value(Json::array({{{"id", "m1"},
                                                          {"from", "p1"},
                                                          {"to", "u1"},
                                                          {"body", "Still here"},
                                                          {"isDelivered", true},
                                                          {"timestamp", when}}}));
    });
    for (const char* target : {"AcknowledgeReceived", "Typing", "MarkRead"})
        hub->onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    // As at a real start, the storage notices go to the window.
    showStorageNoticesInWindow();

    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
    AppWindow& w = window();

    // The messages tab opens the cache: the window says what happened.
    QQuickItem* notice = findInScene("notice");
    ASSERT_NE(notice, nullptr);
    // The notice item exists in the scene while hidden, so finding it proves nothing yet; its
    // visibility does.
    ASSERT_TRUE(w.waitFor([&] { return notice->isVisible(); }, 5000));
    const QString text = textOf(notice, "noticeText");
    EXPECT_TRUE(text.startsWith("Your message cache was damaged, so it starts afresh")) << text.toStdString();
    const QStringList kept = QFileInfo(file).dir().entryList({"chat_cache.db.damaged-*"}, QDir::Files);
    // Exactly one kept file: the damage was set aside once, and nothing was deleted in its place.
    // The check also guards first() below.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(text.contains(kept.first())) << text.toStdString();
    // The size shows that the kept file is the planted one in full, not an empty or shortened
    // copy.
    EXPECT_EQ(QFile(QFileInfo(file).dir().filePath(kept.first())).size(), 8192);
    QDir().mkpath(casoru::testing::buildPath("/screenshots"));
    w.window()->grabWindow().save(casoru::testing::buildPath("/screenshots/chat_cache_damaged_notice.png"));

    // The conversation comes from the server, and its thread opens.
    QQuickItem* screen = nullptr;
    QQuickItem* conversation = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            conversation = find(screen, QStringLiteral("conversationRow:0"));
            // The hub has to be connected before the click too, so that opening the thread doesn't
            // depend on its wait for a late hub.
            return conversation && conversation->isVisible() && hub->connectedCount() == 1;
        },
        5000));
    // Looked up afresh just before the click, since a list can rebuild its row items when its data
    // changes.
    conversation = find(screen, QStringLiteral("conversationRow:0"));
    ASSERT_NE(conversation, nullptr);
    click(conversation);
    ASSERT_TRUE(w.waitFor([&] { return topIs("ChatThreadScreen"); }, 4000));
    w.waitForPagesShown();
    OpenedChat chat{screen, w.topScreen()};
    // The notice has been given once in all, although the window has since moved on to another
    // page.
    EXPECT_EQ(notices.count(text), 1);

    // The thread the server still has shows, and the fresh cache keeps it.
    auto* state = chat.messagesScreen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
    ASSERT_NE(state, nullptr);
    // The model is checked before the drawn row, so a failure tells whether the data or its
    // display is missing.
    ASSERT_TRUE(w.waitFor([&] { return state->timeline().rowCount() == 1; }, 5000));
    EXPECT_TRUE(w.waitFor(
        [&] {
            QQuickItem* row = find(chat.page, QStringLiteral("messageRow:0"));
            return row && row->isVisible();
        },
        4000));
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // Polled, because the message may be shown before it has been written to the cache.
    ASSERT_TRUE(w.waitFor([&] { return casoru::testing::runSync(db.getMessages("u1", "p1")).size() == 1; }, 4000));
    EXPECT_EQ(casoru::testing::runSync(db.getConversations("u1")).size(), 1u);
}

}  // namespace
}  // namespace casoru
